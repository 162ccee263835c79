/*
 * Checks GameState through real files: what it saves, what it loads back and when it must leave an
 * existing save alone. Each test makes a temporary user folder and a World on top of it, changes
 * the state through GameState or the campaign, then reads the save back as raw bytes, as parsed
 * JSON or through a second World. The central rule is that only a state which holds the campaign
 * may replace a saved one; other play adds its mission star and nothing more. The later tests
 * cover loadouts, difficulty, statistics and the mission argument.
 */
#include "src/core/game_state.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/io/json.h"
#include "tests/src/core/progress_test_world.h"

namespace vx {
namespace {

using test::fixture;
using test::TempDir;
using test::World;
using Ids = std::vector<std::string>;

const char* SAVE = GameState::SAVE_FILE;

// A parse failure is reported with EXPECT because ASSERT can only be used in a function returning
// void. The caller still gets a value and carries on with its own checks.
Dict read_save(const TempDir& user) {
  IoResult<Dict> r = parse_json(user.get(SAVE), SAVE);
  EXPECT_TRUE(r.ok) << r.error;
  return r.value;
}

// --- The save file ---

TEST(GameStateSave, EveryKeyRoundTripsAndLanguageIsNotReadBack) {
  TempDir user;
  {
    // The inner block ends this world before the file is loaded, so the second world can know
    // these values only from the save.
    World w(fixture("campaign/chain"), user.path());
    GameState& gs = *w.gs;
    // Starting at m01, two successes move the position to m03, the node expected after loading.
    w.campaign->start_new();
    w.campaign->advance("success");
    w.campaign->advance("success");
    gs.selected_ship_id = "fighter_interceptor";
    gs.campaign_id = "second";
    gs.unlock_ship("fighter_heavy");
    gs.unlock_weapon("flux_beam");
    gs.mark_completed("m01");
    gs.mark_completed("m03");
    gs.language = "ru";
    gs.loadout_primaries = {"flux_beam", "mass_driver"};
    gs.loadout_secondaries = {"missile_heat"};
    // Files the two banks under the selected ship, so selected_ship_id has to be set first. The
    // load below finds them again under fighter_interceptor.
    gs.remember_current_loadout();
    // Set directly, so that the star for m02 is earned on Hard and is worth 3. The change to Easy
    // afterwards must not lower it.
    gs.difficulty = "Hard";
    gs.record_mission_star("m02");
    gs.set_difficulty("Easy");  // the last save of the run
  }
  const Dict file = read_save(user);
  Ids keys;
  // Collects the keys in file order, so the comparison covers their order as well as their names.
  for (auto it = file.begin(); it != file.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (Ids{"selected_ship_id", "campaign_id", "current_node", "unlocked_ships",
                       "unlocked_weapons", "completed_missions", "enemy_scale", "difficulty",
                       "language", "saved_loadouts", "mission_stars"}));
  EXPECT_NE(user.get(SAVE).find("\n\t\"campaign_id\": \"second\""), std::string::npos)
      << "one tab per level";
  EXPECT_EQ(file["language"], "ru");

  World w("", user.path());
  GameState& gs = *w.gs;
  EXPECT_TRUE(gs.has_save());
  ASSERT_TRUE(gs.load_game());
  EXPECT_EQ(gs.selected_ship_id, "fighter_interceptor");
  EXPECT_EQ(gs.campaign_id, "second");
  EXPECT_EQ(gs.current_node, "m03");
  // Unlocks are appended after the starters, so the order tells which came last. The default
  // loadout relies on this to find the newest reward.
  EXPECT_EQ(gs.unlocked_ships, (Ids{"fighter_interceptor", "fighter_assault", "fighter_heavy"}));
  EXPECT_EQ(gs.unlocked_weapons,
            (Ids{"pulse_cannon", "mass_driver", "rocket_dumb", "missile_heat", "flux_beam"}));
  EXPECT_EQ(gs.completed_missions, (Ids{"m01", "m03"}));
  EXPECT_EQ(gs.difficulty, "Easy");
  EXPECT_DOUBLE_EQ(gs.enemy_scale, 0.5);
  EXPECT_EQ(gs.mission_star("m02"), 3);
  // The file says "ru", yet the new world keeps its own "en": the language is written to the save
  // but not taken from it.
  EXPECT_EQ(gs.language, "en");
  // The selected ship's saved loadout is applied on load.
  EXPECT_EQ(gs.loadout_primaries, (Ids{"flux_beam", "mass_driver"}));
  EXPECT_EQ(gs.loadout_secondaries, (Ids{"missile_heat"}));
}

TEST(GameStateSave, ASaveThatCannotBeReadLoadsAsFalseAndIsNeverOverwritten) {
  // The third and fourth entries are valid JSON but not objects, so parsing alone is not enough
  // for a save to be accepted.
  const char* bad_saves[] = {
      "{\"current_node\": \"m04\", \"unlocked_ships\": [",  // truncated
      "not json at all",
      "[\"m04\"]",
      "42",
      "",
  };
  for (const char* bytes : bad_saves) {
    SCOPED_TRACE(bytes);
    TempDir user;
    user.put(SAVE, bytes);
    World w("", user.path());
    GameState& gs = *w.gs;
    // has_save() only tells that a file is there. It can be true for a save that load_game() then
    // refuses, and the refusal leaves the starting state untouched.
    EXPECT_TRUE(gs.has_save());
    EXPECT_FALSE(gs.load_game());
    EXPECT_EQ(gs.current_node, "m01");
    EXPECT_EQ(gs.unlocked_weapons, GameState::STARTER_WEAPONS);
    // A side trip's star must not replace it either; the Diag log says why nothing was saved.
    testing::internal::CaptureStdout();
    gs.record_mission_star("m01");
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[DIAG]"), std::string::npos);
    EXPECT_NE(log.find("cannot be read"), std::string::npos) << log;
    // Compared byte for byte: even a rewrite with the same meaning would count as a change.
    EXPECT_EQ(user.get(SAVE), bytes);
  }
}

TEST(GameStateSave, MissingAndOddKeysLoadAsTheRulesSay) {
  TempDir user;
  // Each odd value exercises one rule: list items that are not text become text, a list or object
  // of the wrong type loads as empty, whole-valued stars are kept as integers and a star that is
  // no number is dropped.
  user.put(SAVE, R"({
    "current_node": "m04",
    "unlocked_ships": ["fighter_heavy", 7, true],
    "completed_missions": "m01",
    "enemy_scale": 2,
    "difficulty": 3,
    "saved_loadouts": ["x"],
    "mission_stars": {"m01": 2.0, "m02": "three", "m03": 1}
  })");
  World w("", user.path());
  GameState& gs = *w.gs;
  ASSERT_TRUE(gs.load_game());
  EXPECT_EQ(gs.current_node, "m04");
  EXPECT_EQ(gs.selected_ship_id, "fighter_assault");  // missing: kept
  EXPECT_EQ(gs.campaign_id, "main");
  EXPECT_EQ(gs.difficulty, "Normal");  // not text: kept
  EXPECT_DOUBLE_EQ(gs.enemy_scale, 2.0);
  EXPECT_EQ(gs.unlocked_ships, (Ids{"fighter_heavy", "7", "true"}));
  EXPECT_TRUE(gs.unlocked_weapons.empty()) << "a save without weapons has none, not the starters";
  EXPECT_TRUE(gs.completed_missions.empty());
  EXPECT_TRUE(gs.saved_loadouts.is_object() && gs.saved_loadouts.empty());
  EXPECT_EQ(gs.mission_stars, Dict::parse(R"({"m01": 2, "m03": 1})"));
  // No loadout is saved for the kept ship, so its default is fitted. Those guns are there although
  // the unlocked list is empty, so the default does not depend on the unlocks.
  EXPECT_EQ(gs.loadout_primaries, (Ids{"pulse_cannon", "mass_driver", "pulse_cannon"}));
}

TEST(GameStateSave, AFailedWriteKeepsTheOldFileAndIsReported) {
  for (WriteStep failing :
       {WriteStep::CREATE_TEMP, WriteStep::WRITE, WriteStep::SYNC, WriteStep::RENAME}) {
    SCOPED_TRACE(write_step_name(failing));
    TempDir user;
    const std::string old = R"({"current_node": "m04"})";
    user.put(SAVE, old);
    World w("", user.path());
    GameState& gs = *w.gs;
    // The load makes this state the holder of the campaign. Without it the file's difficulty would
    // be left alone, and the last check could not find "Hard".
    ASSERT_TRUE(gs.load_game());
    // The hook is asked at the steps of the write and returns true at the one that is to fail.
    // Failing each step in turn shows that the old file survives wherever the write stops.
    gs.set_write_fault([failing](WriteStep step) { return step == failing; });
    testing::internal::CaptureStdout();
    gs.set_difficulty("Hard");
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[DIAG]"), std::string::npos);
    EXPECT_NE(log.find("save: could not write voxmerion_save.json"), std::string::npos) << log;
    EXPECT_EQ(user.get(SAVE), old);
    EXPECT_EQ(user.entry_count(), 1u) << "no temporary file left behind";
    // An empty function removes the fault, and the same object can then save: a failed write
    // leaves nothing behind that blocks the next one.
    gs.set_write_fault({});
    EXPECT_TRUE(gs.save_game());
    EXPECT_EQ(read_save(user)["difficulty"], "Hard");
  }
}

TEST(GameStateSave, WithoutAPerUserFolderNothingIsWritten) {
  // The empty second argument stands for having no user folder. All three calls must simply answer
  // false.
  World w("", "");
  EXPECT_FALSE(w.gs->has_save());
  EXPECT_FALSE(w.gs->save_game());
  EXPECT_FALSE(w.gs->load_game());
}

// --- A side trip never costs the saved campaign ---

// A campaign saved at m04 with rewards won on the way, a star and a saved loadout.
void put_campaign_at_m04(const TempDir& user) {
  // The values are chosen to differ from what a side trip would write: a later node, extra
  // unlocks, Hard, and a star of only 1 on m01 that a win on Normal can raise.
  user.put(SAVE, R"({
	"selected_ship_id": "fighter_heavy",
	"campaign_id": "main",
	"current_node": "m04",
	"unlocked_ships": ["fighter_interceptor", "fighter_assault", "fighter_heavy"],
	"unlocked_weapons": ["pulse_cannon", "mass_driver", "rocket_dumb", "missile_heat", "flux_beam"],
	"completed_missions": ["m01", "m02", "m03"],
	"enemy_scale": 1.5,
	"difficulty": "Hard",
	"language": "en",
	"saved_loadouts": {"fighter_heavy": {"primaries": ["flux_beam"], "secondaries": []}},
	"mission_stars": {"m01": 1, "m02": 3}
})");
}

