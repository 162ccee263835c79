#pragma once
// NullRenderer: the back end without a device. It runs the whole front end (walk, culling,
// sorting, batching, statistics) and keeps the last frame's draw calls, so headless runs of the
// game exercise the same scene code and tests can read what would have been drawn.
//
// It pretends the rendering method it is made with ("headless" by default): a test that needs
// the high-end or the compatibility path makes one with capabilities_for("forward_plus") or
// ("gl_compatibility"). A headset frame records both eyes (eye_frame()). Read-back gives an image of the background colour and a depth image
// of +infinity; the colour image is the view's size with each side at least 1. Memory figures are estimates: the bytes of the meshes, instances and textures
// the last frame used.
#include "engine/render/renderer.h"

namespace vx {

class NullRenderer : public Renderer {
 public:
  explicit NullRenderer(IVec2 size = {1280, 720}, Capabilities caps = capabilities_for(METHOD_HEADLESS));
  // The features a device of that method would report (compute for the high-end methods).
  static Capabilities capabilities_for(std::string_view method);

  IVec2 viewport_size() const override { return size_; }
  // A side of 0 is kept (a minimised window): frames still draw, compositor passes do not run.
  void set_viewport_size(IVec2 size) override;
  bool read_color(Image& out) override;
  bool read_depth(DepthImage& out) override;

  // The last frame's draw calls in drawing order (last_frame().draws), and the nodes one of
  // them drew. Mesh and material pointers in them are only for comparing.
  const std::vector<DrawCall>& submissions() const { return last_frame().draws; }
  std::vector<ObjectId> nodes_of(const DrawCall& call) const;

  // Compute for compositor passes: off unless the capabilities say so or a test sets it.
  void set_compute_available(bool on) { caps_.compute = on; }
  // The last frame's would-be compute dispatches (shader, bound images, the 16 bytes, groups).
  const std::vector<ComputeDispatch>& dispatches() const { return last_frame().dispatches; }

 protected:
  bool submit(const FrameData& frame, FrameStats& stats) override;
  // A drawn eye or view reads back as its size in the background colour, like the window.
  bool read_target(const Texture& target, Image& out) override;

 private:
  bool fill_background(int width, int height, Image& out) const;
  IVec2 size_;
  Color background_{0.0f, 0.0f, 0.0f, 1.0f};
  bool drawn_ = false;
  std::vector<uint64_t> seen_;  // scratch: resource ids counted this frame
};

}  // namespace vx
