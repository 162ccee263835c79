#pragma once
// GlRenderer: the OpenGL back end. It makes its own SDL window (shown, hidden, or under SDL's
// offscreen driver with no display) and a core-profile context: 4.3 for "forward_plus" and
// "mobile", 3.3 for "gl_compatibility". Each view (the window's, then every OffscreenView
// first) goes: sun shadow maps; the opaque draws into a floating-point image at the internal
// render size (multisampled when asked); ambient occlusion, decals and velocity over them; the
// transparent draws; the multisample resolve; compositor passes; TAA; glow; tone mapping and
// colour adjustment; and the output pass, which stretches the picture to the view's size
// (bilinear), smooths edges and dithers when asked and writes sRGB: the image read_color()
// returns and present() shows. "gl_compatibility" skips the steps it does not draw
// (Renderer::supports).
//
// Make one through start_renderer (renderer.h), which falls back when this fails; create()
// is for callers that want exactly one method or nothing.
//
// GPU copies of meshes, textures and shader programs are made on first use and kept while
// their owner lives; a mesh surface or texture whose version changed is sent again, reusing
// its buffer when the new data fits. Main thread only.
#include <memory>
#include <string>

#include "engine/render/renderer.h"

namespace vx {

class GlRenderer : public Renderer {
 public:
  // Null, with *error saying why, when no window or no context of the method's version can
  // be made.
  static std::unique_ptr<GlRenderer> create(const RendererOptions& options, std::string* error);
  ~GlRenderer() override;

  void present() override;
  void wait_idle() override;
  IVec2 viewport_size() const override;
  void set_viewport_size(IVec2 size) override;
  bool read_color(Image& out) override;
  bool read_depth(DepthImage& out) override;
  uint32_t device_texture(const Texture& target) const override;

  WindowMode window_mode() const;
  // SDL's id of the window (for the input layer's cursor modes).
  uint32_t window_id() const;

  struct Impl;

 protected:
  bool submit(const FrameData& frame, FrameStats& stats) override;
  bool captures_sky() const override { return true; }
  void apply_fullscreen(bool on) override;
  void apply_cursor(CursorShape shape) override;
  void apply_vsync(bool on) override;
  bool prepare_compute(const Shader& shader) override;
  bool read_target(const Texture& target, Image& out) override;
  bool show_in_window(const FrameData& eye) override;

 private:
  GlRenderer(Capabilities caps, std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx
