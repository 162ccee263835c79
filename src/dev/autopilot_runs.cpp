// Autopilot: the flying and shooting behaviours the physics step chooses between (see
// autopilot.h): the attack on a ship with lead aim and a varied approach, the stand-off run
// with torpedo salvos against large ships, the extend away from a capital, the attack on a
// hazard rock, the pause after a kill, cruising by the escorts, and the planet correction laid
// over all of them.
//
// Everything here writes only the ship's input fields and calls the weapon system's own
// selection and launch operations.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/scene_tree.h"
#include "src/combat/lock_system.h"
#include "src/combat/weapon_system.h"
#include "src/data/ship_data.h"
#include "src/data/weapon_data.h"
#include "src/dev/autopilot.h"
#include "src/dev/autopilot_host.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_part.h"
#include "src/ship/target_manager.h"
#include "src/util/lead_calc.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

constexpr float TWO_PI = 6.28318530718f;
constexpr float GUN_RANGE_SHIPS = 1.5f;  // x ATTACK_RANGE
constexpr float GUN_RANGE_ROCKS = 1.8f;
constexpr float UNGUIDED_CD = 0.6f;      // x MISSILE_CD
constexpr float UNGUIDED_CONE = 0.995f;
constexpr float UNGUIDED_REACH = 0.9f;   // of the rocket's reach
constexpr float MIN_LAUNCH_SPEED = 50.0f;

bool alive(const CombatShip* s) { return s && !s->is_dead; }

bool has_ammo(const WeaponSystem::SecondaryBank& b) { return b.weapon && b.ammo > 0; }

bool is_standoff(const WeaponData* w) {
  return w && (w->anti_capital || w->lock_type != WeaponData::LockType::NONE);
}

}  // namespace

// --- shared helpers ---

float Autopilot::aim_speed() const {
  const WeaponSystem* ws = weapons.get();
  const WeaponData* lead = ws ? ws->lead_primary() : nullptr;
  return lead && lead->projectile_speed > 0.0f ? lead->projectile_speed : AIM_SPEED_DEFAULT;
}

float Autopilot::alignment(const Vec3& point) const {
  const CombatShip* s = ship.get();
  if (!s) return -1.0f;
  const Vec3 to = point - s->world_position();
  const float len = glm::length(to);
  if (len < 1e-6f) return 1.0f;
  return glm::dot(s->forward_dir(), to / len);
}

double Autopilot::clock_seconds() const {
  if (clock) return clock->now();
  // The tree's simulated time, not the wall clock: a seeded run at a fixed frame rate then
  // flies, and ends, the same way every time.
  const SceneTree* t = tree();
  return t ? double(t->physics_steps()) * t->physics_dt() : 0.0;
}

float Autopilot::radius_of(const CombatShip* t) {
  if (!t) return 0.0f;
  return t->data ? t->data->radius * t->size_mul : t->grid_radius();
}

float Autopilot::reach_of(const WeaponData* w, float speed) {
  if (!w) return 0.0f;
  return w->max_range > 0.0f ? w->max_range : speed * w->projectile_life;
}

// --- steering ---

void Autopilot::_steer_to(const Vec3& point, float gain) {
  CombatShip* s = ship.get();
  if (!s) return;
  const Vec3 local = s->world_transform().apply_inverse(point);
  const float len = glm::length(local);
  if (len < 0.01f) {
    s->in_turn = Vec3(0.0f);
    return;
  }
  const Vec3 l = local / len;
  const float pitch = std::clamp(l.y * gain, -1.0f, 1.0f);
  float yaw = std::clamp(-l.x * gain, -1.0f, 1.0f);
  const float roll = std::clamp(0.6f * l.x * gain, -1.0f, 1.0f);
  // Dead astern the offsets are near zero and would hardly turn the ship: a full turn to one
  // side breaks the deadlock.
  if (l.z > 0.3f && std::abs(l.x) < 0.08f && std::abs(l.y) < 0.08f) yaw = std::clamp(gain, -1.0f, 1.0f);
  s->in_turn = Vec3(pitch, yaw, roll);
}