// Stars are left out on purpose, since they are the one part a side trip may change. Callers check
// them separately.
void expect_campaign_at_m04(const Dict& file) {
  EXPECT_EQ(file["current_node"], "m04");
  EXPECT_EQ(file["selected_ship_id"], "fighter_heavy");
  EXPECT_EQ(file["unlocked_ships"],
            Dict::parse(R"(["fighter_interceptor", "fighter_assault", "fighter_heavy"])"));
  EXPECT_EQ(file["unlocked_weapons"].size(), 5u);
  EXPECT_EQ(file["completed_missions"], Dict::parse(R"(["m01", "m02", "m03"])"));
  EXPECT_EQ(file["difficulty"], "Hard");
  EXPECT_EQ(file["saved_loadouts"].size(), 1u);
}

TEST(GameStateSideTrip, AFreshRunWinningInstantActionKeepsTheSavedCampaignAndAddsTheStar) {
  TempDir user;
  put_campaign_at_m04(user);
  // load_game() is not called here, so the world starts from its own defaults and knows nothing of
  // the campaign in the file.
  World w(fixture("campaign/chain"), user.path());
  GameState& gs = *w.gs;
  // Instant Action from the menu, then a win on Normal and the debrief's Continue.
  gs.current_node = "m01";
  gs.apply_default_loadout();
  gs.difficulty = "Normal";
  gs.mark_completed("m01");
  gs.record_mission_star("m01");
  // In memory the chain moves on to m02, while the file has to stay at m04.
  EXPECT_EQ(w.campaign->advance("success"), "m02");

  Dict file = read_save(user);
  expect_campaign_at_m04(file);
  // Normal is worth 2, which beats the stored 1 for m01. The 3 for m02 is carried over from the
  // file.
  EXPECT_EQ(file["mission_stars"], Dict::parse(R"({"m01": 2, "m02": 3})"));
  // Continue now brings back the campaign, with the new star.
  World next(fixture("campaign/chain"), user.path());
  ASSERT_TRUE(next.gs->load_game());
  EXPECT_EQ(next.gs->current_node, "m04");
  EXPECT_EQ(next.gs->mission_star("m01"), 2);
}

