// CombatHUD: the instrument panels. The glide notice, the selected target's panel, the radar, the
// status gauges, the power distribution, the weapons panel, the speed dial and the autopilot
// notice, each at the place hud_layout gives it. The body calls each under its own condition (rows
// 4 to 14 only while the player's ship is alive), so these read the ship without checking it again.
//
// Texts are built in buf_ or scratch_, which keep their room between redraws: a warm frame
// allocates nothing.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "engine/canvas/canvas.h"
#include "engine/core/scene_tree.h"
#include "src/combat/weapon_system.h"
#include "src/core/registry.h"
#include "src/core/touch.h"
#include "src/data/ship_data.h"
#include "src/data/weapon_data.h"
#include "src/hud/combat_hud.h"
#include "src/ship/combat_ship.h"
#include "src/ship/scan_system.h"
#include "src/ship/ship_part.h"
#include "src/ship/target_manager.h"

namespace vx {

namespace {

constexpr Color SCAN_BLUE = rgb(0.4f, 0.85f, 1.0f);
constexpr Color HULL_ORANGE = rgb(1.0f, 0.55f, 0.3f);
constexpr Color ENGINE_BLUE = rgb(0.5f, 0.8f, 1.0f);
constexpr Color WEAPON_GOLD = rgb(1.0f, 0.8f, 0.3f);

Color mix(Color a, Color b, float t) {
  return Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
               a.a + (b.a - a.a) * t);
}

// The angle of a speed-scale fraction, radians clockwise on the screen from the rightward axis.
float dial_angle(float q) {
  return glm::radians(CombatHUD::SPEED_START + CombatHUD::SPEED_SWEEP * q);
}

Vec2 polar(Vec2 c, float r, float a) { return c + Vec2(std::cos(a), std::sin(a)) * r; }

}  // namespace

// --- shared by the target panel and the status gauges ---
void CombatHUD::draw_shield_diamond(Canvas& c, Vec2 p, const CombatShip& ship) {
  // Screen directions of FRONT, REAR, LEFT and RIGHT, in Sector order.
  static constexpr Vec2 DIRS[4] = {Vec2(0, -1), Vec2(0, 1), Vec2(-1, 0), Vec2(1, 0)};
  for (int i = 0; i < 4; ++i) {
    const Vec2 u = DIRS[i];
    const Vec2 side(-u.y, u.x);
    // A ship without sector shields (containers, structures) shows four faint triangles.
    const float frac = ship.shield_max > 0.0f
                           ? std::clamp(ship.shields[size_t(i)] / ship.shield_max, 0.0f, 1.0f)
                           : 0.0f;
    const Vec2 base = p + u * 20.0f;
    points_ = {p + u * 8.0f, base + side * 14.0f, base - side * 14.0f};
    c.draw_polygon(points_, alpha(C_FRIEND, 0.12f + 0.88f * frac));
  }
}

// --- row 4 ---
void CombatHUD::draw_glide_notice(Canvas& c, const Frame& f) {
  static constexpr const char* LINE = "GLIDE \xE2\x80\x94 throttle off, press G to resume thrust";
  const float tw = text_width(LINE, 16);
  const float x = f.w * 0.5f - tw * 0.5f;
  const float y = f.layout.glide_baseline;
  c.draw_rect(Vec2(x - 10.0f, y - 16.0f), Vec2(tw + 20.0f, 24.0f), rgb(0.12f, 0.07f, 0.0f, 0.55f));
  const float a = 0.55f + 0.45f * float(std::sin(6.0 * _time));
  draw_text(c, Vec2(x, y), LINE, 16, rgb(1.0f, 0.7f, 0.2f, a));
}

