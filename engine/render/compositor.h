#pragma once
// Compositor: compute passes that work on a view's finished colour in the middle of a frame
// (motion blur). A SceneEnvironment holds one (SceneEnvironment::compositor); the renderer runs
// its passes, in list order, at the point each names. Only "after transparent geometry" is in
// use: a pass that names another point is kept and skipped.
//
// STEP BY STEP
//   class Smear : public CompositorPass {          // engine or game code
//    public:
//     Smear() : CompositorPass("shaders/smear_comp", CompositorPoint::AFTER_TRANSPARENT, true) {}
//     void render(PassFrame& f) override {
//       PassConstants c{float(f.render_size().x), float(f.render_size().y), 1.0f, 8};
//       for (int v = 0; v < f.view_count(); ++v)
//         if (f.has_color(v) && f.has_velocity(v)) f.dispatch(v, c, PassFrame::groups_for(f.render_size()));
//     }
//   };
//   env->compositor = std::make_shared<Compositor>();
//   env->compositor->add(std::make_shared<Smear>());
//
// Set-up: the first frame a renderer with compute (Renderer::compute_available) meets a pass, it
// loads the pass's compute shader (shaders/<name>.glsl with a "#compute" part) and builds it.
// A renderer without compute, a missing file or a shader that does not build leaves the pass
// inert for good on that renderer: never called, the frame drawn as without it, nothing printed.
//
// Per frame, for a pass that is set up: render() is called once with the frame's internal render
// size (after render scale); a size with a zero side calls no pass. What a pass binds is fixed:
//   image unit 0    the view's colour, linear and before tone mapping, rgba16f, read and
//                   written in place (`vx_color_image` in the shader);
//   texture unit 1  the view's velocity (`vx_velocity`), linear filtering, clamped to the edge;
//                   zero when no motion vectors are made this frame;
//   uniform block   16 bytes, PassConstants (`vx_pass_width`, `vx_pass_height`,
//                   `vx_pass_strength`, `vx_pass_samples`);
// the work groups are 8 x 8 x 1 (the shader declares them), and a barrier follows every
// dispatch before anything reads the colour.
//
// Velocity (motion vectors) is made only in frames where a set-up pass asks for it (or TAA):
// per pixel, where that pixel's surface was in the last frame to where it is now, in texture
// units of the view (x right, y up; 1 = the whole view), from this and the last frame's camera
// and object transforms (MeshNodes and InstancedMesh instances). Opaque geometry writes it;
// transparent surfaces write none, so a pixel behind glass keeps the velocity of what is
// behind it; empty background gets the camera's turn alone.
//
// Threads: render() runs on the drawing thread (the main thread today). Values the game writes
// for a pass are read there once per frame; make them atomic.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/math.h"

namespace vx {

class ShaderLibrary;
class Shader;
class CompositorPass;

enum class CompositorPoint {
  AFTER_OPAQUE,       // not in use: such a pass is skipped
  AFTER_TRANSPARENT,  // after every 3D draw, before glow and tone mapping
};

// The 16-byte uniform block, little-endian, in this order.
struct PassConstants {
  float width = 0.0f;   // render target in pixels
  float height = 0.0f;
  float strength = 0.0f;
  int32_t samples = 1;
};
static_assert(sizeof(PassConstants) == 16, "the block is 16 bytes");
std::array<uint8_t, 16> pack_constants(const PassConstants& c);
PassConstants unpack_constants(const std::array<uint8_t, 16>& bytes);

enum class PassImage { NONE, VIEW_COLOR, VIEW_VELOCITY };

// One dispatch as the front end hands it to the back end (and NullRenderer keeps it).
struct ComputeDispatch {
  const CompositorPass* pass = nullptr;
  const Shader* shader = nullptr;
  int view = 0;
  PassImage image0 = PassImage::VIEW_COLOR;     // image unit 0
  PassImage image1 = PassImage::VIEW_VELOCITY;  // texture unit 1 (NONE: a zero texture)
  std::array<uint8_t, 16> constants{};
  IVec3 groups{0, 0, 0};
};

// What a pass sees of one frame. Made by the renderer for each call of render().
class PassFrame {
 public:
  PassFrame(const CompositorPass& pass, const Shader& shader, IVec2 render_size, int views,
            bool velocity, std::vector<ComputeDispatch>& out)
      : pass_(pass), shader_(shader), size_(render_size), views_(views), velocity_(velocity),
        out_(out) {}

  IVec2 render_size() const { return size_; }
  // 1 now; stereo adds a second.
  int view_count() const { return views_; }
  bool has_color(int view) const { return view >= 0 && view < views_; }
  bool has_velocity(int view) const { return has_color(view) && velocity_; }
  // Binds the view's colour and velocity and the 16 bytes and runs the pass's shader over
  // `groups`; ignored for a view that does not exist or a group count below 1.
  void dispatch(int view, const PassConstants& constants, IVec3 groups);
  // Enough 8 x 8 groups to cover a size: (w - 1) / 8 + 1 by (h - 1) / 8 + 1 by 1.
  static IVec3 groups_for(IVec2 size);

 private:
  const CompositorPass& pass_;
  const Shader& shader_;
  IVec2 size_;
  int views_;
  bool velocity_;
  std::vector<ComputeDispatch>& out_;
};

class CompositorPass {
 public:
  // `shader_path` is a data path ("shaders/motion_blur_comp"), read through `library` (the
  // game's data root unless a test gives its own).
  explicit CompositorPass(std::string shader_path,
                          CompositorPoint point = CompositorPoint::AFTER_TRANSPARENT,
                          bool needs_motion_vectors = false);
  virtual ~CompositorPass() = default;
  CompositorPass(const CompositorPass&) = delete;
  CompositorPass& operator=(const CompositorPass&) = delete;

  const std::string& shader_path() const { return shader_path_; }
  CompositorPoint point() const { return point_; }
  bool needs_motion_vectors() const { return motion_vectors_; }
  ShaderLibrary& library() const { return *library_; }
  void set_library(ShaderLibrary& library) { library_ = &library; }

  // Once per frame while the pass is set up; see the top of this file.
  virtual void render(PassFrame& frame) = 0;

 private:
  std::string shader_path_;
  CompositorPoint point_;
  bool motion_vectors_;
  ShaderLibrary* library_;
};

class Compositor {
 public:
  void add(std::shared_ptr<CompositorPass> pass);
  void remove(const CompositorPass* pass);
  void clear() { passes_.clear(); }
  const std::vector<std::shared_ptr<CompositorPass>>& passes() const { return passes_; }

 private:
  std::vector<std::shared_ptr<CompositorPass>> passes_;
};

}  // namespace vx
