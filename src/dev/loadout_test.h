#pragma once
// LoadoutTest, "scenes/dev/loadout_test": the loadout rules of the player's progress, run at
// start on the game state with nothing in the scene. From the starter unlocks and no saved
// loadouts: the interceptor's default; the default after a gun and a missile reward; a custom
// interceptor loadout remembered, then the assault fighter's; back to the interceptor's custom
// one; its default again once the saved one is cleared. Five "LT" lines, each with the
// expectation in words where it is not obvious, then the run ends with 0.
#include <string>
#include <vector>

#include "src/dev/dev_scene.h"

namespace vx {

class GameState;

class LoadoutTest : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/loadout_test";

  // The five lines, working on gs.
  static std::vector<std::string> run(GameState& gs);

  LoadoutTest() : DevScene("LoadoutTest") {}
  static void register_scene();
  void build() override;
};

}  // namespace vx
