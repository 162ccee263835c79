/*
 * Both answers look Net up on each call and treat a missing Net as co-op off: the hit counts and
 * nothing is a replica.
 */
#include "src/core/net_game.h"

#include "src/core/net.h"

namespace vx {

bool NetGame::damage_allowed(CombatShip* target, float shield_damage, float hull_damage,
                             const Vec3& hit_point, CombatShip* attacker) const {
  const Net* net = svc<Net>();
  if (!net || !net->is_online()) return true;  // co-op off: every hit counts
  return stand_in_online_answer;
}

bool NetGame::is_replica() const {
  const Net* net = svc<Net>();
  return net && net->is_online() && !net->is_host();
}

}  // namespace vx
