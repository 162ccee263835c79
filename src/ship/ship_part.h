#pragma once
// ShipPart: one part of a capital ship, an armour section or a subsystem (engine, reactor,
// power core, sensor, shield generator, turret) that can be shot out on its own. The capital
// build adds the parts as children of the ship and lists them in the ship's `_parts`.
//
// For now the part carries only what targeting reads: its ship, its type, whether it is
// armour and whether it still lives. The capital work adds its hit points, shape, looks and
// the turret brain behind the same names.
// Main thread only.
#include <string>

#include "engine/core/world_node.h"

namespace vx {

class CombatShip;

class ShipPart : public WorldNode {
 public:
  explicit ShipPart(std::string name = "ShipPart") : WorldNode(std::move(name)) {}

  Weak<CombatShip> ship;  // the owning capital
  // "armor" for armour sections, else the table's type ("engine", "reactor", "power",
  // "sensor", "shield_gen", "turret"), "subsystem" when none is given.
  std::string sub_type = "subsystem";
  bool is_armor = false;
  bool alive = true;  // false once destroyed; destroyed parts stay listed
};

}  // namespace vx
