#pragma once
// The capture tool's view of the renderer: run something once the frame being built has been
// drawn, and read that frame back.
#include "engine/render/renderer.h"
#include "src/core/screenshot.h"

namespace vx {

class RendererFrameSource final : public FrameSource {
 public:
  explicit RendererFrameSource(Renderer& r) : renderer_(r) {}
  void after_draw(std::function<void()> fn) override {
    renderer_.frame_drawn.connect(std::move(fn), CONNECT_ONE_SHOT);
  }
  // A headset frame is captured as its two eyes side by side.
  bool read_frame(Image& out) override {
    return renderer_.read_headset(out) || renderer_.read_color(out);
  }

 private:
  Renderer& renderer_;
};

}  // namespace vx