// --- row 9 ---
void CombatHUD::draw_target_panel(Canvas& c, const Frame& f) {
  const CombatShip& t = *f.target;
  const Color col = faction_color(t.faction);
  const float x = f.layout.target_panel.pos.x, y = f.layout.target_panel.pos.y;
  draw_panel(c, f.layout.target_panel.pos, f.layout.target_panel.size, col);
  draw_text(c, Vec2(x + 12.0f, y + 19.0f), t.pilot_name, 14, col);

  // The class chip: the record's role word in capitals on a tinted tab.
  scratch_.clear();
  if (t.data) scratch_ = t.data->ship_class;
  for (char& ch : scratch_) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  const float chip = text_width(scratch_, 10) + 10.0f;
  c.draw_rect(Vec2(x + 12.0f, y + 26.0f), Vec2(chip, 14.0f), alpha(col, 0.12f));
  c.draw_rect_outline(Vec2(x + 12.0f, y + 26.0f), Vec2(chip, 14.0f), alpha(col, 0.4f), 1.0f);
  draw_text(c, Vec2(x + 17.0f, y + 37.0f), scratch_, 10, alpha(col, 0.9f));

  // Distance and closing speed: positive while the gap shrinks.
  const Vec3 to = t.world_position() - f.ship->world_position();
  const float d = glm::length(to);
  const float closing = d > 1e-4f ? glm::dot(f.ship->velocity - t.velocity, to / d) : 0.0f;
  const float row = y + 56.0f;
  draw_text(c, Vec2(x + 12.0f, row), "DIST", 10, C_DIM);
  std::snprintf(buf_, sizeof buf_, "%d m", int(d));
  draw_text(c, Vec2(x + 44.0f, row), buf_, 12, C_HUD);
  draw_text(c, Vec2(x + 120.0f, row), "CLS", 10, C_DIM);
  std::snprintf(buf_, sizeof buf_, "%d", int(closing));
  draw_text(c, Vec2(x + 146.0f, row), buf_, 12, C_HUD);
  c.draw_line(Vec2(x + 12.0f, y + 63.0f), Vec2(x + 218.0f, y + 63.0f), alpha(col, 0.15f), 1.0f);

  draw_shield_diamond(c, Vec2(x + 40.0f, y + 92.0f), t);
  draw_bar(c, Vec2(x + 80.0f, y + 84.0f), Vec2(130.0f, 8.0f), t.hull_fraction(), HULL_ORANGE,
           "HULL");

  // Other writers than the target keys set the subtarget: only one of this target counts.
  if (const ShipPart* sub = f.tm ? f.tm->subtarget.get() : nullptr; sub && sub->ship.get() == &t) {
    std::snprintf(buf_, sizeof buf_, " %d%%", int(sub->hp_fraction() * 100.0f));
    scratch_ = "\xE2\x97\x88 ";
    scratch_ += sub->sub_id;
    scratch_ += buf_;
    draw_text(c, Vec2(x + 80.0f, y + 110.0f), scratch_, 11, C_WARN);
  }

  if (t.scannable) {
    if (t.is_scanned) {
      scratch_ = "SCANNED: ";
      scratch_ += t.cargo_label;
      draw_text(c, Vec2(x + 12.0f, y + 110.0f), scratch_, 11, SCAN_BLUE);
    } else {
      const ScanSystem* scan = f.ship->find<ScanSystem>("ScanSystem");
      draw_text(c, Vec2(x + 12.0f, y + 108.0f), "SCAN", 10, C_HUD);
      draw_bar(c, Vec2(x + 48.0f, y + 102.0f), Vec2(150.0f, 6.0f), scan ? scan->progress : 0.0f,
               SCAN_BLUE);
    }
  }
}

