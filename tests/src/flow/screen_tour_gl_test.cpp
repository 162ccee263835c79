// The offscreen tour: every screen and panel of the single-player game drawn through the real GL
// back end at 1280 x 720, reached the way a player reaches it (keys, pad presses and clicks) on
// the whole-game data root of flow_root.h, with a test film and comic panels made on the spot
// (intro_test_data.h). Each picture is written to $VX_TOUR_DIR when it is set (else to the test
// folder, under screen_tour/) for a person to look through, and must hold enough lit pixels not
// to be a black or empty frame. Skips without a GL context.
//
// The pictures: intro_cinematic, menu, difficulty, custom_list, invitation, intro_film,
// briefing, loadout, loading, pause, debrief, unlocks, tech_room, settings, visual_fx,
// controls, update_dialog, comic.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "engine/io/image.h"
#include "engine/platform/platform.h"
#include "src/core/net.h"
#include "src/core/updater.h"
#include "src/flow/briefing.h"
#include "src/flow/comic_intro.h"
#include "src/flow/debrief.h"
#include "src/flow/intro_cinematic.h"
#include "src/flow/intro_video.h"
#include "src/flow/loading.h"
#include "src/flow/loadout.h"
#include "src/flow/main_menu.h"
#include "src/flow/pause_menu.h"
#include "src/flow/settings_panel.h"
#include "src/flow/tech_room.h"
#include "src/flow/unlocks.h"
#include "src/mission/mission_runner.h"
#include "tests/engine/net/test_server.h"
#include "tests/engine/video/test_film.h"
#include "tests/src/flow/flow_root.h"
#include "tests/src/flow/intro_test_data.h"
#include "tests/support/picture_counts.h"
#include "tests/support/screen_rig.h"
#include "tests/support/test_pki.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using test_support::bright_in;

std::string tour_dir() {
  const char* env = std::getenv("VX_TOUR_DIR");
  std::string dir = env && *env ? env : std::string(testing::TempDir()) + "/screen_tour";
  fs::create_directories(dir);
  return dir;
}

// The whole-game root with the intro film (4 s with a subtitle) and the comic's panels.
struct TourRoot {
  TourRoot() {
    const char* src = std::getenv("VOXMERION_DATA");
    path = make_flow_root(src ? src : ".", (fs::path(testing::TempDir()) /
                                            ("tour_root_" + std::to_string(getpid())))
                                               .string());
    film_test::FilmRecipe recipe;
    recipe.width = 320;
    recipe.height = 180;
    recipe.seconds = 4.0;
    recipe.sound = false;
    intro_test::write_bytes(fs::path(path) / IntroVideo::FILM, film_test::make_film(recipe));
    intro_test::write_text(fs::path(path) / IntroVideo::SCRIPT,
                           R"({"lines": [{"start": 0.2, "sub_start": 0.1, "sub_end": 9,
                               "en": "Incoming transmission from the Concord fleet."}]})");
    for (size_t i = 0; i < ComicIntro::PANELS.size(); ++i) {
      const bool odd = i % 2 == 0;
      intro_test::write_bytes(
          fs::path(path) / ComicIntro::PANELS[i].image,
          intro_test::make_panel_jpeg(480, 270,
                                      odd ? Color(0.15f, 0.3f, 0.75f, 1.0f)
                                          : Color(0.2f, 0.7f, 0.3f, 1.0f),
                                      odd ? Color(0.95f, 0.55f, 0.2f, 1.0f)
                                          : Color(0.55f, 0.2f, 0.7f, 1.0f)));
    }
  }
  ~TourRoot() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string path;
};

struct Tour {
  explicit Tour(const TourRoot& root, std::string scene = MAIN_SCENE,
                std::function<void(GameWorld&)> before = {})
      : rig({.scene = std::move(scene), .fixture = "", .args = {}}, {},
            [&root, before](GameWorld& w) {
              w.os.set_data_root(root.path);
              if (before) before(w);
            }) {
    EXPECT_EQ(rig.start_code, 0) << rig.start_error;
  }
  // The picture of now as `name`.png; false (the test skips) without GL.
  bool shot(const std::string& name, int min_lit = 2000) {
    std::string why;
    Image img = rig.capture(&why);
    if (img.is_empty()) {
      no_gl = why;
      return false;
    }
    EXPECT_EQ(img.width, 1280) << name;
    EXPECT_EQ(img.height, 720) << name;
    EXPECT_EQ(save_png(img, tour_dir() + "/" + name + ".png"), 0) << name;
    const int lit = bright_in(img, {0, 0}, {1280, 720}, 250);
    EXPECT_GT(lit, min_lit) << name << ": a dark frame";
    taken.insert(name);
    return true;
  }
  MainMenu* menu() { return rig.scene_as<MainMenu>(); }
  void settle(int n = 60) { rig.frames(n); }
  void run_past(const std::string& path, double seconds) {
    for (int i = 0; i < int(seconds * 60) && rig.scene_path() == path; ++i) rig.frames(1);
  }

