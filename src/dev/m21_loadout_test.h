#pragma once
// M21LoadoutTest, "scenes/dev/m21_loadout_test": a mission's default ship and loadout. From no
// saved loadouts and the starter unlocks, it unlocks what the campaign owes on reaching node
// "m21", reads the mission file of "m21" (missing or unreadable: an empty record) and applies
// its "player_ship" and "loadout" as the mission default; then it prints
// "M21LOADOUT ship=<selected ship>" and "M21LOADOUT prim=[...] sec=[...]", and the run ends
// with 0.
#include <string>
#include <vector>

#include "src/dev/dev_scene.h"

namespace vx {

class GameState;

class M21LoadoutTest : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/m21_loadout_test";
  static constexpr const char* NODE = "m21";

  // The two lines, working on gs with the mission record given.
  static std::vector<std::string> run(GameState& gs, const Dict& mission);

  M21LoadoutTest() : DevScene("M21LoadoutTest") {}
  static void register_scene();
  void build() override;
};

}  // namespace vx
