// The back handler through the screen rig: the whole game started with the Android or web
// feature set on Os and the platform's fakes put in before the services start, and back
// requests fired on the fakes from the menu, the battle, a paused battle, the loading screen
// and the swarm. The page's history trap itself runs under Node.js when the machine has it.
#include "src/core/web_back.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "engine/audio/audio_device.h"
#include "engine/platform/platform.h"
#include "src/core/game_services.h"
#include "src/core/settings.h"
#include "src/dev/swarm.h"
#include "src/flow/loading.h"
#include "src/flow/pause_menu.h"
#include "src/game/battle_scene.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

enum class Build { DESKTOP, ANDROID, WEB };

// A rig whose platform answers through the fakes, on the build's features.
struct BackRig {
  explicit BackRig(Build build, std::string scene = MAIN_SCENE, std::string fixture = "screens",
                   std::vector<std::string> args = {})
      : rig(ScreenRigOptions{.scene = std::move(scene), .fixture = std::move(fixture),
                             .args = std::move(args)},
            {}, [this, build](GameWorld& w) {
              w.os.set_feature("android", build == Build::ANDROID);
              w.os.set_feature("web", build == Build::WEB);
              Platform* p = w.tree.svc<Platform>();
              auto b = std::make_unique<FakeBackRequest>();
              auto pg = std::make_unique<FakePageBridge>();
              back = b.get();
              page = pg.get();
              p->set_back(std::move(b));
              p->set_page(std::move(pg));
            }) {
    EXPECT_EQ(rig.start_code, 0) << rig.start_error;
  }
  // The page's back: the trap clears __vx_handled, calls __vx_back and reads the answer.
  bool web_back() {
    page->globals["__vx_handled"] = false;
    EXPECT_TRUE(page->invoke("__vx_back"));
    return page->globals["__vx_handled"] == true;
  }
  FakeBackRequest* back = nullptr;
  FakePageBridge* page = nullptr;
  ScreenRig rig;
};

TEST(BackHandler, WhatEachBuildInstalls) {
  {
    SCOPED_TRACE("desktop");
    BackRig d(Build::DESKTOP);
    EXPECT_TRUE(d.back->switches.empty()) << "the platform's own quit is left alone";
    EXPECT_TRUE(d.page->calls.empty()) << "no page code";
    d.back->fire();  // never happens on desktop; nothing listens
    d.rig.frames(2);
    EXPECT_FALSE(d.rig.tree.quit_requested());
  }
  {
    SCOPED_TRACE("android");
    BackRig a(Build::ANDROID);
    EXPECT_EQ(a.back->switches, std::vector<bool>{false});
    EXPECT_TRUE(a.page->calls.empty());
  }
  {
    SCOPED_TRACE("web");
    BackRig w(Build::WEB);
    EXPECT_TRUE(w.back->switches.empty());
    // The callback first, then the trap that calls it; once, however long the run.
    w.rig.frames(30);
    w.rig.tree.go_to_scene(BattleScene::PATH);
    w.rig.frames(2);
    int callback_at = -1, trap_at = -1, traps = 0;
    for (int i = 0; i < int(w.page->calls.size()); ++i) {
      const FakePageBridge::Call& c = w.page->calls[size_t(i)];
      if (c.kind == "set_callback" && c.name == "__vx_back" && callback_at < 0) callback_at = i;
      if (c.kind != "evaluate" || c.name.find("__vx_trap") == std::string::npos) continue;
      ++traps;
      trap_at = i;
      EXPECT_EQ(c.name, BackHandler::TRAP_CODE) << "fixed page code, nothing pasted in";
    }
    EXPECT_EQ(traps, 1);
    EXPECT_GE(callback_at, 0);
    EXPECT_LT(callback_at, trap_at);
  }
}

