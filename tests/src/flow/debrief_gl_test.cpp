// The debrief during its count-up and the unlocks screen with a weapon and a ship card, drawn
// through the real GL back end, offscreen, at 1280 x 720. Skips without a GL context. The
// pictures are written to the test folder (debrief.png, unlocks.png) for a person to look at.
#include <gtest/gtest.h>

#include "src/core/game_data.h"
#include "src/flow/debrief.h"
#include "src/flow/unlocks.h"
#include "src/ui/ui_kit.h"
#include "tests/support/picture_counts.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

using test_support::bright_in;

// Pixels near a colour (each channel within tol, 0..255).
int near_colour(const Image& img, Vec2 from, Vec2 to, Color c, int tol = 40) {
  int n = 0;
  for (int y = std::max(0, int(from.y)); y < std::min(img.height, int(to.y)); ++y)
    for (int x = std::max(0, int(from.x)); x < std::min(img.width, int(to.x)); ++x) {
      const uint8_t* p = img.at(x, y);
      n += std::abs(p[0] - int(c.r * 255)) < tol && std::abs(p[1] - int(c.g * 255)) < tol &&
           std::abs(p[2] - int(c.b * 255)) < tol;
    }
  return n;
}

Vec2 top_left(const Widget* w) { return w->world_position(); }
Vec2 bottom_right(const Widget* w) { return w->world_position() + w->size(); }

TEST(AfterMissionGl, TheDebriefMidCountUp) {
  ScreenRig rig;
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  rig.tree.set_view_size(1280, 720);
  rig.gs()->current_node = "m01";
  rig.gs()->last_summary =
      Dict{{"result", "success"},
           {"mission", "m01"},
           {"stats", Dict{{"kills", 40}, {"shots_fired", 9}, {"shots_hit", 7},
                          {"objectives_primary", 2}, {"friendly_losses", 2}, {"time", 123.9}}},
           {"rewards", Dict::array({"Heavy Blaster"})},
           {"reward_ids", Dict::array({Dict{{"kind", "weapon"}, {"id", "heavy_blaster"}}})}};
  rig.tree.go_to_scene(Debrief::PATH);
  rig.frames(1);
  auto* s = rig.scene_as<Debrief>();
  ASSERT_NE(s, nullptr);
  rig.frames(90);  // 1.5 s: every row and the chip in, the mission time still counting
  EXPECT_EQ(s->value_label(0)->text(), "40");
  const std::string time = s->value_label(5)->text();
  EXPECT_NE(time, "0 s");
  EXPECT_NE(time, "123 s");

  std::string why;
  Image img = rig.capture(&why);
  if (img.is_empty()) GTEST_SKIP() << "no GL context here: " << why;
  ASSERT_EQ(img.width, 1280);
  ASSERT_EQ(img.height, 720);
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/debrief.png"), 0);

  // The green heading at the top, the rule under it.
  Label* h = s->heading();
  EXPECT_GT(near_colour(img, top_left(h), bottom_right(h), UIKit::ACCENT, 60), 800);
  // The panel's rows: names on the left, cyan values on the right, the losses in red.
  Panel* panel = s->stats_panel();
  const Vec2 p0 = top_left(panel), p1 = bottom_right(panel);
  EXPECT_GT(bright_in(img, p0, {p0.x + 250, p1.y}, 300), 300);
  EXPECT_GT(near_colour(img, {p1.x - 120, p0.y}, p1, UIKit::CYAN, 60), 150);
  Label* losses = s->value_label(4);
  EXPECT_GT(near_colour(img, top_left(losses), bottom_right(losses), UIKit::HOSTILE, 60), 10);
  // The bar part filled, the chip and the buttons drawn.
  Widget* fill = s->bar_fill();
  EXPECT_GT(fill->size().x, 10.0f);
  EXPECT_GT(near_colour(img, top_left(fill), bottom_right(fill), UIKit::CYAN, 60),
            int(fill->size().x * 3));
  Panel* chip = s->reward_chip();
  EXPECT_GT(bright_in(img, top_left(chip), bottom_right(chip), 300), 100);
  for (Button* b : s->buttons())
    EXPECT_GT(bright_in(img, top_left(b), bottom_right(b), 300), 60) << b->text();
}

TEST(AfterMissionGl, TheUnlocksWithAWeaponAndAShip) {
  ScreenRig rig;
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  rig.tree.set_view_size(1280, 720);
  rig.gs()->last_summary =
      Dict{{"result", "success"},
           {"reward_ids", Dict::array({Dict{{"kind", "weapon"}, {"id", "heavy_blaster"}},
                                       Dict{{"kind", "ship"}, {"id", "fighter_heavy"}}})}};
  rig.tree.go_to_scene(Unlocks::PATH);
  rig.frames(1);
  auto* s = rig.scene_as<Unlocks>();
  ASSERT_NE(s, nullptr);
  rig.frames(72);  // past the entrance

  std::string why;
  Image img = rig.capture(&why);
  if (img.is_empty()) GTEST_SKIP() << "no GL context here: " << why;
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/unlocks.png"), 0);

  Label* h = s->heading();
  EXPECT_GT(near_colour(img, top_left(h), bottom_right(h), UIKit::ACCENT, 60), 600);
  ASSERT_EQ(s->items().size(), 2u);
  const Color gun = rig.tree.svc<GameData>()->get_weapon("heavy_blaster")->color;
  const Widget* weapon = s->items()[0];
  const Widget* ship = s->items()[1];
  // Each card's border in its colour (the top edge alone is 600 px of it) and its text inside.
  EXPECT_GT(near_colour(img, top_left(weapon), {bottom_right(weapon).x, top_left(weapon).y + 3},
                        gun, 60),
            600);
  EXPECT_GT(near_colour(img, top_left(ship), {bottom_right(ship).x, top_left(ship).y + 3},
                        UIKit::ACCENT, 60),
            600);
  EXPECT_GT(bright_in(img, top_left(weapon), bottom_right(weapon), 300), 500);
  EXPECT_GT(bright_in(img, top_left(ship), bottom_right(ship), 300), 300);
  Button* b = s->continue_button();
  EXPECT_GT(bright_in(img, top_left(b), bottom_right(b), 300), 60);
}

}  // namespace
}  // namespace vx