TEST(GameStateSideTrip, SideTripsAfterContinueLeaveThePositionAndUnlocksInTheFile) {
  struct Trip {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*go)(GameState&);
  };
  // The co-op trip stays at m04, so comparing nodes could not tell it from the campaign; its
  // unlock calls have to end the hold. Instant action shows the reverse, where the unlocks are not
  // reset at all.
  const Trip trips[] = {
      {"instant action",
       [](GameState& gs) {
         gs.current_node = "m01";
         gs.apply_default_loadout();
       }},
      {"custom mission",
       [](GameState& gs) {
         gs.current_node = "m06";
         gs.reset_unlocks_to_starter();
         gs.ensure_unlocks_for("m06");
       }},
      {"co-op at the saved node",
       [](GameState& gs) {
         gs.reset_unlocks_to_starter();
         gs.ensure_unlocks_for("m04");
       }},
  };
  for (const Trip& trip : trips) {
    SCOPED_TRACE(trip.name);
    TempDir user;
    put_campaign_at_m04(user);
    World w(fixture("campaign/chain"), user.path());
    GameState& gs = *w.gs;
    ASSERT_TRUE(gs.load_game());
    ASSERT_TRUE(gs.holds_campaign());
    trip.go(gs);
    EXPECT_FALSE(gs.holds_campaign());
    gs.set_difficulty("Easy");
    // A copy, taken before advance() can move current_node. The star is looked up under this name
    // afterwards.
    const std::string played = gs.current_node;
    gs.mark_completed(played);
    gs.record_mission_star(played);
    w.campaign->advance("success");
    Dict file = read_save(user);
    expect_campaign_at_m04(file);
    // Easy is worth 1. That matches the star m01 already had and is a first star for m04 and m06.
    EXPECT_EQ(dict_int(file["mission_stars"], played), 1);
    EXPECT_EQ(dict_int(file["mission_stars"], "m02"), 3);
  }
}

