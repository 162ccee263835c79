// The developer battle: its set-up in the mission start's order (switches, passes before any
// ship, pools, statistics, combat held back until the first frame), the ships it spawns,
// and the options it reads from the user arguments.
#include "src/game/battle_scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/ext/extensions.h"
#include "engine/os/command_line.h"
#include "engine/os/os.h"
#include "src/ai/ai_pilot.h"
#include "src/combat/bullets.h"
#include "src/combat/combat_director.h"
#include "src/combat/trail_field.h"
#include "src/core/engine_services.h"
#include "src/core/game_services.h"
#include "src/core/game_state.h"
#include "src/hud/combat_hud.h"
#include "src/hud/touch_controls.h"
#include "src/ship/combat_ship.h"

namespace vx {
namespace {

// The executable's services, headless, without the native library.
struct Game {
  explicit Game(std::vector<std::string> user_args = {}) {
    Extensions::clear();
    os.set_headless(true);
    os.set_user_args(std::move(user_args));
    tree.set_os(&os);
    tree.make_active();
    EngineOptions opt;
    opt.headless = true;
    provide_engine_services(tree, opt);
    declare_game_services(tree.services());
    std::string error;
    EXPECT_TRUE(tree.services().create_all(tree, &error)) << error;
  }
  ~Game() {
    CombatShip::switches = {};
    AIPilot::all.combat_active = true;
  }
  BattleScene* open() {
    EXPECT_TRUE(tree.go_to_scene(BattleScene::PATH));
    tree.advance(0.0);  // the scene change happens at the end of the frame
    return dynamic_cast<BattleScene*>(tree.current_scene());
  }

  Os os;
  SceneTree tree;
};

TEST(BattleScene, SetsUpLikeAMissionStartBeforeItsShips) {
  Game g;
  Bullets* bullets = g.tree.svc<Bullets>();
  ASSERT_NE(bullets, nullptr);
  bullets->use_missile_field = true;  // left on by an earlier scene
  CombatShip::switches.all_invincible = true;
  AIPilot::all.combat_active = true;
  g.tree.svc<GameState>()->stats.shots_fired = 7;

  BattleScene* scene = g.open();
  ASSERT_NE(scene, nullptr);
  EXPECT_FALSE(bullets->use_missile_field);
  EXPECT_FALSE(CombatShip::switches.all_invincible);
  EXPECT_EQ(g.tree.svc<GameState>()->stats.shots_fired, 0);
  EXPECT_FALSE(AIPilot::all.combat_active) << "pilots idle until the run begins";
  EXPECT_GE(int(bullets->free_list().size()), 64);

  // The passes come before every ship, the collision pass first.
  int director = -1, trails = -1, first_ship = -1, ships = 0, i = 0;
  for (const auto& child : scene->children()) {
    if (dynamic_cast<CombatDirector*>(child.get()) && director < 0) director = i;
    if (dynamic_cast<TrailField*>(child.get()) && trails < 0) trails = i;
    if (dynamic_cast<CombatShip*>(child.get())) {
      if (first_ship < 0) first_ship = i;
      ++ships;
    }
    ++i;
  }
  ASSERT_GE(director, 0);
  EXPECT_LT(director, trails);
  EXPECT_LT(trails, first_ship);
  EXPECT_EQ(ships, 8);  // the player, two wingmen, four fighters and a capital
  EXPECT_EQ(scene->pilots(), 6);
  ASSERT_NE(scene->player(), nullptr);
  EXPECT_TRUE(scene->player()->is_player);

  // The HUD layers of every combat scene, without the mission's cinematic post layer.
  const auto* hud = dynamic_cast<const CanvasLayer*>(scene->find_child("HUDLayer"));
  const auto* touch = dynamic_cast<const CanvasLayer*>(scene->find_child("TouchLayer"));
  ASSERT_NE(hud, nullptr);
  ASSERT_NE(touch, nullptr);
  EXPECT_EQ(hud->layer(), 1);
  EXPECT_EQ(touch->layer(), 10);
  EXPECT_NE(dynamic_cast<const CombatHUD*>(hud->find_child("CombatHUD")), nullptr);
  EXPECT_NE(dynamic_cast<const TouchControls*>(touch->find_child("TouchControls")), nullptr);

  g.tree.advance(g.tree.physics_dt());
  EXPECT_TRUE(AIPilot::all.combat_active) << "the run begins at the first frame";
}

TEST(BattleScene, ReadsItsOptionsAndEndsWithOneReportLine) {
  struct Case {
    std::vector<std::string> args;
    double duration;
    int ships;
    bool player;
  };
  const Case cases[] = {
      {{}, 0.0, 0, true},
      {{"duration=0.5", "ships=6", "seed=3"}, 0.5, 6, true},
      {{"duration=abc", "ships=-2", "noplayer"}, 0.0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Game g(c.args);
    BattleScene* scene = g.open();
    ASSERT_NE(scene, nullptr);
    EXPECT_DOUBLE_EQ(scene->options.duration, c.duration);
    EXPECT_EQ(scene->options.ships, c.ships);
    EXPECT_EQ(scene->player() != nullptr, c.player && c.ships == 0);
    if (c.ships > 0) {
      EXPECT_EQ(scene->pilots(), c.ships);
    }
    if (c.duration > 0.0) {
      testing::internal::CaptureStdout();
      for (int i = 0; i < 60 && !g.tree.quit_requested(); ++i) g.tree.advance(g.tree.physics_dt());
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_TRUE(g.tree.quit_requested());
      EXPECT_EQ(out.rfind("BATTLE t=0.5 native=0 ships=6 ", 0), 0u) << out;
      EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line";
    }
  }
}

}  // namespace
}  // namespace vx
