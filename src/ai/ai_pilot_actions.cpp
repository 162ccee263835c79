// AIPilot: what each state does every physics step, gun bursts and launches, the steering law,
// and the two avoidance layers (nearby ships, the planet) that bend the inputs afterwards.

#include "src/ai/ai_pilot.h"
#include "engine/core/clock.h"
#include "src/combat/weapon_system.h"
#include "src/core/diag.h"
#include "src/core/registry.h"
#include "src/data/weapon_data.h"
#include "src/ship/combat_ship.h"
#include "src/ship/target_manager.h"
#include "src/util/lead_calc.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

// Null counts as dead, so the result of a weak handle can be passed in without a check of its own.
bool alive(const CombatShip* s) { return s && !s->is_dead; }

bool capital_or_station(const CombatShip* s) {
  return s && (s->is_capital() || (s->data && s->data->ship_class == "station"));
}

// The fallback comes back as given, not normalized, so callers pass a unit vector when they need
// one.
Vec3 unit_or(const Vec3& v, const Vec3& fallback) {
  const float l = glm::length(v);
  return l > 1e-6f ? v / l : fallback;
}

}  // namespace

// Turns the point into the ship's own frame, where forward is -z, and uses the unit direction as
// the error, so distance does not matter. With gain 3 and a point at l.x = 0.2, yaw is -0.6 and
// roll 0.36; from l.x = 1/3, about 19 degrees off the nose, yaw is at its limit.
void AIPilot::steer_to(const Vec3& point, float gain) {
  CombatShip* s = ship_.get();
  if (!s) return;
  const Vec3 local = s->world_transform().apply_inverse(point);
  const float len = glm::length(local);
  // A point on top of the ship has no direction, and dividing by its length would blow up.
  if (len < 0.01f) {
    s->in_turn = Vec3(0.0f);
    return;
  }
  const Vec3 l = local / len;
  const float pitch = glm::clamp(l.y * gain, -1.0f, 1.0f);
  float yaw = glm::clamp(-l.x * gain, -1.0f, 1.0f);
  const float roll = glm::clamp(l.x * gain * 0.6f, -1.0f, 1.0f);
  // Straight behind: turn one way at once rather than hesitate on a near-zero offset.
  if (l.z > 0.3f && std::abs(l.x) < 0.08f && std::abs(l.y) < 0.08f)
    yaw = glm::clamp(gain, -1.0f, 1.0f);
  s->in_turn = Vec3(pitch, yaw, roll);
  // Scaled after the clamps, so a factor above 1 can leave the -1 to 1 range here; act() clamps
  // once more at the end.
  if (s->faction == Faction::HOSTILE) s->in_turn *= agility_factor();
}

bool AIPilot::burst_timer(float dt) {
  _burst_t += dt;
  if (_burst_firing) {
    if (_burst_t >= _burst_len) {
      _burst_firing = false;
      _burst_t = 0.0f;
      _burst_pause = rand(1.0f, 1.8f) + (1.0f - skill) * 1.4f;
    }
  } else if (_burst_t >= _burst_pause) {
    _burst_firing = true;
    _burst_t = 0.0f;
    _burst_len = rand(0.35f, 0.55f) + skill * 0.4f;
  }
  return _burst_firing;
}

void AIPilot::act(float dt) {
  CombatShip* s = ship_.get();
  if (!s) return;
  // The trigger is released before the state runs. act_attack pulls it again when the shot
  // qualifies, so leaving that state, or an early return in it, stops the guns.
  if (WeaponSystem* ws = ws_.get()) ws->firing_primary = false;
  switch (state) {
    case State::ATTACK: act_attack(dt); break;
    case State::TORPEDO: act_torpedo(); break;
    case State::PURSUE: act_pursue(); break;
    case State::EVADE: act_evade(); break;
    case State::FLEE: act_flee(); break;
    case State::FORMATION: act_formation(); break;
    case State::PATROL: act_patrol(dt); break;
    case State::EXTEND: act_extend(); break;
  }
  Diag* diag = Diag::PROFILING ? svc<Diag>() : nullptr;
  const double t0 = diag ? steady_ms() : 0.0;
  // Both layers bend the turn the state has just set, so they must run after it. ATTACK and PURSUE
  // keep their line on the target past nearby ships, but the planet layer applies to every state.
  if (state != State::ATTACK && state != State::PURSUE) avoid_ships(dt);
  avoid_planet();
  s->in_turn = glm::clamp(s->in_turn, Vec3(-1.0f), Vec3(1.0f));
  s->in_throttle = glm::clamp(s->in_throttle, 0.0f, 1.0f);
  if (diag) diag->prof("a_avd", steady_ms() - t0);
}

