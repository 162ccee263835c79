// The whole single-player game through the screen rig: the executable's own start-up on a
// scratch data root whose campaign is two quick fixture missions (flow_root.h), a scratch user
// folder that outlives each run (so a second start finds what the first one saved), fixed
// 1/60 s frames, and only the player's hands: keys, pad presses and clicks. Every mission ends
// by the runner's own end (its event script), never by a shortcut into the debrief.
//
// After each step the test notes the scene and what the save file holds (node, unlocked
// weapon, stars) and compares the whole walk with a table; the log lines of the road through
// the screens must come in their order; settings.cfg is never written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/back_request.h"
#include "engine/platform/platform.h"
#include "src/core/net.h"
#include "src/core/settings.h"
#include "src/flow/briefing.h"
#include "src/flow/debrief.h"
#include "src/flow/intro_cinematic.h"
#include "src/flow/intro_video.h"
#include "src/flow/loading.h"
#include "src/flow/loadout.h"
#include "src/flow/main_menu.h"
#include "src/flow/pause_menu.h"
#include "src/flow/unlocks.h"
#include "src/mission/mission_runner.h"
#include "tests/src/flow/flow_root.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

std::string source_root() {
  const char* root = std::getenv("VOXMERION_DATA");
  return root ? root : ".";
}

// The data root and the user folder of one test, both removed at its end.
struct FlowFolders {
  FlowFolders() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string base = (fs::path(testing::TempDir()) /
                        ("flow_" + std::string(info->name()) + "_" + std::to_string(getpid())))
                           .string();
    root = make_flow_root(source_root(), base + "_root");
    user = base + "_user";
    fs::remove_all(user);
    fs::create_directories(user);
  }
  ~FlowFolders() {
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::remove_all(user, ec);
  }
  Dict save() const {
    std::ifstream in(fs::path(user) / GameState::SAVE_FILE);
    if (!in) return Dict();
    std::stringstream ss;
    ss << in.rdbuf();
    return Dict::parse(ss.str(), nullptr, false);
  }
  void put_save(const std::string& text) const {
    flow_write_text(fs::path(user) / GameState::SAVE_FILE, text);
  }
  bool settings_written() const { return fs::exists(fs::path(user) / Settings::PATH); }
  std::string root, user;
};

// One start of the game over the folders: `scene` "" is a plain start. `before` runs where
// the rig lets a test set Os features and platform fakes.
struct FlowGame {
  FlowGame(const FlowFolders& f, std::string scene = MAIN_SCENE,
           std::function<void(GameWorld&)> before = {})
      : rig({.scene = std::move(scene), .fixture = "", .args = {}}, {}, [&f, before](GameWorld& w) {
          w.os.set_data_root(f.root);
          w.os.set_user_dir(f.user);
          if (before) before(w);
        }) {
    EXPECT_EQ(rig.start_code, 0) << rig.start_error;
  }

  const std::string& scene() const { return rig.scene_path(); }
  void settle() { rig.frames(60); }  // past a screen's entrance animations
  // Frames until the scene is no longer `path`, at most `seconds` of game time.
  void run_past(const std::string& path, double seconds) {
    for (int i = 0; i < int(seconds * 60) && scene() == path; ++i) rig.frames(1);
  }
  // Frames until the scene is `path`, at most `seconds` of game time.
  void run_to(const std::string& path, double seconds) {
    for (int i = 0; i < int(seconds * 60) && scene() != path; ++i) rig.frames(1);
  }
  MainMenu* menu() { return rig.scene_as<MainMenu>(); }
  Briefing* briefing() { return rig.scene_as<Briefing>(); }
  void click_menu(const char* entry) {
    settle();
    ASSERT_NE(menu(), nullptr) << scene();
    Button* b = menu()->entry(entry);
    ASSERT_NE(b, nullptr) << entry;
    rig.click(b);
  }
  void click_overlay(const char* name) {
    settle();
    ASSERT_NE(menu(), nullptr) << scene();
    if (ScrollView* list = menu()->custom_list())
      if (Button* row = menu()->overlay_button(name)) list->scroll_to_show(row);
    settle();
    Button* b = menu()->overlay_button(name);
    ASSERT_NE(b, nullptr) << name;
    rig.click(b);
  }
  void click_debrief(const std::string& text) {
    settle();
    Debrief* d = rig.scene_as<Debrief>();
    ASSERT_NE(d, nullptr) << scene();
    for (Button* b : d->buttons())
      if (b->text() == text) return rig.click(b);
    FAIL() << "no debrief button " << text;
  }
  // Launch from the briefing, through the loading screen into the mission.
  void launch() {
    settle();
    ASSERT_NE(briefing(), nullptr) << scene();
    rig.click(briefing()->launch_button());
    run_past(Briefing::PATH, 1);
    EXPECT_EQ(scene(), LoadingScreen::PATH);
    run_past(LoadingScreen::PATH, 30);
    EXPECT_EQ(scene(), MissionRunner::PATH);
  }
  // A launched mission to its own end and the debrief after it.
  void fly_to_debrief() {
    launch();
    run_to(Debrief::PATH, 60);
  }

