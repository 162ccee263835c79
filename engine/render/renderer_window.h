#pragma once
// RendererWindow: the platform's Window carried out by the renderer's window (GlRenderer), or
// kept and reported by NullRenderer in headless runs.
#include "engine/platform/window.h"
#include "engine/render/renderer.h"

namespace vx {

class RendererWindow final : public Window {
 public:
  explicit RendererWindow(Renderer& r) : renderer_(r) {}
  bool is_fullscreen() const override { return renderer_.is_fullscreen(); }
  void set_fullscreen(bool on) override { renderer_.set_fullscreen(on); }
  IVec2 size() const override { return renderer_.viewport_size(); }
  void set_size(IVec2 size) override {
    if (size.x > 0 && size.y > 0) renderer_.set_viewport_size(size);
  }
  bool vsync() const override { return renderer_.vsync(); }
  void set_vsync(bool on) override { renderer_.set_vsync(on); }

 private:
  Renderer& renderer_;
};

}  // namespace vx