void AIPilot::act_attack(float dt) {
  CombatShip* s = ship_.get();
  CombatShip* t = _target.get();
  if (!s || !alive(t)) return;
  const Vec3 pos = s->world_position();
  const Vec3 tpos = t->world_position();
  const float d = glm::distance(pos, tpos);
  // Too close: break off.
  if (d < BREAK_DIST) {
    // Returning here also skips the burst timer and the missile decision for this step.
    begin_extension(t);
    return;
  }
  // Lead the target with the lead gun's speed.
  WeaponSystem* ws = ws_.get();
  const WeaponData* lead = ws ? ws->lead_primary() : nullptr;
  // Without a lead gun, or with one whose projectile speed is 0, a nominal 400 keeps the intercept
  // solvable.
  const float shot_speed = lead && lead->projectile_speed > 0.0f ? lead->projectile_speed : 400.0f;
  Vec3 aim = LeadCalc::intercept_point(pos, tpos, t->velocity, shot_speed, s->velocity);
  // The pilot's aim error, drawn anew every step.
  const float err = (1.0f - skill) * d * 0.04f;
  aim += Vec3(rand(-1.0f, 1.0f), rand(-1.0f, 1.0f), rand(-1.0f, 1.0f)) * err;
  // Steer at the blurred aim point, not the true lead: the error is what makes a pilot miss.
  steer_to(aim, 3.0f);
  s->in_throttle = 0.9f;
  s->in_afterburner = d > 500.0f;
  // Fire bursts when lined up and in gun range; the timer runs regardless.
  const Vec3 fwd = s->world_transform().forward();
  const Vec3 dir = unit_or(aim - pos, fwd);
  // A better pilot waits for a tighter line: about 14 degrees off is enough at skill 0, under 3 at
  // skill 1. The angle is taken to the blurred aim point.
  const bool aligned = glm::dot(fwd, dir) > glm::mix(0.97f, 0.999f, skill);
  // Called outside the condition below, because there it would stand still whenever the pilot is
  // out of line.
  const bool firing = burst_timer(dt);
  if (ws && aligned && d < 1.4f * ATTACK_RANGE) ws->firing_primary = firing;
  // Missiles are weighed after the guns, so a missile call never blocks the trigger.
  missile_decision(t, d, fwd, dir);
}

void AIPilot::missile_decision(CombatShip* t, float d, const Vec3& fwd, const Vec3& dir) {
  WeaponSystem* ws = ws_.get();
  if (!ws || _missile_cd > 0.0f) return;
  const WeaponData* w = ws->active_secondary();
  if (!w) return;
  if (w->anti_capital && !capital_or_station(t)) return;
  float chance = 0.02f + 0.03f * skill;
  float factor = 1.0f;
  if (easy()) {
    chance *= 0.5f;
    factor = 2.0f;
  }
  if (d < ENGAGE_RANGE && glm::dot(fwd, dir) > 0.985f && rand(0.0f, 1.0f) < chance) {
    // The cooldown starts only on a real launch; after a refusal the pilot may try again on the
    // next step. act_torpedo shares this cooldown.
    if (ws->fire_secondary(t) == "fired") _missile_cd = rand(3.0f, 6.0f) * factor;
  }
}

// Loops between two phases: phase 0 runs in until a torpedo leaves, phase 1 flies away until the
// retreat radius is reached, then the next run begins.
void AIPilot::act_torpedo() {
  CombatShip* s = ship_.get();
  CombatShip* t = _target.get();
  if (!s || !alive(t)) return;
  // Made a torpedo runner after entering the scene.
  if (_torp_fire_r <= 0.0f) {
    _torp_fire_r = TORP_FIRE_RANGE;
    _torp_retreat_r = TORP_RETREAT_RANGE;
  }
  const Vec3 pos = s->world_position();
  const Vec3 tpos = t->world_position();
  const float d = glm::distance(pos, tpos);
  const Vec3 fwd = s->world_transform().forward();
  const Vec3 dir = unit_or(tpos - pos, fwd);
  s->in_throttle = 1.0f;
  if (_torp_phase == 0) {
    steer_to(tpos, 2.5f);
    s->in_afterburner = d > _torp_retreat_r + 250.0f;
    WeaponSystem* ws = ws_.get();
    if (ws && d <= _torp_fire_r && glm::dot(fwd, dir) > TORP_ALIGN && _missile_cd <= 0.0f) {
      // Must precede the launch, which fires whichever secondary is selected.
      ws->select_anti_capital();
      if (ws->fire_secondary(t) == "fired") {
        _missile_cd = rand(1.5f, 2.5f);
        _torp_phase = 1;
      }
    }
  } else {
    steer_to(pos - dir * 600.0f, 2.5f);
    s->in_afterburner = false;
    if (d >= _torp_retreat_r) _torp_phase = 0;
  }
}