// --- the attack on a ship ---

void Autopilot::_attack(CombatShip* t) {
  CombatShip* s = ship.get();
  if (!s || !t) return;
  const Vec3 pos = s->world_position();
  const Vec3 tpos = t->world_position();
  const float d = glm::distance(pos, tpos);
  const bool capital = t->is_capital();

  Vec3 aim_pos = tpos;
  if (capital) {
    _pick_subtarget(t);
    if (const TargetManager* tm = targets.get())
      if (const ShipPart* sub = tm->subtarget.get(); sub && sub->alive && sub->ship.get() == t)
        aim_pos = sub->world_position();
  }

  if (_torpedo_worthy(t) && _has_standoff_weapon()) return _standoff_run(t, d, aim_pos);

  const float h = radius_of(t) + (capital ? CAPITAL_HOLD : FIGHTER_HOLD);
  if (capital && d < h) return _begin_extend(t);

  // The lead time sweeps slowly, so a stream of bolts walks along the target's path rather
  // than all missing by the same error.
  const float sweep = AIM_OSC_AMP * float(std::sin(double(TWO_PI * AIM_OSC_HZ) * clock_seconds()));
  const Vec3 lead = aim_pos + t->velocity * (AIM_LEAD + _dt + sweep) + _approach_offset(aim_pos, d, h);
  const Vec3 aim = LeadCalc::intercept_point(pos, lead, t->velocity, aim_speed(), s->velocity);
  _steer_to(aim, ATTACK_GAIN);

  if (capital) {
    s->in_throttle = std::clamp((d - h) / 220.0f, 0.55f, 1.0f);
    s->in_afterburner = d > 600.0f;
  } else if (d > h + 160.0f) {
    s->in_throttle = 1.0f;
    s->in_afterburner = d > 650.0f;
  } else if (d > h) {
    s->in_throttle = std::clamp((d - h) / 200.0f, 0.2f, 1.0f);
  } else {
    s->in_throttle = 0.0f;
  }

  if (WeaponSystem* ws = weapons.get()) {
    _select_primary_for(t);
    ws->firing_primary = alignment(aim) > FIRE_CONE && d < GUN_RANGE_SHIPS * ATTACK_RANGE;
  }
  _try_missile(t, d);
}

Vec3 Autopilot::_approach_offset(const Vec3& target_pos, float dist, float break_dist) const {
  const CombatShip* s = ship.get();
  if (!s || (std::abs(_approach_side) < 0.01f && std::abs(_approach_vert) < 0.01f)) return Vec3(0.0f);
  const Vec3 to = target_pos - s->world_position();
  const float len = glm::length(to);
  if (len < 1.0f) return Vec3(0.0f);
  const Vec3 f = to / len;
  Vec3 right = glm::cross(f, UP);
  if (glm::length(right) < 0.01f) right = s->world_transform().right();
  right = normalized(right);
  const Vec3 up = glm::cross(right, f);
  const float fade = std::clamp((dist - break_dist) / 400.0f, 0.0f, 1.0f);
  return (right * _approach_side + up * _approach_vert) * (dist * 0.22f * fade);
}

// --- the extend ---

void Autopilot::_begin_extend(CombatShip* t) {
  const CombatShip* s = ship.get();
  if (!s || !t) return;
  _extend_t = float(rng.range(1.6, 2.2));
  const Vec3 away = normalized(s->world_position() - t->world_position());
  const float u = float(rng.range(-0.2, 0.5));
  _extend_dir = normalized(away + normalized(s->world_transform().up()) * u);
}

