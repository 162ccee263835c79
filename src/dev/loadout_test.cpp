/*
 * Takes one GameState through a chain of unlocks, ship changes and saved loadouts and notes the
 * loadout lists after each stage. Every stage starts from what the one before left, so the order
 * is part of the test. run overwrites the state it is given and does not put it back. The lines
 * are not compared with anything: the expectations in them are for the reader.
 */
#include "src/dev/loadout_test.h"

#include "engine/core/scene_tree.h"
#include "src/core/game_state.h"
#include "src/dev/dev_args.h"

namespace vx {

void LoadoutTest::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<LoadoutTest>(); });
}

std::vector<std::string> LoadoutTest::run(GameState& gs) {
  auto list_text = [](const std::vector<std::string>& v) { return fmt_list(v); };
  std::vector<std::string> lines;
  gs.reset_unlocks_to_starter();
  gs.saved_loadouts = Dict::object();
  gs.selected_ship_id = "fighter_interceptor";
  gs.apply_default_loadout();
  lines.push_back("LT default(starters) prim=" + list_text(gs.loadout_primaries) +
                  " sec=" + list_text(gs.loadout_secondaries));

  gs.unlock_weapon("heavy_blaster");
  gs.unlock_weapon("missile_aspect");
  gs.apply_default_loadout();
  lines.push_back("LT after-reward prim=" + list_text(gs.loadout_primaries) +
                  " sec=" + list_text(gs.loadout_secondaries) +
                  "  (expect heavy_blaster in a gun slot, missile_aspect in a missile slot)");

  gs.loadout_primaries = {"mass_driver", "mass_driver"};
  // Has to come before the ship id changes: the call takes no id, so it works on the ship selected
  // now.
  gs.remember_current_loadout();
  gs.selected_ship_id = "fighter_assault";
  gs.apply_loadout_for_selected();
  lines.push_back("LT assault prim=" + list_text(gs.loadout_primaries));

  gs.selected_ship_id = "fighter_interceptor";
  gs.apply_loadout_for_selected();
  lines.push_back("LT back-to-interceptor prim=" + list_text(gs.loadout_primaries) +
                  "  (expect the custom mass_driver,mass_driver)");

  // Drops the saved loadout only. The two reward weapons stay unlocked, which is why heavy_blaster
  // is still expected below.
  gs.clear_saved_loadout("fighter_interceptor");
  gs.apply_default_loadout();
  lines.push_back("LT after-reset prim=" + list_text(gs.loadout_primaries) +
                  "  (expect default + heavy_blaster)");
  return lines;
}

void LoadoutTest::build() {
  std::vector<std::string> lines;
  if (GameState* gs = svc<GameState>()) lines = run(*gs);
  if (lines.empty()) lines.push_back("LT no game state");
  for (size_t i = 0; i + 1 < lines.size(); ++i) say(lines[i]);
  finish(lines.back());
}

}  // namespace vx
