/*
 * Applies one mission's default ship and loadout to the GameState and prints what came of it.
 * build reads the mission file and passes its record to run, which first resets the saved loadouts
 * and unlocks so that earlier progress has no influence.
 */
#include "src/dev/m21_loadout_test.h"

#include "engine/core/dict.h"
#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "src/core/game_state.h"
#include "src/core/mission_file.h"

namespace vx {

void M21LoadoutTest::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<M21LoadoutTest>(); });
}

std::vector<std::string> M21LoadoutTest::run(GameState& gs, const Dict& mission) {
  gs.saved_loadouts = Dict::object();
  gs.reset_unlocks_to_starter();
  gs.ensure_unlocks_for(NODE);
  std::string ship;
  Dict loadout = Dict::object();
  // Whatever is absent or of the wrong kind leaves an empty ship name or an empty loadout object,
  // and apply_mission_default is called all the same.
  if (mission.is_object()) {
    ship = dict_string(mission, "player_ship", "");
    if (const Dict* l = dict_find(mission, "loadout"); l && l->is_object()) loadout = *l;
  }
  gs.apply_mission_default(NODE, ship, loadout);
  return {"M21LOADOUT ship=" + gs.selected_ship_id,
          "M21LOADOUT prim=" + fmt_list(gs.loadout_primaries) + " sec=" + fmt_list(gs.loadout_secondaries)};
}

void M21LoadoutTest::build() {
  GameState* gs = svc<GameState>();
  if (!gs) {
    finish("M21LOADOUT no game state");
    return;
  }
  const Os* os = tree() ? tree()->os() : nullptr;
  const DataObject file = read_mission(os ? os->data_root() : std::string(), NODE);
  const std::vector<std::string> lines = run(*gs, file.error.empty() ? file.value : Dict::object());
  // run returns exactly two lines, so both indices exist.
  say(lines[0]);
  finish(lines[1]);
}

}  // namespace vx
