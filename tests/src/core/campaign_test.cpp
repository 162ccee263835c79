#include "src/core/campaign.h"

#include <gtest/gtest.h>

#include "engine/io/json.h"
#include "tests/src/core/progress_test_world.h"

namespace vx {
namespace {

using test::fixture;
using test::TempDir;
using test::World;
using Ids = std::vector<std::string>;

void expect_owed(const Campaign& c, const char* node, const Ids& ships, const Ids& weapons) {
  SCOPED_TRACE(std::string("unlocks_before ") + node);
  CampaignRewards owed = c.unlocks_before(node);
  EXPECT_EQ(owed.ships, ships);
  EXPECT_EQ(owed.weapons, weapons);
}

std::string saved_node(const TempDir& user) {
  IoResult<Dict> r = parse_json(user.get(GameState::SAVE_FILE));
  return r ? dict_string(r.value, "current_node", "?") : "(no save)";
}

TEST(Campaign, ChainWalksAndOwesTheRewardsOfEarlierMissions) {
  TempDir user;
  World w(fixture("campaign/chain"), user.path());
  const Campaign& c = *w.campaign;
  EXPECT_EQ(c.node_order(), (Ids{"m01", "m02", "m03"})) << "m03 links to m99, which is no node";
  // m03 is briefed and rewarded as the mission m03_alt; m02 has no "mission" of its own.
  EXPECT_EQ(c.mission_id_for("m03"), "m03_alt");
  EXPECT_EQ(c.mission_id_for("m02"), "m02");
  EXPECT_EQ(c.mission_id_for("bench"), "bench");

  expect_owed(c, "m01", {}, {});
  expect_owed(c, "m02", {"fighter_heavy"}, {"heavy_blaster"});
  expect_owed(c, "m03", {"fighter_heavy"}, {"heavy_blaster", "flux_beam"});
  // Off the chain (a custom mission, the benchmark, a node not reached by success links):
  // everything the chain can give.
  for (const char* off : {"bench", "side", "m99"})
    expect_owed(c, off, {"fighter_heavy", "bomber"}, {"heavy_blaster", "flux_beam", "torpedo"});

  // GameState takes them: ships, then weapons, each once.
  w.gs->ensure_unlocks_for("m03");
  w.gs->ensure_unlocks_for("m03");
  EXPECT_EQ(w.gs->unlocked_ships, (Ids{"fighter_interceptor", "fighter_assault", "fighter_heavy"}));
  EXPECT_EQ(w.gs->unlocked_weapons, (Ids{"pulse_cannon", "mass_driver", "rocket_dumb",
                                         "missile_heat", "heavy_blaster", "flux_beam"}));
}

TEST(Campaign, NodesEndsAndData) {
  TempDir user;
  World w(fixture("campaign/chain"), user.path());
  const Campaign& c = *w.campaign;
  EXPECT_EQ(dict_string(c.data, "start"), "m01");
  EXPECT_EQ(c.data["nodes"].size(), 4u) << "data is the file as it is";
  EXPECT_EQ(c.node("m03"),
            Dict::parse(R"({"mission": "m03_alt", "next_success": "m99", "next_fail": "m02"})"));
  EXPECT_EQ(c.node("m99"), Dict::object());
  struct Case {
    const char* id;
    bool end;
  };
  for (Case k : {Case{"m01", false}, Case{"side", false}, Case{"", true}, Case{"end", true},
                 Case{"m99", true}, Case{"M01", true}}) {
    SCOPED_TRACE(k.id);
    EXPECT_EQ(c.is_end(k.id), k.end);
  }
}

TEST(Campaign, AdvanceMovesAndSavesTheGame) {
  struct Case {
    const char* from;
    const char* result;
    const char* to;
  };
  const Case cases[] = {
      {"m01", "success", "m02"},
      {"m03", "success", "m99"},  // a link to no node: the debrief then shows only the menu
      {"m99", "success", "end"},  // off the graph a win leads to the end
      {"end", "success", "end"},
      {"m03", "fail", "m02"},
      {"m01", "fail", "m01"},     // no "next_fail": the node itself
      {"m02", "fail", "m02"},     // "next_fail" that is not text counts as missing
      {"m01", "Success", "m01"},  // only "success" is a win
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.from) + " " + k.result);
    TempDir user;
    World w(fixture("campaign/chain"), user.path());
    w.gs->current_node = k.from;
    EXPECT_EQ(w.campaign->advance(k.result), k.to);
    EXPECT_EQ(w.gs->current_node, k.to);
    EXPECT_EQ(saved_node(user), k.to);
  }
}

