// The mission runner's gallery step: with an "arcade" block and a player ship, "Arcade" goes
// under the mission root right after the ship and is set up with the block, the ship, its
// camera rig and the runner.
#include "src/mission/arcade_run.h"
#include "src/mission/mission_runner.h"
#include "src/ship/camera_rig.h"
#include "src/ship/combat_ship.h"

namespace vx {

void MissionRunner::_add_arcade() {
  CombatShip* ship = player.get();
  if (!ship) return;
  auto* arcade = make_child<ArcadeRun>();
  _arcade = arcade;
  arcade->setup(dict_object(mission, "arcade"), ship, camera.get(), this);
}

}  // namespace vx
