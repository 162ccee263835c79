#pragma once
// CockpitFrame: the cockpit glass over the main menu's hero ship. A full-screen overlay that
// ignores the mouse: a dark vignette around the edges, a faint diagonal glare band and two
// thin rails near the top and bottom edges. It sits under everything else on the menu's layer.
//
// Its two textures are made from pixels when it enters the tree (make_vignette, make_band,
// stored without sRGB decoding, so alpha and colour are the numbers below). Every frame it
// takes the menu's layout size (ui_layout_size) from the origin and redraws, so it covers the
// VR panel as well as the window.
#include <array>
#include <memory>

#include "engine/io/image.h"
#include "engine/ui/widget.h"

namespace vx {

class Texture;

class CockpitFrame : public Widget {
 public:
  static constexpr int VIGNETTE_SIZE = 512;
  static constexpr int BAND_WIDTH = 256, BAND_HEIGHT = 2;
  static constexpr Color TINT_DARK = rgb(0.004f, 0.006f, 0.012f);
  static constexpr Color BAND_TINT = rgb(0.75f, 0.9f, 1.0f, 0.045f);
  static constexpr Color RAIL = rgb(0.4f, 0.8f, 1.0f, 0.18f);
  static constexpr float BAND_ANGLE = -0.42f;  // radians

  CockpitFrame();

  // 512 x 512: with c = 255.5 and d = |((x - c) / c, (y - c) / c)|, a = clamp((d - 0.55) /
  // 0.65, 0, 1), alpha 0.78 a², colour TINT_DARK.
  static Image make_vignette();
  // 256 x 2: with c = 127.5 and f = |x - c| / c, white at alpha exp(-5 f²).
  static Image make_band();
  // The band's corners for a w x h frame: a unit square centred on (0.3 w, 0.45 h), scaled by
  // (1.6 w, 0.55 h) and turned by BAND_ANGLE, in drawing order.
  static std::array<Vec2, 4> band_corners(Vec2 size);

  const std::shared_ptr<Texture>& vignette() const { return vignette_; }
  const std::shared_ptr<Texture>& band() const { return band_; }

  void on_attach() override;
  void on_frame(double dt) override;
  void draw(Canvas& c) override;

 private:
  std::shared_ptr<Texture> vignette_;
  std::shared_ptr<Texture> band_;
};

}  // namespace vx
