#pragma once
// Bullets: the projectile service, reached as svc<Bullets>(). Weapon banks and turrets hand it
// every shot; it puts unguided gun bolts into the scene's bolt field and missiles, rockets and
// torpedoes into pooled Projectiles.
//
// For now it is the contract's stand-in: spawn makes nothing, the counts are 0 and exhaust
// goes nowhere. The answers are fields a test may set; the projectile service fills these
// operations in behind the same names.
#include <string>

#include "engine/core/node.h"
#include "engine/math/math.h"

namespace vx {

class CombatShip;
class Projectile;
class ShipPart;
struct WeaponData;

class Bullets : public Node {
 public:
  Bullets() : Node("Bullets") {}

  // A pooled Projectile for a missile, rocket or torpedo, or null: a primary weapon without a
  // homing target becomes a bolt of the bolt field and gives null. launch's -Z axis is the
  // firing direction; inherited_vel in m/s (turrets pass zero).
  Projectile* spawn(const WeaponData* weapon, CombatShip* shooter, const Transform& launch,
                    const Vec3& inherited_vel, CombatShip* homing_target = nullptr,
                    ShipPart* homing_part = nullptr) {
    return nullptr;
  }

  // Up to largest homing projectiles of another side aimed at target within range metres of
  // from, nearest first, lose their target; returns how many did.
  int divert_incoming(CombatShip* target, const Vec3& from, float range, int largest) {
    return stand_in_diverted;
  }

  // Live bolts of the scene's bolt field plus active pooled missiles, rockets and torpedoes.
  int active_count() const { return stand_in_active_count; }

  // An exhaust puff (position, velocity in m/s, life in s, size and growth in m, colour).
  void emit_exhaust(const Vec3& position, const Vec3& velocity, float life, float size,
                    float growth, const Color& color) {}

  // The stand-in's answers, for tests of the callers.
  int stand_in_active_count = 0;
  int stand_in_diverted = 0;
};

}  // namespace vx