void Autopilot::_do_extend(CombatShip* t) {
  CombatShip* s = ship.get();
  if (!s) return;
  _steer_to(s->world_position() + _extend_dir * EXTEND_REACH, EXTEND_GAIN);
  // Burn only once the nose points away, or the burn would carry the ship into the hull.
  const bool away = glm::dot(s->forward_dir(), _extend_dir) > 0.25f;
  s->in_throttle = away ? 1.0f : 0.0f;
  s->in_afterburner = away;
  if (WeaponSystem* ws = weapons.get()) ws->firing_primary = false;
  if (alive(t)) _try_missile(t, glm::distance(s->world_position(), t->world_position()));
}

// --- the stand-off run ---

bool Autopilot::_torpedo_worthy(const CombatShip* t) {
  if (!t) return false;
  if (!t->data || t->is_capital()) return true;
  const std::string& c = t->data->ship_class;
  return c == "capital" || c == "station" || c == "transport" || c == "cargo" || c == "freighter" ||
         c == "hauler";
}

bool Autopilot::_has_standoff_weapon() const {
  const WeaponSystem* ws = weapons.get();
  if (!ws) return false;
  for (const WeaponSystem::SecondaryBank& b : ws->banks)
    if (has_ammo(b) && is_standoff(b.weapon)) return true;
  return false;
}

float Autopilot::_standoff_dist(const CombatShip* t) const {
  float reach = 0.0f;
  if (const WeaponSystem* ws = weapons.get())
    for (const WeaponSystem::SecondaryBank& b : ws->banks)
      if (has_ammo(b) && is_standoff(b.weapon))
        reach = std::max(reach, reach_of(b.weapon, b.weapon->projectile_speed));
  return std::clamp(0.65f * reach, TORP_STANDOFF_MIN, TORP_STANDOFF) + radius_of(t);
}

void Autopilot::_standoff_run(CombatShip* t, float dist, const Vec3& aim_pos) {
  CombatShip* s = ship.get();
  if (!s || !t) return;
  const float sd = _standoff_dist(t);
  const Vec3 aim =
      LeadCalc::intercept_point(s->world_position(), aim_pos, t->velocity, TORP_AIM_SPEED, s->velocity);
  _steer_to(aim, STANDOFF_GAIN);
  if (dist > 1.2f * sd) {
    s->in_throttle = 1.0f;
    s->in_afterburner = dist > sd + 500.0f;
  } else if (dist < 0.7f * sd) {
    s->in_throttle = 0.0f;
  } else {
    s->in_throttle = 0.35f;
  }
  if (WeaponSystem* ws = weapons.get()) {
    _select_primary_for(t);
    ws->firing_primary = alignment(aim) > FIRE_CONE && dist < GUN_RANGE_SHIPS * ATTACK_RANGE;
  }
  _try_missile(t, dist);
}

// --- the attack on a hazard rock ---

void Autopilot::_attack_hazard(AsteroidBody* rock) {
  CombatShip* s = ship.get();
  if (!s || !rock) return;
  const Vec3 pos = s->world_position();
  const Vec3 rpos = rock->world_position();
  const Vec3 aim = LeadCalc::intercept_point(pos, rpos, rock->linear_velocity(), aim_speed(), s->velocity);
  _steer_to(aim, STANDOFF_GAIN);
  const float d = glm::distance(pos, rpos);
  s->in_throttle = std::clamp(d / 300.0f, 0.4f, 1.0f);
  s->in_afterburner = d > 600.0f;
  if (WeaponSystem* ws = weapons.get()) {
    _select_primary_for_hull();
    ws->firing_primary = alignment(aim) > FIRE_CONE && d < GUN_RANGE_ROCKS * ATTACK_RANGE;
  }
}

// --- weapon choice ---

void Autopilot::_select_primary_for(const CombatShip* t) {
  WeaponSystem* ws = weapons.get();
  if (!ws || ws->primary_banks.size() <= 1) return;
  const bool shields = t && t->shield_fraction() > SHIELD_UP;
  int best = -1;
  float best_v = 0.0f;
  for (size_t i = 0; i < ws->primary_banks.size(); ++i) {
    const WeaponData* w = ws->primary_banks[i].weapon;
    if (!w) continue;
    const float v = shields ? w->damage_shield : w->damage_hull;
    if (best < 0 || v > best_v) {
      best = int(i);
      best_v = v;
    }
  }
  if (best >= 0) ws->select_primary(best);
}