void AIPilot::act_pursue() {
  CombatShip* s = ship_.get();
  CombatShip* t = _target.get();
  if (!s || !alive(t)) return;
  const Vec3 tpos = t->world_position();
  steer_to(tpos, 3.0f);
  s->in_throttle = 1.0f;
  s->in_afterburner = glm::distance(s->world_position(), tpos) > 500.0f;
}

void AIPilot::act_evade() {
  // act() has already returned if the ship is gone, so this state and those below use s without a
  // check.
  CombatShip* s = ship_.get();
  steer_to(s->world_position() + _jink_dir * 100.0f, 4.0f);
  s->in_throttle = 1.0f;
  s->in_afterburner = false;
}

void AIPilot::act_flee() {
  CombatShip* s = ship_.get();
  const Transform& x = s->world_transform();
  CombatShip* t = _target.get();
  // Nothing to flee from: the point ahead, so the pilot turns about.
  const Vec3 threat = alive(t) ? t->world_position() : x.origin + x.forward() * 100.0f;
  // With no live target the escape point lies dead astern, which steer_to answers with its one-way
  // yaw.
  steer_to(x.origin + unit_or(x.origin - threat, -x.forward()) * 200.0f, 3.0f);
  s->in_throttle = 1.0f;
  s->in_afterburner = s->ab_fuel > 60.0f;
}

void AIPilot::act_formation() {
  CombatShip* s = ship_.get();
  CombatShip* l = leader.get();
  if (!alive(l)) {
    state = State::PATROL;
    return;
  }
  const Transform& lx = l->world_transform();
  // The offset is in the leader's frame, so the slot swings round with his turns.
  const Vec3 slot = lx.xform(formation_offset);
  const float d = glm::distance(s->world_position(), slot);
  // Close to the slot its direction flips with every small drift, so the pilot takes the leader's
  // heading instead.
  if (d > 6.0f)
    steer_to(slot, 2.5f);
  else
    steer_to(s->world_position() + lx.forward() * 100.0f, 2.0f);
  const float top = s->data ? s->data->max_speed : 1.0f;
  // Matches the leader's speed plus a correction for the gap. Leader at 80, top speed 200: a gap
  // of 32 gives (80 + 20) / 200 = 0.5, a gap of 2 gives (80 - 10) / 200 = 0.35, which lets the
  // slot catch up.
  s->in_throttle = glm::clamp(
      (l->current_speed() + glm::clamp(d - 12.0f, -10.0f, 30.0f)) / std::max(top, 1.0f), 0.0f,
      1.0f);
  s->in_afterburner = d > 200.0f;
}

void AIPilot::act_patrol(float dt) {
  CombatShip* s = ship_.get();
  const Transform& x = s->world_transform();
  if (!patrol_points.empty()) {
    const int n = int(patrol_points.size());
    // The modulo keeps an index left over from a longer route inside the list.
    Vec3 wp = patrol_points[size_t(_patrol_idx % n)];
    if (glm::distance(x.origin, wp) < 70.0f) {
      _patrol_idx = (_patrol_idx + 1) % n;
      wp = patrol_points[size_t(_patrol_idx)];
    }
    steer_to(wp, 1.5f);
    const Vec3 to = unit_or(wp - x.origin, x.forward());
    // Slows down for turns: 0.7 when pointing at the waypoint, 0.15 when it is abeam or behind.
    s->in_throttle = 0.15f + 0.55f * glm::clamp(glm::dot(x.forward(), to), 0.0f, 1.0f);
    return;
  }
  steer_to(x.origin + _patrol_dir * 100.0f, 1.0f);
  s->in_throttle = 0.4f;
  // Scaling by dt makes this about 0.3 changes of heading per second at any step rate.
  if (rand(0.0f, 1.0f) < dt * 0.3f) {
    const Vec3 drift(rand(-0.4f, 0.4f), rand(-0.2f, 0.2f), rand(-0.4f, 0.4f));
    _patrol_dir = unit_or(_patrol_dir + drift, _patrol_dir);
  }
}

