/*
 * Runs the content checker over the shipped missions, the campaign graph and a table of
 * deliberately broken fixtures, then measures which script features the story missions use. The
 * mission tests share one path: load a JSON object, hand it to Checker with the id it was read
 * under, and look at the list of problems that comes back, where an empty list means a pass. The
 * campaign test does not use Checker and walks the node graph itself. The coverage tests ignore
 * the problems and read the set of feature names that Checker fills in through note_use.
 */
#include "tests/src/content/content_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "src/core/mission_file.h"
#include "tests/src/content/content_test_paths.h"

namespace vx {
namespace {

using content::Checker;

// Each entry goes on its own line, indented by two spaces, so the list starts below the message it
// is appended to. An empty list gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "\n  " + l;
  return out;
}

TEST(ContentCheck, EveryShippedMissionPassesIt) {
  const GameData data;
  const Dict ru = content::shipped_ru();
  Checker check(data, ru);
  const std::vector<std::string> ids = content::shipped_mission_ids();
  // The directory is listed with an error code, so a missing folder or a wrong VOXMERION_DATA
  // gives an empty list, not an exception. Without this stop the loop would run zero times and the
  // test would pass having checked nothing.
  ASSERT_FALSE(ids.empty()) << "no data/missions/*.json under " << content::source_root();
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    // Through the game's own reader, by id, as the runner and the briefing open it.
    const DataObject m = read_mission(content::source_root(), id);
    // An unreadable mission ends the whole test here, while problems found in a readable one only
    // mark a failure, so the missions after it are still checked.
    ASSERT_TRUE(m.ok()) << m.error;
    const std::vector<std::string> problems = check.check(m.value, id);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:" << joined(problems);
  }
}

TEST(ContentCheck, TheCampaignFileHoldsOnlyWhatTheGraphReads) {
  const DataObject c = read_data_object(content::source_root(), "data/campaign/main.json");
  ASSERT_TRUE(c.ok()) << c.error;
  for (auto it = c.value.begin(); it != c.value.end(); ++it)
    EXPECT_TRUE(it.key() == "id" || it.key() == "start" || it.key() == "nodes") << it.key();
  const Dict& nodes = dict_object(c.value, "nodes");
  // An empty graph would pass the loop below without a single check.
  ASSERT_FALSE(nodes.empty());
  for (auto it = nodes.begin(); it != nodes.end(); ++it) {
    SCOPED_TRACE(it.key());
    EXPECT_TRUE(is_content_id(it.key()));
    // The inner loop calls key(), which throws on an iterator over anything but an object.
    ASSERT_TRUE(it.value().is_object());
    // Only the keys present are visited, so a node may leave some out; a misspelt one such as
    // "next_sucess" fails by name.
    for (auto k = it.value().begin(); k != it.value().end(); ++k) {
      EXPECT_TRUE(k.key() == "mission" || k.key() == "next_success" || k.key() == "next_fail")
          << k.key();
      // get<std::string>() throws on a value that is not a string, so the test has to stop first.
      ASSERT_TRUE(k.value().is_string()) << k.key();
      const std::string to = k.value().get<std::string>();
      EXPECT_TRUE(is_content_id(to)) << k.key() << " " << to;
      if (k.key() != "mission") {
        // "end" closes the campaign and needs no node of its own; any other next_success or
        // next_fail target must be a key of nodes. A "mission" value is checked only for the form
        // of its id.
        EXPECT_TRUE(to == "end" || dict_has(nodes, to)) << k.key() << " names no node: " << to;
      }
    }
  }
}