void Autopilot::_select_primary_for_hull() {
  WeaponSystem* ws = weapons.get();
  if (!ws || ws->primary_banks.size() <= 1) return;
  int best = -1;
  float best_v = 0.0f;
  for (size_t i = 0; i < ws->primary_banks.size(); ++i) {
    const WeaponData* w = ws->primary_banks[i].weapon;
    if (w && (best < 0 || w->damage_hull > best_v)) {
      best = int(i);
      best_v = w->damage_hull;
    }
  }
  if (best >= 0) ws->select_primary(best);
}

// --- missiles and torpedoes ---

void Autopilot::_try_missile(CombatShip* t, float dist) {
  WeaponSystem* ws = weapons.get();
  CombatShip* s = ship.get();
  if (!ws || ws->banks.empty() || !s || !t) return;

  // Torpedoes first whenever a salvo may start: the rule ends the step even when no torpedo
  // could be fired, so no lesser missile is spent on a ship worth a salvo.
  if (_salvo_wait <= 0.0f && _torpedo_worthy(t)) {
    for (size_t i = 0; i < ws->banks.size(); ++i) {
      const WeaponSystem::SecondaryBank& b = ws->banks[i];
      if (!has_ammo(b) || !b.weapon->anti_capital) continue;
      ws->select_secondary(int(i));
      _fire_torpedo_salvo(t, dist);
      return;
    }
  }
  if (_missile_cd > 0.0f) return;

  const bool shields = t->shield_fraction() > SHIELD_UP;
  int best = -1;
  float best_v = 0.0f;
  for (size_t i = 0; i < ws->banks.size(); ++i) {
    const WeaponSystem::SecondaryBank& b = ws->banks[i];
    if (!has_ammo(b) || b.weapon->anti_capital) continue;
    const float v = shields ? b.weapon->damage_shield : b.weapon->damage_hull;
    if (best < 0 || v > best_v) {
      best = int(i);
      best_v = v;
    }
  }
  if (best < 0) return;
  ws->select_secondary(best);
  const WeaponData* w = ws->banks[size_t(best)].weapon;

  if (w->lock_type == WeaponData::LockType::NONE) {
    const float r = std::max(w->projectile_speed, MIN_LAUNCH_SPEED);
    const Vec3 aim = LeadCalc::intercept_point(s->world_position(), t->world_position(), t->velocity, r, s->velocity);
    if (alignment(aim) > UNGUIDED_CONE && dist < UNGUIDED_REACH * reach_of(w, r) &&
        ws->fire_secondary(nullptr) == "fired")
      _missile_cd = UNGUIDED_CD * MISSILE_CD;
    return;
  }
  // Lock-on weapons only on a completed lock on this very ship: the lock itself comes from the
  // lock system working on the target manager's target.
  const LockSystem* ls = lock.get();
  if (ls && ls->locked && ls->locked_target.get() == t && ws->fire_secondary(t) == "fired")
    _missile_cd = MISSILE_CD;
}

void Autopilot::_fire_torpedo_salvo(CombatShip* t, float dist) {
  WeaponSystem* ws = weapons.get();
  if (!ws || !t) return;
  if (_salvo_target.get() != t) {
    _salvo_target = t;
    _salvo_left = 0;
    _salvo_gap = 0.0f;
    _salvo_wait = 0.0f;
  }
  if (_salvo_gap > 0.0f || _salvo_wait > 0.0f) return;
  const LockSystem* ls = lock.get();
  if (!ls || !ls->locked || ls->locked_target.get() != t) return;
  if (_salvo_left <= 0) _salvo_left = SALVO_SIZE;
  const WeaponData* torp = ws->active_secondary();
  if (ws->fire_secondary(t) != "fired") return;
  --_salvo_left;
  if (_salvo_left > 0) {
    _salvo_gap = SALVO_GAP;
  } else {
    // The pair's flight time and a little more, so the next pair sees what this one did.
    const float speed = std::max(torp ? torp->projectile_speed : 0.0f, MIN_LAUNCH_SPEED);
    _salvo_wait = dist / speed + SALVO_WAIT_EXTRA;
  }
}

