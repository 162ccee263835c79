// The mission's objectives: the states the script sets and what each change counts, plays,
// grants and emits; the all-primary rule the endings read; the directive list with its kill
// and scan progress, refreshed one change per frame; and the rewards that unlock hangar ships
// and weapons without letting anything but a name into the save.
#include "src/mission/mission_objectives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/core/event_bus.h"
#include "src/core/game_state.h"
#include "src/mission/mission_runner.h"
#include "src/ship/combat_ship.h"
#include "src/ship/scan_system.h"
#include "tests/support/fakes.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

// Leaves out reward, count_group and scan_group, so such a record has no progress and grants
// nothing. The text is built from the id: objective("twin") reads "Do twin", which the tests below
// compare.
Dict objective(const char* id, const char* type = "primary") {
  return Dict{{"id", id}, {"text", std::string("Do ") + id}, {"type", type}};
}

// Both lists are taken by value and moved into the record, so a caller can go on using its own
// copy. With no spawns given the mission gets an empty array, not a missing key.
Dict mission_with(Dict objectives, Dict spawns = Dict::array()) {
  return Dict{{"id", "objectives_test"}, {"spawns", std::move(spawns)}, {"objectives", std::move(objectives)}};
}

// A placed (not held back) ship of group gid at pos.
Dict placed(const char* gid, const char* ship, Vec3 pos, bool scannable = false) {
  // _arr puts the Vec3 into the form a mission record holds, so the ship goes through the same
  // reading as a scripted one.
  Dict d{{"group", gid},
         {"ship", ship},
         {"faction", "hostile"},
         {"passive", true},
         {"pos", MissionRunner::_arr(pos)}};
  // The containers whose scans are counted are placed with a label; the fighters go without the
  // key altogether, not with an empty one.
  if (scannable) d["label"] = "Cargo";
  return d;
}

// Reads the lists back out of the recorded signal text, in the order they were emitted. Index 0 is
// therefore the list from set-up, and each size checked below includes that one.
std::vector<Dict> emitted(const MissionWorld& w) {
  std::vector<Dict> out;
  // The trailing space belongs to the prefix: what follows it must be the bare list for the parse
  // to work. rfind with position 0 is a starts-with check.
  const std::string head = "directive_updated ";
  for (const std::string& s : w.signals)
    if (s.rfind(head, 0) == 0) out.push_back(Dict::parse(s.substr(head.size())));
  return out;
}

// Ships that are gone are skipped, so an index counts the ones still there and shifts down once an
// earlier one is freed. A ship merely marked is_dead stays in the result. An unknown group gives
// an empty vector, which is why the sizes are asserted before indexing.
std::vector<CombatShip*> ships_of(const MissionRunner* r, const char* gid) {
  std::vector<CombatShip*> out;
  if (const ShipGroup* g = r->_groups.find(gid))
    for (const Weak<CombatShip>& w : g->ships)
      if (CombatShip* s = w.get()) out.push_back(s);
  return out;
}

// The "progress" of the listed record of that id, "-" without one, "?" when it is not listed.
std::string progress_of(const Dict& list, const char* id) {
  // The first record with the id decides. The two fallback marks keep "listed without a count"
  // apart from "not in the list", which an empty string for both would blur.
  for (const Dict& d : list)
    if (dict_string(d, "id") == id) return dict_has(d, "progress") ? dict_string(d, "progress") : "-";
  return "?";
}