  ScreenRig rig;
  std::string no_gl;
  std::set<std::string> taken;
};

#define TOUR_SHOT(t, ...) \
  if (!(t).shot(__VA_ARGS__)) GTEST_SKIP() << "no GL context here: " << (t).no_gl

TEST(ScreenTourGl, TheCampaignRoad) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  TourRoot root;
  Tour t(root, "");  // a plain start
  t.settle(90);
  ASSERT_EQ(t.rig.scene_path(), IntroCinematic::PATH);
  TOUR_SHOT(t, "intro_cinematic");
  t.rig.key(Key::ESCAPE);
  t.settle(90);
  ASSERT_EQ(t.rig.scene_path(), MAIN_SCENE);
  TOUR_SHOT(t, "menu");
  t.rig.click(t.menu()->entry("Custom Mission"));
  t.settle();
  TOUR_SHOT(t, "custom_list");
  t.rig.click(t.menu()->overlay_button("Back"));
  t.settle();
  ASSERT_EQ(t.menu()->custom_overlay(), nullptr);
  t.rig.click(t.menu()->entry("New Campaign"));
  t.settle();
  TOUR_SHOT(t, "difficulty");
  t.rig.click(t.menu()->overlay_button("Normal"));
  t.rig.frames(2);
  ASSERT_EQ(t.rig.scene_path(), IntroVideo::PATH);
  auto* film = t.rig.scene_as<IntroVideo>();
  ASSERT_NE(film, nullptr);
  // Frames counted, not timed: the film clock waits for the decoder's thread.
  for (int i = 0; i < 200000 && film->film()->shown_index() < 30; ++i) t.rig.frames(1);
  ASSERT_EQ(t.rig.scene_as<IntroVideo>(), film);
  TOUR_SHOT(t, "intro_film");
  t.rig.key(Key::ESCAPE);  // skips the film, into the briefing New Campaign asked for
  t.run_past(IntroVideo::PATH, 2);
  ASSERT_EQ(t.rig.scene_path(), Briefing::PATH);
  t.settle(120);
  TOUR_SHOT(t, "briefing");
  t.rig.click(t.rig.scene_as<Briefing>()->loadout_button());
  t.settle();
  ASSERT_EQ(t.rig.scene_path(), LoadoutScreen::PATH);
  TOUR_SHOT(t, "loadout");
  t.rig.key(Key::ESCAPE);  // Save & Back
  t.settle();
  ASSERT_EQ(t.rig.scene_path(), Briefing::PATH);
  t.rig.click(t.rig.scene_as<Briefing>()->launch_button());
  t.rig.frames(4);
  ASSERT_EQ(t.rig.scene_path(), LoadingScreen::PATH);
  TOUR_SHOT(t, "loading", 500);
  t.run_past(LoadingScreen::PATH, 30);
  ASSERT_EQ(t.rig.scene_path(), MissionRunner::PATH);
  t.settle(20);
  t.rig.key(Key::ESCAPE);
  t.settle(30);
  TOUR_SHOT(t, "pause");
  t.rig.key(Key::ESCAPE);  // resumes; the mission goes on to its own end
  for (int i = 0; i < 60 * 60 && t.rig.scene_path() != Debrief::PATH; ++i) t.rig.frames(1);
  ASSERT_EQ(t.rig.scene_path(), Debrief::PATH);
  t.settle(150);  // the rows and counts are in
  TOUR_SHOT(t, "debrief");
  t.rig.key(Key::ENTER);  // the focused Continue
  t.settle(90);
  ASSERT_EQ(t.rig.scene_path(), Unlocks::PATH);
  TOUR_SHOT(t, "unlocks");
}

