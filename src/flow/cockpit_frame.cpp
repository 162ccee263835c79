/*
 * Draws a cockpit overlay across the whole view: a vignette, a slanted band and two thin rails.
 * The two images are computed once per attach and stretched at draw time, so a change of view size
 * needs no new textures; each frame takes on the current layout size and asks for a redraw.
 */
#include "src/flow/cockpit_frame.h"

#include <algorithm>
#include <cmath>

#include "engine/canvas/canvas.h"
#include "engine/render/texture.h"
#include "src/ui/layout_size.h"

namespace vx {

namespace {
uint8_t to_byte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

TextureOptions plain_texture() {
  TextureOptions o;
  o.repeat = false;  // stretched edge to edge: no wrap-around at the borders
  o.mipmaps = false;
  return o;
}
}  // namespace

CockpitFrame::CockpitFrame() : Widget("CockpitFrame") { set_pointer_mode(PointerMode::IGNORE); }

Image CockpitFrame::make_vignette() {
  Image img;
  img.resize(VIGNETTE_SIZE, VIGNETTE_SIZE);
  const float c = 255.5f;
  for (int y = 0; y < VIGNETTE_SIZE; ++y)
    for (int x = 0; x < VIGNETTE_SIZE; ++x) {
      // Distance from the centre, 1 at 255.5 pixels along an axis. Alpha is zero up to 0.55 and
      // grows with the square, so there is no visible rim: at d = 1, a is 0.69 and the byte 95.
      float d = glm::length(Vec2((x - c) / c, (y - c) / c));
      float a = std::clamp((d - 0.55f) / 0.65f, 0.0f, 1.0f);
      uint8_t* px = img.at(x, y);
      px[0] = to_byte(TINT_DARK.r);
      px[1] = to_byte(TINT_DARK.g);
      px[2] = to_byte(TINT_DARK.b);
      px[3] = to_byte(0.78f * a * a);
    }
  return img;
}

Image CockpitFrame::make_band() {
  Image img;
  img.resize(BAND_WIDTH, BAND_HEIGHT);
  const float c = 127.5f;
  for (int y = 0; y < BAND_HEIGHT; ++y)
    for (int x = 0; x < BAND_WIDTH; ++x) {
      float f = std::fabs(x - c) / c;
      uint8_t* px = img.at(x, y);
      px[0] = px[1] = px[2] = 255;
      // Opaque in the middle and down to 2 of 255 where f is 1. The pixels stay white, leaving the
      // colour to BAND_TINT.
      px[3] = to_byte(std::exp(-5.0f * f * f));
    }
  return img;
}

std::array<Vec2, 4> CockpitFrame::band_corners(Vec2 size) {
  const Vec2 centre(0.3f * size.x, 0.45f * size.y);
  const Vec2 scale(1.6f * size.x, 0.55f * size.y);
  const float cs = std::cos(BAND_ANGLE), sn = std::sin(BAND_ANGLE);
  const Vec2 unit[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  std::array<Vec2, 4> out;
  for (int i = 0; i < 4; ++i) {
    // Scaled before it is turned, so the band stays a rectangle in a view that is not square.
    Vec2 p = unit[i] * scale;
    out[i] = centre + Vec2(p.x * cs - p.y * sn, p.x * sn + p.y * cs);
  }
  return out;
}

void CockpitFrame::on_attach() {
  vignette_ = Texture::from_image(make_vignette(), plain_texture());
  band_ = Texture::from_image(make_band(), plain_texture());
}

void CockpitFrame::on_frame(double) {
  place(Vec2(0.0f), ui_layout_size(tree()));
  request_redraw();
}

void CockpitFrame::draw(Canvas& c) {
  const Vec2 s = size();
  if (s.x <= 0.0f || s.y <= 0.0f) return;
  c.draw_texture_rect(vignette_, Vec2(0.0f), s);
  auto q = band_corners(s);
  c.draw_texture_quad(band_, q[0], q[1], q[2], q[3], BAND_TINT);
  c.draw_line(Vec2(0.06f * s.x, 8.0f), Vec2(0.94f * s.x, 8.0f), RAIL, 1.0f);
  c.draw_line(Vec2(0.06f * s.x, s.y - 9.0f), Vec2(0.94f * s.x, s.y - 9.0f), RAIL, 1.0f);
}

}  // namespace vx