TEST(MissionObjectives, StateNamesChangesAndWhatEachChangeDoes) {
  struct Name {
    const char* name;
    int id;
  };
  // The match is exact and case-sensitive, and whatever it does not know falls back to 0, active.
  // "cancelled" is among those words, so the tests below reach state 3 through the constant, not
  // through the name.
  for (const Name& n : {Name{"complete", 1}, Name{"failed", 2}, Name{"active", 0}, Name{"cancelled", 0},
                        Name{"Complete", 0}, Name{"", 0}})
    EXPECT_EQ(MissionRunner::_state_id(n.name), n.id) << n.name;

  MissionWorld w;
  auto* audio = w.provide(std::make_unique<RecordingAudio>(), "RecordingAudio");
  // The two twins differ in type, so the counts below show that a bonus is counted together with
  // the secondaries.
  MissionRunner* r = w.open_record(
      mission_with(Dict::array({objective("main"), objective("twin", "secondary"), objective("twin", "bonus")})));
  GameState* gs = w.tree.svc<GameState>();
  ASSERT_EQ(emitted(w).size(), 1u) << "set-up emits once";
  EXPECT_EQ(r->_objective_state("main"), 0);
  // -1 keeps an unknown id apart from 0, which is the state of an active objective.
  EXPECT_EQ(r->_objective_state("nope"), -1);

  // A repeated id: both records change, each change emits, both count as secondaries.
  r->_set_objective("twin", OBJECTIVE_COMPLETE);
  // One list from set-up plus one for each of the two twins. The change is not gathered into a
  // single list per call.
  EXPECT_EQ(emitted(w).size(), 3u);
  EXPECT_EQ(gs->stats.objectives_secondary, 2);
  EXPECT_EQ(gs->stats.objectives_primary, 0);
  EXPECT_EQ(audio->count("lock_done"), 2);
  // Walks the records themselves, since a lookup by id returns one state and could not show that
  // both twins changed.
  for (const Dict& d : r->_objectives) EXPECT_EQ(dict_int(d, "state"), dict_string(d, "id") == "twin" ? 1 : 0);

  // Already so, or no such id: nothing at all.
  r->_set_objective("twin", OBJECTIVE_COMPLETE);
  r->_set_objective("nope", OBJECTIVE_COMPLETE);
  EXPECT_EQ(emitted(w).size(), 3u);
  EXPECT_EQ(audio->count("lock_done"), 2);

  // Any state may follow any other; completing again counts again.
  r->_set_objective("main", OBJECTIVE_COMPLETE);
  // Failing does not take back the completion already counted. Complete, failed, complete
  // therefore leaves the primary count at 2 and adds two sounds to the two from the twins, making
  // 4.
  r->_set_objective("main", OBJECTIVE_FAILED);
  EXPECT_EQ(r->_objective_state("main"), 2);
  r->_set_objective("main", OBJECTIVE_COMPLETE);
  EXPECT_EQ(gs->stats.objectives_primary, 2);
  EXPECT_EQ(audio->count("lock_done"), 4);
  r->_set_objective("main", OBJECTIVE_CANCELLED);
  // The record is kept with state 3 although the list drops it, so the id is still found and does
  // not turn into -1.
  EXPECT_EQ(r->_objective_state("main"), 3);
  // 3 lists so far, plus one for each of the four changes to main: complete, failed, complete,
  // cancelled.
  EXPECT_EQ(emitted(w).size(), 7u);

  // The cancelled record is not listed; the others are, as the HUD reads them.
  const Dict& last = r->_last_directives;
  // _last_directives holds the same list that was emitted last, so later checks may read either
  // one.
  EXPECT_EQ(last, emitted(w).back());
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(dict_string(last[0], "id"), "twin");
  EXPECT_EQ(dict_string(last[0], "text"), "Do twin");
  EXPECT_EQ(dict_int(last[0], "state"), 1);
  EXPECT_EQ(dict_string(last[1], "type"), "bonus");
}