TEST(GameStateSideTrip, TheCampaignItselfIsStillSavedWhole) {
  // Continue, then a win at the saved node: the whole state is saved, the position moved on.
  {
    TempDir user;
    put_campaign_at_m04(user);
    World w(fixture("campaign/chain"), user.path());
    ASSERT_TRUE(w.gs->load_game());
    // Unlocked after the load, so it must come last in the saved list, behind the five weapons
    // from the file.
    w.gs->unlock_weapon("torpedo");
    w.gs->mark_completed("m04");
    w.gs->record_mission_star("m04");
    w.campaign->advance("success");  // m04 is no node of this campaign: the end
    Dict file = read_save(user);
    EXPECT_EQ(file["current_node"], "end");
    EXPECT_EQ(file["unlocked_weapons"].back(), "torpedo");
    EXPECT_EQ(file["completed_missions"].back(), "m04");
    EXPECT_EQ(file["mission_stars"]["m04"], 3);
  }
  // New Campaign starts afresh over an old save, as the player asked.
  {
    TempDir user;
    put_campaign_at_m04(user);
    World w(fixture("campaign/chain"), user.path());
    w.gs->set_difficulty("Normal");  // the menu's choice, before the campaign begins
    // start_new() takes hold of the campaign, which is what allows the old save to be replaced.
    // The difficulty picked just before must survive it.
    w.campaign->start_new();
    EXPECT_TRUE(w.gs->holds_campaign());
    w.gs->record_mission_star("m01");
    w.campaign->advance("success");
    Dict file = read_save(user);
    EXPECT_EQ(file["current_node"], "m02");
    // Empty because advance() moves the position without marking the mission completed; that takes
    // a separate mark_completed() call.
    EXPECT_EQ(file["completed_missions"], Dict::array());
    EXPECT_EQ(file["difficulty"], "Normal");
    // Back to the four starter weapons: flux_beam from the old save is gone.
    EXPECT_EQ(file["unlocked_weapons"].size(), 4u);
  }
  // With no save yet there is nothing to keep: a side trip writes its state whole.
  {
    TempDir user;
    World w(fixture("campaign/chain"), user.path());
    w.gs->record_mission_star("m01");
    EXPECT_TRUE(w.gs->has_save());
    EXPECT_EQ(read_save(user)["current_node"], "m01");
  }
}

