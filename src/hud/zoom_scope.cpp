/*
 * Turns an eased zoom amount into a full-view overlay: set_zoom stores the amount, decides whether
 * the layer shows, feeds the vignette material and asks the frame surface to redraw. That surface
 * calls back into draw_frame, which reads the stored amount and magnification, so both are set
 * before the redraw is requested. Sizes are fractions of the view, and strokes and bars fade with
 * the amount.
 */
#include "src/hud/zoom_scope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/canvas/font.h"
#include "engine/render/material.h"
#include "engine/ui/controls.h"
#include "src/hud/overlay_surface.h"

namespace vx {

namespace {

float smooth01(float x) {
  const float t = std::clamp(x, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace

ZoomScope::ZoomScope() : CanvasLayer("ZoomScope", LAYER) {
  set_visible(false);
  material_ = GlslMaterial::load(VIGNETTE_SHADER);
  material_->set_param("amount", 0.0f);
  font_ = Font::default_font();
  vig_ = add_vignette(*this, material_);
  frame_ = make_child<OverlaySurface>([this](Canvas& c, Vec2 size) { draw_frame(c, size); });
}

ZoomScope::~ZoomScope() = default;

ColorBox* ZoomScope::vignette() const { return vig_.get(); }
OverlaySurface* ZoomScope::frame() const { return frame_.get(); }

void ZoomScope::set_zoom(float amount, float magnification) {
  // NaN fails the comparison and becomes 0, which hides the scope; a plain clamp would let it
  // through.
  _amount = amount > 0.0f ? std::min(amount, 1.0f) : 0.0f;
  _mag = magnification;
  const bool show = _amount > SHOW_ABOVE;
  set_visible(show);
  if (!show) return;
  material_->set_param("amount", _amount);
  if (ColorBox* v = vig_.get()) fit_to_view(*v);
  if (OverlaySurface* f = frame_.get()) {
    fit_to_view(*f);
    f->request_redraw();
  }
}

void ZoomScope::draw_frame(Canvas& c, Vec2 size) const {
  const float w = size.x, h = size.y, a = _amount;
  const float small = std::min(w, h);
  // Letterbox: a bar thinner than half a pixel is left out.
  const float bar = 0.1f * h * smooth01(a);
  if (bar > 0.5f) {
    // The bars reach their full 0.92 opacity early, at an amount of about 0.77.
    const Color black = rgb(0.0f, 0.0f, 0.0f, 0.92f * std::clamp(1.3f * a, 0.0f, 1.0f));
    c.draw_rect(Vec2(0.0f), Vec2(w, bar), black);
    c.draw_rect(Vec2(0.0f, h - bar), Vec2(w, bar), black);
  }
  const Color line = Color(CYAN.r, CYAN.g, CYAN.b, 0.55f * a);
  constexpr float WIDTH = 1.5f;
  // Corner brackets, each an L opening toward the centre.
  const float mx = 0.14f * w, my = bar + 0.1f * h;
  const float arm = 0.045f * small;
  for (float sx : {-1.0f, 1.0f})
    for (float sy : {-1.0f, 1.0f}) {
      // The vertical inset includes the bar, so the brackets move inward as the bars grow: at full
      // zoom in a view 1000 high, my is 100 + 100 = 200.
      const Vec2 corner(sx < 0.0f ? mx : w - mx, sy < 0.0f ? my : h - my);
      c.draw_line(corner, corner + Vec2(-sx * arm, 0.0f), line, WIDTH);
      c.draw_line(corner, corner + Vec2(0.0f, -sy * arm), line, WIDTH);
    }
  // Centre cross, open in the middle.
  const Vec2 centre(w * 0.5f, h * 0.5f);
  const float gap = 0.018f * small, tick = 1.8f * gap;
  for (Vec2 u : {Vec2(-1, 0), Vec2(1, 0), Vec2(0, -1), Vec2(0, 1)})
    c.draw_line(centre + u * gap, centre + u * (gap + tick), line, WIDTH);
  char label[32];
  std::snprintf(label, sizeof label, "ZOOM \xC3\x97%.1f", double(_mag));
  // Without a font the width counts as 0, so the text would start at the centre line.
  const float tw = font_ ? font_->line_width(label, 15) : 0.0f;
  c.draw_string(font_, Vec2(centre.x - tw * 0.5f, h - my + 0.055f * h), label, 15,
                Color(CYAN.r, CYAN.g, CYAN.b, 0.7f * a));
}

}  // namespace vx
