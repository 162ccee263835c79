// The briefing's pure parts: which mission a node briefs, the stage set the tactical map gets
// (from the file, built in, or made from the spawns), and the missile summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/io/json.h"
#include "src/core/game_data.h"
#include "src/flow/briefing.h"
#include "src/flow/briefing_map.h"

namespace vx {
namespace {

// The two captions stage_set makes by itself: FIRST opens each automatic set in these cases, and
// CLEAR follows when no hostile group exists. Both are also keys of the Russian table, so a new
// wording has to go into ru.json as well.
const std::string FIRST = "Mission area — your wing and the objective.";
const std::string CLEAR = "Engage and clear the area.";

// Without VOXMERION_DATA the fixtures are looked for under the working directory, so these tests
// also run from the repository's root.
std::string fixture_root() {
  const char* root = std::getenv("VOXMERION_DATA");
  return std::string(root ? root : ".") + "/tests/fixtures/briefing";
}

// One expected blip after read_blip has filled in its defaults. to_x and to_y count only when
// moving is true; rows that stand still put 0 there.
struct WantBlip {
  int intro;
  float x, y;
  const char* faction;
  const char* label;
  bool moving;
  float to_x, to_y;
  bool warp;
};

void expect_blips(const std::vector<Dict>& got, const std::vector<WantBlip>& want) {
  // The loop indexes got by want's size, so unequal sizes must stop here. The ASSERT leaves only
  // this helper; the calling test goes on with its next case.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("blip " + std::to_string(i));
    BriefingMap::Blip b = BriefingMap::read_blip(got[i]);
    EXPECT_EQ(b.intro, want[i].intro);
    EXPECT_NEAR(b.x, want[i].x, 1e-5f);
    EXPECT_NEAR(b.y, want[i].y, 1e-5f);
    EXPECT_EQ(b.faction, want[i].faction);
    EXPECT_EQ(b.label, want[i].label);
    EXPECT_EQ(b.moving, want[i].moving);
    if (want[i].moving) {
      EXPECT_NEAR(b.to_x, want[i].to_x, 1e-5f);
      EXPECT_NEAR(b.to_y, want[i].to_y, 1e-5f);
    }
    EXPECT_EQ(b.warp, want[i].warp);
  }
}

TEST(BriefingMission, TheFileANodeBriefsAndWhatABadOneGives) {
  struct Case {
    const char* id;
    const char* name;  // the mission's "name", or "" for an empty mission
    bool warns;
  };
  // Two ways to fail give two results. An id that names no file, or is no content id, gives the
  // whole skirmish; a file that is there but holds no object or can't be parsed gives an empty
  // object. Both set a warning, and a good file leaves it empty.
  const Case cases[] = {
      {"raid", "Raid on Kelvo Yard", false},
      {"m02b", "The Other File", false},
      {"nowhere", "Skirmish", true},          // no such file
      {"../campaign/main", "Skirmish", true},  // no content id: never opened
      {"M01", "Skirmish", true},
      {"list", "", true},                      // not an object
      {"broken", "", true},                    // unreadable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::string warning;
    Dict m = Briefing::load_mission(fixture_root(), c.id, &warning);
    ASSERT_TRUE(m.is_object());
    EXPECT_EQ(dict_string(m, "name"), c.name);
    EXPECT_EQ(!warning.empty(), c.warns) << warning;
    // The fallback must equal skirmish() as a whole, not just share its name.
    if (std::string(c.name) == "Skirmish") {
      EXPECT_EQ(m, Briefing::skirmish());
      EXPECT_EQ(dict_string(m, "briefing"), "Engage hostiles.");
      EXPECT_TRUE(dict_array(m, "objectives").empty());
    }
  }
}

TEST(BriefingStages, AutomaticStagesFromTheSpawns) {
  // The figures in the table follow from the spawn. Sideways, x is pos.x / 250 held to -1..1;
  // ahead, y is -pos.z / 320, at most 1, so z -640 gives 2 and is cut to 1.0. Members of a group
  // stand 0.16 apart around that x, so three raiders at x 0 get -0.16, 0 and 0.16. A hostile heads
  // for 0.4 of its x and y 0.42: -0.16 becomes -0.064.
  const Dict raiders = {{"pos", {0, 0, -640}}, {"count", 3}, {"name", "Raiders"}};
  Dict warping = raiders;
  warping["warp"] = true;
  const std::vector<WantBlip> raider_blips = {
      {1, -0.16f, 1.0f, "hostile", "Raiders", true, -0.064f, 0.42f, false},
      {1, 0.0f, 1.0f, "hostile", "", true, 0.0f, 0.42f, false},
      {1, 0.16f, 1.0f, "hostile", "", true, 0.064f, 0.42f, false}};
  // Warping changes the caption and the warp flag, but no position, so the same blips serve with
  // the flag set.
  std::vector<WantBlip> warp_blips = raider_blips;
  for (WantBlip& b : warp_blips) b.warp = true;

  struct Case {
    const char* name;
    Dict mission;
    bool ru;
    std::vector<std::string> captions;
    std::vector<WantBlip> blips;
  };
  // Only the first blip of a group carries its label. Friendlies go into stage 0, stand still and
  // add no caption; each hostile group adds a stage and a caption. A spawn close by or behind
  // still gets a small y: 0.12 for the hostile at z 10, 0.06 for the friendly at z 0. With the
  // Russian flag the inbound line changes while FIRST stays English, as it is a key to be looked
  // up in the table.
  const std::vector<Case> cases = {
      {"the skirmish: no spawns", Briefing::skirmish(), false, {FIRST, CLEAR}, {}},
      {"an empty mission", Dict::object(), false, {FIRST, CLEAR}, {}},
      {"spawns of the wrong type", Dict{{"spawns", "many"}}, false, {FIRST, CLEAR}, {}},
      {"three raiders", Dict{{"spawns", Dict::array({raiders})}}, false,
       {FIRST, "Raiders — 3 contacts inbound."}, raider_blips},
      {"three raiders warping", Dict{{"spawns", Dict::array({warping})}}, false,
       {FIRST, "Raiders warps in — 3 contacts inbound."}, warp_blips},
      {"three raiders warping, in Russian", Dict{{"spawns", Dict::array({warping})}}, true,
       {FIRST, "Raiders выходит из прыжка — 3 на подходе."}, warp_blips},
      {"one unnamed hostile, far off to the right and close",
       Dict{{"spawns", Dict::array({Dict{{"pos", {900, 0, 10}}}})}}, false,
       {FIRST, "Hostiles — 1 contact inbound."},
       {{1, 1.0f, 0.12f, "hostile", "Hostiles", true, 0.4f, 0.42f, false}}},
      {"a neutral counts as a hostile group",
       Dict{{"spawns",
             Dict::array({Dict{{"faction", "neutral"}, {"count", 2}, {"pos", {0, 0, -320}}}})}},
       true,
       {FIRST, "Hostiles — 2 на подходе."},
       {{1, -0.08f, 1.0f, "hostile", "Hostiles", true, -0.032f, 0.42f, false},
        {1, 0.08f, 1.0f, "hostile", "", true, 0.032f, 0.42f, false}}},
      {"the friendly Alpha, and an inert friendly by its group",
       Dict{{"spawns",
             Dict::array(
                 {Dict{{"faction", "friendly"}, {"name", "Alpha"}, {"pos", {100, 0, -160}}},
                  Dict{{"faction", "friendly"}, {"group", "cargo"}, {"inert", true},
                       {"pos", {0, 0, 0}}},
                  Dict{{"faction", "friendly"}, {"pos", {-600, 0, -900}}}})}},
       false,
       {FIRST, CLEAR},
       {{0, 0.4f, 0.5f, "friendly", "Alpha", false, 0, 0, false},
        {0, 0.0f, 0.06f, "objective", "cargo", false, 0, 0, false},
        {0, -1.0f, 1.0f, "friendly", "Contact", false, 0, 0, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BriefingStages s = Briefing::stage_set(c.mission, c.ru);
    EXPECT_EQ(s.captions, c.captions);
    expect_blips(s.blips, c.blips);
  }

  SCOPED_TRACE("four hostile groups and no friendly: five captions, a stage each");
  Dict four = Dict{{"spawns", Dict::array()}};
  // The counts run 1, 2, 1, 2, which makes the six blips expected below. The spawns have no
  // position, and the last blip's intro is 4 because stage 0 is the opening one.
  for (int i = 0; i < 4; ++i)
    four["spawns"].push_back(Dict{{"name", "G" + std::to_string(i)}, {"count", 1 + i % 2}});
  BriefingStages s = Briefing::stage_set(four, false);
  ASSERT_EQ(s.captions.size(), 5u);
  EXPECT_EQ(s.captions[0], FIRST);
  EXPECT_EQ(s.captions[1], "G0 — 1 contact inbound.");
  EXPECT_EQ(s.captions[2], "G1 — 2 contacts inbound.");
  ASSERT_EQ(s.blips.size(), 6u);
  EXPECT_EQ(BriefingMap::read_blip(s.blips.back()).intro, 4);
}

TEST(BriefingStages, TheFileFirstThenTheBuiltInSetsThenTheSpawns) {
  // This spawn group would yield two captions, so a set taken from the wrong source shows up by
  // its size or its texts.
  const Dict spawns = Dict::array({Dict{{"name", "Raiders"}}});
  // The blip claims intro 7 but must come out as 0: the index of the stage that holds it wins over
  // its own value. The "junk" entry is no object and is dropped.
  Dict first_stage{{"caption", "Go."},
                   {"blips", Dict::array({Dict{{"x", 0.5}, {"intro", 7}}, Dict("junk")})}};
  // With no caption the stage keeps an empty one, so captions and stages stay in step. A to_y
  // alone is enough to make the blip move; to_x then comes out as 0.0, which is also its x.
  Dict second_stage{{"blips", Dict::array({Dict{{"faction", "hostile"}, {"to_y", 0.9}}})}};
  // The id has a built-in set and there are spawns too, so this shows that the file's own stages
  // win over both.
  Dict from_file{{"id", "m01"},
                 {"spawns", spawns},
                 {"brief_stages", Dict::array({first_stage, second_stage})}};
  BriefingStages s = Briefing::stage_set(from_file, false);
  EXPECT_EQ(s.captions, (std::vector<std::string>{"Go.", ""}));
  expect_blips(s.blips, {{0, 0.5f, 0.5f, "neutral", "", false, 0, 0, false},
                         {1, 0.0f, 0.5f, "hostile", "", true, 0.0f, 0.9f, false}});

  // The four built-in sets: four stages each, every blip within them, and each of the first
  // three stages reveals something; m04 ends on a stage of its own without a blip.
  for (const char* id : {"m00", "m01", "m09", "m04"}) {
    SCOPED_TRACE(id);
    BriefingStages b = Briefing::stage_set(Dict{{"id", id}, {"spawns", spawns}}, false);
    ASSERT_EQ(b.captions.size(), 4u);
    std::vector<int> per_stage(4, 0);
    for (const Dict& d : b.blips) {
      BriefingMap::Blip blip = BriefingMap::read_blip(d);
      // The two ASSERTs also guard the index into per_stage below.
      ASSERT_GE(blip.intro, 0);
      ASSERT_LT(blip.intro, 4);
      ++per_stage[size_t(blip.intro)];
    }
    for (int i = 0; i < 3; ++i) EXPECT_GT(per_stage[size_t(i)], 0) << "stage " << i;
    // This checks both directions: m04 must have no blip in its last stage, and the other three
    // sets must have at least one.
    EXPECT_EQ(per_stage[3] == 0, std::string(id) == "m04");
    for (const std::string& c : b.captions) EXPECT_FALSE(c.empty());
  }
  // m01's set: the freighter ahead as the objective, a wingman either side of the player.
  BriefingStages m01 = Briefing::stage_set(Dict{{"id", "m01"}}, false);
  BriefingMap::Blip freighter = BriefingMap::read_blip(m01.blips[0]);
  EXPECT_EQ(freighter.faction, "objective");
  EXPECT_GT(freighter.y, 0.2f);
  EXPECT_EQ(BriefingMap::read_blip(m01.blips[1]).faction, "friendly");
  // A negative product means the two x values have opposite signs, one wingman on each side. The
  // three checks rely on the order of m01's blips: freighter first, then the wingmen.
  EXPECT_LT(BriefingMap::read_blip(m01.blips[1]).x * BriefingMap::read_blip(m01.blips[2]).x, 0.0f);

  // An id without a set of its own falls through to the spawns.
  EXPECT_EQ(Briefing::stage_set(Dict{{"id", "m02"}, {"spawns", spawns}}, false).captions,
            (std::vector<std::string>{FIRST, "Raiders — 1 contact inbound."}));
}

TEST(BriefingMissiles, TheSummaryGroupsByIdAndSkipsTheUnknown) {
  // Nothing is loaded into it here; the names and ammo counts expected below are there from
  // construction.
  GameData data;
  struct Case {
    const char* name;
    std::vector<std::string> secondaries;
    std::vector<std::string> lines;
  };
  // The count is slots times ammo: three slots of 4 give 12, and two torpedo slots give 12 at 6
  // each. Torpedo comes first because its first slot does, though its second follows the heat
  // missile. An empty id is skipped like an unknown one.
  const Case cases[] = {
      {"three slots of ammo 4",
       {"guided_missile", "guided_missile", "guided_missile"},
       {"• 12 × Wasp (Manual-Guided)"}},
      {"in order of first appearance, unknown ids left out",
       {"torpedo", "no_such", "missile_heat", "torpedo", ""},
       {"• 12 × Leviathan Torpedo", "• 20 × Tracer (Heat)"}},
      {"no missiles", {}, {"• No missiles loaded"}},
      {"only unknown ids", {"no_such"}, {"• No missiles loaded"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Briefing::missile_lines(data, c.secondaries), c.lines);
  }
}

TEST(BriefingTexts, TheRussianTableHoldsTheScreensTextsAndEveryBuiltInCaption) {
  const char* root = std::getenv("VOXMERION_DATA");
  // Unlike fixture_root this has no fallback, and a null pointer must not reach the std::string
  // below.
  ASSERT_NE(root, nullptr);
  IoResult<Dict> read = load_json_file(std::string(root) + "/data/loc/ru.json");
  ASSERT_TRUE(read) << read.error;
  const Dict& table = read.value;
  // The keys are whole texts, arrows, bullets and double spaces included. A text changed on the
  // screen has to be changed here and in the table, or its translation is no longer found.
  std::vector<std::string> texts = {
      "BRIEFING", "ACT %d", "OBJECTIVES", "LOADOUT", "• %d × %s", "No missiles loaded",
      "No briefing available.", "Loadout", "Back", "▶  LAUNCH", "▶  LAUNCH (WAIT)", "▶  READY",
      "▶  READY ✓", "All pilots ready → press LAUNCH.",
      "Equip your ship (Loadout), then press READY.", "< Prev", "Replay", "Next >", "Skirmish",
      "Engage hostiles.", FIRST, CLEAR, "Contact", "Hostiles"};
  for (const char* id : {"m00", "m01", "m09", "m04"}) {
    BriefingStages b;
    ASSERT_TRUE(Briefing::built_in_stages(id, b));
    texts.insert(texts.end(), b.captions.begin(), b.captions.end());
    for (const Dict& d : b.blips)
      if (std::string l = BriefingMap::read_blip(d).label; !l.empty()) texts.push_back(l);
  }
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    // ASSERT rather than EXPECT, since the lookup on the next line needs the key to exist.
    ASSERT_TRUE(table.contains(t));
    const std::string ru = table[t].get<std::string>();
    // A translation must keep as many placeholders as its key: "• %d × %s" has two. Only the
    // number is compared, not their kind or order.
    EXPECT_EQ(std::count(ru.begin(), ru.end(), '%'), std::count(t.begin(), t.end(), '%'));
  }
  // The roster's texts are shown as written in every language.
  for (const char* t : {"LAUNCHER", "READY ✓", " (host)", "CO-OP PILOTS"})
    EXPECT_FALSE(table.contains(t)) << t;
}

}  // namespace
}  // namespace vx