// --- Loadout ---

TEST(GameStateLoadout, DefaultFitsTheNewestRewardOfEachKindIntoSlotZero) {
  struct Case {
    const char* name;
    const char* ship;
    Ids unlocks;  // weapons unlocked after the starters, oldest first
    Ids primaries, secondaries;
  };
  // The search runs from the newest unlock backwards, once for each kind, and replaces slot 0
  // only. In the last case pulse_cannon is a starter and zap_gun is unknown, so flux_beam is
  // taken. In the second, heavy_blaster is passed over because flux_beam is newer. A weapon the
  // default already carries changes nothing.
  const Case cases[] = {
      {"start",
       "fighter_assault",
       {},
       {"pulse_cannon", "mass_driver", "pulse_cannon"},
       {"missile_heat", "missile_aspect"}},
      {"only the newest primary",
       "fighter_interceptor",
       {"heavy_blaster", "flux_beam"},
       {"flux_beam", "pulse_cannon"},
       {"missile_heat"}},
      {"each kind apart",
       "fighter_assault",
       {"torpedo", "heavy_blaster"},
       {"heavy_blaster", "mass_driver", "pulse_cannon"},
       {"torpedo", "missile_aspect"}},
      {"already fitted stays",
       "fighter_heavy",
       {"heavy_blaster"},
       {"heavy_blaster", "mass_driver", "mass_driver", "heavy_blaster"},
       {"missile_aspect", "swarm_pod", "rocket_dumb"}},
      {"unknown ids and starters skipped",
       "fighter_interceptor",
       {"flux_beam", "zap_gun", "pulse_cannon"},
       {"flux_beam", "pulse_cannon"},
       {"missile_heat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir user;
    World w("", user.path());
    GameState& gs = *w.gs;
    gs.selected_ship_id = c.ship;
    for (const std::string& id : c.unlocks) gs.unlock_weapon(id);
    // A leftover ammo count, there to show that fitting the default clears the ammo table.
    gs.loadout_ammo["torpedo"] = 4;
    gs.apply_default_loadout();
    EXPECT_EQ(gs.loadout_primaries, c.primaries);
    EXPECT_EQ(gs.loadout_secondaries, c.secondaries);
    EXPECT_TRUE(gs.loadout_ammo.empty());
  }
}

TEST(GameStateLoadout, StartSavedAndResetLoadouts) {
  TempDir user;
  World w("", user.path());
  GameState& gs = *w.gs;
  // Entering the tree applied the default loadout.
  EXPECT_EQ(gs.loadout_primaries, (Ids{"pulse_cannon", "mass_driver", "pulse_cannon"}));
  EXPECT_EQ(gs.loadout_secondaries, (Ids{"missile_heat", "missile_aspect"}));

  gs.loadout_primaries = {"mass_driver"};
  gs.loadout_secondaries = {};
  gs.remember_current_loadout();
  // Overwrites both banks first, so the next call can only get the old choice back from the saved
  // entry. The empty secondary bank must come back empty and not be refilled from the default.
  gs.apply_default_loadout();
  gs.apply_loadout_for_selected();
  EXPECT_EQ(gs.loadout_primaries, (Ids{"mass_driver"}));
  EXPECT_TRUE(gs.loadout_secondaries.empty());
  EXPECT_FALSE(gs.has_save()) << "remembering a loadout does not save";

  // A saved entry without its secondaries gives an empty bank.
  gs.saved_loadouts["fighter_interceptor"] = Dict::parse(R"({"primaries": ["pulse_cannon"]})");
  gs.selected_ship_id = "fighter_interceptor";
  gs.apply_loadout_for_selected();
  EXPECT_EQ(gs.loadout_primaries, (Ids{"pulse_cannon"}));
  EXPECT_TRUE(gs.loadout_secondaries.empty());

  // Reset on the loadout screen.
  gs.clear_saved_loadout("fighter_interceptor");
  gs.apply_default_loadout();
  EXPECT_EQ(gs.loadout_primaries, (Ids{"pulse_cannon", "pulse_cannon"}));
  EXPECT_FALSE(dict_has(gs.saved_loadouts, "fighter_interceptor"));

  // A ship outside the table changes nothing.
  gs.selected_ship_id = "no_such_ship";
  gs.apply_default_loadout();
  EXPECT_EQ(gs.loadout_primaries, (Ids{"pulse_cannon", "pulse_cannon"}));
}

TEST(GameStateLoadout, MissionDefaultAppliesOncePerNode) {
  TempDir user;
  World w("", user.path());
  GameState& gs = *w.gs;
  gs.unlock_weapon("torpedo");
  // Filtering comes before cutting to the slot count. The guns reduce to mass_driver,
  // pulse_cannon, pulse_cannon, and the first two fit. Cutting first would keep mass_driver and
  // torpedo, then lose torpedo as the wrong kind and leave one gun.
  const Dict loadout = Dict::parse(R"({
    "primaries": ["mass_driver", "torpedo", "zap_gun", "flux_beam", "pulse_cannon", "pulse_cannon"],
    "secondaries": ["torpedo", "pulse_cannon", "missile_heat", "missile_aspect"]})");

  gs.apply_mission_default("m02", "fighter_interceptor", loadout);
  EXPECT_EQ(gs.selected_ship_id, "fighter_interceptor");
  // Wrong kind, unknown and locked ids dropped; cut to 2 gun slots and 1 launcher.
  EXPECT_EQ(gs.loadout_primaries, (Ids{"mass_driver", "pulse_cannon"}));
  EXPECT_EQ(gs.loadout_secondaries, (Ids{"torpedo"}));

  // A retry keeps the player's own change.
  gs.loadout_primaries = {"pulse_cannon", "pulse_cannon"};
  gs.apply_mission_default("m02", "fighter_interceptor", loadout);
  EXPECT_EQ(gs.loadout_primaries, (Ids{"pulse_cannon", "pulse_cannon"}));

  // A locked ship is not taken, a list given wholly locked empties its bank, a missing list
  // leaves its bank as it is.
  gs.apply_mission_default("m03", "fighter_heavy", Dict::parse(R"({"primaries": ["flux_beam"]})"));
  // fighter_heavy is not among the starter ships, so the selection stays. The loadout part is
  // still applied to the ship already chosen.
  EXPECT_EQ(gs.selected_ship_id, "fighter_interceptor");
  EXPECT_TRUE(gs.loadout_primaries.empty());
  EXPECT_EQ(gs.loadout_secondaries, (Ids{"torpedo"}));

  // Nothing suggested: nothing happens, and the node is not taken either.
  gs.apply_mission_default("m04", "", Dict::object());
  // Works only because the empty call before it did not use up m04. With a ship but no lists, the
  // ship's own loadout is fitted.
  gs.apply_mission_default("m04", "fighter_assault", Dict::object());
  EXPECT_EQ(gs.selected_ship_id, "fighter_assault");
  EXPECT_EQ(gs.loadout_primaries, (Ids{"pulse_cannon", "mass_driver", "pulse_cannon"}));
}

// --- Difficulty, stars, statistics, the command line ---

TEST(GameStateDifficulty, RanksScalesAndStars) {
  struct Case {
    const char* difficulty;
    int rank;
    double subsystem_scale;
  };
  // Names must match exactly: "hard" in lower case and the empty string both count as Normal, with
  // rank 2 and scale 1.
  const Case cases[] = {
      {"Easy", 1, 0.5}, {"Normal", 2, 1.0}, {"Hard", 3, 2.0}, {"hard", 2, 1.0}, {"", 2, 1.0}};
  TempDir user;
  World w("", user.path());
  GameState& gs = *w.gs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.difficulty);
    gs.difficulty = c.difficulty;
    EXPECT_EQ(gs.difficulty_rank(), c.rank);
    EXPECT_DOUBLE_EQ(gs.subsystem_hp_scale(), c.subsystem_scale);
  }

  gs.set_difficulty("Insane");
  // The empty string is what the last case of the loop left behind, so this shows the rejected
  // name changed nothing.
  EXPECT_EQ(gs.difficulty, "");
  EXPECT_FALSE(gs.has_save()) << "an unknown difficulty writes nothing";
  gs.set_difficulty("Hard");
  // Hard has two separate scales: 1.5 for enemies here and 2.0 for subsystem hit points above.
  EXPECT_DOUBLE_EQ(gs.enemy_scale, 1.5);
  EXPECT_EQ(read_save(user)["difficulty"], "Hard");

  gs.record_mission_star("m01");
  gs.set_difficulty("Easy");
  gs.record_mission_star("m01");
  // The best result is kept: 3 from Hard is not replaced by 1 from the later win on Easy.
  EXPECT_EQ(gs.mission_star("m01"), 3);
  EXPECT_EQ(gs.mission_star("m02"), 0);
  // An empty node stores nothing but still writes the file.
  std::filesystem::remove(user.file(SAVE));
  gs.record_mission_star("");
  EXPECT_EQ(read_save(user)["mission_stars"], Dict::parse(R"({"m01": 3})"));
}