// --- row 10 ---
void CombatHUD::draw_radar(Canvas& c, const Frame& f) {
  static constexpr float RANGE = 1500.0f;  // metres at the rim
  const Vec2 C = f.layout.radar;
  const float R = f.layout.radar_radius;
  c.draw_circle(C, R, rgb(0.02f, 0.05f, 0.07f, 0.42f));
  c.draw_circle(C, 0.62f * R, rgb(0.03f, 0.08f, 0.1f, 0.3f));

  // The sweep, 1.5 rad/s clockwise, with five fading wedges behind it.
  const float A = float(std::fmod(_time * 1.5, double(TAU)));
  for (int k = 0; k < 5; ++k) {
    const float a0 = A - 0.09f * float(k + 1), a1 = A - 0.09f * float(k);
    points_ = {C, polar(C, R, a0), polar(C, R, 0.5f * (a0 + a1)), polar(C, R, a1)};
    c.draw_polygon(points_, rgb(0.4f, 1.0f, 0.7f, 0.05f * float(5 - k)));
  }
  c.draw_line(C, polar(C, R, A), rgb(0.5f, 1.0f, 0.7f, 0.35f), 1.0f);

  draw_ring(c, C, R, alpha(C_HUD, 0.5f), 1.2f);
  draw_ring(c, C, R + 2.5f, alpha(C_HUD, 0.16f), 1.0f);
  draw_ring(c, C, 0.66f * R, alpha(C_HUD, 0.14f), 1.0f);
  draw_ring(c, C, 0.33f * R, alpha(C_HUD, 0.12f), 1.0f);
  c.draw_line(C - Vec2(R, 0.0f), C + Vec2(R, 0.0f), alpha(C_HUD, 0.08f), 1.0f);
  c.draw_line(C - Vec2(0.0f, R), C + Vec2(0.0f, R), alpha(C_HUD, 0.08f), 1.0f);
  for (int i = 0; i < 12; ++i) {
    const bool major = i % 3 == 0;
    const float a = glm::radians(30.0f * float(i));
    c.draw_line(polar(C, R, a), polar(C, R - (major ? 5.0f : 3.0f), a),
                alpha(C_HUD, major ? 0.5f : 0.3f), 1.0f);
  }
  draw_pointer(c, Vec2(C.x, C.y - R - 4.0f), Vec2(0.0f, -1.0f), 5.0f, alpha(C_HUD, 0.9f));

  const Registry* reg = svc<Registry>();
  if (!reg) return;
  // The player's own frame (x right, y up, z backward), without any scale of its basis.
  const Transform& xf = f.ship->world_transform();
  const Vec3 right = normalized(xf.basis[0]), up = normalized(xf.basis[1]),
             back = normalized(xf.basis[2]);
  for (CombatShip* s : reg->ships()) {
    if (s == f.ship || s->is_dead) continue;
    const Vec3 d = s->world_position() - xf.origin;
    const float lx = glm::dot(d, right), ly = glm::dot(d, up), lz = glm::dot(d, back);
    Vec2 off = Vec2(lx, lz) * (R / RANGE);
    if (const float len = glm::length(off); len > R) off *= R / len;
    const Vec2 p = C + off;
    const Color col = faction_color(s->faction);
    c.draw_circle(p, 5.0f, alpha(col, 0.16f));
    if (s->is_capital())
      c.draw_rect(p - Vec2(3.0f), Vec2(6.0f), col);
    else
      c.draw_circle(p, 2.2f, col);
    if (s == f.target) draw_ring(c, p, 6.0f, rgb(1, 1, 1, 0.95f), 1.5f);
    if (std::fabs(ly) > 20.0f)
      c.draw_line(p, p - Vec2(0.0f, std::clamp(ly / RANGE * R, -10.0f, 10.0f)), alpha(col, 0.5f),
                  1.0f);
  }
}

// --- row 11 ---
void CombatHUD::draw_status_gauges(Canvas& c, const Frame& f) {
  const CombatShip& s = *f.ship;
  const Vec2 corner = f.layout.status_gauges.pos;
  const float x = corner.x + 10.0f, y = corner.y + 24.0f;
  draw_panel(c, corner, f.layout.status_gauges.size, C_HUD, 0.5f);
  draw_text(c, Vec2(x, y - 8.0f), "STATUS", 10, alpha(C_HUD, 0.55f));
  const float wpn_max = s.data ? s.data->weapon_energy_max : 0.0f;
  const float ab_max = s.data ? s.data->afterburner_fuel : 0.0f;
  draw_text(c, Vec2(x, y + 8.0f), "HULL", 10, C_DIM);
  draw_bar(c, Vec2(x + 40.0f, y), Vec2(150.0f, 10.0f), s.hull_fraction(), HULL_ORANGE);
  draw_text(c, Vec2(x, y + 30.0f), "WPN", 10, C_DIM);
  draw_bar(c, Vec2(x + 40.0f, y + 22.0f), Vec2(150.0f, 8.0f),
           s.weapon_energy / std::max(wpn_max, 1.0f), WEAPON_GOLD);
  draw_text(c, Vec2(x, y + 50.0f), "A/B", 10, C_DIM);
  draw_bar(c, Vec2(x + 40.0f, y + 42.0f), Vec2(150.0f, 8.0f), s.ab_fuel / std::max(ab_max, 1.0f),
           ENGINE_BLUE);
  draw_shield_diamond(c, Vec2(x + 226.0f, y + 30.0f), s);
}

