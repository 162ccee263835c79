#pragma once
// NetGame: host-authoritative mission replication between co-op host and clients, reached as
// svc<NetGame>().
//
// For now it is the contract's stand-in: while co-op is off every hit is allowed, as the real
// rule has it; while online it gives the answer a test sets. The co-op item fills in the
// host's and clients' rules behind the same name.
#include "engine/core/node.h"
#include "engine/math/math.h"

namespace vx {

class CombatShip;

class NetGame : public Node {
 public:
  NetGame() : Node("NetGame") {}

  // Whether this hit may be applied here (target, shield and hull damage, hit point,
  // attacker). Ships ask before they apply shields and hull.
  bool damage_allowed(CombatShip* target, float shield_damage, float hull_damage,
                      const Vec3& hit_point, CombatShip* attacker) const;

  // Reports a secondary launch (ship, homing target or null) to the co-op peers; the weapon
  // banks call it while online for a ship that is not a replica. The stand-in sends nothing.
  virtual void on_missile_fired(CombatShip* ship, CombatShip* target) {}

  // The stand-in's answer while online, for tests of the callers.
  bool stand_in_online_answer = true;
};

}  // namespace vx