TEST(Campaign, StartNewResetsPositionNotUnlocksOrStars) {
  TempDir user;
  World w(fixture("campaign/chain"), user.path());
  GameState& gs = *w.gs;
  gs.current_node = "m03";
  gs.mark_completed("m01");
  gs.unlock_weapon("torpedo");
  gs.difficulty = "Hard";
  gs.mission_stars["m01"] = 3;
  gs.selected_ship_id = "fighter_interceptor";
  gs.loadout_primaries = {"mass_driver"};
  w.campaign->start_new();
  EXPECT_EQ(gs.current_node, "m01");
  EXPECT_EQ(gs.campaign_id, "main");
  EXPECT_TRUE(gs.completed_missions.empty());
  EXPECT_EQ(gs.loadout_primaries, (Ids{"pulse_cannon", "pulse_cannon"}));
  EXPECT_EQ(gs.loadout_secondaries, (Ids{"torpedo"}));
  EXPECT_EQ(gs.unlocked_weapons.back(), "torpedo");
  EXPECT_EQ(gs.mission_star("m01"), 3);
  EXPECT_EQ(gs.difficulty, "Hard");
  EXPECT_FALSE(gs.has_save()) << "nothing is saved until the first advance";
}

TEST(Campaign, SuccessCycleRepeatsTo200WhileRewardsStayUnique) {
  TempDir user;
  World w(fixture("campaign/cycle"), user.path());
  Ids order = w.campaign->node_order();
  ASSERT_EQ(order.size(), Campaign::MAX_CHAIN);
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i % 2 ? "m02" : "m01") << i;
  expect_owed(*w.campaign, "bench", {"bomber"}, {"heavy_blaster", "flux_beam"});
  expect_owed(*w.campaign, "m02", {}, {"heavy_blaster"});
}

TEST(Campaign, MissingOrBrokenFileGivesTheOneNodeCampaign) {
  for (const char* name : {"none", "broken", "list"}) {
    SCOPED_TRACE(name);
    TempDir user;
    World w(fixture(std::string("campaign/") + name), user.path());
    Campaign& c = *w.campaign;
    EXPECT_EQ(c.data, Campaign::built_in());
    EXPECT_EQ(c.node_order(), (Ids{"m01"}));
    expect_owed(c, "m01", {}, {});
    expect_owed(c, "m05", {"fighter_heavy"}, {"torpedo"});
    c.start_new();
    EXPECT_EQ(w.gs->current_node, "m01");
    // A win at m01 closes the campaign.
    EXPECT_EQ(dict_string(c.node("m01"), "next_success"), "end");
    EXPECT_EQ(c.advance("success"), "end");
    EXPECT_TRUE(c.is_end("end"));
  }
  // No packed data at all (a tree without an Os data root) and a campaign id that could steer
  // a path: the same.
  TempDir user;
  World bare("", user.path());
  EXPECT_EQ(bare.campaign->data, Campaign::built_in());
  World w(fixture("campaign/chain"), user.path());
  w.campaign->load_campaign("../chain/data/campaign/main");
  EXPECT_EQ(w.campaign->data, Campaign::built_in());
}

TEST(Campaign, FileWithoutStartBeginsAtM01ButOwesNothing) {
  TempDir user;
  World w(fixture("campaign/no_start"), user.path());
  w.campaign->start_new();
  EXPECT_EQ(w.gs->current_node, "m01");
  EXPECT_EQ(w.gs->campaign_id, "second");
  EXPECT_TRUE(w.campaign->node_order().empty());
  for (const char* id : {"m01", "m02", "bench"}) expect_owed(*w.campaign, id, {}, {});
}

TEST(Campaign, AMissionIdThatIsNoContentIdIsNotRead) {
  TempDir user;
  World w(fixture("campaign/bad_ids"), user.path());
  // m01 plays "M02"; a file of that name exists, but the id may not become a path.
  testing::internal::CaptureStderr();
  expect_owed(*w.campaign, "bench", {}, {"flux_beam"});
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("'M02' ignored"), std::string::npos) << log;
}

}  // namespace
}  // namespace vx
