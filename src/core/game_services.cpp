#include "src/core/game_services.h"

namespace vx {

void declare_game_services(ServiceTable& table) {
  // The services arrive with the systems that own them; each declares itself here with the
  // names it must follow, e.g. table.declare<GameState>("GameState", {"GameData"}).
  (void)table;
}

}  // namespace vx
