// CombatHUD: the world-tied rows. The crosshair, the free-aim cursor, corner brackets on the
// nearest ships, the target overlay (ring, bracket, distance, lock reticle, lead mark and a
// capital's subsystem marks), hazard diamonds and the pins on allies in distress or on the
// radio. Anything off the screen gets the off-screen indicator instead: no mark is ever
// projected while its object is behind the camera.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "engine/canvas/canvas.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"
#include "engine/render/camera.h"
#include "src/combat/weapon_system.h"
#include "src/core/loc.h"
#include "src/core/registry.h"
#include "src/core/settings.h"
#include "src/data/weapon_data.h"
#include "src/hud/combat_hud.h"
#include "src/ship/combat_ship.h"
#include "src/ship/player_controller.h"
#include "src/ship/ship_part.h"
#include "src/ship/target_manager.h"
#include "src/util/lead_calc.h"

namespace vx {

namespace {

struct SubLabel {
  const char* type;
  const char* caption;
};
// Searched in order by sub_label; a type with no entry here is shown as its own name in capitals.
constexpr SubLabel SUB_LABELS[] = {{"engine", "ENGINE"}, {"turret", "GUN"},
                                   {"reactor", "REACTOR"}, {"power", "POWER"},
                                   {"sensor", "SENSOR"}, {"shield_gen", "SHIELD"}};

// Mark size in pixels, shrinking with distance d between the two limits. With k = 700, lo = 8 and
// hi = 40 a ship at 35 m gets 20 px, one nearer than 17.5 m gets 40 and one beyond 87.5 m gets 8.
// The floor of 1 on d prevents a division by zero and also absorbs the -1 that stands for an
// unknown distance.
float scaled(float k, float d, float lo, float hi) {
  return std::clamp(k / std::max(d, 1.0f), lo, hi);
}

}  // namespace

// The beam test comes first, so that such a part reads LASER whatever its sub_type. For a type
// outside the table the returned view points into scratch, so it is good only until scratch
// changes or goes away.
std::string_view CombatHUD::sub_label(const ShipPart& part, std::string& scratch) {
  if (part.is_beam_turret) return "LASER";
  for (const SubLabel& l : SUB_LABELS)
    if (part.sub_type == l.type) return l.caption;
  scratch = part.sub_type;
  // The cast is needed because toupper is undefined for negative values, which a plain char can
  // hold.
  for (char& ch : scratch) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return scratch;
}

// Projects a point on the ship's nose line rather than a fixed screen position. Where the camera
// is not on that line, the point's range decides where it lands on the screen, so the target's
// distance is used when there is a suitable target and 300 m otherwise.
Vec2 CombatHUD::bore_sight(const Frame& f) {
  if (!f.ship || !f.cam) return f.centre;
  const Vec3 pos = f.ship->world_position();
  const Vec3 fwd = f.ship->forward_dir();
  float range = 300.0f;
  if (f.target) {
    const Vec3 to = f.target->world_position() - pos;
    const float d = glm::length(to);
    // The first test guards the division when ship and target coincide. The second accepts targets
    // within about 72 degrees of the nose; one further to the side would set a range that has
    // nothing to do with where the nose points.
    if (d > 1e-4f && glm::dot(fwd, to / d) > 0.3f) range = std::clamp(d, 25.0f, 1200.0f);
  }
  const Vec3 p = pos + fwd * range;
  if (f.cam->is_behind(p)) return f.centre;
  return f.cam->to_screen(p);
}

// --- row 1 ---
void CombatHUD::draw_crosshair(Canvas& c, const Frame& f) {
  const Vec2 p = bore_sight(f);
  const Color col = alpha(C_HUD, 0.5f);
  for (Vec2 d : {Vec2(-1, 0), Vec2(1, 0), Vec2(0, -1), Vec2(0, 1)})
    c.draw_line(p + d * 7.0f, p + d * 18.0f, col, 1.5f);
}

// --- row 2 ---
void CombatHUD::draw_flight_cursor(Canvas& c, const Frame& f) {
  const Settings* settings = svc<Settings>();
  const InputState* input = svc<InputState>();
  if (!settings || !settings->absolute_aim) return;
  // Only in the pointer mode the controls set for absolute aim: hidden and confined.
  if (!input || input->cursor_mode() != CursorMode::CONFINED) return;
  Vec2 raw = input->pointer_position();
  const Registry* reg = svc<Registry>();
  // The controller's own aim point replaces the raw pointer when there is one, so the mark shows
  // what the controls steer by.
  if (CombatShip* s = reg ? reg->player() : nullptr)
    if (const auto* pc = s->find<PlayerController>("PlayerController")) raw = pc->aim_pos;
  // Keeps the mark 20 px inside the view. The inner max keeps the upper limit from falling below
  // the lower one in a view under 40 px, which std::clamp does not allow.
  const Vec2 p(std::clamp(raw.x, 20.0f, std::max(20.0f, f.w - 20.0f)),
               std::clamp(raw.y, 20.0f, std::max(20.0f, f.h - 20.0f)));
  c.draw_line(f.centre, p, rgb(0.5f, 1.0f, 0.6f, 0.18f), 1.0f);
  const Color col = rgb(0.6f, 1.0f, 0.7f, 0.55f);
  draw_ring(c, p, 10.0f, col, 2.0f);
  for (Vec2 d : {Vec2(-1, 0), Vec2(1, 0), Vec2(0, -1), Vec2(0, 1)})
    c.draw_line(p + d * 16.0f, p + d * 8.0f, col, 1.5f);
}

// --- row 3 ---
void CombatHUD::draw_brackets(Canvas& c, const Frame& f) {
  const Registry* reg = svc<Registry>();
  if (!reg) return;
  const Vec3 me = f.ship->world_position();
  // The target is tm's target as it stands, dead or not: it never gets a plain bracket.
  const CombatShip* target = f.tm ? f.tm->target.get() : nullptr;
  brackets_.clear();
  for (CombatShip* s : reg->ships()) {
    // Leaves out the player's own ship, wrecks and the target.
    if (s == f.ship || s->is_dead || s == target) continue;
    Vec2 p;
    const Vec3 at = s->world_position();
    if (!on_screen(f, at, p)) continue;
    brackets_.push_back({glm::length(at - me), p, faction_color(s->faction)});
  }
  // One projection per ship, then only the nearest few are drawn.
  const size_t n = std::min(brackets_.size(), size_t(MAX_BRACKETS));
  // Only the first n entries end up in order; the rest stay in an unspecified order and are not
  // read.
  std::partial_sort(brackets_.begin(), brackets_.begin() + long(n), brackets_.end(),
                    [](const Candidate& a, const Candidate& b) { return a.d < b.d; });
  for (size_t i = 0; i < n; ++i) {
    const Candidate& b = brackets_[i];
    draw_corner_bracket(c, b.p, scaled(700.0f, b.d, 8.0f, 40.0f), alpha(b.color, 0.28f), 0.35f);
  }
}

// --- row 5 ---
void CombatHUD::draw_hazards(Canvas& c, const Frame& f) {
  const Registry* reg = svc<Registry>();
  // The alpha swings between 0.3 and 1.0, a little more than once a second.
  const float pulse = 0.65f + 0.35f * float(std::sin(7.0 * _time));
  const Color col = rgb(1.0f, 0.22f, 0.18f, pulse);
  const Vec3 me = f.ship->world_position();
  for (AsteroidBody* hz : reg->hazards()) {
    const Vec3 at = hz->world_position();
    const float d = glm::length(at - me);
    Vec2 p;
    if (!on_screen(f, at, p)) {
      // The frame must carry a camera here, because on_screen also returns false without one and
      // screen_dir needs it.
      draw_offscreen_indicator(c, f, screen_dir(*f.cam, at), col, d);
      continue;
    }
    const float r = scaled(1400.0f, d, 16.0f, 70.0f);
    // Starts at the top and goes clockwise; the closed polyline turns the four points into a
    // diamond. points_ is shared scratch, so it is drawn before anything else refills it.
    points_ = {p + Vec2(0, -r), p + Vec2(r, 0), p + Vec2(0, r), p + Vec2(-r, 0)};
    c.draw_polyline(points_, col, 2.5f, true);
    std::snprintf(buf_, sizeof buf_, "HAZARD %dm", int(d));
    draw_text(c, p + Vec2(r + 6.0f, 4.0f), buf_, 12, col);
  }
}

// --- row 7 ---
void CombatHUD::draw_ally_marks(Canvas& c, const Frame& f) {
  // Pruned only in drawn frames, so the lists keep their entries while nothing is drawn.
  std::erase_if(_speaker_marks, [this](const SpeakerMark& m) {
    const CombatShip* s = m.ship.get();
    return !s || s->is_dead || m.expire <= _time;
  });
  // A mark goes once the hull is back to 45% or more. The entry itself is removed, so a later drop
  // in hull does not bring it back from here.
  std::erase_if(_help_marks, [](const Weak<CombatShip>& m) {
    const CombatShip* s = m.get();
    return !s || s->is_dead || s->hull_fraction() >= 0.45f;
  });
  // The handles can be dereferenced without a test because the pruning above has just removed
  // those whose ship is gone. Keep the pruning first.
  for (const Weak<CombatShip>& m : _help_marks)
    draw_pin(c, f, *m.get(), rgb(0.85f, 0.6f, 0.4f, 0.55f), "LOW HP", true);
  for (const SpeakerMark& m : _speaker_marks) {
    const CombatShip* s = m.ship.get();
    // A speaker that also has a help mark keeps just the LOW HP pin; otherwise two boxes and two
    // captions would lie on top of each other.
    const bool helped = std::any_of(_help_marks.begin(), _help_marks.end(),
                                    [s](const Weak<CombatShip>& h) { return h.get() == s; });
    if (helped) continue;
    // Falls from 1 to 0 as the mark runs out, taking the pin's alpha from 0.40 down to 0.18, where
    // the mark is then removed.
    const float fade = std::clamp(float(m.expire - _time) / SPEAKER_MARK_TIME, 0.0f, 1.0f);
    draw_pin(c, f, *s, rgb(0.7f, 0.74f, 0.8f, 0.18f + 0.22f * fade), s->pilot_name, false);
  }
}

void CombatHUD::draw_pin(Canvas& c, const Frame& f, const CombatShip& ship, Color color,
                         std::string_view caption, bool heavy) {
  const Vec3 at = ship.world_position();
  // Without a ship the distance is -1: the off-screen indicator then omits its number, and
  // scaled() treats it as 1 m, which gives the largest box, 34 px.
  const float d = f.ship ? glm::length(at - f.ship->world_position()) : -1.0f;
  Vec2 p;
  if (!on_screen(f, at, p)) {
    draw_offscreen_indicator(c, f, screen_dir(*f.cam, at), color, d);
    return;
  }
  const float r = scaled(700.0f, d, 10.0f, 34.0f);
  points_ = {p + Vec2(-r, -r), p + Vec2(r, -r), p + Vec2(r, r), p + Vec2(-r, r)};
  c.draw_polyline(points_, color, heavy ? 2.0f : 1.5f, true);
  // The caption is a little stronger than its box so that it stays readable: a box alpha of 0.55
  // gives 0.8, with 0.9 as the cap.
  draw_text(c, p + Vec2(r + 5.0f, 4.0f), Loc::t(caption), 12,
            alpha(color, std::min(color.a + 0.25f, 0.9f)));
}

// --- row 8 ---
void CombatHUD::draw_target_overlay(Canvas& c, const Frame& f) {
  CombatShip& t = *f.target;
  const Color col = faction_color(t.faction);
  const Vec3 me = f.ship->world_position();
  const Vec3 at = t.world_position();
  const float d = glm::length(at - me);
  Vec2 p;
  if (!on_screen(f, at, p)) {
    draw_offscreen_indicator(c, f, screen_dir(*f.cam, at), col, d);
  } else {
    // The radius ties the marks together: the ring sits 4 px outside the bracket, and the lock
    // reticle is built from the same r. A target at 30 m gets 30 px.
    const float r = scaled(900.0f, d, 14.0f, 90.0f);
    draw_ring(c, p, r + 4.0f, alpha(col, 0.4f), 1.5f);
    draw_corner_bracket(c, p, r, alpha(col, 0.7f), 0.4f);
    draw_lock_reticle(c, f, p, r);
    std::snprintf(buf_, sizeof buf_, "%dm", int(d));
    draw_text(c, p + Vec2(r + 8.0f, r + 5.0f), buf_, 12, alpha(col, 0.9f));
  }
  // The lead mark shows wherever its point is in front, the target on the screen or not.
  // A ship of the player's own side gets none; a neutral one does.
  const WeaponData* w = f.weapons ? f.weapons->lead_primary() : nullptr;
  // The speed test rules out weapons whose shots have no travel speed to compute a lead from.
  if (w && t.faction != f.ship->faction && w->projectile_speed > 0.0f) {
    const Vec3 aim = LeadCalc::intercept_point(me, at, t.velocity, w->projectile_speed,
                                               f.ship->velocity);
    if (!f.cam->is_behind(aim)) draw_ring(c, f.cam->to_screen(aim), 5.0f, rgb(1, 1, 1, 0.6f), 2.0f);
  }
  // Outside the on-screen branch on purpose: a capital's centre can be out of view while some of
  // its parts are in it, and each part is tested by itself.
  if (t.is_capital()) draw_subsystem_marks(c, f, t);
}

void CombatHUD::draw_lock_reticle(Canvas& c, const Frame& f, Vec2 p, float r) {
  const CombatShip* locked = _lock_target.get();
  // The lock state belongs to one ship. Without this test, switching targets would draw the old
  // lock's progress around the new target.
  if (!locked || !f.tm || f.tm->target.get() != locked) return;
  if (_lock_done) {
    // The same radius at which the closing arc ends, so the ring does not jump when the lock
    // completes.
    draw_ring(c, p, r + 8.0f, C_WARN, 2.5f);
    draw_text(c, p + Vec2(-18.0f, -r - 14.0f), "LOCK", 13, C_WARN);
  } else if (_lock_t > 0.0f) {
    // Closes in from 40 px outside the bracket to 8 px as the lock builds, clockwise from
    // the top.
    const float radius = (r + 40.0f) + ((r + 8.0f) - (r + 40.0f)) * _lock_t;
    const float top = -PI * 0.5f;
    c.draw_arc(p, radius, top, top + TAU * _lock_t, rgb(1.0f, 0.8f, 0.3f), 2.0f);
  }
}

void CombatHUD::draw_subsystem_marks(Canvas& c, const Frame& f, const CombatShip& cap) {
  const float d = glm::length(cap.world_position() - f.ship->world_position());
  if (d > SUB_VIS) return;
  // Marks fade in over the last 60 m of the visible range: 30 m inside the limit gives 0.5. The
  // distance is to the capital's centre, so its parts share one fade.
  const float fade = std::clamp((SUB_VIS - d) / 60.0f, 0.0f, 1.0f);
  const ShipPart* selected = f.tm ? f.tm->subtarget.get() : nullptr;
  // Half the target bracket's radius but at least 9 px, so between 9 and 45: at 30 m it is 15, and
  // from 50 m outward it stays at 9.
  const float base = std::max(9.0f, scaled(900.0f, d, 14.0f, 90.0f) * 0.5f);
  for (const Weak<ShipPart>& handle : cap._parts) {
    const ShipPart* part = handle.get();
    // The null test must come first, since a part can be gone while its handle is still in the
    // list.
    if (!part || part->is_armor || !part->alive) continue;
    Vec2 p;
    if (!on_screen(f, part->world_position(), p)) continue;
    const bool sel = part == selected;
    const bool heavy = part->sub_type == "engine" || part->is_beam_turret;
    Color col = heavy ? rgb(1.0f, 0.3f, 0.3f) : rgb(1.0f, 0.85f, 0.2f);
    if (sel) col = lighten(col, 0.35f);
    col.a = fade;
    const float radius = sel ? base * 1.25f : base;
    c.draw_circle(p, radius, alpha(col, 0.12f * fade));
    draw_ring(c, p, radius, col, sel ? 2.5f : 2.0f);
    if (sel) {
      const float out = radius + 6.0f;
      // The ticks run from 6 px outside the ring to half that distance, crossing it: a radius of
      // 25 gives ticks from 31 to 15.5 px.
      for (Vec2 dir : {Vec2(-1, 0), Vec2(1, 0), Vec2(0, -1), Vec2(0, 1)})
        c.draw_line(p + dir * out, p + dir * (out * 0.5f), col, 2.0f);
    }
    // The label may point into scratch_, which the next part overwrites, so it is drawn at once.
    draw_text(c, p + Vec2(radius + 5.0f, 5.0f), sub_label(*part, scratch_), sel ? 13 : 11, col);
    if (sel) {
      std::snprintf(buf_, sizeof buf_, "%d%%", int(part->hp_fraction() * 100.0f));
      draw_text(c, p + Vec2(radius + 5.0f, 20.0f), buf_, 11, col);
    }
  }
}

}  // namespace vx
