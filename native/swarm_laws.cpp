// The swarm's pursuit brain and fighter flight on packed arrays (see swarm_laws.h).
#include "native/swarm_laws.h"

#include <algorithm>
#include <cmath>

#include "native/packed_vec3.h"

namespace vx::swarm {

namespace {

using namespace vx::packed;

inline float clamp1(float v) { return std::clamp(v, -1.0f, 1.0f); }
inline float lerpf(float a, float b, float t) { return a + (b - a) * t; }

// A vector of length 1e-12 or less comes back as zero instead of being divided, so later dot
// products give 0 rather than NaN.
V3 normalized(V3 v) {
  const float l = len(v);
  return l > 1e-12f ? V3{v.x / l, v.y / l, v.z / l} : V3{0.0f, 0.0f, 0.0f};
}

// Moves in a straight line by at most `delta` and lands exactly on `to` once it is within reach,
// so it can't overshoot. From (0, 0, 0) to (3, 4, 0) with delta 1 it gives (0.6, 0.8, 0).
V3 approach(V3 from, V3 to, float delta) {
  const V3 d = to - from;
  const float l = len(d);
  if (l <= delta || l < 1e-9f) return to;
  return from + d * (delta / l);
}

float approach(float from, float to, float delta) {
  if (std::fabs(to - from) <= delta) return to;
  return from + (to > from ? delta : -delta);
}

// Gram-Schmidt in column order, as the ship's own step keeps its basis.
void orthonormalize(V3& x, V3& y, V3& z) {
  // x keeps its direction, y loses its share along x, and z loses its shares along both. The order
  // matters: each line relies on the axes above it already being unit length.
  x = normalized(x);
  y = normalized(y - x * dot(x, y));
  z = normalized(z - x * dot(x, z) - y * dot(y, z));
}

}  // namespace

// Compares each ship with all the others and fills nine floats per ship: pitch, yaw, roll,
// throttle, afterburner, fire, missile, missile target index and threatened. `out` is cleared
// before the inputs are read, so they must not point into it.
void ai_dogfight(const float* pos, const float* vel, const float* bx, const float* by,
                 const float* bz, const int* factions, int n, float bolt_speed,
                 float attack_range, float fire_cone, std::vector<float>& out) {
  n = std::max(n, 0);
  out.assign(size_t(9 * n), 0.0f);
  const float lead_speed = std::max(bolt_speed, 1.0f);
  for (int i = 0; i < n; ++i) {
    const V3 p = load3(pos, i);
    const V3 v = load3(vel, i);
    const V3 fwd = load3(bz, i) * -1.0f;
    int best = -1;
    float best_d2 = 0.0f;
    bool threatened = false;
    for (int j = 0; j < n; ++j) {
      if (j == i || factions[j] == factions[i]) continue;
      const V3 rel = load3(pos, j) - p;
      const float d2 = dot(rel, rel);
      // Squared distances are enough to rank targets. The strict comparison leaves a tie with the
      // lower index.
      if (best < 0 || d2 < best_d2) {
        best = j;
        best_d2 = d2;
      }
      // An enemy close behind with its nose on this ship.
      if (d2 < THREAT_RANGE * THREAT_RANGE && d2 > 1e-6f && dot(rel, fwd) < 0.0f) {
        const V3 their_fwd = load3(bz, j) * -1.0f;
        // The scaled `rel` is the unit vector from the enemy to this ship. The lower bound on d2
        // above keeps this division away from zero when two ships share a position.
        if (dot(their_fwd, rel * (-1.0f / std::sqrt(d2))) > THREAT_CONE) threatened = true;
      }
    }
    float* o = out.data() + 9 * i;
    o[6] = 0.0f;
    o[7] = -1.0f;
    o[8] = threatened ? 1.0f : 0.0f;
    if (best < 0) {
      o[3] = 0.6f;  // cruise on
      continue;
    }
    const V3 tp = load3(pos, best);
    const V3 tv = load3(vel, best);
    const float d = std::sqrt(best_d2);
    // Lead: where the target will be when a bolt fired now gets there.
    const float t = d / lead_speed;
    // The target's velocity is taken relative to this ship. At distance 400 and bolt speed 800, t
    // is 0.5, so a target crossing 40 units per second faster is led by 20.
    const V3 aim = tp + (tv - v) * t;
    const V3 dir = normalized(aim - p);
    const float lx = dot(dir, load3(bx, i));
    const float ly = dot(dir, load3(by, i));
    const float ahead = dot(dir, fwd);

    float pitch = clamp1(ly * STEER_GAIN);
    float yaw = clamp1(-lx * STEER_GAIN);  // positive yaw turns the nose left (-X)
    // Banks into the turn: a target to the right at lx 0.25 gives -0.5 * 0.6 = -0.3, which drops
    // the right wing.
    float roll = clamp1(-lx * 2.0f) * 0.6f;
    if (ahead < 0.0f) {
      // Behind: a full turn the short way round.
      yaw = lx >= 0.0f ? -1.0f : 1.0f;
      roll = 0.0f;
    }
    // About to ram: break off upwards at full burn, and come round again from range.
    const bool break_off = d < BREAK_RANGE;
    if (break_off) {
      pitch = 1.0f;
      yaw = 0.0f;
      roll = 0.0f;
    }
    o[0] = pitch;
    o[1] = yaw;
    o[2] = roll;

    const bool close_behind = d < CLOSE_RANGE && ahead > 0.7f;
    o[3] = close_behind && !break_off ? CLOSE_THROTTLE : 1.0f;
    // Burns to break off, or to close a gap of more than twice the attack range once the nose is
    // roughly on the aim point.
    o[4] = break_off || (d > 2.0f * attack_range && ahead > 0.8f) ? 1.0f : 0.0f;
    o[5] = (d < attack_range && ahead > fire_cone) ? 1.0f : 0.0f;

    if (d > MISSILE_MIN && d < MISSILE_MAX && ahead > MISSILE_CONE) {
      o[6] = 1.0f;
      o[7] = float(best);
    }
  }
}

// Advances each ship by one step of `dt` and writes seven packed vectors per ship: position, the
// three axes, velocity, angular rates, and afterburner level with fuel. `turn_rate` must hold
// three floats even when n is 0.
void integrate_flight(const float* pos, const float* vel, const float* bx, const float* by,
                      const float* bz, const float* angular, const float* ab_state,
                      const float* turn, const float* control, int n, const float* turn_rate,
                      float max_speed, float accel, float afterburner_speed, float dt,
                      std::vector<float>& out) {
  n = std::max(n, 0);
  out.assign(size_t(21 * n), 0.0f);
  const V3 rate{turn_rate[0], turn_rate[1], turn_rate[2]};
  const float ease = std::clamp(ANGULAR_EASE * rate.x / 2.0f, 3.0f, 16.0f);
  // The clamp to 1 stops a long step from carrying the rates past the wanted ones. With ease 6 and
  // dt 0.02 a step closes 12% of the gap.
  const float blend = std::clamp(ease * dt, 0.0f, 1.0f);
  const float top = max_speed * SPEED_SCALE;
  // The cap is at least 1.2 times normal top speed, even for a ship with a weak afterburner:
  // max_speed 100 gives top 70 and a cap of 84 or more.
  const float cap = std::max(afterburner_speed * SPEED_SCALE, top * OVERBURN_MULT);
  const float thrust = accel * ACCEL_SCALE;
  for (int i = 0; i < n; ++i) {
    const V3 in = load3(turn, i);
    const V3 ctl = load3(control, i);
    // Eased angular rates, then the turn about the ship's own X, Y and Z in that order.
    const V3 want = V3{in.x * rate.x, in.y * rate.y, in.z * rate.z} * TURN_SCALE;
    const V3 w0 = load3(angular, i);
    const V3 w = w0 + (want - w0) * blend;
    V3 x = load3(bx, i), y = load3(by, i), z = load3(bz, i);
    orthonormalize(x, y, z);
    {
      const float c = std::cos(w.x * dt), s = std::sin(w.x * dt);
      // Both new axes are computed from the old pair before either is assigned; the two blocks
      // below do likewise.
      const V3 y1 = y * c + z * s, z1 = z * c - y * s;
      y = y1;
      z = z1;
    }
    {
      const float c = std::cos(w.y * dt), s = std::sin(w.y * dt);
      const V3 x1 = x * c - z * s, z1 = x * s + z * c;
      x = x1;
      z = z1;
    }
    {
      const float c = std::cos(w.z * dt), s = std::sin(w.z * dt);
      const V3 x1 = x * c + y * s, y1 = y * c - x * s;
      x = x1;
      y = y1;
    }
    orthonormalize(x, y, z);

    // Afterburner on fuel, then the vector move toward the throttle's speed.
    const V3 ab = load3(ab_state, i);
    float level = ab.x, fuel = ab.y;
    const bool ab_wanted = ctl.y > 0.5f && fuel > 0.0f;
    // An empty tank makes the level fall even while the burner is requested. A full spool up takes
    // 1 / 1.6 = 0.625 seconds.
    level = approach(level, ab_wanted ? 1.0f : 0.0f, (ab_wanted ? AB_SPOOL_UP : AB_SPOOL_DOWN) * dt);
    if (ab_wanted) fuel = std::max(fuel - AB_DRAIN * dt, 0.0f);
    const V3 fwd = normalized(z * -1.0f);
    // As the level rises the throttle matters less, and at level 1 the target is the cap whatever
    // the throttle says.
    const float target = lerpf(top * std::clamp(ctl.x, 0.0f, 1.0f), cap, level);
    const float step_rate = thrust * lerpf(1.5f, 2.0f, level);
    // The whole velocity vector moves toward the nose direction, so after a turn the ship drifts
    // until thrust has removed the old sideways motion.
    V3 v = approach(load3(vel, i), fwd * target, step_rate * dt);
    const float speed = len(v);
    if (speed > cap) v = v * (cap / speed);
    const V3 p = load3(pos, i) + v * dt;

    float* o = out.data() + 21 * i;
    store3(o, 0, p);
    store3(o, 1, x);
    store3(o, 2, y);
    store3(o, 3, z);
    store3(o, 4, v);
    store3(o, 5, w);
    store3(o, 6, V3{level, fuel, 0.0f});
  }
}

}  // namespace vx::swarm
