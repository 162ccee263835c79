// CombatShip's flight model: eased turning with the bank assist, throttle and glide, the
// afterburner and overburner on fuel, the speed cap, the atmosphere zone's slow-down and, for
// the player's ship, the planet assist (levelling, altitude hold, co-rotation, landing).
// Weapon energy and afterburner fuel regenerate here too.
//
// The step works on a copy of the global transform and writes it back once: every write
// walks the ship's subtree, so one write per step keeps the cost flat.
#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "src/core/game_state.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_effects.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

float smoothstep(float a, float b, float x) {
  const float t = std::clamp<float>((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

Vec3 approach(const Vec3& from, const Vec3& to, float delta) {
  const Vec3 d = to - from;
  const float len = glm::length(d);
  if (len <= delta || len < 1e-9f) return to;
  return from + d * (delta / len);
}

// The zone's depth at distance d: 1 at the floor and below, 0 at the top and beyond.
float zone_depth(float d) {
  return std::clamp<float>((SpaceScene::zone.top - d) /
                    std::max(SpaceScene::zone.top - SpaceScene::zone.floor, 1.0f),
                0.0f, 1.0f);
}

// How strongly the planet assist holds the ship: near the ground for landing, in the upper
// atmosphere while flying roughly level.
float assist_strength(float d, float climb) {
  const float altitude = d - SpaceScene::zone.surface;
  const float landing =
      1.0f - smoothstep(CombatShip::GROUND_LEVEL_NEAR, CombatShip::GROUND_LEVEL_FAR, altitude);
  float orbit = 0.0f;
  if (altitude < SpaceScene::zone.top - SpaceScene::zone.surface)
    orbit = CombatShip::ORBIT_HOLD_STR *
            (1.0f - smoothstep(CombatShip::LEVEL_ANGLE_NEAR, CombatShip::LEVEL_ANGLE_FAR,
                               std::fabs(climb)));
  return std::max(landing, orbit);
}

// A steep climb away from the planet is not fought.
float align_factor(float climb) {
  if (climb <= CombatShip::PLANET_ALIGN_BAND) return 1.0f;
  return 1.0f - smoothstep(CombatShip::PLANET_ALIGN_BAND,
                           CombatShip::PLANET_ALIGN_BAND + CombatShip::PLANET_ALIGN_FADE, climb);
}

float pitch_yield(const Vec3& in_turn) {
  return 1.0f - std::clamp<float>(std::fabs(in_turn.x) * CombatShip::PLANET_PITCH_RELEASE, 0.0f, 1.0f);
}

// The zone's out direction and distance for a point (zero and 0 at the centre).
void zone_out(const Vec3& pos, Vec3& out, float& d) {
  const Vec3 oc = pos - SpaceScene::zone.center;
  d = glm::length(oc);
  if (d < 0.001f) {
    d = 0.0f;
    out = Vec3(0.0f);
  } else {
    out = oc / d;
  }
}

}  // namespace

bool CombatShip::spend_weapon_energy(float amount) {
  if (weapon_energy < amount) return false;
  weapon_energy -= amount;
  return true;
}

float CombatShip::top_speed() const {
  if (!data) return 0.0f;
  return data->max_speed * ets_engine * _engine_factor * SPEED_SCALE * speed_mul;
}

void CombatShip::fly(float dt) {
  Transform g = world_transform();
  turn(dt, g);

  // Speed.
  const ShipData& d = *data;
  const float top = top_speed();
  float cap = std::max(d.afterburner_speed * SPEED_SCALE * speed_mul, top * OVERBURN_MULT);
  const bool overburn = in_overburner && ab_fuel > 0.0f;
  if (overburn) cap *= OB_SPEED;
  const bool ab_wanted = (in_afterburner || overburn) && ab_fuel > 0.0f;
  _ab_level = approach(_ab_level, ab_wanted ? 1.0f : 0.0f,
                          (ab_wanted ? AB_SPOOL_UP : AB_SPOOL_DOWN) * dt);
  if (ab_wanted) ab_fuel = std::max(ab_fuel - (overburn ? OB_DRAIN : AB_DRAIN) * dt, 0.0f);

  const Vec3 fwd = normalized(-g.basis[2]);
  const float accel = d.accel * ets_engine * ACCEL_SCALE;
  if (glide) {
    if (_ab_level > 0.001f) {
      velocity += fwd * (accel * 2.0f * _ab_level * dt);
    } else {
      const float speed = glm::length(velocity);
      // Below top speed the ship coasts and may point anywhere.
      if (speed > top) velocity = approach(velocity, velocity / speed * top, accel * 1.5f * dt);
    }
  } else {
    const float target = lerpf(top * in_throttle, cap, _ab_level);
    const float rate = accel * lerpf(1.5f, 2.0f, _ab_level) * (overburn ? OB_ACCEL : 1.0f);
    // A vector move: a turn bleeds the old direction at this rate.
    velocity = approach(velocity, fwd * target, rate * dt);
  }
  const float speed = glm::length(velocity);
  if (speed > cap) velocity *= cap / speed;

  g.origin += velocity * (dt * SpaceScene::motion_scale_at(g.origin));
  if (is_player && SpaceScene::zone.active) planet_step(dt, g);
  set_world_transform(g);
}

void CombatShip::turn(float dt, Transform& g) {
  const ShipData& d = *data;
  const Vec3 fwd = normalized(-g.basis[2]);
  const Vec3 back = -fwd;

  // Roll: the pilot's, or the coordinated bank into a turn. The desired up is world up
  // leaned toward the side the nose turns to, 45 degrees at full yaw; the roll closes the
  // angle from the current up to it about the ship's Z axis (positive roll leans up toward the
  // left wing, as positive yaw turns the nose left). Faded out near the vertical, where the
  // bank would have no meaning.
  float roll = in_turn.z;
  if (bank_assist && std::fabs(in_turn.z) <= 0.05f) {
    const float lean = std::clamp<float>(in_turn.y, -1.0f, 1.0f) * glm::radians(45.0f);
    const Vec3 want_up = basis_from_axis_angle(back, lean) * UP;
    const Vec3 up = normalized(g.basis[1]);
    const float error = std::atan2(glm::dot(glm::cross(up, want_up), back), glm::dot(up, want_up));
    roll = std::clamp<float>(error * 2.2f, -1.0f, 1.0f) *
           (1.0f - smoothstep(0.75f, 0.97f, std::fabs(glm::dot(fwd, UP))));
  }

  // The planet assist levels the player's ship in a zone; pitching hard releases it.
  float pitch = in_turn.x;
  if (is_player && SpaceScene::zone.active) {
    roll = std::clamp<float>(roll + level_roll(g), -1.0f, 1.0f);
    const float yield = pitch_yield(in_turn);
    if (yield > 0.001f) pitch = std::clamp<float>(pitch + level_pitch(g) * yield, -1.0f, 1.0f);
  }

  // -5. Eased angular rates.
  Vec3 rate = d.turn_rate;
  float ease_base = ANGULAR_EASE;
  if (is_player) {
    rate *= PLAYER_TURN_MULT;
    ease_base *= PLAYER_EASE_MULT;
  } else if (advance) {
    rate *= ADVANCE_TURN_MULT;
    ease_base *= ADVANCE_EASE_MULT;
  }
  const Vec3 want = Vec3(pitch * rate.x, in_turn.y * rate.y, roll * rate.z) * TURN_SCALE;
  const float ease = std::clamp<float>(ease_base * d.turn_rate.x / 2.0f, 3.0f, 16.0f);
  angular = glm::mix(angular, want, std::clamp<float>(ease * dt, 0.0f, 1.0f));

  // About the ship's own X, then Y, then Z.
  Mat3 b = orthonormalized(g.basis);
  b = b * basis_from_axis_angle(RIGHT, angular.x * dt);
  b = b * basis_from_axis_angle(UP, angular.y * dt);
  b = b * basis_from_axis_angle(Vec3(0.0f, 0.0f, 1.0f), angular.z * dt);
  g.basis = orthonormalized(b);
}

float CombatShip::level_roll(const Transform& g) const {
  Vec3 out;
  float d;
  zone_out(g.origin, out, d);
  const float align = zone_depth(d);
  if (align <= 0.001f) return 0.0f;
  const Vec3 fwd = normalized(-g.basis[2]);
  Vec3 want_up = out - fwd * glm::dot(out, fwd);
  if (glm::length(want_up) < 0.05f) return 0.0f;
  want_up = normalized(want_up);
  const float error =
      std::atan2(glm::dot(want_up, normalized(g.basis[0])), glm::dot(want_up, normalized(g.basis[1])));
  return std::clamp<float>(-error * 1.4f, -1.0f, 1.0f) * align * (ROLL_LEVEL / 10.0f);
}

float CombatShip::level_pitch(const Transform& g) const {
  Vec3 out;
  float d;
  zone_out(g.origin, out, d);
  const float climb = glm::dot(normalized(-g.basis[2]), out);
  const float s = assist_strength(d, climb);
  if (s <= 0.001f) return 0.0f;
  return std::clamp<float>(-climb * PLANET_PITCH_GAIN, -1.0f, 1.0f) * s * align_factor(climb) *
         (NOSE_LEVEL / 10.0f);
}

void CombatShip::planet_step(float dt, Transform& g) {
  Vec3 out;
  float d;
  zone_out(g.origin, out, d);
  if (d < 0.001f) return;
  const float proximity = zone_depth(d);

  // Over lava, plumes go up now and then, more often the deeper the ship is.
  if (SpaceScene::zone.lava && proximity > 0.15f) {
    lava_timer_ -= dt;
    if (lava_timer_ <= 0.0f) {
      Rng& rng = tree()->rng();
      lava_timer_ = float(rng.range(0.35, 1.1)) * lerpf(2.0f, 0.6f, proximity);
      const Vec3 jitter(float(rng.range(-0.5, 0.5)), float(rng.range(-0.5, 0.5)),
                        float(rng.range(-0.5, 0.5)));
      const Vec3 dir = normalized(out + jitter * 0.45f);
      if (ShipEffects* fx = ShipEffects::of(this))
        fx->magma_plume(SpaceScene::zone.center + dir * SpaceScene::zone.surface, dir);
    }
  }

  // Carried round with the spinning planet.
  const Vec3 axis = SpaceScene::zone.spin_axis;
  if (proximity > 0.001f && glm::length(axis) > 0.0f) {
    const float spin = SpaceScene::zone.spin;
    g.origin += glm::cross(axis * spin, g.origin - SpaceScene::zone.center) * (proximity * dt);
    g.basis = orthonormalized(basis_from_axis_angle(normalized(axis), spin * proximity * dt) *
                              orthonormalized(g.basis));
    zone_out(g.origin, out, d);
  }

  // Altitude hold: bleeds the radial speed unless the pilot pitches.
  if (proximity > 0.001f && d > 0.001f) {
    const float climb = glm::dot(normalized(-g.basis[2]), out);
    const float hold = assist_strength(d, climb) * pitch_yield(in_turn) * align_factor(climb);
    if (hold > 0.001f) {
      const float radial = glm::dot(velocity, out);
      velocity -= out * (radial * std::clamp<float>(ALT_HOLD_RATE * hold * dt, 0.0f, 1.0f));
    }
  }

  // The ground.
  const float r = data->radius;
  const float belly = std::max(0.5f * r, 2.0f);
  const float floor = SpaceScene::ground_radius(g.origin) + belly;
  if (d < floor) {
    const float radial = glm::dot(velocity, out);
    const float impact = std::max(-radial, 0.0f);
    const float reference = std::max(data->max_speed * 0.7f, 1.0f);
    if (impact > 0.22f * reference && !is_dead) {
      const float dmg = std::clamp<float>((impact - 0.22f * reference) / (0.78f * reference), 0.0f, 1.0f) *
                        hull_max * 1.4f;
      // Written back first, so the hit is booked where the ship is.
      set_world_transform(g);
      take_damage(dmg, dmg, g.origin, nullptr, 1.0f);
    }
    g.origin = SpaceScene::zone.center + out * floor;
    if (radial < 0.0f) velocity -= out * radial;
    if (impact < 0.1f * reference && in_throttle < 0.05f && !in_afterburner) {
      landed = true;
      velocity *= 1.0f - std::clamp<float>(8.0f * dt, 0.0f, 1.0f);
    }
  } else if (d > floor + belly * 0.5f) {
    landed = false;
  }
}

void CombatShip::regenerate(float dt) {
  if (is_capital()) {
    _regen_capital_shield(dt);
    return;
  }
  const ShipData& d = *data;
  weapon_energy =
      std::min(weapon_energy + d.weapon_energy_regen * ets_weapon * dt, d.weapon_energy_max);
  if (!in_afterburner) ab_fuel = std::min(ab_fuel + d.ab_recharge * dt, d.afterburner_fuel);
  regenerate_shields(dt);
}

}  // namespace vx
