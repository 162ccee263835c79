#pragma once
// ShipPart: one part of a capital ship, an armour section or a subsystem (engine, reactor,
// power core, sensor, shield generator, turret) that can be shot out on its own. The capital
// build adds the parts as children of the ship and lists them in the ship's `_parts`.
//
// A part is a trigger volume on LAYER_CAPITAL_PART that detects nothing: pooled projectiles
// find it through their own overlaps, bolts through the ship's part list. Until the capital
// build gives it a shape it takes part in nothing. It never damages itself from a hit: every hit goes to its ship, which routes
// it through the capital shield and the sections and calls back apply_damage. Armour keeps its
// hit points in the ship (section_hp); subsystems keep their own here.
//
// Turrets carry a small fire-control brain run in the part's physics step: gun turrets lead
// the enemy at index `turret_index` of the nearest-first list (so a capital's guns spread
// over several targets); the beam turret charges, sweeps a beam over the nearest enemy
// capital and cools down.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/dict.h"
#include "engine/physics/trigger_volume.h"
#include "src/ship/combat_ship.h"

namespace vx {

class CombatShip;
class LaserBeam;
class Projectile;
class SoundPlayer3D;
struct WeaponData;

class ShipPart : public TriggerVolume {
 public:
  static constexpr float TURRET_RANGE = 1200.0f;
  static constexpr float BEAM_RANGE = 1200.0f;
  static constexpr float BEAM_DPS_SHIELD = 70.0f;
  static constexpr float BEAM_DPS_HULL = 95.0f;
  static constexpr float BEAM_TICK = 0.3f;
  static constexpr float BEAM_WIDTH = 2.1f;
  static inline const Vec3 DEFAULT_BOX{16.0f, 12.0f, 36.0f};
  static constexpr float DEFAULT_RADIUS = 6.0f;

  enum class BeamState { IDLE, CHARGE, FIRE, COOLDOWN };

  // Where a gun turret's shot goes. Unset: spawn of the Bullets service. Tests record here.
  using ShotSink =
      std::function<void(const WeaponData* weapon, CombatShip* shooter, const Transform& at)>;
  static inline ShotSink shot_sink;

  explicit ShipPart(std::string name = "ShipPart");

  std::string sub_id = "part";
  // "armor" for armour sections, else the table's type ("engine", "reactor", "power",
  // "sensor", "shield_gen", "turret"), "subsystem" when none is given.
  std::string sub_type = "subsystem";
  float hp = 300.0f;
  float hp_max = 300.0f;
  Weak<CombatShip> ship;  // the owning capital
  bool is_armor = false;
  bool is_turret = false;
  bool is_beam_turret = false;
  int turret_index = 0;
  bool alive = true;  // false once destroyed; destroyed parts stay listed
  float hit_radius = DEFAULT_RADIUS;
  const WeaponData* turret_weapon = nullptr;

  // Description: "id", "type", "hp", "offset" [x,y,z], "is_turret", "box" [x,y,z], "radius".
  // Called after the part was added to its ship (turrets: after turret_index and
  // is_beam_turret were set).
  void setup(const Dict& d, CombatShip* owner, bool armor);
  // Armour: a convex hull cut from the capital's model in place of the box; none is ignored.
  void set_hull_shape(std::optional<Shape> shape);
  // The ship's faction as a number, -1 once the ship is gone.
  int part_faction() const;
  // A projectile struck the part: its weapon's shield and hull damage, its shooter and the
  // weapon's anti-capital flag (spill) go to the ship's _part_hit, at `at` (the projectile's
  // position when none) with normal `nrm` (unknown when none). Forwarded whatever the part's
  // own state.
  // Virtual so tests may stand in for the ship side.
  virtual void on_projectile_hit(Projectile* proj, const Vec3* at = nullptr,
                                 const Vec3* nrm = nullptr);
  // Hull damage left after the capital shield. Ignored once destroyed.
  void apply_damage(float dh);
  float hp_fraction() const;

  // Turret state, read by tests and the HUD.
  WorldNode* muzzle() const { return muzzle_.get(); }
  BeamState beam_state() const { return beam_state_; }
  float phase_time() const { return phase_t_; }
  float phase_length() const { return phase_len_; }
  CombatShip* beam_target() const { return beam_target_.get(); }
  Node* charge_fx() const { return charge_fx_.get(); }
  LaserBeam* beam() const;
  float fire_cooldown() const { return cooldown_; }
  // The point the beam sweeps over on target at phase time t (world).
  static Vec3 sweep_point(const CombatShip* target, float t, const Vec3& fallback);
  static Color beam_color(int faction);
  // Stops a running beam and charge and forgets the target.
  void abort_beam();

  void on_physics_step(double dt) override;

 private:
  void build_look(const Dict& d);
  void build_turret_look(float ship_radius);
  void gun_step();
  void beam_step(float dt);
  CombatShip* nearest_enemy_capital() const;
  void aim_muzzle(const Vec3& world_point);
  void start_hum();
  void stop_hum();
  void destroy();

  Weak<WorldNode> muzzle_;
  float cooldown_ = 0.0f;
  BeamState beam_state_ = BeamState::IDLE;
  float phase_t_ = 0.0f;
  float phase_len_ = 0.0f;
  Weak<CombatShip> beam_target_;
  Weak<Node> charge_fx_;
  Weak<LaserBeam> beam_;
  Weak<SoundPlayer3D> hum_;
  float tick_t_ = 0.0f;
};

}  // namespace vx
