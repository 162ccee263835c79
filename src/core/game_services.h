#pragma once
// The game's global services, declared in their start-up order.
#include "engine/core/services.h"

namespace vx {

// Declares every global service of the game on table, in creation order, with the rules of
// which must come before which.
void declare_game_services(ServiceTable& table);

}  // namespace vx
