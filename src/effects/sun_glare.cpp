/*
 * Builds a lens flare as a list of tinted sprites and paints it in 2D. The constructor makes the
 * four textures once; after that on_frame projects the sun to the screen and has compose fill
 * pieces_, which draw puts on the canvas in order. The textures hold shape in their alpha alone,
 * so colour and strength come from each piece. Sizes are given for a view 1080 pixels high and
 * scale with its height.
 */
#include "src/effects/sun_glare.h"

#include <cmath>

#include "engine/canvas/canvas.h"
#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "src/effects/effect_camera.h"
#include "src/util/planet_noise.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

using planet_noise::smoothstep;

// Its alpha is replaced at each use through with_alpha.
const Color WARM{1.0f, 0.93f, 0.78f, 1.0f};

// t is the place on the line from the sun through the screen centre: 0 is the sun, 1 the centre,
// and beyond 1 the far side. size is half the drawn side, so 38 gives a 76-pixel sprite at a
// height of 1080.
struct Ghost {
  float t, size;
  Color color;
};
constexpr int GHOSTS = 5;
const Ghost GHOST_TABLE[GHOSTS] = {
    {0.3f, 38.0f, {1.0f, 0.75f, 0.45f, 0.1f}},  {0.55f, 22.0f, {0.55f, 0.95f, 0.75f, 0.1f}},
    {0.8f, 56.0f, {0.45f, 0.75f, 1.0f, 0.09f}}, {1.1f, 30.0f, {0.8f, 0.55f, 1.0f, 0.09f}},
    {1.45f, 74.0f, {0.5f, 0.85f, 1.0f, 0.07f}},
};

// alpha is stored row by row and must not hold more than w * h values, as the pixel buffer is
// sized from those two. Values are clamped, then rounded: 0.5 becomes 128.
std::shared_ptr<Texture> alpha_texture(int w, int h, const std::vector<float>& alpha) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (size_t i = 0; i < alpha.size(); ++i) {
    px[i * 4 + 0] = px[i * 4 + 1] = px[i * 4 + 2] = 255;
    px[i * 4 + 3] = uint8_t(std::lround(std::clamp<float>(alpha[i], 0.0f, 1.0f) * 255.0f));
  }
  TextureOptions o = Texture::clamped();
  return Texture::from_bytes(w, h, TextureFormat::RGBA8, std::move(px), o);
}

// r: the distance from the centre over the half size, clamped to 1.
template <class F>
std::shared_ptr<Texture> radial(int size, F alpha_of_r) {
  std::vector<float> a(size_t(size) * size);
  const float half = size * 0.5f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Distances are taken at pixel centres, which keeps the sprite symmetric: at size 192,
      // pixels 95 and 96 lie at -0.5 and 0.5. The corners fall outside the circle and are clamped
      // to 1.
      const float r = std::min(glm::length(Vec2(x + 0.5f - half, y + 0.5f - half)) / half, 1.0f);
      a[size_t(y) * size + x] = alpha_of_r(r);
    }
  return alpha_texture(size, size, a);
}

}  // namespace

SunGlare::SunGlare() : Widget("SunGlare") {
  fill_parent();
  set_pointer_mode(PointerMode::IGNORE);
  set_blend(CanvasBlend::ADD);
  set_redraw_every_frame(true);
  // A higher power gives a tighter glow: halfway out, the halo still has alpha 0.16 and the spark
  // 0.03.
  halo_ = make_radial(192, 2.6f);
  spark_ = make_radial(128, 5.0f);
  streak_ = make_streak();
  ring_ = make_ring();
}

std::shared_ptr<Texture> SunGlare::make_radial(int size, float power) {
  return radial(size, [power](float r) { return std::pow(1.0f - r, power); });
}

std::shared_ptr<Texture> SunGlare::make_streak() {
  constexpr int W = 512, H = 48;
  std::vector<float> a(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Dividing by W - 1 puts the first and last columns exactly at -1 and 1, where the alpha
      // reaches 0 and the streak ends without an edge. Across its height it fades to about 0.001
      // at the border.
      const float u = float(x) / (W - 1) * 2.0f - 1.0f;
      const float v = float(y) / (H - 1) * 2.0f - 1.0f;
      a[size_t(y) * W + x] = std::pow(1.0f - std::fabs(u), 1.8f) * std::exp(-7.0f * v * v);
    }
  return alpha_texture(W, H, a);
}

std::shared_ptr<Texture> SunGlare::make_ring() {
  return radial(192, [](float r) {
    // The ring is brightest at r = 0.82 and falls to about 0.37 at 0.72 and 0.92.
    const float k = (r - 0.82f) / 0.1f;
    return std::exp(-k * k);
  });
}

