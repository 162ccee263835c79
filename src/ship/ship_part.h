#pragma once
// ShipPart: one part of a capital ship, an armour section or a subsystem (engine, reactor,
// power core, sensor, shield generator, turret) that can be shot out on its own. The capital
// build adds the parts as children of the ship and lists them in the ship's `_parts`.
//
// A part is a trigger volume on LAYER_CAPITAL_PART that detects nothing: pooled projectiles
// find it through their own overlaps. Until the capital build gives it a shape it takes part
// in nothing.
//
// For now the part carries what targeting and projectiles read: its ship, its type, whether it
// is armour, whether it still lives and its hit radius, and it passes a projectile's hit on to
// its ship. The capital work adds its hit points, shape, looks and the turret brain behind the
// same names.
// Main thread only.
#include <limits>
#include <string>

#include "engine/physics/trigger_volume.h"
#include "src/ship/combat_ship.h"

namespace vx {

class Projectile;

class ShipPart : public TriggerVolume {
 public:
  explicit ShipPart(std::string name = "ShipPart") : TriggerVolume(std::move(name)) {
    set_layer(LAYER_CAPITAL_PART);
    set_mask(LAYERS_NONE);
    set_detects_others(false);
  }

  Weak<CombatShip> ship;  // the owning capital
  // "armor" for armour sections, else the table's type ("engine", "reactor", "power",
  // "sensor", "shield_gen", "turret"), "subsystem" when none is given.
  std::string sub_type = "subsystem";
  bool is_armor = false;
  bool alive = true;  // false once destroyed; destroyed parts stay listed
  float hit_radius = 6.0f;  // metres: a subsystem's sphere for hit routing

  // The ship's side (Faction's value), -1 once the ship is gone. Shots skip their own side's
  // parts with it.
  int part_faction() const {
    const CombatShip* s = ship.get();
    return s ? int(s->faction) : -1;
  }

  // A projectile hit this part: its weapon's shield and hull damage, its shooter and the
  // weapon's anti-capital spill go to the ship's _part_hit, at `at` (else the projectile's
  // position) with the normal `nrm` (else unknown). Forwards whatever its own state is.
  virtual void on_projectile_hit(Projectile* proj, const Vec3* at = nullptr,
                                 const Vec3* nrm = nullptr);
};

}  // namespace vx