TEST(GameStateStats, ResetAndSummaryCopy) {
  TempDir user;
  World w("", user.path());
  GameState& gs = *w.gs;
  gs.record_kill();
  gs.record_kill();
  gs.stats.shots_fired = 10;
  gs.stats.time = 12.5;
  Dict d = gs.stats.to_dict();
  // The whole dictionary is compared, so counters that were never touched must be present as 0
  // rather than left out.
  EXPECT_EQ(d, Dict::parse(R"({"kills": 2, "shots_fired": 10, "shots_hit": 0,
      "friendly_losses": 0, "objectives_primary": 0, "objectives_secondary": 0, "time": 12.5})"));
  gs.reset_stats();
  EXPECT_EQ(gs.stats.kills, 0);
  EXPECT_EQ(gs.stats.time, 0.0);
}

TEST(GameStateCommandLine, OnlyTheFirstCallTakesAValidMissionId) {
  struct Case {
    Ids args;
    bool taken;
    const char* node;
  };
  // The accepted ids use lower-case letters, digits and underscores; slashes, dots and capitals
  // are refused. The prefix must be exactly "mission=", and it is also found behind other
  // arguments.
  const Case cases[] = {
      {{"mission=m05"}, true, "m05"},
      {{"demo", "mission=bench_2"}, true, "bench_2"},
      {{"mission=../../etc/passwd"}, false, "m01"},
      {{"mission=M05"}, false, "m01"},
      {{"mission=m05.json"}, false, "m01"},
      {{"mission="}, false, "m01"},
      {{"missions=m05", "m05"}, false, "m01"},
      {{}, false, "m01"},
  };
  for (const Case& c : cases) {
    // Calling back() on an empty list is undefined behavior, so the case without arguments gets
    // its own label.
    SCOPED_TRACE(c.args.empty() ? "no args" : c.args.back());
    TempDir user;
    World w("", user.path(), c.args);
    GameState& gs = *w.gs;
    EXPECT_EQ(gs.consume_cmdline_mission(), c.taken);
    EXPECT_EQ(gs.current_node, c.node);
    // The next screen to ask finds the argument spent.
    gs.current_node = "m09";
    // Holds for the accepted cases too: reading the argument again would put m05 or bench_2 over
    // the node chosen since.
    EXPECT_FALSE(gs.consume_cmdline_mission());
    EXPECT_EQ(gs.current_node, "m09");
  }
}

}  // namespace
}  // namespace vx