void AIPilot::act_extend() {
  CombatShip* s = ship_.get();
  steer_to(s->world_position() + _extend_dir * 200.0f, 3.5f);
  s->in_throttle = 1.0f;
  s->in_afterburner = false;
}

// Looks for the nearest neighbour only every 0.12 s but steers by its current position on each
// step. The handle is weak, so a ship that vanishes between searches is simply dropped.
void AIPilot::avoid_ships(float dt) {
  CombatShip* s = ship_.get();
  const float radius = passive && !patrol_points.empty() ? 22.0f : 55.0f;
  const Transform& x = s->world_transform();
  _avoid_t -= dt;
  if (_avoid_t <= 0.0f) {
    _avoid_t = 0.12f;
    _avoid_cached = Weak<CombatShip>();
    if (Registry* reg = svc<Registry>()) {
      float best = radius;
      CombatShip* target = _target.get();
      for (CombatShip* o : reg->ships_near(x.origin, Vec3(0.0f), radius)) {
        if (o == s || o == target || !alive(o) || o->is_capital()) continue;
        const float d = glm::distance(x.origin, o->world_position());
        if (d < best) {
          best = d;
          _avoid_cached = Weak<CombatShip>(o);
        }
      }
    }
  }
  CombatShip* o = _avoid_cached.get();
  if (!alive(o)) return;
  const Vec3 rel = o->world_position() - x.origin;
  if (glm::dot(x.forward(), unit_or(rel, Vec3(0.0f))) < 0.3f) return;
  const Vec3 local = x.apply_inverse(o->world_position());
  // The signs are the reverse of steer_to, pushing the nose away. The offset is in world units, so
  // beyond 1 unit the nudge is already its full 0.5.
  s->in_turn.x = glm::clamp(s->in_turn.x - glm::clamp(local.y, -1.0f, 1.0f) * 0.5f, -1.0f, 1.0f);
  s->in_turn.y = glm::clamp(s->in_turn.y - glm::clamp(-local.x, -1.0f, 1.0f) * 0.5f, -1.0f, 1.0f);
}

void AIPilot::avoid_planet() {
  if (!SpaceScene::zone.active || SpaceScene::zone.top <= 0.0f) return;
  CombatShip* s = ship_.get();
  const Transform& x = s->world_transform();
  const Vec3 oc = x.origin - SpaceScene::zone.center;
  const float d = glm::length(oc);
  const float react = PLANET_REACT_MULT * SpaceScene::zone.top;
  if (d >= react || d < 0.001f) return;
  const float keep = PLANET_KEEP_MULT * SpaceScene::zone.top;
  const Vec3 outward = oc / d;
  // Weight of the escape turn: 0 at the react distance, 1 at the keep distance and below. With
  // react 300 and keep 200, d = 250 gives 0.5, half the pilot's own input and half escape.
  const float w = glm::clamp((react - d) / std::max(react - keep, 1.0f), 0.0f, 1.0f);
  const Vec3 fwd = x.forward();
  // The heading without its radial part, so a shallow approach is bent around the planet rather
  // than thrown straight back. Flying straight in or out leaves nothing, and outward takes over.
  Vec3 tangent = fwd - outward * glm::dot(fwd, outward);
  tangent = glm::length(tangent) < 0.01f ? outward : glm::normalize(tangent);
  const Vec3 escape = x.origin + unit_or(glm::mix(tangent, outward, w), outward) * 150.0f;
  const Vec3 local_raw = x.apply_inverse(escape);
  if (glm::length(local_raw) >= 0.01f) {
    const Vec3 local = glm::normalize(local_raw);
    // Same law as steer_to at gain 3, with roll at 3 * 0.6 = 1.8, but blended into the input
    // instead of replacing it.
    s->in_turn.x = glm::mix(s->in_turn.x, glm::clamp(local.y * 3.0f, -1.0f, 1.0f), w);
    s->in_turn.y = glm::mix(s->in_turn.y, glm::clamp(-local.x * 3.0f, -1.0f, 1.0f), w);
    s->in_turn.z = glm::mix(s->in_turn.z, glm::clamp(local.x * 1.8f, -1.0f, 1.0f), w);
  }
  if (w > 0.5f && glm::dot(fwd, outward) < 0.0f) s->in_throttle = std::min(s->in_throttle, 0.4f);
}

}  // namespace vx