  ScreenRig rig;
};

// What the walk notes after each step.
struct Step {
  std::string what, scene, node;
  bool blaster = false;  // heavy_blaster among the saved weapons
  long long stars = -1;  // flow_win's saved stars, -1 for none
  bool operator==(const Step&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Step& s) {
  return o << "{" << s.what << ", " << s.scene << ", saved node '" << s.node << "', blaster "
           << s.blaster << ", stars " << s.stars << "}";
}

Step step(const FlowFolders& f, FlowGame& g, const std::string& what) {
  Dict save = f.save();
  bool blaster = false;
  if (const Dict* w = dict_find(save, "unlocked_weapons"); w && w->is_array())
    for (const Dict& id : *w) blaster = blaster || (id.is_string() && id == "heavy_blaster");
  return {what, g.scene(), dict_string(save, "current_node"), blaster,
          dict_int(dict_object(save, "mission_stars"), "flow_win", -1)};
}

// Each wanted line appears in `log` in this order (others in between are fine).
void expect_in_order(const std::string& log, const std::vector<std::string>& want) {
  size_t at = 0;
  for (const std::string& w : want) {
    size_t found = log.find(w, at);
    ASSERT_NE(found, std::string::npos) << "no '" << w << "' after the lines before it";
    at = found + w.size();
  }
}

TEST(WholeGame, FirstRunWinsThenASecondRunContinuesLosesAndRetries) {
  FlowFolders f;
  std::vector<Step> got;
  testing::internal::CaptureStdout();
  {
    FlowGame g(f, "");  // a plain start
    // The frames that land a step's scene change, then what it left behind.
    auto noted = [&](const std::string& what) {
      g.rig.frames(2);
      got.push_back(step(f, g, what));
    };
    got.push_back(step(f, g, "start"));
    g.rig.frames(30);
    g.rig.key(Key::ESCAPE);  // skips the intro cinematic
    noted("Escape");
    g.click_menu("New Campaign");
    g.click_overlay("Normal");
    g.rig.frames(1);
    EXPECT_EQ(IntroVideo::next_path, Briefing::PATH);
    g.run_past(MainMenu::INTRO, 5);  // no film in this data: over at once
    got.push_back(step(f, g, "New Campaign, Normal"));
    EXPECT_EQ(g.rig.gs()->difficulty, "Normal");
    g.settle();
    g.rig.click(g.briefing()->loadout_button());
    noted("Loadout");
    g.settle();
    g.rig.pad(PadButton::FACE_BOTTOM);  // the focus starts on "Save & Back"
    noted("Save & Back");
    g.fly_to_debrief();
    got.push_back(step(f, g, "flow_win flown"));
    EXPECT_EQ(dict_string(g.rig.gs()->last_summary, "result"), "success");
    g.click_debrief(Debrief::CONTINUE_TEXT);
    noted("Continue");
    g.settle();
    ASSERT_NE(g.rig.scene_as<Unlocks>(), nullptr);
    g.rig.click(g.rig.scene_as<Unlocks>()->continue_button());
    noted("Unlocks' Continue");
    EXPECT_EQ(g.rig.gs()->current_node, "flow_fail");
    g.settle();
    g.rig.click(g.briefing()->back_button());
    noted("Back");
    g.click_menu("Quit");
    EXPECT_TRUE(g.rig.tree.quit_requested());
    EXPECT_EQ(g.rig.tree.exit_code(), 0);
  }
  {
    FlowGame g(f);  // a second start, on the menu, over the same folder
    g.click_menu("Continue");
    g.rig.frames(2);
    got.push_back(step(f, g, "second run: Continue"));
    EXPECT_EQ(g.rig.gs()->current_node, "flow_fail");
    EXPECT_TRUE(g.rig.gs()->is_weapon_unlocked("heavy_blaster"));
    g.fly_to_debrief();
    got.push_back(step(f, g, "flow_fail flown"));
    EXPECT_EQ(dict_string(g.rig.gs()->last_summary, "result"), "fail");
    g.click_debrief(Debrief::RETRY_TEXT);
    g.rig.frames(2);
    got.push_back(step(f, g, "Retry"));
    EXPECT_EQ(g.rig.gs()->current_node, "flow_fail");
  }
  const std::string log = testing::internal::GetCapturedStdout();

  const std::string B = Briefing::PATH;
  const std::vector<Step> want = {
      {"start", IntroCinematic::PATH, "", false, -1},
      {"Escape", MAIN_SCENE, "", false, -1},
      {"New Campaign, Normal", B, "", false, -1},
      {"Loadout", LoadoutScreen::PATH, "", false, -1},
      {"Save & Back", B, "", false, -1},
      // A win on Normal earns its two stars.
      {"flow_win flown", Debrief::PATH, "flow_win", true, 2},
      {"Continue", Unlocks::PATH, "flow_fail", true, 2},
      {"Unlocks' Continue", B, "flow_fail", true, 2},
      {"Back", MAIN_SCENE, "flow_fail", true, 2},
      {"second run: Continue", B, "flow_fail", true, 2},
      {"flow_fail flown", Debrief::PATH, "flow_fail", true, 2},
      {"Retry", B, "flow_fail", true, 2},
  };
  EXPECT_EQ(got, want);
  expect_in_order(log, {"MENU -> scenes/intro_video", "BRIEFING ready flow_win",
                        "BRIEFING launch -> loading", "LOAD finish -> scenes/mission",
                        "[VOXMERION] mission flow_win ended: success  kills=0 losses=0",
                        "BRIEFING ready flow_fail", "MENU -> scenes/ui/briefing (node=flow_fail)",
                        "BRIEFING ready flow_fail", "BRIEFING launch -> loading",
                        "LOAD finish -> scenes/mission",
                        "[VOXMERION] mission flow_fail ended: fail  kills=0 losses=0",
                        "BRIEFING ready flow_fail"});
  EXPECT_FALSE(f.settings_written());
}

// A save the player made at flow_fail on Hard, with a bomber, two won weapons and stars.
const char* SAVE_AT_FLOW_FAIL = R"({"current_node": "flow_fail", "difficulty": "Hard",
  "enemy_scale": 1.5, "campaign_id": "main", "selected_ship_id": "fighter_interceptor",
  "unlocked_ships": ["fighter_interceptor", "fighter_assault", "bomber"],
  "unlocked_weapons": ["pulse_cannon", "mass_driver", "rocket_dumb", "missile_heat",
                       "heavy_blaster", "flux_beam"],
  "completed_missions": ["flow_win"], "mission_stars": {"flow_win": 3}})";

