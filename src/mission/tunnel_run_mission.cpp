// The mission runner's tunnel step: with a "tunnel" block and a player ship, "Tunnel" goes
// under the mission root right after the ship and is set up with the block and the ship.
#include "src/mission/mission_runner.h"
#include "src/mission/tunnel_run.h"
#include "src/ship/combat_ship.h"

namespace vx {

void MissionRunner::_add_tunnel() {
  CombatShip* ship = player.get();
  if (!ship) return;
  auto* tunnel = make_child<TunnelRun>();
  _tunnel = tunnel;
  tunnel->setup(dict_object(mission, "tunnel"), ship);
}

}  // namespace vx
