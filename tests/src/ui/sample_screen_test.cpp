#include "tests/src/ui/sample_screen.h"

#include <gtest/gtest.h>

#include "tests/src/ui/ui_kit_test_util.h"

namespace vx {
namespace {

using SampleScreenTest = KitFixture;

TEST_F(SampleScreenTest, BuildsFocusesTheFirstButtonAndScrollsItsList) {
  SampleScreen s;
  build_sample_screen(tree.root(), s);
  EXPECT_EQ(stage->focused(), nullptr);
  tree.advance(1.0 / 60.0);
  EXPECT_EQ(stage->focused(), s.first);
  EXPECT_EQ(s.first->visual_state(), Button::FOCUS);
  EXPECT_EQ(s.locked->visual_state(), Button::DISABLED);
  run(1.0);  // the entrances are over
  for (size_t i = 0; i < s.menu->child_count(); ++i) {
    if (auto* w = dynamic_cast<Widget*>(s.menu->child(i))) {
      EXPECT_FLOAT_EQ(w->opacity(), 1.0f);
    }
  }
  EXPECT_FLOAT_EQ(s.panel->opacity(), 1.0f);

  // The backdrop behind everything, the panel where it was put, the menu in the middle.
  EXPECT_NE(dynamic_cast<MenuBackdrop*>(s.screen->child(2)), nullptr);
  EXPECT_EQ(s.panel->rect_position(), Vec2(40, 60));
  EXPECT_GE(s.panel->size().y, 320);
  Vec2 mid = s.menu->rect_position() + s.menu->size() * 0.5f;
  EXPECT_NEAR(mid.x, 400, 1);
  EXPECT_NEAR(mid.y, 300, 1);

  // The list holds more than it shows, drags by the threshold rule and counts clicks.
  ASSERT_GT(s.list->max_scroll(), 40);
  auto* rows = static_cast<Widget*>(s.list->child(0));
  auto* row2 = static_cast<Widget*>(rows->child(1));
  click(row2);
  EXPECT_EQ(s.list_clicks, 1);
  Vec2 at = centre(row2);
  press(at, true);
  move_to(at + Vec2(0, -30));
  press(at + Vec2(0, -30), false);
  EXPECT_EQ(s.list->scroll(), 30);
  EXPECT_EQ(s.list_clicks, 1);
  // Keys move the focus down the menu, past the locked button.
  stage->handle_action("ui_down", true);
  stage->handle_action("ui_down", true);
  EXPECT_NE(stage->focused(), s.locked);
}

}  // namespace
}  // namespace vx
