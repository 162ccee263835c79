// The main menu drawn through the real GL back end, offscreen, at 1280 x 720: the menu itself
// and the custom mission list over it. Skips without a GL context. The pictures are written
// to the test folder (main_menu.png, main_menu_custom.png) for a person to look at.
#include <gtest/gtest.h>

#include "src/flow/main_menu.h"
#include "tests/support/picture_counts.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

using test_support::bright_in;
using test_support::luminance;

TEST(MainMenuGl, TheMenuAndTheCustomListAt1280x720) {
  ScreenRig rig({}, {{GameState::SAVE_FILE,
                      R"({"current_node": "m03", "mission_stars": {"m00": 3, "m01": 2}})"}});
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  ASSERT_TRUE(rig.gs()->load_game());  // the list shows the saved stars
  rig.frames(90);                      // every entrance animation done
  std::string why;
  Image menu = rig.capture(&why);
  if (menu.is_empty()) GTEST_SKIP() << "no GL context here: " << why;
  ASSERT_EQ(menu.width, 1280);
  ASSERT_EQ(menu.height, 720);
  EXPECT_EQ(save_png(menu, std::string(testing::TempDir()) + "/main_menu.png"), 0);
  MainMenu* m = rig.scene_as<MainMenu>();
  ASSERT_NE(m, nullptr);
  // The title block, the console's entries and the focused first entry stand out from the
  // dark screen; the cockpit vignette darkens the corners.
  EXPECT_GT(bright_in(menu, {64, 28}, {420, 110}), 800);
  Panel* console = m->console();
  Vec2 c0 = console->world_position(), c1 = c0 + console->size();
  EXPECT_GT(bright_in(menu, c0, c1), 3000);
  Button* focused = m->entry("Continue");
  ASSERT_TRUE(focused->has_focus());
  Vec2 f = focused->world_position() + Vec2(3, focused->size().y * 0.5f);
  EXPECT_GT(luminance(menu, int(f.x), int(f.y)), 200);
  EXPECT_LT(luminance(menu, 2, 2), 40);

  rig.click(m->entry("Custom Mission"));
  rig.frames(90);
  Image custom = rig.capture();
  ASSERT_FALSE(custom.is_empty());
  EXPECT_EQ(save_png(custom, std::string(testing::TempDir()) + "/main_menu_custom.png"), 0);
  // The veil dims the console behind; the list's rows are bright in the middle.
  ScrollView* list = m->custom_list();
  Vec2 l0 = list->world_position(), l1 = l0 + list->size();
  EXPECT_GT(bright_in(custom, l0, l1), 3000);
  EXPECT_LT(bright_in(custom, c0, Vec2(std::min(c1.x, l0.x - 20), c1.y)),
            bright_in(menu, c0, Vec2(std::min(c1.x, l0.x - 20), c1.y)) / 3);
}

}  // namespace
}  // namespace vx
