// The settings panel over the main menu drawn through the real GL back end, offscreen, at
// 1280 x 720, with the aim mode list open. Skips without a GL context. The picture is written
// to the test folder (settings_panel.png) for a person to look at.
#include <gtest/gtest.h>

#include "src/flow/main_menu.h"
#include "src/flow/settings_panel.h"
#include "tests/support/picture_counts.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

using test_support::bright_in;
using test_support::luminance;

TEST(SettingsPanelGl, ThePanelOverTheMenuWithAListOpenAt1280x720) {
  ScreenRig rig;
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  rig.frames(90);
  std::string why;
  Image menu_only = rig.capture(&why);
  if (menu_only.is_empty()) GTEST_SKIP() << "no GL context here: " << why;
  MainMenu* menu = rig.scene_as<MainMenu>();
  Panel* console = menu->console();
  const Vec2 c0 = console->world_position(), c1 = c0 + console->size();

  rig.click(menu->entry("Settings"));
  rig.frames(60);
  SettingsPanel* panel = menu->settings_panel();
  ASSERT_NE(panel, nullptr);
  auto* aim = dynamic_cast<OptionList*>(panel->control("Aim mode"));
  rig.stage().set_focus(aim);
  rig.frames(1);
  rig.click(aim);
  ASSERT_TRUE(aim->is_open());
  rig.key(Key::UP);  // the focus on the first item
  rig.frames(10);
  Image shot = rig.capture();
  ASSERT_EQ(shot.width, 1280);
  ASSERT_EQ(shot.height, 720);
  EXPECT_EQ(save_png(shot, std::string(testing::TempDir()) + "/settings_panel.png"), 0);

  // The panel's box is lit with its rows; the veil dims the console where the box leaves it.
  Widget* box = panel->box();
  const Vec2 b0 = box->world_position(), b1 = b0 + box->size();
  EXPECT_GT(bright_in(shot, b0, b1), 3000);
  const Vec2 left_of_box(std::min(c1.x, b0.x - 10.0f), c1.y);
  EXPECT_LT(bright_in(shot, c0, left_of_box), bright_in(menu_only, c0, left_of_box) / 3 + 1);
  // The open list stands over the rows beneath it, its focused item in green.
  Widget* list_box = aim->popup_box();
  ASSERT_NE(list_box, nullptr);
  Button* first = aim->item_buttons()[0];
  ASSERT_TRUE(first->has_focus());
  const Vec2 f = first->world_position() + Vec2(2.0f, first->size().y * 0.5f);
  const uint8_t* px = shot.at(int(f.x), int(f.y));
  EXPECT_GT(px[1], px[0] + 25) << "the focused item is green";
  Button* second = aim->item_buttons()[1];
  const Vec2 g = second->world_position() + Vec2(2.0f, second->size().y * 0.5f);
  EXPECT_LT(shot.at(int(g.x), int(g.y))[1], px[1]) << "the other item is not";
  const Vec2 l0 = list_box->world_position(), l1 = l0 + list_box->size();
  EXPECT_GT(bright_in(shot, l0, l1), 500);  // the two items' texts
}

}  // namespace
}  // namespace vx
