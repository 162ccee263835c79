// The pause overlay over the running developer battle drawn through the real GL back end,
// offscreen, at 1280 x 720: the dimmed fight with the column, then the settings panel opened
// inside the overlay. Skips without a GL context. The pictures are written to the test folder
// (pause_menu.png, pause_menu_settings.png) for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>

#include "src/flow/pause_menu.h"
#include "src/flow/settings_panel.h"
#include "src/game/battle_scene.h"
#include "tests/support/picture_counts.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

using test_support::bright_in;
using test_support::luminance;

double mean_luminance(const Image& img, Vec2 from, Vec2 to) {
  double sum = 0.0;
  int n = 0;
  for (int y = std::max(0, int(from.y)); y < std::min(img.height, int(to.y)); ++y)
    for (int x = std::max(0, int(from.x)); x < std::min(img.width, int(to.x)); ++x, ++n)
      sum += luminance(img, x, y);
  return n ? sum / n : 0.0;
}

TEST(PauseMenuGl, TheOverlayAndItsSettingsPanelOverTheBattle) {
  ScreenRig rig({.scene = BattleScene::PATH, .fixture = "../..", .args = {}});
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  std::string why;
  if (rig.capture(&why).is_empty()) GTEST_SKIP() << "no GL context here: " << why;
  auto* menu = rig.scene_as<BattleScene>()->make_child<PauseMenu>();
  rig.frames(120);
  Image fight = rig.capture();

  rig.key(Key::ESCAPE);
  rig.frames(30);  // the buttons' entrance
  ASSERT_TRUE(menu->paused());
  Image paused = rig.capture();
  ASSERT_EQ(paused.width, 1280);
  ASSERT_EQ(paused.height, 720);
  EXPECT_EQ(save_png(paused, std::string(testing::TempDir()) + "/pause_menu.png"), 0);

  // The column is lit: the title and the three buttons with their texts.
  Widget* column = menu->column();
  const Vec2 c0 = column->world_position(), c1 = c0 + column->size();
  EXPECT_GT(c1.y - c0.y, 40.0f + 3 * 46.0f + 3 * 14.0f - 1.0f);
  EXPECT_GT(bright_in(paused, c0, c1), 1500);
  // The veil dims the fight outside the column: a band across the top of the view.
  const Vec2 t0(0.0f, 0.0f), t1(1280.0f, std::max(40.0f, c0.y - 20.0f));
  const double lit_fight = mean_luminance(fight, t0, t1);
  const double lit_paused = mean_luminance(paused, t0, t1);
  EXPECT_LT(lit_paused, lit_fight * 0.6 + 1.0);
  EXPECT_GT(lit_fight, 1.0) << "the fight itself is not a black frame";

  rig.stage().set_focus(menu->button("Settings"));
  rig.key(Key::ENTER);
  rig.frames(60);
  SettingsPanel* panel = menu->settings_panel();
  ASSERT_NE(panel, nullptr);
  Image settings = rig.capture();
  EXPECT_EQ(save_png(settings, std::string(testing::TempDir()) + "/pause_menu_settings.png"), 0);
  Widget* box = panel->box();
  const Vec2 b0 = box->world_position(), b1 = b0 + box->size();
  EXPECT_GT(bright_in(settings, b0, b1), 3000);
  EXPECT_TRUE(rig.tree.is_paused());
}

}  // namespace
}  // namespace vx
