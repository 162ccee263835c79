// The intro cinematic drawn through the real GL back end, offscreen, at 1280 x 720: Earth in the
// first shot, the fighters of the sixth, the first explosion in the eighth, the corvettes and the
// station in the ninth, and the title card. Written to the test folder (intro_cinematic_*.png)
// for a person to look at. Skips without a GL context.
#include <gtest/gtest.h>

#include <string>

#include "src/cutscene/cutscene_director.h"
#include "src/flow/intro_cinematic.h"
#include "tests/support/picture_counts.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

using test_support::bright_in;
using test_support::luminance;

void run_to(ScreenRig& rig, IntroCinematic* intro, double t) {
  while (rig.scene_as<IntroCinematic>() == intro && intro->clock() < t) rig.frames(1);
}

// Pixels between the letterbox bars that are not near black.
int lit_between_bars(const Image& img) {
  int n = 0;
  for (int y = 90; y < 590; y += 2)
    for (int x = 0; x < img.width; x += 2) n += luminance(img, x, y) > 40;
  return n;
}

TEST(IntroCinematicGl, TheShotsAndTheTitleCard) {
  ScreenRig rig({.scene = IntroCinematic::PATH, .fixture = "../..", .args = {}});
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  auto* intro = rig.scene_as<IntroCinematic>();
  ASSERT_NE(intro, nullptr);
  const std::string dir = testing::TempDir();

  struct Moment {
    const char* name;
    double at;
    int shot;
  } moments[] = {{"shot1", 3.0, 0},  {"shot4", 20.5, 3}, {"shot6", 30.5, 5},
                 {"shot8_explosion", 40.2, 7}, {"shot9", 46.0, 8}, {"shot10_explosion", 50.3, 9}};
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    run_to(rig, intro, m.at);
    ASSERT_EQ(intro->director()->shot_index(), m.shot);
    std::string why;
    Image img = rig.capture(&why);
    if (img.is_empty()) GTEST_SKIP() << "no GL context here: " << why;
    ASSERT_EQ(img.width, 1280);
    ASSERT_EQ(img.height, 720);
    EXPECT_EQ(save_png(img, dir + "/intro_cinematic_" + m.name + ".png"), 0);
    // Something lit fills part of the view between the bars; the bars themselves are black.
    EXPECT_GT(lit_between_bars(img), 2000);
    EXPECT_LT(bright_in(img, {0, 0}, {1280, 60}, 120), 1280 * 60 / 50);
  }

  // The title card, held at full opacity: black but for the two lines in the middle.
  run_to(rig, intro, 61.5);
  ASSERT_NE(intro->title_card(), nullptr);
  rig.frames(120);
  Image card = rig.capture();
  ASSERT_FALSE(card.is_empty());
  EXPECT_EQ(save_png(card, dir + "/intro_cinematic_title.png"), 0);
  EXPECT_GT(bright_in(card, {340, 280}, {940, 440}, 200), 1500);
  EXPECT_LT(bright_in(card, {100, 0}, {1280, 200}, 60), 50);  // the corner: the frame rate
  EXPECT_LT(bright_in(card, {0, 520}, {1280, 720}, 60), 50);
}

}  // namespace
}  // namespace vx
