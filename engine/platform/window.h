#pragma once
// Window: what the game asks of its window: fullscreen or windowed, the window's size, and
// whether presenting waits for the display's refresh (vsync; off unless asked for).
// The renderer's window implements it once there is one; until then, and in headless runs,
// KeptWindow stands in: it keeps what it is told and reports it back, so the fullscreen
// button and the screenshot tool's forced size behave the same with or without a display.
//
// What it does not do: the view size 2D layouts anchor to (SceneTree::view_width/height,
// set by whoever presents the frame), or any drawing.
#include "engine/math/math.h"

namespace vx {

class Window {
 public:
  virtual ~Window() = default;
  virtual bool is_fullscreen() const = 0;
  virtual void set_fullscreen(bool on) = 0;
  // The window's size in pixels; set_size applies to the windowed mode.
  virtual IVec2 size() const = 0;
  virtual void set_size(IVec2 size) = 0;
  virtual bool vsync() const = 0;
  virtual void set_vsync(bool on) = 0;
};

class KeptWindow final : public Window {
 public:
  bool is_fullscreen() const override { return fullscreen_; }
  void set_fullscreen(bool on) override { fullscreen_ = on; }
  IVec2 size() const override { return size_; }
  void set_size(IVec2 size) override {
    size_ = IVec2(size.x > 0 ? size.x : 1, size.y > 0 ? size.y : 1);
  }
  bool vsync() const override { return vsync_; }
  void set_vsync(bool on) override { vsync_ = on; }

 private:
  bool fullscreen_ = false;
  IVec2 size_{1280, 720};
  bool vsync_ = false;
};

}  // namespace vx
