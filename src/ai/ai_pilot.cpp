#include "src/ai/ai_pilot.h"

#include "src/ship/combat_ship.h"

namespace vx {

void AIPilot::set_order(Order new_order, CombatShip* target) {
  order = new_order;
  order_target = Weak<CombatShip>(target);
}

}  // namespace vx
