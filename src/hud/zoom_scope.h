#pragma once
// ZoomScope: the zoom-view overlay on canvas layer 80. While the player zooms the chase or
// cockpit camera in, it darkens the view's edges (the vignette shader), slides in letterbox
// bars, draws thin corner brackets and a centre cross, and prints the magnification.
//
// The camera rig makes it as its own child when it starts and calls set_zoom every frame with
// its eased zoom; the scope shows and hides itself from that amount alone. It ignores the
// pointer, and its texts (default font) are not translated.
//
// Children: "Vignette", a full-view ColorBox carrying the vignette material, then "Frame",
// the drawing surface over it.
#include <memory>

#include "engine/canvas/canvas.h"
#include "engine/core/canvas_layer.h"
#include "engine/core/object.h"
#include "engine/math/math.h"

namespace vx {

class ColorBox;
class Font;
class GlslMaterial;
class OverlaySurface;

class ZoomScope : public CanvasLayer {
 public:
  static constexpr int LAYER = 80;
  static constexpr float SHOW_ABOVE = 0.003f;
  static constexpr const char* VIGNETTE_SHADER = "shaders/ui/zoom_vignette";
  static constexpr Color CYAN = rgb(0.45f, 0.85f, 1.0f);

  ZoomScope();
  ~ZoomScope() override;

  // amount: how far the zoom has come in, clamped to 0..1 (anything else, NaN too, is held
  // in). magnification: the factor printed. Visible exactly while the clamped amount is above
  // SHOW_ABOVE; only then does the vignette take the amount and the frame redraw, so a hidden
  // scope keeps the vignette at its last value.
  void set_zoom(float amount, float magnification);
  float amount() const { return _amount; }
  float magnification() const { return _mag; }

  ColorBox* vignette() const;
  OverlaySurface* frame() const;
  const std::shared_ptr<GlslMaterial>& material() const { return material_; }

  // The frame's drawing for a view of size w x h (letterbox, brackets, cross, label).
  void draw_frame(Canvas& c, Vec2 size) const;

  float _amount = 0.0f;
  float _mag = 1.0f;

 private:
  std::shared_ptr<GlslMaterial> material_;
  std::shared_ptr<Font> font_;
  Weak<ColorBox> vig_;
  Weak<OverlaySurface> frame_;
};

}  // namespace vx
