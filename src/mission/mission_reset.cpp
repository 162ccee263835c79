#include "src/mission/mission_reset.h"

#include "src/ai/ai_pilot.h"
#include "src/ship/combat_ship.h"

namespace vx {

namespace {
using Reset = void (*)();
// In this order; one line per class that has switches a mission resets.
const Reset RESETS[] = {
    &CombatShip::reset_for_mission,  // visuals, native passes, trail field
    &AIPilot::reset_for_mission,     // combat_active off until the intro hands over the ship
};
}  // namespace

void reset_mission_switches() {
  for (Reset r : RESETS) r();
}

}  // namespace vx