// One good mission, and each case breaks it in one place: the check must name that place.
TEST(ContentCheck, EachBrokenFixtureFailsWhereItIsBroken) {
  const GameData data;
  const Dict ru = content::shipped_ru();
  Checker check(data, ru);
  const DataObject good =
      read_data_object("", std::filesystem::absolute(content::source_root() + "/tests/fixtures/content/good.json"));
  ASSERT_TRUE(good.ok()) << good.error;
  {
    // The base must be free of problems, or a case below could match a complaint that was there
    // before its own change.
    const std::vector<std::string> problems = check.check(good.value, "good");
    ASSERT_TRUE(problems.empty()) << "the base fixture itself:" << joined(problems);
  }
  struct Case {
    const char* what;
    const char* at;     // JSON pointer into the fixture
    const char* value;  // JSON text put there
    const char* says;   // a problem that contains this
  };
  // The value column is parsed as JSON, so a string carries its own quotes inside the raw literal:
  // the count case puts in the string "2", while the delay case puts in the number 2. Two cases
  // write to /events/0/actions/2/group: "lates" is reported as an unknown group, "mule" because
  // the group "late" is then left with no spawn action.
  const Case cases[] = {
      {"a mistyped key", "/spawns/1/shp", R"("fighter_heavy")", R"(spawns[1]: unknown key "shp")"},
      {"an unknown ship id", "/spawns/1/ship", R"("fighter_interceptr")",
       R"(spawns[1].ship: unknown ship "fighter_interceptr")"},
      {"an unknown weapon id", "/spawns/1/primaries/0", R"("pulse_canon")",
       R"(spawns[1].primaries[0]: unknown weapon "pulse_canon")"},
      {"a reward of no ship", "/objectives/1/reward/ships/0", R"("fighter_hevy")",
       R"(objectives[1].reward.ships[0]: unknown ship)"},
      {"a dangling group", "/events/0/trigger/group", R"("raider")",
       R"(events[0].trigger.group: no group "raider")"},
      {"a dangling spawn", "/events/0/actions/2/group", R"("lates")",
       R"(events[0].actions[2].group: no group "lates")"},
      {"a group nothing spawns", "/events/0/actions/2/group", R"("mule")",
       R"(group "late" has "spawn_on": "late" but no spawn action names it)"},
      {"a dangling objective", "/events/0/actions/0/id", R"("raider")",
       R"(events[0].actions[0].id: no objective "raider")"},
      {"a dangling guard", "/events/1/trigger/after", R"("raids")", R"(no objective "raids")"},
      {"a subsystem the group lacks", "/events/1/trigger/sub", R"("engine_9")",
       R"(events[1].trigger.sub: no subsystem "engine_9")"},
      {"a two-number waypoint", "/spawns/1/patrol_route/1", "[200, -900]",
       R"(spawns[1].patrol_route[1]: not three numbers)"},
      {"a two-number position", "/spawns/0/pos", "[0, 100]", R"(spawns[0].pos: not three numbers)"},
      {"a bad voice id", "/events/0/actions/1/voice", R"("M01-Raiders")", "is not a voice id"},
      {"a bad voice prefix", "/reminders/0/voice_prefix", R"("m01 raiders")",
       "does not make voice ids"},
      {"an unknown trigger type", "/events/1/trigger/type", R"("subsytem")",
       R"(unknown trigger type "subsytem")"},
      {"an unknown action type", "/events/0/actions/0/type", R"("objectve")",
       R"(unknown action type "objectve")"},
      {"a delay on an action that takes none", "/events/1/actions/1/delay", "2",
       R"(events[1].actions[1]: unknown key "delay")"},
      {"a count in quotes", "/spawns/1/count", R"("2")", "spawns[1].count: not a whole number"},
      {"a colour out of range", "/events/0/actions/1/color", "[1.0, 2.0, 0.5]", "not a colour"},
      {"a faction nobody reads", "/spawns/1/faction", R"("Hostile")", "is not one of"},
      {"a text without its Russian", "/objectives/0/text", R"("Destroy the raiders now")",
       R"(no Russian entry for "Destroy the raiders now")"},
      {"an id that is not the file's", "/id", R"("m01")", R"(is not the file name "good")"},
      {"an event without its trigger", "/events/2", R"({"actions": []})", R"(events[2]: no "trigger")"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A fresh copy for each case keeps one breakage from leaking into the next.
    Dict broken = good.value;
    // The non-const operator[] creates an object key that is missing, which is how "/spawns/1/shp"
    // adds a mistyped key and leaves "ship" in place.
    broken[Dict::json_pointer(k.at)] = Dict::parse(k.value);
    const std::vector<std::string> problems = check.check(broken, "good");
    // One matching problem is enough, since a single change may upset several rules at once. The
    // match is on part of the text, so wording around the expected piece can change freely.
    const bool named = std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
      return p.find(k.says) != std::string::npos;
    });
    EXPECT_TRUE(named) << "wanted \"" << k.says << "\", got:" << joined(problems);
  }
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// The story missions: the campaign chain, the two trials and the tunnel run.
const std::vector<std::string> STORY = {"m00", "m01", "m02", "m03", "m04", "m05", "m06",
                                        "m07", "m08", "m09", "m21", "m22"};

// Gathers into one set the features used by the given missions, so a feature counts once any of
// them uses it.
std::set<std::string> used_by(const std::vector<std::string>& ids) {
  const GameData data;
  const Dict ru = content::shipped_ru();
  Checker check(data, ru);
  std::set<std::string> used;
  // The set has to be registered before the loop, as the checks are what fill it.
  check.note_use(&used);
  for (const std::string& id : ids) {
    const DataObject m = read_mission(content::source_root(), id);
    // ASSERT_TRUE returns void and cannot be used in a function that returns a value, hence the
    // EXPECT and the separate test before the check.
    EXPECT_TRUE(m.ok()) << id << ": " << m.error;
    if (m.ok()) check.check(m.value, id);
  }
  return used;
}

TEST(ContentCheck, TheStoryMissionsTogetherUseEveryFeatureOfTheScript) {
  const std::vector<std::string> unused = content::unused_features(used_by(STORY));
  EXPECT_TRUE(unused.empty()) << "unused across the story missions:" << joined(unused);
}

// The table notices a feature going missing: one mission alone leaves most of it unused, and
// the table names what it lacks and nothing it uses.
TEST(ContentCheck, TheCoverageTableNamesWhatGoesUnused) {
  const std::set<std::string> m04 = used_by({"m04"});
  const std::vector<std::string> unused = content::unused_features(m04);
  // Compares whole names, so the strings below must match the table's spelling exactly.
  auto lacks = [&](const std::string& c) {
    return std::find(unused.begin(), unused.end(), c) != unused.end();
  };
  // These depend on what m04 contains: giving that mission a cutscene, for example, means choosing
  // another name here.
  for (const char* c : {"trigger:tunnel_escaped", "action:cutscene", "action:dock.parent_to",
                        "spawn.turret_weapon", "mission.meteor_run"})
    EXPECT_TRUE(lacks(c)) << c;
  for (const char* c : {"trigger:detected", "trigger.after", "mission.stealth", "spawn.patrol_route",
                        "objective.scan_group", "objective.type=secondary"})
    EXPECT_FALSE(lacks(c)) << c << " is used by m04";
}

}  // namespace
}  // namespace vx
