#pragma once
// MissileField: many homing missiles flown as one batch, the 3D node "Missiles" under the
// scene. The projectile service routes single homing missiles here only while its developer
// switch use_missile_field is on; the field needs the native math extension and is inert
// without it.
//
// Per-missile state in parallel arrays, live ones in slots 0..count-1 (spare slots are
// reused, the arrays never shrink), for the same reason as the bolt field's.
//
// Each physics step hands all flights to missile_homing and all fighter hits to
// bolt_fighter_hits of the extension in two calls, then draws two instanced batches (bodies
// and motor glows). Without the extension nothing moves, hits, expires or is redrawn: the
// missiles added stay in the arrays. Scratch arrays are reused: no allocation per step once
// warmed up. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world_node.h"
#include "src/combat/fighter_pack.h"

namespace vx {

class CombatShip;
class InstancedMesh;
class NativeMathApi;
struct WeaponData;

class MissileField : public WorldNode {
 public:
  static constexpr float DECOY_R = 80.0f;  // m, flare decoy radius

  static constexpr Color JET_COLOR{1.0f, 0.95f, 0.82f, 1.0f};
  static constexpr Color EXHAUST_TINT{0.55f, 0.78f, 1.0f, 1.0f};
  static constexpr float PUFF_SIZE = 3.8f;
  static constexpr float PUFF_LIFE = 2.0f;
  static constexpr float JET_SPEED = 42.0f;
  static constexpr int CAPACITY_STEP = 64;

  explicit MissileField(std::string name = "Missiles");
  ~MissileField() override;

  void on_attach() override;
  void on_physics_step(double step) override;

  // For tests: a given instance instead of the registered extension (null: none).
  void set_native(std::unique_ptr<NativeMathApi> native);
  bool has_native() const { return native_ != nullptr; }
  // Smoke puffs laid along one step's path of this length: one every 0.8 m, 3 to 16.
  static int smoke_puffs(float path_length);
  InstancedMesh* bodies() const { return bodies_; }
  InstancedMesh* glows() const { return glows_; }
  int capacity() const { return _cap; }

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
  int _cap = 0;               // instances of both batches

 private:
  void grow_batches();
  void detonate(int i, const Vec3& at, CombatShip* ship);
  void emit_exhaust(int i, float dt);
  void draw();
  void keep(int from, int to);

  std::unique_ptr<NativeMathApi> native_;
  InstancedMesh* bodies_ = nullptr;
  InstancedMesh* glows_ = nullptr;
  // Scratch, reused every step.
  std::vector<float> pos_, vel_, tpos_, tvel_, life_, ign_, margin_, out_, hits_;
  std::vector<int> has_, fac_;
  FighterPack fighters_;
};

}  // namespace vx