// --- the pause after a kill and cruising ---

void Autopilot::_watch_kill() {
  CombatShip* s = ship.get();
  if (!s) return;
  s->in_turn = Vec3(0.0f);
  s->in_throttle = WATCH_THROTTLE;
  s->in_afterburner = false;
  if (WeaponSystem* ws = weapons.get()) ws->firing_primary = false;
}

void Autopilot::_cruise() {
  CombatShip* s = ship.get();
  if (!s) return;
  if (WeaponSystem* ws = weapons.get()) ws->firing_primary = false;
  const Vec3 pos = s->world_position();
  const CombatShip* nearest = nullptr;
  float nearest_d = 0.0f;
  if (const AutopilotHost* h = host()) {
    for (const Weak<CombatShip>& w : h->escorts()) {
      const CombatShip* e = w.get();
      if (!alive(e)) continue;
      const float d = glm::distance(pos, e->world_position());
      if (!nearest || d < nearest_d) {
        nearest = e;
        nearest_d = d;
      }
    }
  }
  if (nearest && nearest_d > 220.0f) {
    _steer_to(nearest->world_position(), 2.0f);
    s->in_throttle = std::clamp(nearest_d / 400.0f, 0.3f, 1.0f);
    return;
  }
  // A slow drift ahead, so an idle ship does not sit dead still in the scene.
  const Transform& x = s->world_transform();
  const float t = float(clock_seconds());
  const Vec3 drift = normalized(x.right()) * (0.6f * std::sin(0.16f * t)) +
                     normalized(x.up()) * (0.25f * std::sin(0.11f * t + 1.3f));
  _steer_to(pos + s->forward_dir() * 150.0f + drift * 55.0f, 0.8f);
  s->in_throttle = 0.28f;
}

// --- the planet ---

void Autopilot::_avoid_planet() {
  const AtmosphereZone& zone = SpaceScene::zone;
  if (!zone.active || zone.top <= 0.0f) return;
  CombatShip* s = ship.get();
  if (!s) return;
  const WorldNode* planet = zone.planet.get();
  const Vec3 centre = planet ? planet->world_position() : zone.center;
  const Transform& x = s->world_transform();
  const Vec3 oc = x.origin - centre;
  const float d = glm::length(oc);
  const float top = zone.top;
  if (d >= PLANET_REACT_MULT * top || d < 0.001f) return;
  const float w = std::clamp((PLANET_REACT_MULT * top - d) / std::max((PLANET_REACT_MULT - PLANET_KEEP_MULT) * top, 1.0f),
                             0.0f, 1.0f);
  const Vec3 outward = oc / d;
  const Vec3 fwd = s->forward_dir();
  Vec3 tangent = fwd - outward * glm::dot(fwd, outward);
  tangent = glm::length(tangent) < 0.01f ? outward : glm::normalize(tangent);
  const Vec3 blend = normalized(glm::mix(tangent, outward, w));
  const Vec3 escape = x.origin + (glm::length(blend) > 0.0f ? blend : outward) * 150.0f;
  const Vec3 local = x.apply_inverse(escape);
  if (glm::length(local) >= 0.01f) {
    const Vec3 l = glm::normalize(local);
    s->in_turn.x = glm::mix(s->in_turn.x, std::clamp(3.0f * l.y, -1.0f, 1.0f), w);
    s->in_turn.y = glm::mix(s->in_turn.y, std::clamp(-3.0f * l.x, -1.0f, 1.0f), w);
  }
  if (w > 0.5f && glm::dot(fwd, outward) < 0.0f) s->in_throttle = std::min(s->in_throttle, 0.4f);
}

}  // namespace vx
