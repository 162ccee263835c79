/*
 * Draws the missile camera's overlay as two child surfaces, a vignette and a frame of symbols and
 * texts above the flight picture. Each call of set_state stores the flight values, sets the
 * vignette's strength, fits both children to the view and asks the frame for a redraw. The redraw
 * runs draw_frame, which works from those stored members and changes none of them. While the
 * missile is not armed, it stops after the letterbox, the dimmed brackets and the IMPACT caption.
 */
#include "src/hud/missile_cam_hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/canvas/font.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/ui/controls.h"
#include "src/hud/overlay_surface.h"

namespace vx {

namespace {

// Replaces the alpha instead of scaling it: a colour with alpha 0.85 passed with 0.5 comes out at
// 0.5, not 0.425.
Color with_alpha(Color c, float a) { return Color(c.r, c.g, c.b, a); }

// Tick directions on the screen (y down): left, right and up.
const Vec2 TICKS[3] = {Vec2(-1.0f, 0.0f), Vec2(1.0f, 0.0f), Vec2(0.0f, -1.0f)};

}  // namespace

MissileCamHUD::MissileCamHUD() : CanvasLayer("MissileCamHUD", LAYER) {
  // The material has to exist before add_vignette takes it. The starting amount of 0.5 is the
  // middle of the armed pulse and holds until the first set_state.
  material_ = GlslMaterial::load(VIGNETTE_SHADER);
  material_->set_param("amount", 0.5f);
  font_ = Font::default_font();
  vig_ = add_vignette(*this, material_);
  // The callback captures this and reads the members when it runs, so the surface must not draw
  // after this object is gone.
  frame_ = make_child<OverlaySurface>([this](Canvas& c, Vec2 size) { draw_frame(c, size); });
}

MissileCamHUD::~MissileCamHUD() = default;

ColorBox* MissileCamHUD::vignette() const { return vig_.get(); }
OverlaySurface* MissileCamHUD::frame() const { return frame_.get(); }

void MissileCamHUD::set_state(const Camera* camera, const Vec3& missile_position,
                              const Vec3& missile_velocity,
                              const std::optional<Vec3>& target_position,
                              float target_screen_radius, float speed, float range,
                              float time_to_impact, float elapsed, bool armed, bool locked,
                              float fuel) {
  _cam = camera;
  _mpos = missile_position;
  _mvel = missile_velocity;
  // The zero stored for a missing target is also a valid place in the world, so _tgt_valid must be
  // tested before _tgt_pos is used.
  _tgt_valid = target_position.has_value();
  _tgt_pos = target_position.value_or(Vec3(0.0f));
  _tgt_r = target_screen_radius;
  _spd = speed;
  _rng = range;
  _tti = time_to_impact;
  _t = elapsed;
  _armed = armed;
  _locked = locked;
  _fuel = fuel;
  // Swings between 0.45 and 0.55 about every 1.6 s of elapsed time; unarmed, the 0.35 factor
  // lowers that to roughly 0.16 to 0.19.
  const float pulse = 0.5f + 0.05f * std::sin(4.0f * elapsed);
  material_->set_param("amount", armed ? pulse : 0.35f * pulse);
  if (ColorBox* v = vig_.get()) fit_to_view(*v);
  if (OverlaySurface* f = frame_.get()) {
    fit_to_view(*f);
    f->request_redraw();
  }
}

float MissileCamHUD::text_width(const char* text, int size) const {
  // Without a font the width is 0, so centred text would start at the centre line.
  return font_ ? font_->line_width(text, size) : 0.0f;
}

void MissileCamHUD::draw_frame(Canvas& c, Vec2 size) const {
  const float w = size.x, h = size.y;
  const Vec2 centre(w * 0.5f, h * 0.5f);
  const Color g = with_alpha(GREEN, 0.9f);
  const Color gdim = with_alpha(GREEN, _armed ? 0.4f : 0.18f);
  char buf[48];

  // Letterbox, always.
  const float bar = 0.055f * h;
  c.draw_rect(Vec2(0.0f), Vec2(w, bar), rgb(0.0f, 0.0f, 0.0f, 0.9f));
  c.draw_rect(Vec2(0.0f, h - bar), Vec2(w, bar), rgb(0.0f, 0.0f, 0.0f, 0.9f));

  // Corner brackets, each an L opening toward the centre.
  const float mx = 0.1f * w, my = bar + 0.06f * h;
  // Taken from the shorter side, so the arms keep one length both ways: 28.8 px in a 1280 x 720
  // view.
  const float arm = 0.04f * std::min(w, h);
  for (float sx : {-1.0f, 1.0f})
    for (float sy : {-1.0f, 1.0f}) {
      const Vec2 corner(sx < 0.0f ? mx : w - mx, sy < 0.0f ? my : h - my);
      c.draw_line(corner, corner + Vec2(-sx * arm, 0.0f), gdim, 1.5f);
      c.draw_line(corner, corner + Vec2(0.0f, -sy * arm), gdim, 1.5f);
    }

  if (!_armed) {
    const char* impact = "IMPACT";
    c.draw_string(font_, Vec2(centre.x - text_width(impact, 34) * 0.5f, my - 12.0f), impact, 34,
                  with_alpha(RED, 0.6f));
    return;
  }

  // Reticle.
  c.draw_arc(centre, 12.0f, 0.0f, TAU, g, 1.6f);
  for (const Vec2& u : TICKS) c.draw_line(centre + u * 15.0f, centre + u * 24.0f, g, 1.6f);
  c.draw_circle(centre, 1.6f, g);

  const Camera* cam = _cam.get();
  // Flight-path marker: where the missile will be 400 m on, if it keeps its heading.
  const float vlen = glm::length(_mvel);
  // Speed and velocity arrive as separate arguments, so the length is tested too before the
  // division by it.
  if (cam && _spd > 1.0f && vlen > 1e-4f) {
    const Vec3 ahead = _mpos + _mvel / vlen * FPM_AHEAD;
    if (!cam->is_behind(ahead)) {
      const Vec2 p = cam->to_screen(ahead);
      c.draw_arc(p, 8.0f, 0.0f, TAU, g, 1.6f);
      for (const Vec2& u : TICKS) c.draw_line(p + u * 8.0f, p + u * 14.0f, g, 1.6f);
    }
  }

  // The target: never projected through the camera from behind it.
  if (_tgt_valid && cam && !cam->is_behind(_tgt_pos)) {
    const Vec2 p = cam->to_screen(_tgt_pos);
    // Half the box's side in pixels: a radius of 5 still gives a 44 px box, and one of 400 stops
    // at 300 px.
    const float s = std::clamp(_tgt_r, 22.0f, 150.0f);
    const Color red = with_alpha(RED, 0.95f);
    const float bw = _locked ? 3.0f : 2.0f;
    for (float sx : {-1.0f, 1.0f})
      for (float sy : {-1.0f, 1.0f}) {
        const Vec2 corner = p + Vec2(sx * s, sy * s);
        c.draw_line(corner, corner + Vec2(-sx * s * 0.5f, 0.0f), red, bw);
        c.draw_line(corner, corner + Vec2(0.0f, -sy * s * 0.5f), red, bw);
      }
    if (_locked) {
      c.draw_arc(p, s + 5.0f, 0.0f, TAU, red, 2.0f);
      c.draw_string(font_, p - Vec2(s, s + 8.0f), "\xE2\x97\x8E LOCK", 14, red);
    } else {
      // Until the lock, the ring breathes between 3 and 9 px beyond s.
      c.draw_arc(p, s + 6.0f + 3.0f * std::sin(8.0f * _t), 0.0f, TAU, with_alpha(RED, 0.4f),
                 1.5f);
    }
    std::snprintf(buf, sizeof buf, "%d m", int(_rng));
    c.draw_string(font_, p + Vec2(s + 6.0f, -s + 4.0f), buf, 14, red);
    c.draw_line(centre, p, with_alpha(RED, 0.25f), 1.0f);
  }

  // Texts by the bracket corners.
  const Color lc = with_alpha(GREEN, 0.85f);
  c.draw_string(font_, Vec2(mx, my - 10.0f), "GUIDED  MSL", 16, lc);
  const char* state = _locked ? "\xE2\x97\x8E LOCKED \xE2\x80\x94 HOMING"
                              : "HOLD FIRE \xE2\x96\xB8 LOCK";
  c.draw_string(font_, Vec2(w - mx - text_width(state, 16), my - 10.0f), state, 16, lc);
  const float low = h - my + 20.0f;
  std::snprintf(buf, sizeof buf, "SPD %d", int(_spd));
  c.draw_string(font_, Vec2(mx, low), buf, 15, lc);
  // Needs no projection, so the time stays on screen even when the target is behind the camera.
  if (_tgt_valid) {
    std::snprintf(buf, sizeof buf, "TTI %.1fs", double(_tti));
    c.draw_string(font_, Vec2(w - mx - text_width(buf, 15), low), buf, 15, lc);
  }

  // Fuel: green when full, turning red as it runs out.
  const Vec2 fuel_size(150.0f, 6.0f);
  const Vec2 fuel_at(centre.x - fuel_size.x * 0.5f, h - my + 16.0f);
  // The clamp keeps both the fill's width and the colour mix in range: 0.5 gives 75 px of 150 and
  // the colour halfway between the two.
  const float fuel = std::clamp(_fuel, 0.0f, 1.0f);
  c.draw_rect(fuel_at, fuel_size, rgb(0.0f, 0.0f, 0.0f, 0.5f));
  const Color empty = rgb(1.0f, 0.4f, 0.3f), full = rgb(0.45f, 1.0f, 0.55f);
  const Color fill(empty.r + (full.r - empty.r) * fuel, empty.g + (full.g - empty.g) * fuel,
                   empty.b + (full.b - empty.b) * fuel, 0.9f);
  if (fuel > 0.0f) c.draw_rect(fuel_at, Vec2(fuel_size.x * fuel, fuel_size.y), fill);
  c.draw_rect_outline(fuel_at, fuel_size, with_alpha(lc, 0.5f), 1.0f);
  const char* caption = "FUEL";
  c.draw_string(font_, Vec2(centre.x - text_width(caption, 12) * 0.5f, fuel_at.y - 4.0f), caption,
                12, lc);
}

}  // namespace vx