// What a side trip may not take from the save: the campaign's place, difficulty and hangar,
// and no star may go down.
void expect_save_kept(const FlowFolders& f, const Dict& before) {
  const Dict now = f.save();
  for (const char* key : {"current_node", "difficulty", "enemy_scale", "unlocked_ships",
                          "unlocked_weapons", "completed_missions", "campaign_id"})
    EXPECT_EQ(now.value(key, Dict()), before.value(key, Dict())) << key;
  const Dict& stars = dict_object(now, "mission_stars");
  for (auto it = before["mission_stars"].begin(); it != before["mission_stars"].end(); ++it)
    EXPECT_GE(dict_int(stars, it.key(), 0), it.value().get<long long>()) << it.key();
}

// Continue on a fresh start resumes where the save says.
void expect_continue_resumes(const FlowFolders& f) {
  FlowGame g(f);
  g.click_menu("Continue");
  g.rig.frames(2);
  EXPECT_EQ(g.scene(), Briefing::PATH);
  EXPECT_EQ(g.rig.gs()->current_node, "flow_fail");
  EXPECT_EQ(g.rig.gs()->difficulty, "Hard");
  EXPECT_TRUE(g.rig.gs()->is_ship_unlocked("bomber"));
  EXPECT_TRUE(g.rig.gs()->is_weapon_unlocked("flux_beam"));
}

