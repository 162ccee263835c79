// The shipped campaign "main" against the shipped mission files: one success chain from the
// start to "end", every mission file reachable, and the hangar growing along the chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "src/core/campaign.h"
#include "src/flow/main_menu.h"
#include "tests/src/content/content_test_paths.h"
#include "tests/src/core/progress_test_world.h"

namespace vx {
namespace {

using Ids = std::vector<std::string>;

const Ids CHAIN = {"m01", "m02", "m03", "m04", "m05", "m06", "m07", "m08", "m21", "m22"};

bool has_file(const std::string& id) {
  return std::filesystem::exists(content::source_root() + "/data/missions/" + id + ".json");
}

struct GraphWorld {
  test::TempDir user;
  test::World world{content::source_root(), user.path()};
  const Campaign& campaign() const { return *world.campaign; }
};

TEST(CampaignGraph, OneChainFromTheStartToTheEnd) {
  GraphWorld w;
  const Campaign& c = w.campaign();
  EXPECT_EQ(dict_string(c.data, "id"), "main");
  EXPECT_EQ(dict_string(c.data, "start"), "m01") << "Instant Action and New Campaign play m01";
  const Ids order = c.node_order();
  ASSERT_EQ(order, CHAIN);
  // No cycle: every node once, and the last success link is the end itself (not a missing
  // node, which would end the walk too).
  EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), order.size());
  EXPECT_EQ(dict_string(c.node(order.back()), "next_success"), "end");
  EXPECT_EQ(dict_object(c.data, "nodes").size(), order.size()) << "a node off the chain";
  for (const std::string& id : order) {
    SCOPED_TRACE(id);
    EXPECT_EQ(c.mission_id_for(id), id) << "nodes are named after their missions";
    EXPECT_EQ(dict_string(c.node(id), "next_fail"), id) << "a lost mission is flown again";
    EXPECT_FALSE(c.is_end(id));
    EXPECT_TRUE(has_file(id)) << "a story node without its mission file";
  }
}

TEST(CampaignGraph, EveryShippedMissionIsReachable) {
  GraphWorld w;
  std::set<std::string> reachable;
  for (const std::string& node : w.campaign().node_order())
    reachable.insert(w.campaign().mission_id_for(node));
  for (const MainMenu::MissionRow& row : MainMenu::MISSION_LIST) reachable.insert(row.id);
  for (const std::string& id : content::shipped_mission_ids())
    EXPECT_TRUE(reachable.count(id)) << id << " is on neither the chain nor the custom list";
  EXPECT_TRUE(reachable.count("bench")) << "the benchmark row";
}

// What the hangar holds on reaching each node, beyond the starters.
TEST(CampaignGraph, TheHangarGrowsAlongTheChain) {
  struct Row {
    const char* node;
    Ids ships;
    Ids weapons;
  };
  const Ids w1 = {"missile_aspect"};
  const Ids w2 = {"missile_aspect", "heavy_blaster"};
  const Ids w3 = {"missile_aspect", "heavy_blaster", "swarm_pod"};
  const Ids w4 = {"missile_aspect", "heavy_blaster", "swarm_pod", "flux_beam"};
  const Ids w5 = {"missile_aspect", "heavy_blaster", "swarm_pod", "flux_beam", "torpedo"};
  const Ids w6 = {"missile_aspect", "heavy_blaster", "swarm_pod", "flux_beam", "torpedo",
                  "guided_missile"};
  const Ids w7 = {"missile_aspect", "heavy_blaster", "swarm_pod", "flux_beam", "torpedo",
                  "guided_missile", "helios_beam"};
  const Ids heavy = {"fighter_heavy"};
  const Ids both = {"fighter_heavy", "bomber"};
  const Row rows[] = {
      {"m01", {}, {}},       {"m02", {}, w1},       {"m03", heavy, w2},    {"m04", heavy, w3},
      {"m05", heavy, w4},    {"m06", both, w5},     {"m07", both, w6},     {"m08", both, w7},
      {"m21", both, w7},     {"m22", both, w7},     {"end", both, w7},
  };
  GraphWorld w;
  const Campaign& c = w.campaign();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.node);
    const CampaignRewards owed = c.unlocks_before(row.node);
    EXPECT_EQ(owed.ships, row.ships);
    EXPECT_EQ(owed.weapons, row.weapons);
  }

  // Whatever the chain gives is a ship or weapon of the tables that a player flies, never a
  // turret's or the gallery's gun; the benchmark and custom missions are owed all of it.
  const GameData data;
  const CampaignRewards all = c.unlocks_before("bench");
  for (const std::string& s : all.ships) {
    const ShipData* ship = data.get_ship(s);
    ASSERT_TRUE(ship) << s;
    const std::set<std::string> flown = {"interceptor", "assault", "heavy", "bomber"};
    EXPECT_TRUE(flown.count(ship->ship_class)) << s << " is no ship for the hangar";
  }
  for (const std::string& id : all.weapons) {
    EXPECT_TRUE(data.get_weapon(id)) << id;
    for (const char* never : {"turret_pulse", "turret_trainer", "arcade_pulse"}) EXPECT_NE(id, never);
  }
  for (const char* s : {"fighter_heavy", "bomber"})
    EXPECT_NE(std::find(all.ships.begin(), all.ships.end(), s), all.ships.end()) << s;
}

}  // namespace
}  // namespace vx