// Cancelled primaries are left out, at least one other primary must remain, and each that remains
// must be in the state asked for. States 3 and 1 leave one complete primary, so the rule holds; a
// lone 3 leaves none, so it does not, rather than holding for an empty set.
TEST(MissionObjectives, TheAllPrimaryRule) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, int>> objectives;  // type, state
    bool complete;                                        // the rule for state 1
  };
  const Case cases[] = {
      {"no objectives", {}, false},
      {"one cancelled, one complete", {{"primary", 3}, {"primary", 1}}, true},
      {"all primaries cancelled", {{"primary", 3}, {"secondary", 1}}, false},
      {"a secondary never counts", {{"primary", 1}, {"secondary", 0}, {"secondary", 2}}, true},
      {"only secondaries", {{"secondary", 1}}, false},
      {"one still open", {{"primary", 1}, {"primary", 0}}, false},
      {"one failed", {{"primary", 1}, {"primary", 2}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dict list = Dict::array();
    // The index makes the ids unique (o0, o1, ...). With a repeated id, setting one state would
    // change several records and spoil the case.
    for (size_t i = 0; i < c.objectives.size(); ++i)
      list.push_back(objective(("o" + std::to_string(i)).c_str(), c.objectives[i].first));
    MissionWorld w;
    MissionRunner* r = w.open_record(mission_with(list));
    if (c.objectives.empty()) {
      // Set-up emits even when there is nothing to list, so a listener gets an empty array and not
      // silence.
      ASSERT_EQ(emitted(w).size(), 1u);
      EXPECT_EQ(emitted(w)[0], Dict::array()) << "an empty list at set-up";
    }
    // Records start active, so a case state of 0 changes nothing here; it stands for an objective
    // left open.
    for (size_t i = 0; i < c.objectives.size(); ++i)
      r->_set_objective("o" + std::to_string(i), c.objectives[i].second);
    EXPECT_EQ(r->_all_primary_state(OBJECTIVE_COMPLETE), c.complete);
  }
}

TEST(MissionObjectives, KillAndScanProgressShowBesideActiveObjectivesOneChangeAFrame) {
  Dict spawns = Dict::array();
  for (int i = 0; i < 3; ++i) spawns.push_back(placed("raiders", "fighter_interceptor", Vec3(100.0f + 30.0f * i, 0, -400)));
  for (int i = 0; i < 2; ++i) spawns.push_back(placed("guards", "fighter_interceptor", Vec3(-100.0f - 30.0f * i, 0, -400)));
  // Two clumps of three containers, far more than 250 m apart.
  for (int i = 0; i < 3; ++i) spawns.push_back(placed("boxes", "cargo_container", Vec3(40.0f * i, 0, 600), true));
  // The x positions are 900, 940 and 980 against 0, 40 and 80, so the nearest pair across the
  // clumps is 820 m apart. The six containers make two clusters, and the scan count below has a
  // total of 2, not 6.
  for (int i = 0; i < 3; ++i) spawns.push_back(placed("boxes", "cargo_container", Vec3(900.0f + 40.0f * i, 0, 600), true));
  Dict later = placed("later", "fighter_interceptor", Vec3(0, 0, -900));
  // Holds the ship back for an event that this test never sends, so the group has no ships for the
  // whole run.
  later["spawn_on"] = "event";
  spawns.push_back(later);

  Dict obj = Dict::array();
  // Carries both groups on purpose, to show which count is displayed when a record could have
  // either.
  obj.push_back(Dict{{"id", "kill"}, {"count_group", "raiders"}, {"scan_group", "boxes"}});
  obj.push_back(Dict{{"id", "guard"}, {"count_group", "guards"}});
  obj.push_back(Dict{{"id", "scan"}, {"scan_group", "boxes"}});
  obj.push_back(Dict{{"id", "wait"}, {"count_group", "later"}});
  obj.push_back(Dict{{"id", "ghost"}, {"count_group", "no_such_group"}});

  MissionWorld w;
  MissionRunner* r = w.open_record(mission_with(obj, spawns));
  ASSERT_EQ(ships_of(r, "raiders").size(), 3u);
  ASSERT_EQ(ships_of(r, "boxes").size(), 6u);
  ASSERT_EQ(emitted(w).size(), 1u);
  // Taken as a copy, since emitted() builds a fresh vector on each call.
  const Dict first = emitted(w)[0];
  EXPECT_EQ(progress_of(first, "kill"), "0/3") << "the kill count wins over the scan count";
  EXPECT_EQ(progress_of(first, "guard"), "0/2");
  EXPECT_EQ(progress_of(first, "scan"), "0/2");
  EXPECT_EQ(progress_of(first, "wait"), "-") << "a group not yet spawned shows none";
  EXPECT_EQ(progress_of(first, "ghost"), "-");

  // Each count seen at set-up was never emitted by the refresh: it shows each once, one a
  // frame, then is quiet.
  r->_begin_running();
  w.run(3);
  EXPECT_EQ(emitted(w).size(), 4u);
  w.run(3);
  EXPECT_EQ(emitted(w).size(), 4u) << "nothing changed";

  // Two counts changing in one frame: two lists, on two successive frames. (A ship freed
  // during a frame is gone at its end, after the tick.)
  ships_of(r, "guards")[1]->free_later();
  w.run(1);
  EXPECT_EQ(emitted(w).size(), 4u);
  ships_of(r, "raiders")[0]->is_dead = true;
  w.run(1);
  // One new list, yet it already shows both new counts, because the progress of every listed
  // record is read afresh when a list is built. The guard's own change still brings a second list
  // in the next frame, with the same figures.
  ASSERT_EQ(emitted(w).size(), 5u);
  EXPECT_EQ(progress_of(emitted(w).back(), "kill"), "1/3");
  EXPECT_EQ(progress_of(emitted(w).back(), "guard"), "1/2") << "a gone ship counts, the list keeps it";
  w.run(1);
  EXPECT_EQ(emitted(w).size(), 6u);
  w.run(1);
  EXPECT_EQ(emitted(w).size(), 6u);

  // One clump scanned: one of two.
  for (CombatShip* box : ships_of(r, "boxes"))
    if (box->world_position().x < 500.0f) box->is_scanned = true;
  w.run(1);
  // Exactly one list, although kill names the same scan group: its kill count wins, so the scans
  // do not change what it shows.
  ASSERT_EQ(emitted(w).size(), 7u);
  EXPECT_EQ(progress_of(emitted(w).back(), "scan"), "1/2");

  // Complete, the count goes; cancelled, the record goes.
  r->_set_objective("kill", OBJECTIVE_COMPLETE);
  r->_set_objective("guard", OBJECTIVE_CANCELLED);
  EXPECT_EQ(progress_of(r->_last_directives, "kill"), "-");
  EXPECT_EQ(progress_of(r->_last_directives, "guard"), "?");
  // Measured after the two changes, each of which emitted its own list; what follows must add
  // none.
  const size_t n = emitted(w).size();
  w.run(2);
  EXPECT_EQ(emitted(w).size(), n) << "counts of records no longer active are not watched";
}

TEST(MissionObjectives, ScanClustersJoinByChainAndPartAt250Metres) {
  struct Case {
    const char* name;
    std::vector<Vec3> points;
    std::vector<int> clusters;
  };
  // In the chain the ends are 600 m apart and still share a cluster, as each step is under 250.
  // Out of order, points 0 and 400 are joined through the third at 200, so clusters met separately
  // must merge. The limit itself does not link. Numbers go by first appearance: 0, 1, 0, 1.
  const Case cases[] = {
      {"none", {}, {}},
      {"a chain of 200 m steps is one", {{0, 0, 0}, {200, 0, 0}, {400, 0, 0}, {600, 0, 0}}, {0, 0, 0, 0}},
      {"a chain found out of order", {{0, 0, 0}, {400, 0, 0}, {200, 0, 0}}, {0, 0, 0}},
      {"exactly 250 m apart is two", {{0, 0, 0}, {0, 250, 0}}, {0, 1}},
      {"interleaved clumps", {{0, 0, 0}, {1000, 0, 0}, {10, 0, 0}, {1000, 0, 10}}, {0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> cluster;
    // Fills the vector with one cluster number per point, in the order of the points; no points
    // leave it empty.
    link_groups(c.points, ScanSystem::CLUSTER_LINK, cluster);
    EXPECT_EQ(cluster, c.clusters);
  }
  EXPECT_EQ(progress_text({1, 3}), "1/3");
  // A total of zero gives an empty text, not "0/0".
  EXPECT_EQ(progress_text({0, 0}), "");
}

TEST(MissionObjectives, ARewardUnlocksOnlyWhatIsLockedAndOnlyNamesReachTheSave) {
  Dict obj = Dict::array();
  // fighter_assault is unlocked from the start and torpedo is not, so this one reward covers both
  // the skipped and the granted case.
  obj.push_back(Dict{{"id", "bonus"},
                     {"type", "secondary"},
                     {"reward", Dict{{"ships", Dict::array({"fighter_assault"})},
                                     {"weapons", Dict::array({"torpedo"})}}}});
  // A misspelt id is still unlocked, by its id; entries that are no ids are passed over.
  obj.push_back(Dict{{"id", "odd"},
                     {"reward", Dict{{"ships", Dict::array({"ghost_ship", 5, "", Dict::object(), "bomber", "bomber"})},
                                     {"weapons", "torpedo"}}}});
  // The reward is a string where a block is expected. Completing this objective must pass over it
  // without a message.
  obj.push_back(Dict{{"id", "none"}, {"reward", "ships"}});

  MissionWorld w;
  const std::string user = testing::TempDir() + "mission_objectives_rewards";
  // Clears what an earlier run may have left behind when it stopped at a failed assertion, before
  // the clean-up at the end.
  std::filesystem::remove_all(user);
  std::filesystem::create_directories(user);
  // Must come before the save below, which would otherwise go to another user directory.
  w.os.set_user_dir(user);
  auto* audio = w.provide(std::make_unique<RecordingAudio>(), "RecordingAudio");
  std::vector<Color> colours;
  EventBus* bus = w.tree.svc<EventBus>();
  // The recorded signal text holds the speaker and the words but no colour, so the colour is
  // caught by a listener of its own.
  bus->subscribe(w.tree.root(), bus->radio_message,
                 [&](const std::string&, const std::string&, Color c) { colours.push_back(c); });
  MissionRunner* r = w.open_record(mission_with(obj));
  GameState* gs = w.tree.svc<GameState>();
  // A snapshot, so that the checks compare against the starting unlocks without spelling them out.
  const std::vector<std::string> ships_before = gs->unlocked_ships;

  r->_set_objective("bonus", OBJECTIVE_COMPLETE);
  auto radio = [&] {
    std::vector<std::string> out;
    for (const std::string& s : w.signals)
      if (s.rfind("radio_message ", 0) == 0) out.push_back(s);
    return out;
  };
  // The message names what was newly unlocked, by display name. fighter_assault is missing from it
  // because it was there already.
  ASSERT_EQ(radio(), std::vector<std::string>{"radio_message Requisition: Unlocked: Leviathan Torpedo"});
  ASSERT_EQ(colours.size(), 1u);
  EXPECT_EQ(colours[0], Color(0.5f, 1.0f, 0.6f, 1.0f));
  EXPECT_EQ(r->_rewards, std::vector<std::string>{"Leviathan Torpedo"});
  // _rewards keeps the display names and _reward_ids the kind and id of the same grants, so the
  // two lists grow together.
  EXPECT_EQ(r->_reward_ids, Dict::array({Dict{{"kind", "weapon"}, {"id", "torpedo"}}}));
  EXPECT_TRUE(gs->is_weapon_unlocked("torpedo"));
  EXPECT_EQ(gs->unlocked_ships, ships_before);
  EXPECT_EQ(gs->stats.objectives_secondary, 1);

  // Granting a reward adds no sound of its own: the completion cue is the one sound played.
  ASSERT_EQ(audio->played.size(), 1u);
  EXPECT_EQ(audio->played[0].key, "lock_done");
  EXPECT_DOUBLE_EQ(audio->played[0].pitch, 1.2);
  EXPECT_DOUBLE_EQ(audio->played[0].db, -10.0);

  // Completing twice: no sound, nothing granted. Again after failing: counted, nothing new.
  r->_set_objective("bonus", OBJECTIVE_COMPLETE);
  EXPECT_EQ(audio->count("lock_done"), 1);
  r->_set_objective("bonus", OBJECTIVE_FAILED);
  r->_set_objective("bonus", OBJECTIVE_COMPLETE);
  EXPECT_EQ(audio->count("lock_done"), 2);
  EXPECT_EQ(gs->stats.objectives_secondary, 2);
  // The torpedo is unlocked by now, so the second completion has nothing to announce and the first
  // message stays the only one.
  EXPECT_EQ(radio().size(), 1u);

  r->_set_objective("odd", OBJECTIVE_COMPLETE);
  r->_set_objective("none", OBJECTIVE_COMPLETE);
  ASSERT_EQ(radio().size(), 2u);
  // ghost_ship has no display name and is shown by its id. bomber is listed twice but granted
  // once, since the second entry finds it unlocked. The numbers, objects and empty strings leave
  // no trace.
  EXPECT_EQ(radio()[1], "radio_message Requisition: Unlocked: ghost_ship, B-7 Maelstrom");
  EXPECT_EQ(r->_rewards, (std::vector<std::string>{"Leviathan Torpedo", "ghost_ship", "B-7 Maelstrom"}));
  // One grant from bonus and two from odd.
  EXPECT_EQ(r->_reward_ids.size(), 3u);
  std::vector<std::string> want = ships_before;
  want.push_back("ghost_ship");
  want.push_back("bomber");
  EXPECT_EQ(gs->unlocked_ships, want);

  // The save holds the names and reads back the same.
  const std::vector<std::string> weapons = gs->unlocked_weapons;
  ASSERT_TRUE(gs->save_game());
  // Emptied first, so that a load which restores nothing cannot pass on the values still in
  // memory.
  gs->unlocked_ships.clear();
  gs->unlocked_weapons.clear();
  ASSERT_TRUE(gs->load_game());
  EXPECT_EQ(gs->unlocked_ships, want);
  EXPECT_EQ(gs->unlocked_weapons, weapons);
  std::filesystem::remove_all(user);
}

TEST(MissionObjectives, AnAddedObjectiveIsNewOrNothing) {
  struct Case {
    const char* name;
    Dict action;
    const char* type;  // of the record added, or null when none is
  };
  // The type is taken from objective_type, then from type2, then falls back to primary. The
  // action's own "type" says add_objective and must not be mistaken for it. Where both keys are
  // present, as for id c, "x" in type2 is ignored.
  const Case cases[] = {
      {"an existing id, other text", Dict{{"type", "add_objective"}, {"id", "main"}, {"text", "Other"}}, nullptr},
      {"type2 without objective_type", Dict{{"type", "add_objective"}, {"id", "b"}, {"type2", "secondary"}}, "secondary"},
      {"objective_type first", Dict{{"type", "add_objective"}, {"id", "c"}, {"objective_type", "bonus"}, {"type2", "x"}}, "bonus"},
      {"the action's type is not the objective's", Dict{{"type", "add_objective"}, {"id", "d"}}, "primary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MissionWorld w;
    auto* audio = w.provide(std::make_unique<RecordingAudio>(), "RecordingAudio");
    MissionRunner* r = w.open_record(mission_with(Dict::array({objective("main")})));
    r->_add_objective(c.action);
    if (!c.type) {
      // The one list is from set-up. A known id is left as it was, with no list, no sound and no
      // change of text.
      EXPECT_EQ(emitted(w).size(), 1u);
      EXPECT_EQ(audio->count("warn"), 0);
      ASSERT_EQ(r->_objectives.size(), 1u);
      EXPECT_EQ(dict_string(r->_objectives[0], "text"), "Do main");
      continue;
    }
    ASSERT_EQ(emitted(w).size(), 2u);
    ASSERT_EQ(audio->played.size(), 1u);
    EXPECT_EQ(audio->played[0].key, "warn");
    EXPECT_DOUBLE_EQ(audio->played[0].pitch, 1.0);
    EXPECT_DOUBLE_EQ(audio->played[0].db, -10.0);
    // A new record gets each key with a default where the action is silent. The whole record is
    // compared, so a missing or extra key fails as much as a wrong value.
    const Dict want{{"id", dict_string(c.action, "id")}, {"text", "Objective"}, {"type", c.type}, {"state", 0},
                    {"reward", Dict::object()}, {"count_group", ""}, {"scan_group", ""}};
    ASSERT_EQ(r->_objectives.size(), 2u);
    EXPECT_EQ(r->_objectives[1], want);
  }
}

}  // namespace
}  // namespace vx