TEST(ScreenTourGl, TheMenusOwnScreensAndPanels) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  TourRoot root;
  Tour t(root);
  t.settle(90);
  t.rig.click(t.menu()->entry("Tech Room"));
  t.settle(90);
  ASSERT_EQ(t.rig.scene_path(), TechRoom::PATH);
  TOUR_SHOT(t, "tech_room");
  t.rig.click(t.rig.scene_as<TechRoom>()->back_button());
  t.settle(90);
  ASSERT_EQ(t.rig.scene_path(), MAIN_SCENE);
  t.rig.click(t.menu()->entry("Settings"));
  t.settle();
  SettingsPanel* settings = t.menu()->settings_panel();
  ASSERT_NE(settings, nullptr);
  TOUR_SHOT(t, "settings");
  for (const auto& [button, name] : {std::pair<const char*, const char*>{"Visual FX…", "visual_fx"},
                                     {"Controls / Rebind keys…", "controls"}}) {
    SCOPED_TRACE(name);
    Widget* open = settings->control(button);
    ASSERT_NE(open, nullptr);
    settings->scroll()->scroll_to_show(open);
    t.settle(10);
    t.rig.click(open);
    t.settle(40);
    ASSERT_TRUE(settings->has_sub_panel());
    TOUR_SHOT(t, name);
    t.rig.key(Key::ESCAPE);  // closes only the sub-panel
    t.settle(10);
    ASSERT_FALSE(settings->has_sub_panel());
    ASSERT_NE(t.menu()->settings_panel(), nullptr);
  }
}

TEST(ScreenTourGl, TheInvitationOnAClient) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  TourRoot root;
  Tour t(root);
  Net* net = t.rig.tree.svc<Net>();
  net->stand_in_online = true;
  net->room = "K7QX2M";
  net->my_id = 3;
  net->players = {{2, "Wolf", ""}, {3, "Nyx", ""}};
  t.rig.tree.go_to_scene(MAIN_SCENE);
  t.settle(90);
  net->message.emit(Dict{{"t", "invite"}, {"from", 1}, {"mission_id", "m03"},
                         {"mission_name", "Last Stand at Kelvo"}, {"diff", "Hard"},
                         {"scale", 1.5}});
  t.settle(40);
  ASSERT_NE(t.menu()->invite_popup(), nullptr);
  TOUR_SHOT(t, "invitation");
}

TEST(ScreenTourGl, TheComicIntro) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  TourRoot root;
  Tour t(root, ComicIntro::PATH);
  auto* comic = t.rig.scene_as<ComicIntro>();
  ASSERT_NE(comic, nullptr);
  t.settle(90);
  ASSERT_EQ(t.rig.scene_as<ComicIntro>(), comic);
  TOUR_SHOT(t, "comic");
}

// The Android build offered a newer one by the (loopback) update host: its dialog over the menu.
TEST(ScreenTourGl, TheUpdateDialog) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  TourRoot root;
  nettest::HttpTestServer host{true};
  // Only the offer is drawn: the package is never fetched.
  host.set_reply(Updater::MANIFEST_PATH, 200,
                 R"({"build": 32, "url": "https://localhost/voxmerion.apk", "size": 1000,
                     "sha256": ")" + std::string(64, '0') + R"(", "name": "1.2",
                     "notes": "Sharper shields and a new convoy mission."})");
  setenv("VOXMERION_UPDATE_HOST", ("localhost:" + std::to_string(host.port())).c_str(), 1);
  Updater::extra_ca_file = test_support::TestPki::get().ca_file;
  {
    Tour t(root, MAIN_SCENE, [](GameWorld& w) {
      w.os.set_feature("android", true);
      w.os.set_display_override(true);
    });
    Updater* up = t.rig.tree.svc<Updater>();
    ASSERT_NE(up, nullptr);
    // The answer comes on the client's own thread: frames until it is read, at most 20 s.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (up->state() == Updater::State::CHECKING && std::chrono::steady_clock::now() < end) {
      t.rig.frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(up->state(), Updater::State::OFFERED);
    t.settle(30);
    if (!t.shot("update_dialog")) {
      unsetenv("VOXMERION_UPDATE_HOST");
      Updater::extra_ca_file.clear();
      GTEST_SKIP() << "no GL context here: " << t.no_gl;
    }
  }
  unsetenv("VOXMERION_UPDATE_HOST");
  Updater::extra_ca_file.clear();
}

}  // namespace
}  // namespace vx