TEST(BackHandler, AndroidBackAtTheMenuQuitsAndElsewhereGoesHome) {
  {
    SCOPED_TRACE("at the main menu");
    BackRig a(Build::ANDROID);
    ASSERT_EQ(a.rig.scene_path(), MAIN_SCENE);
    a.back->fire();
    EXPECT_TRUE(a.rig.tree.quit_requested());
    EXPECT_EQ(a.rig.tree.exit_code(), 0);
  }
  struct Case {
    const char* what;
    std::string scene;
    bool pause;
  };
  for (const Case& c : {Case{"the battle", BattleScene::PATH, false},
                        Case{"the paused battle", BattleScene::PATH, true},
                        Case{"the swarm", Swarm::PATH, false}}) {
    SCOPED_TRACE(c.what);
    BackRig a(Build::ANDROID, c.scene, "../..");
    ASSERT_EQ(a.rig.scene_path(), c.scene);
    a.rig.frames(10);
    if (c.pause) {
      auto* menu = a.rig.tree.current_scene()->make_child<PauseMenu>();
      a.rig.frames(1);
      menu->set_paused(true);
      a.rig.frames(1);
      ASSERT_TRUE(a.rig.tree.is_paused());
    }
    GameState* gs = a.rig.gs();
    gs->current_node = "m05";
    a.back->fire();
    a.rig.frames(2);
    EXPECT_EQ(a.rig.scene_path(), MAIN_SCENE);
    EXPECT_FALSE(a.rig.tree.is_paused());
    EXPECT_FALSE(a.rig.tree.quit_requested());
    EXPECT_EQ(gs->current_node, "m05");
    EXPECT_TRUE(gs->last_summary.empty());
    // Back again, now at the menu: the program ends.
    a.back->fire();
    EXPECT_TRUE(a.rig.tree.quit_requested());
  }
}

TEST(BackHandler, AndroidBackDuringLoadingGivesTheSoundBack) {
  BackRig a(Build::ANDROID, {}, "loading");
  AudioDevice* device = a.rig.tree.svc<AudioDevice>();
  a.rig.tree.svc<Settings>()->set_master_volume(0.5);
  const float player_db = device->master_volume_db();
  a.rig.gs()->current_node = "m02";
  a.rig.tree.go_to_scene(LoadingScreen::PATH);
  a.rig.frames(3);
  ASSERT_EQ(a.rig.scene_path(), LoadingScreen::PATH);
  ASSERT_EQ(device->master_volume_db(), -std::numeric_limits<float>::infinity());
  a.back->fire();
  a.rig.frames(2);
  EXPECT_EQ(a.rig.scene_path(), MAIN_SCENE);
  EXPECT_NEAR(device->master_volume_db(), player_db, 1e-4f);
}

TEST(BackHandler, WebBackLeavesThePageAtTheMenuAndGoesHomeElsewhere) {
  BackRig w(Build::WEB, BattleScene::PATH, "../..");
  w.rig.frames(10);
  auto* menu = w.rig.tree.current_scene()->make_child<PauseMenu>();
  w.rig.frames(1);
  menu->set_paused(true);
  w.rig.frames(1);
  EXPECT_TRUE(w.web_back()) << "in the battle: the game takes it, the page stays";
  w.rig.frames(2);
  EXPECT_EQ(w.rig.scene_path(), MAIN_SCENE);
  EXPECT_FALSE(w.rig.tree.is_paused());
  EXPECT_FALSE(w.web_back()) << "at the menu: the browser leaves";
  w.rig.frames(2);
  EXPECT_EQ(w.rig.scene_path(), MAIN_SCENE);
  EXPECT_FALSE(w.rig.tree.quit_requested());
}

// The trap as the browser runs it, under Node.js with a stand-in window and history: each
// pop of the history either re-arms (the game took it) or steps back once more.
TEST(BackHandler, TheHistoryTrapOnAPage) {
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Node.js here";
  const std::string dir = testing::TempDir();
  const std::string script = dir + "/vx_trap_test_" + std::to_string(getpid()) + ".js";
  std::ofstream js(script);
  js << "const log = [];\n"
        "let onpop = null, listeners = 0;\n"
        "global.window = global;\n"
        "global.history = { pushState() { log.push('push'); }, back() { log.push('back'); } };\n"
        "global.addEventListener = (name, fn) => { if (name === 'popstate') { onpop = fn; ++listeners; } };\n"
        "const trap = " << '`' << BackHandler::TRAP_CODE << '`' << ";\n"
        "eval(trap); eval(trap);\n"  // the same page, twice
        "log.push('listeners ' + listeners);\n"
        "onpop();\n"  // no callback yet: the browser leaves
        "window.__vx_back = () => { window.__vx_handled = true; };\n"
        "onpop();\n"
        "window.__vx_back = () => { window.__vx_handled = false; };\n"
        "onpop();\n"
        "window.__vx_back = () => { throw new Error('boom'); };\n"
        "onpop();\n"
        "window.__vx_handled = true;\n"  // a stale answer from before is cleared first
        "window.__vx_back = () => {};\n"
        "onpop();\n"
        "console.log(log.join(','));\n";
  js.close();
  FILE* p = popen(("node " + script + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  EXPECT_EQ(WEXITSTATUS(pclose(p)), 0) << out;
  EXPECT_EQ(out, "push,listeners 1,back,push,back,back,back\n");
  std::remove(script.c_str());
}

}  // namespace
}  // namespace vx
