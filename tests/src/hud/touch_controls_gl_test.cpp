// The developer battle in touch mode ("forcetouch") through the real GL back end, offscreen, at
// 1280 x 720: the touch controls drawn over the flight HUD, a finger on the stick and another
// on FIRE. The same frame with the touch layer hidden shows where they drew. Skips without a
// GL context; the picture is left in the test folder (battle_touch.png) for a person to look
// at.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/canvas_layer.h"
#include "src/core/touch.h"
#include "src/game/battle_scene.h"
#include "src/hud/touch_controls.h"
#include "tests/support/picture_counts.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

// Pixels of the rectangle whose colour differs noticeably between two pictures.
int changed_in(const Image& a, const Image& b, Vec2 from, Vec2 to) {
  int n = 0;
  for (int y = std::max(0, int(from.y)); y < std::min(a.height, int(to.y)); ++y)
    for (int x = std::max(0, int(from.x)); x < std::min(a.width, int(to.x)); ++x) {
      const uint8_t* p = a.at(x, y);
      const uint8_t* q = b.at(x, y);
      n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24;
    }
  return n;
}

TEST(TouchControlsGl, TheBattleInTouchMode) {
  ScreenRig rig({.scene = BattleScene::PATH, .fixture = "../..", .args = {"forcetouch"}});
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  std::string why;
  if (rig.capture(&why).is_empty()) GTEST_SKIP() << "no GL context here: " << why;
  auto* scene = rig.scene_as<BattleScene>();
  ASSERT_NE(scene, nullptr);
  auto* layer = dynamic_cast<CanvasLayer*>(scene->find_child("TouchLayer"));
  ASSERT_NE(layer, nullptr);
  auto* tc = layer->find<TouchControls>("TouchControls");
  ASSERT_NE(tc, nullptr);
  ASSERT_TRUE(rig.tree.svc<Touch>()->active);

  rig.frames(120);  // the fight under way, the HUD up
  EXPECT_TRUE(tc->is_visible());
  rig.input().inject(touch_event(0, {300.0f, 560.0f}, true));
  rig.input().inject(drag_event(0, {360.0f, 520.0f}, {60.0f, -40.0f}));
  rig.input().inject(touch_event(1, {1130.0f, 605.0f}, true));
  rig.input().inject(touch_event(2, {1244.0f, 250.0f}, true));
  rig.frames(1);
  EXPECT_EQ(tc->_fingers.size(), 3u);
  EXPECT_EQ(tc->holders("fire_primary"), 1);

  Image shot = rig.capture();
  ASSERT_FALSE(shot.is_empty());
  EXPECT_EQ(save_png(shot, std::string(testing::TempDir()) + "/battle_touch.png"), 0);
  layer->set_visible(false);
  Image bare = rig.capture();
  ASSERT_FALSE(bare.is_empty());
  layer->set_visible(true);

  struct Place {
    const char* name;
    Vec2 from, to;
    int at_least;
  };
  for (const Place& k : {Place{"the stick's disc", {190, 450}, {410, 670}, 2000},
                         Place{"the slider", {1214, 105}, {1274, 557}, 2000},
                         Place{"FIRE", {1070, 545}, {1190, 665}, 1500},
                         Place{"MSL", {950, 575}, {1030, 655}, 300},
                         Place{"the top row", {450, 10}, {830, 82}, 600},
                         Place{"SYS", {28, 16}, {88, 76}, 150}}) {
    EXPECT_GT(changed_in(shot, bare, k.from, k.to), k.at_least) << k.name;
  }
  // The captions read against the buttons.
  EXPECT_GT(test_support::bright_in(shot, {1105, 590}, {1155, 620}), 20) << "FIRE's caption";
  for (int f = 0; f < 3; ++f) rig.input().inject(touch_event(f, {0.0f, 0.0f}, false));
  rig.frames(1);
  EXPECT_TRUE(tc->_fingers.empty());
  EXPECT_EQ(tc->holders("fire_primary"), 0);
}

}  // namespace
}  // namespace vx
