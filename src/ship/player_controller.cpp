#include "src/ship/player_controller.h"

#include "src/core/registry.h"
#include "src/ship/combat_ship.h"

namespace vx {

void PlayerController::on_attach() {
  auto* ship = dynamic_cast<CombatShip*>(parent());
  if (!ship) return;
  ship->is_player = true;
  if (Registry* reg = svc<Registry>()) reg->set_player(ship);
}

}  // namespace vx