TEST(WholeGame, SideTripsKeepWhatTheSaveHolds) {
  FlowFolders f;
  f.put_save(SAVE_AT_FLOW_FAIL);
  const Dict before = f.save();
  {
    SCOPED_TRACE("Instant Action, won, then the menu");
    FlowGame g(f);
    g.click_menu("Instant Action");
    g.rig.frames(2);
    EXPECT_EQ(g.scene(), LoadingScreen::PATH);
    g.run_past(LoadingScreen::PATH, 30);
    g.run_to(Debrief::PATH, 60);
    ASSERT_EQ(g.scene(), Debrief::PATH);
    EXPECT_EQ(dict_string(g.rig.gs()->last_summary, "mission"), "m01");
    g.click_debrief(Debrief::MENU_TEXT);
    g.rig.frames(2);
    EXPECT_EQ(g.scene(), MAIN_SCENE);
    expect_save_kept(f, before);
    EXPECT_EQ(dict_int(dict_object(f.save(), "mission_stars"), "m01", 0), 2)
        << "the side trip's own star is kept";
  }
  {
    SCOPED_TRACE("a custom mission, lost, then the menu");
    FlowGame g(f);
    g.click_menu("Custom Mission");
    g.click_overlay("m02");
    g.rig.frames(2);
    EXPECT_EQ(g.scene(), Briefing::PATH);
    g.fly_to_debrief();
    ASSERT_EQ(g.scene(), Debrief::PATH);
    EXPECT_EQ(dict_string(g.rig.gs()->last_summary, "result"), "fail");
    g.click_debrief(Debrief::MENU_TEXT);
    g.rig.frames(2);
    expect_save_kept(f, before);
  }
  {
    SCOPED_TRACE("an invitation accepted on a client, then Back");
    FlowGame g(f);
    Net* net = g.rig.tree.svc<Net>();
    ASSERT_NE(net, nullptr);
    net->stand_in_online = true;
    net->stand_in_host = false;
    net->room = "K7QX2M";
    net->my_id = 3;
    net->players = {{3, "Nyx", ""}};
    g.rig.tree.go_to_scene(MAIN_SCENE);  // the menu built again, with the room
    g.settle();
    net->message.emit(Dict{{"t", "invite"}, {"from", 1}, {"mission_id", "m03"},
                           {"mission_name", "Last Stand at Kelvo"}, {"diff", "Easy"},
                           {"scale", 0.75}});
    g.rig.frames(2);
    ASSERT_NE(g.menu()->invite_popup(), nullptr);
    g.click_overlay("Enter Briefing");
    g.rig.frames(2);
    EXPECT_EQ(g.scene(), Briefing::PATH);
    EXPECT_EQ(g.rig.gs()->current_node, "m03");
    g.settle();
    g.rig.click(g.briefing()->back_button());
    g.rig.frames(2);
    EXPECT_EQ(g.scene(), MAIN_SCENE);
    expect_save_kept(f, before);
  }
  expect_continue_resumes(f);
  EXPECT_FALSE(f.settings_written());
}

// Leaving a mission under way by the pause menu's "Quit to Menu" or by the platform's back
// request abandons it: the menu, no summary, the campaign where it was, the save untouched.
TEST(WholeGame, LeavingAMissionUnderWayAbandonsIt) {
  struct Case {
    const char* what;
    bool android;
    std::function<void(FlowGame&, FakeBackRequest*)> leave;
  };
  const Case cases[] = {
      {"Escape, Quit to Menu", false,
       [](FlowGame& g, FakeBackRequest*) {
         g.rig.key(Key::ESCAPE);
         g.rig.frames(2);
         auto* pause = dynamic_cast<PauseMenu*>(g.rig.tree.current_scene()->find_child("PauseMenu"));
         ASSERT_NE(pause, nullptr);
         ASSERT_TRUE(pause->paused());
         g.rig.click(pause->button("Quit to Menu"));
       }},
      {"the back request", true, [](FlowGame&, FakeBackRequest* back) { back->fire(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowFolders f;
    f.put_save(SAVE_AT_FLOW_FAIL);
    const std::string saved = flow_read_text(fs::path(f.user) / GameState::SAVE_FILE);
    FakeBackRequest* back = nullptr;
    FlowGame g(f, MAIN_SCENE, [&](GameWorld& w) {
      w.os.set_feature("android", c.android);
      auto b = std::make_unique<FakeBackRequest>();
      back = b.get();
      w.tree.svc<Platform>()->set_back(std::move(b));
    });
    g.click_menu("Continue");
    g.rig.frames(2);
    g.launch();
    g.rig.frames(20);  // under way, well before its end
    ASSERT_EQ(g.scene(), MissionRunner::PATH);
    c.leave(g, back);
    g.rig.frames(2);
    EXPECT_EQ(g.scene(), MAIN_SCENE);
    EXPECT_FALSE(g.rig.tree.is_paused());
    EXPECT_TRUE(g.rig.gs()->last_summary.empty());
    EXPECT_EQ(g.rig.gs()->current_node, "flow_fail");
    g.rig.frames(600);  // nothing of the abandoned mission comes after
    EXPECT_EQ(g.scene(), MAIN_SCENE);
    EXPECT_EQ(flow_read_text(fs::path(f.user) / GameState::SAVE_FILE), saved);
    EXPECT_FALSE(f.settings_written());
  }
}

}  // namespace
}  // namespace vx
