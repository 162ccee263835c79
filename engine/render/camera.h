#pragma once
// Camera: the eye the renderer draws from. It looks along its -Z axis (turn it with
// WorldNode::turn_to or set_basis(facing(dir, up))), with a vertical field of view in degrees
// and near and far planes in metres.
//
// Current camera: one per tree. The first camera to enter a tree becomes current when there is
// none; make_current() takes over; when the current camera leaves, the next one in the tree
// (in the order they joined) takes over. Camera::current_in(tree) finds it without allocating.
//
// A camera under an OffscreenView (view.h) is that view's and never the tree's current one.
//
// Screen space is in pixels of the view, (0, 0) at the top-left, y down. The view size is what
// the renderer last drew at (it sets it on every camera it meets), 1280 x 720 before that.
#include <cstdint>

#include "engine/core/world_node.h"
#include "engine/math/math.h"

namespace vx {

class Headset;
class SceneTree;

class Camera : public WorldNode {
 public:
  static constexpr float DEFAULT_FOV = 75.0f;
  static constexpr float DEFAULT_NEAR = 0.05f;
  static constexpr float DEFAULT_FAR = 20000.0f;

  explicit Camera(std::string name = "Camera");

  void set_fov(float degrees);  // clamped to 1..179
  float fov() const { return fov_; }
  void set_near(float metres);
  float near_plane() const { return near_; }
  void set_far(float metres);
  float far_plane() const { return far_; }

  void make_current();
  // Hands "current" to the next camera of the tree, if any.
  void clear_current();
  bool is_current() const;
  // Null when the tree has no camera.
  static Camera* current_in(const SceneTree* tree);

  Vec2 viewport_size() const { return viewport_; }
  void set_viewport_size(const Vec2& size);

  Vec3 forward() const { return normalized(-world_transform().basis[2]); }
  // World to camera (rotation only: scale on the camera's basis is ignored).
  Mat4 view_matrix() const;
  // OpenGL clip space (depth -1..1) for the current viewport's aspect.
  Mat4 projection_matrix() const;

  // The pixel where p appears; meaningless when is_behind(p).
  Vec2 to_screen(const Vec3& p) const;
  // True when p lies behind the near plane (so on no pixel).
  bool is_behind(const Vec3& p) const;
  // The ray through a pixel: from the camera's position, unit direction.
  Vec3 ray_origin(const Vec2& pixel) const;
  Vec3 ray_direction(const Vec2& pixel) const;

  // The layers this camera sees: geometry is drawn only where its layers share a bit with
  // this mask. All layers by default; an empty mask draws no 3D at all (the 2D layers on top
  // still draw).
  static constexpr uint32_t ALL_LAYERS = 0xffffffffu;
  void set_render_mask(uint32_t mask) { render_mask_ = mask; }
  uint32_t render_mask() const { return render_mask_; }

  // A camera that follows a headset hands it out here; the renderer's headset output then
  // draws the eyes from it (Renderer::set_headset_output). Null for a flat camera.
  virtual Headset* headset() const { return nullptr; }

  void on_attach() override;
  void on_detach() override;

 private:
  // Short names: group lookups build a std::string, which stays in its inline buffer.
  static constexpr const char* CAMERAS_GROUP = "vx_cameras";
  static constexpr const char* CURRENT_GROUP = "vx_cam_current";
  Transform eye() const;  // the global transform without scale
  float fov_ = DEFAULT_FOV;
  float near_ = DEFAULT_NEAR;
  float far_ = DEFAULT_FAR;
  Vec2 viewport_{1280.0f, 720.0f};
  bool wants_current_ = false;
  uint32_t render_mask_ = ALL_LAYERS;
};

}  // namespace vx
