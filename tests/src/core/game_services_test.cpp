#include "src/core/game_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "engine/core/node.h"
#include "engine/core/scene_tree.h"
#include "src/combat/bullets.h"
#include "src/core/ablate.h"
#include "src/core/audio.h"
#include "src/core/campaign.h"
#include "src/core/dbg.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/music.h"
#include "src/core/net.h"
#include "src/core/net_game.h"
#include "src/core/registry.h"
#include "src/core/screenshot.h"
#include "src/core/touch.h"
#include "src/core/updater.h"
#include "src/core/voice.h"
#include "src/core/web_back.h"
#include "src/core/xr_mode.h"
#include "src/effects/effects.h"

namespace vx {
namespace {

// The start-up rules, each "first must be created before then". Written out here on their
// own, not read from the table, so that the table is checked against them.
struct Rule {
  const char* first;
  const char* then;
};
const Rule START_UP_RULES[] = {
    {"GameData", "GameState"}, {"GameState", "Settings"}, {"Boot", "Settings"},
    {"Touch", "Settings"},     {"Touch", "RemotePad"},    {"Dbg", "Diag"},
    {"Diag", "Settings"},      {"Audio", "Settings"},     {"Net", "NetGame"},
    {"EventBus", "Voice"},     {"EventBus", "Effects"},   {"EventBus", "NetGame"},
    {"XRMode", "VRUI"},
};

TEST(GameServices, DeclaredOrderMeetsEveryStartUpRule) {
  ServiceTable table;
  declare_game_services(table);
  const std::vector<std::string> order = table.declared_order();
  auto pos = [&](const char* name) { return std::find(order.begin(), order.end(), name); };
  std::vector<std::string> waiting;
  for (const Rule& r : START_UP_RULES) {
    SCOPED_TRACE(std::string(r.first) + " before " + r.then);
    if (pos(r.first) == order.end() || pos(r.then) == order.end()) {
      waiting.push_back(std::string(r.first) + " < " + r.then);
      continue;  // checks itself once both services are declared
    }
    EXPECT_LT(pos(r.first), pos(r.then));
  }
  // Each service is declared once.
  for (const std::string& name : order) EXPECT_EQ(std::count(order.begin(), order.end(), name), 1);
  std::cout << "rules waiting for their services:";
  for (const std::string& w : waiting) std::cout << " [" << w << "]";
  std::cout << "\n";
}

template <class... T>
void expect_reachable(SceneTree& tree) {
  (
      [&] {
        SCOPED_TRACE(typeid(T).name());
        T* s = tree.svc<T>();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->parent(), tree.root());
        EXPECT_EQ(vx::svc<T>(), s);
      }(),
      ...);
}

TEST(GameServices, EveryDeclaredServiceIsCreatedAndReachable) {
  SceneTree tree;
  declare_game_services(tree.services());
  std::string error;
  ASSERT_TRUE(tree.services().create_all(tree, &error)) << error;
  EXPECT_EQ(tree.services().created_order(), tree.services().declared_order());
  expect_reachable<EventBus, GameData, GameState, Campaign, Registry, Touch, Dbg, Diag, Audio,
                   Music, Voice, Ablate, Screenshot, Effects, Bullets, XRMode, Updater, BackHandler, Net,
                   NetGame>(tree);
  for (const std::string& name : tree.services().created_order())
    EXPECT_EQ(tree.services().get(name)->name(), name);
  // The tables are ready by the time later services start.
  EXPECT_NE(tree.svc<GameData>()->get_ship("fighter_interceptor"), nullptr);
  // GameState came after GameData, so its default loadout is fitted.
  EXPECT_EQ(tree.svc<GameState>()->loadout_primaries.size(), 3u);
}

}  // namespace
}  // namespace vx
