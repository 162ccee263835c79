#pragma once
// MissileField: many homing missiles flown as one batch, the 3D node "Missiles" under the
// scene. The projectile service routes single homing missiles here only while its developer
// switch use_missile_field is on; the field needs the native math extension and is inert
// without it.
//
// Per-missile state in parallel arrays, live ones in slots 0..count-1 (spare slots are
// reused, the arrays never shrink), for the same reason as the bolt field's.
//
// The shell keeps the records and add; the step, hits and drawing are filled in behind the
// same names.
// Main thread only.
#include <string>
#include <vector>

#include "engine/core/world_node.h"

namespace vx {

class CombatShip;
struct WeaponData;

class MissileField : public WorldNode {
 public:
  static constexpr float DECOY_R = 80.0f;  // m, flare decoy radius

  explicit MissileField(std::string name = "Missiles") : WorldNode(std::move(name)) {}

  // One missile of w dropped off the rail at xform (flying along its -Z) with the shooter's
  // velocity, homing on homing. Every add sets the field-wide flight figures from w.
  void add(const WeaponData* w, CombatShip* shooter, const Transform& xform,
           const Vec3& inherit_vel, CombatShip* homing);
  // Copies of the live missiles' positions and velocities (developer scenes).
  std::vector<Vec3> snapshot_pos() const;
  std::vector<Vec3> snapshot_vel() const;

  int count = 0;  // live missiles

  std::vector<Vec3> _pos;      // m
  std::vector<Vec3> _vel;      // m/s
  std::vector<float> _life;    // seconds of flight left
  std::vector<float> _ignite;  // seconds until the motor lights
  std::vector<int> _fac;       // the shooter's Faction value, -1 without one
  std::vector<float> _margin;  // hit margin, m
  std::vector<const WeaponData*> _w;
  std::vector<Weak<CombatShip>> _shooter;
  std::vector<Weak<CombatShip>> _target;  // cleared for good once decoyed

  // Field-wide: the most recently added missile sets them for every missile in flight.
  float _homing_rate = 3.9f;  // rad/s
  float _max_speed = 110.0f;  // m/s
  float _accel = 78.0f;       // m/s²
};

}  // namespace vx
