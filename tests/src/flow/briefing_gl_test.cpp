// The briefing drawn through the real GL back end, offscreen, at 1280 x 720: the "raid" mission
// of the briefing fixture (a friendly, three raiders, a warping strike group), its map on the
// second stage with the raiders half way in. Skips without a GL context. The picture is
// written to the test folder (briefing.png) for a person to look at.
#include <gtest/gtest.h>

#include "src/core/net.h"
#include "src/flow/briefing.h"
#include "tests/support/picture_counts.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

using test_support::bright_in;
using test_support::luminance;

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

TEST(BriefingGl, TheScreenWithItsMapMidStage) {
  ScreenRigOptions o;
  o.fixture = "briefing";
  ScreenRig rig(o);
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  rig.tree.set_view_size(1280, 720);
  rig.gs()->current_node = "raid";
  rig.tree.go_to_scene(Briefing::PATH);
  rig.frames(1);
  auto* s = rig.scene_as<Briefing>();
  ASSERT_NE(s, nullptr);
  // Past the entrance and into the second stage, 1.6 s after its reveal: the raiders half
  // way along their tracks.
  rig.frames(60);
  s->map()->next_button()->pressed.emit();
  rig.frames(96);
  ASSERT_EQ(s->map()->stage(), 1);

  std::string why;
  Image img = rig.capture(&why);
  if (img.is_empty()) GTEST_SKIP() << "no GL context here: " << why;
  ASSERT_EQ(img.width, 1280);
  ASSERT_EQ(img.height, 720);
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/briefing.png"), 0);

  BriefingMap* map = s->map();
  const Vec2 at = map->world_position();
  const BriefingMap::Rect r = BriefingMap::map_rect(map->size());
  auto px = [&](float x, float y) { return at + BriefingMap::map_point(r, x, y); };
  // The title at the top left, the chips below it, the caption across the top of the map.
  EXPECT_GT(bright_in(img, {40, 14}, {600, 56}, 300), 500);
  EXPECT_GT(bright_in(img, at + Vec2(12, 8), at + Vec2(700, 40), 300), 150);
  // The player's marker, the friendly Alpha and the three raiders in their colours.
  const Vec2 you = px(0, 0);
  EXPECT_GT(near_colour(img, you - Vec2(8, 10), you + Vec2(8, 8), BriefingMap::C_FRIEND), 40);
  const Vec2 alpha = px(0.4f, 0.5f);
  EXPECT_GT(near_colour(img, alpha - Vec2(8), alpha + Vec2(8), BriefingMap::C_FRIEND), 20);
  for (float x0 : {-0.16f, 0.0f, 0.16f}) {
    // Half way from (x0, 1) to (x0 * 0.4, 0.42).
    const Vec2 p = px(x0 + (x0 * 0.4f - x0) * 0.5f, 1.0f + (0.42f - 1.0f) * 0.5f);
    SCOPED_TRACE(x0);
    EXPECT_GT(near_colour(img, p - Vec2(7), p + Vec2(7), BriefingMap::C_HOST), 20);
  }
  // The strike group of the next stage is not shown yet.
  const Vec2 strike = px(-1.0f, 1.0f);
  EXPECT_EQ(near_colour(img, strike - Vec2(8), strike + Vec2(8), BriefingMap::C_HOST), 0);
  // The launch button's green slab at the bottom right, the text column at the left.
  EXPECT_GT(near_colour(img, {1000, 640}, {1240, 694}, rgb(0.12f, 0.42f, 0.22f), 30), 2000);
  EXPECT_GT(bright_in(img, {60, 120}, {440, 400}, 250), 800);
  EXPECT_LT(luminance(img, 2, 2), 80);
}

// A co-op host with one pilot not ready: the roster panel at the top right, the launch button
// waiting and dimmed (briefing_coop.png).
TEST(BriefingGl, TheCoopHostWaiting) {
  ScreenRigOptions o;
  o.fixture = "briefing";
  ScreenRig rig(o);
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  rig.tree.set_view_size(1280, 720);
  Net* net = rig.tree.svc<Net>();
  net->stand_in_online = true;
  net->stand_in_host = true;
  net->self_name = "Vega";
  net->players = {{2, "Wolf", ""}, {3, "Nyx", ""}};
  net->ready_map[3] = true;
  rig.gs()->current_node = "raid";
  rig.tree.go_to_scene(Briefing::PATH);
  rig.frames(60);
  auto* s = rig.scene_as<Briefing>();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->coop_panel(), nullptr);

  std::string why;
  Image img = rig.capture(&why);
  if (img.is_empty()) GTEST_SKIP() << "no GL context here: " << why;
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/briefing_coop.png"), 0);
  // The panel: 260 px wide, 44 px off the right edge, from 64 px down; its rows are lit.
  Panel* p = s->coop_panel();
  EXPECT_NEAR(p->world_position().x, 1280.0f - 44.0f - 260.0f, 1.0f);
  EXPECT_NEAR(p->world_position().y, 64.0f, 1.0f);
  EXPECT_GT(bright_in(img, p->world_position(), p->world_position() + p->size(), 250), 200);
  // The waiting launch button is darker than a ready one would be: no bright slab.
  EXPECT_EQ(near_colour(img, {1000, 640}, {1240, 694}, rgb(0.12f, 0.42f, 0.22f), 20), 0);
}

}  // namespace
}  // namespace vx