// --- row 12 ---
void CombatHUD::draw_power_panel(Canvas& c, const Frame& f) {
  static constexpr Color COLS[3] = {ENGINE_BLUE, C_FRIEND, WEAPON_GOLD};
  static constexpr const char* LETTERS[3] = {"E", "S", "W"};
  static constexpr const char* KEYS[3] = {"1", "2", "3"};
  const Vec2 A = f.layout.power_anchor;
  draw_panel(c, f.layout.power_panel.pos, f.layout.power_panel.size, C_HUD, 0.5f);
  draw_text(c, Vec2(A.x - 2.0f, A.y - 10.0f), "PWR", 10, alpha(C_HUD, 0.55f));
  for (int i = 0; i < 3; ++i) {
    const float x = A.x + 26.0f * float(i);
    const Color col = COLS[i];
    draw_text(c, Vec2(x + 3.0f, A.y + 6.0f), LETTERS[i], 11, alpha(col, 0.9f));
    for (int p = 0; p < 8; ++p) {
      const Vec2 pos(x, A.y + 72.0f - 8.0f * float(p));
      if (p < _ets[size_t(i)]) {
        // Higher pips are lighter; each shades darker toward its left end.
        const Color hi = alpha(lighten(col, 0.08f * float(p)), 0.95f);
        const Color lo = darken(hi, 0.2f);
        points_ = {pos, pos + Vec2(16.0f, 0.0f), pos + Vec2(16.0f, 6.0f), pos + Vec2(0.0f, 6.0f)};
        colors_ = {lo, hi, hi, lo};
        c.draw_polygon(points_, colors_);
      } else {
        c.draw_rect(pos, Vec2(16.0f, 6.0f), rgb(0.14f, 0.17f, 0.2f, 0.55f));
      }
    }
    draw_text(c, Vec2(x + 4.0f, A.y + 92.0f), KEYS[i], 11, alpha(col, 0.7f));
  }
  // Its baseline sits 6 px below a 720-line view's bottom edge, so only the tops of the letters
  // show there; the touch controls put their tap zone over the panel itself.
  if (const Touch* touch = svc<Touch>(); touch && touch->active)
    draw_text(c, Vec2(A.x, A.y + 116.0f), "TAP \xE2\x86\xBB", 11, C_DIM);
}

// --- row 13 ---
void CombatHUD::draw_weapons_panel(Canvas& c, const Frame& f) {
  const Vec2 corner = f.layout.weapons_panel.pos;
  const float x = corner.x + 10.0f, y = corner.y + 14.0f;
  draw_panel(c, corner, f.layout.weapons_panel.size, rgb(0.55f, 0.85f, 1.0f), 0.5f);
  const float fp = std::clamp(1.0f - float(_time - _wpn_flash_p) / WPN_FLASH, 0.0f, 1.0f);
  const float fs = std::clamp(1.0f - float(_time - _wpn_flash_s) / WPN_FLASH, 0.0f, 1.0f);
  static constexpr const char* MARK = "\xE2\x96\xB6 ";
  if (const WeaponData* w = f.weapons->active_primary()) {
    scratch_ = fp > 0.05f ? MARK : "";
    scratch_ += "P  ";
    scratch_ += w->display_name;
    draw_text(c, Vec2(x, y), scratch_, int(12.0f + 4.0f * fp),
              mix(rgb(0.4f, 0.8f, 1.0f), rgb(1, 1, 1), fp));
  }
  if (const WeaponData* w = f.weapons->active_secondary()) {
    std::snprintf(buf_, sizeof buf_, "  \xC3\x97%d", f.weapons->active_secondary_ammo());
    scratch_ = fs > 0.05f ? MARK : "";
    scratch_ += "S  ";
    scratch_ += w->display_name;
    scratch_ += buf_;
    draw_text(c, Vec2(x, y + 16.0f), scratch_, int(12.0f + 4.0f * fs),
              mix(rgb(1.0f, 0.7f, 0.4f), rgb(1, 1, 1), fs));
  }
  std::snprintf(buf_, sizeof buf_, "CM \xC3\x97%d", f.ship->cm_count);
  draw_text(c, Vec2(x, y + 32.0f), buf_, 11, rgb(0.7f, 0.85f, 0.5f));
}