const std::shared_ptr<Texture>& SunGlare::texture_of(Sprite s) const {
  switch (s) {
    case Sprite::HALO: return halo_;
    case Sprite::SPARK: return spark_;
    case Sprite::STREAK: return streak_;
    case Sprite::RING: return ring_;
    case Sprite::VEIL: break;
  }
  // The veil is a plain rectangle and has no texture. The static empty pointer gives the returned
  // reference something that outlives the call.
  static const std::shared_ptr<Texture> none;
  return none;
}

float SunGlare::glow_for(float align) { return smoothstep(0.2f, 1.0f, align); }

float SunGlare::veil_for(float align, float visibility) {
  return smoothstep(0.55f, 0.999f, align) * visibility;
}

void SunGlare::compose(float align, float visibility, Vec2 sp, Vec2 view_size,
                       std::vector<Piece>& out) {
  // Cleared before the early return, so a caller's reused vector never keeps pieces from an
  // earlier frame.
  out.clear();
  if (align <= 0.0f || visibility <= 0.001f) return;
  // 1 at a height of 1080 pixels and 2 at 2160; the width plays no part.
  const float k = view_size.y / 1080.0f;
  const float glow = glow_for(align) * visibility;
  auto add = [&](Sprite s, Vec2 c, Vec2 size, Color col) { out.push_back({s, c, size, col}); };
  auto with_alpha = [](Color c, float a) { return Color(c.r, c.g, c.b, a); };

  // The veil needs an align above 0.55, while the other pieces start to glow above 0.2. A frame
  // therefore has 10 pieces, or 11 with the veil.
  const float veil = veil_for(align, visibility);
  if (veil > 0.0f) add(Sprite::VEIL, view_size * 0.5f, view_size, with_alpha(WARM, veil * 0.16f));
  // The large halo grows with the glow, from 532 to 912 pixels at k = 1.
  const float big = 760.0f * k * (0.7f + 0.5f * glow);
  add(Sprite::HALO, sp, Vec2(big), with_alpha(WARM, 0.34f * glow));
  add(Sprite::HALO, sp, Vec2(320.0f * k), Color(1.0f, 0.97f, 0.9f, 0.3f * glow));
  add(Sprite::SPARK, sp, Vec2(150.0f * k), Color(1.0f, 1.0f, 0.98f, 0.55f * glow));
  add(Sprite::STREAK, sp, Vec2(1500.0f * k * (0.55f + 0.45f * glow), 60.0f * k),
      Color(1.0f, 0.95f, 0.85f, 0.3f * glow));
  // Ghosts sit on the line from the sun through the screen centre, as lens reflections do.
  const Vec2 axis = view_size * 0.5f - sp;
  // With the sun at x = 1460 in a view 1920 wide, the axis is -500 in x: the first ghost lands at
  // 1310, the last at 735 and the ring below at 560.
  for (const Ghost& g : GHOST_TABLE)
    add(Sprite::SPARK, sp + axis * g.t, Vec2(2.0f * g.size * k),
        with_alpha(g.color, g.color.a * glow));
  add(Sprite::RING, sp + axis * 1.8f, Vec2(360.0f * k), Color(0.6f, 0.8f, 1.0f, 0.1f * glow));
}

void SunGlare::on_frame(double) {
  // Emptied before any return, so draw has nothing left over from the frame before.
  pieces_.clear();
  Camera* cam = effect_camera(this);
  if (!cam) return;
  const Vec3 cp = cam->world_position();
  const Vec3 sun = normalized(sun_dir);
  const Vec3 sun_point = cp + sun * SUN_DIST;
  const float align = glm::dot(cam->forward(), sun);
  // A point behind the camera has no meaningful screen position, so both tests come before
  // to_screen.
  if (align <= 0.0f || cam->is_behind(sun_point)) return;
  // Full occlusion gives 0, for which compose leaves the list empty.
  const float vis = 1.0f - SpaceScene::sun_occlusion(cp);
  compose(align, vis, cam->to_screen(sun_point), cam->viewport_size(), pieces_);
}

void SunGlare::draw(Canvas& canvas) {
  for (const Piece& p : pieces_) {
    if (p.sprite == Sprite::VEIL) {
      // Pieces are placed by their centre, while the canvas calls take the top left corner.
      canvas.draw_rect(p.center - p.size * 0.5f, p.size, p.color);
      continue;
    }
    canvas.draw_texture_rect(texture_of(p.sprite), p.center - p.size * 0.5f, p.size, p.color);
  }
}

}  // namespace vx