// --- row 14 ---
void CombatHUD::draw_speed_dial(Canvas& c, const Frame& f) {
  const CombatShip& s = *f.ship;
  const Vec2 C = f.layout.speed_dial;
  const float R = f.layout.speed_dial_radius;
  const float speed = s.current_speed();
  const float max_speed = s.data ? s.data->max_speed : 0.0f;
  const float q = std::clamp(speed / std::max(max_speed, 1.0f), 0.0f, 1.0f);
  const float thr = std::clamp(s.in_throttle, 0.0f, 1.0f);
  // The afterburner held on an empty tank burns nothing: no orange.
  const bool burning = s.in_afterburner && s.ab_fuel > 0.0f;
  const Color col = burning ? rgb(1.0f, 0.65f, 0.2f) : C_HUD;
  const float start = dial_angle(0.0f), end = dial_angle(1.0f);

  c.draw_circle(C, R + 14.0f, rgb(0.02f, 0.05f, 0.07f, 0.38f));
  c.draw_circle(C, 0.55f * R, rgb(0.03f, 0.08f, 0.1f, 0.3f));
  draw_ring(c, C, R + 14.0f, alpha(C_HUD, 0.14f), 1.0f);
  c.draw_arc(C, R, start, end, rgb(0.4f, 1.0f, 0.5f, 0.15f), 8.0f);
  for (int i = 0; i <= 25; ++i) {
    const float a = dial_angle(float(i) / 25.0f);
    if (i % 5 == 0)
      c.draw_line(polar(C, R - 6.0f, a), polar(C, R + 6.0f, a), alpha(C_HUD, 0.6f), 1.5f);
    else
      c.draw_line(polar(C, R + 1.0f, a), polar(C, R + 5.0f, a), alpha(C_HUD, 0.22f), 1.0f);
  }
  if (thr > 0.0f) c.draw_arc(C, R, start, dial_angle(thr), rgb(0.4f, 0.8f, 1.0f, 0.5f), 4.0f);
  if (q > 0.0f) c.draw_arc(C, R, start, dial_angle(q), col, 5.0f);
  c.draw_line(C, polar(C, R - 4.0f, dial_angle(q)), col, 2.5f);
  c.draw_circle(C, 4.0f, col);
  if (burning) c.draw_arc(C, R + 9.0f, start, end, rgb(1.0f, 0.6f, 0.2f, 0.7f), 2.0f);

  // The number shows the true speed, even past the end of the scale.
  std::snprintf(buf_, sizeof buf_, "%d", int(speed));
  draw_text_centred(c, C.x, C.y + 2.0f, buf_, 26, col);
  draw_text(c, C + Vec2(-16.0f, 20.0f), "m/s", 11, C_DIM);
  std::snprintf(buf_, sizeof buf_, "THR %d%%", int(thr * 100.0f));
  draw_text(c, C + Vec2(-22.0f, -32.0f), buf_, 11, rgb(0.4f, 0.8f, 1.0f));
  if (burning)
    draw_text_centred(c, C.x, C.y + R + 22.0f, "BURN", 12, rgb(1.0f, 0.8f, 0.3f));
  else if (s.glide)
    draw_text_centred(c, C.x, C.y + R + 22.0f, "GLIDE", 12, rgb(0.6f, 1.0f, 0.7f));
}

// --- row 22 ---
void CombatHUD::draw_autopilot_notice(Canvas& c, const Frame& f) {
  // The one pulse on the wall clock, not the HUD clock: it keeps beating whatever the frame times
  // do.
  const double t = tree() ? tree()->seconds_since_start() * 1000.0 : 0.0;
  const float a = 0.6f + 0.32f * (0.5f + 0.5f * float(std::sin(0.005 * t)));
  draw_text_centred(c, f.w * 0.5f, f.layout.autopilot_baseline, "\xE2\x97\x86 AUTOPILOT", 15,
                    rgb(0.45f, 0.85f, 1.0f, a));
}

}  // namespace vx
