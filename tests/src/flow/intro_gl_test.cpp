// The two intros drawn through the real GL back end, offscreen, at 1280 x 720: a comic panel
// mid-way through its page turn with its caption and the dust, and the film fixture with a
// subtitle. Skips without a GL context. The pictures are written to the test folder
// (comic_intro.png, intro_video.png) for a person to look at.
#include <gtest/gtest.h>

#include "src/flow/comic_intro.h"
#include "src/flow/intro_video.h"
#include "tests/engine/video/test_film.h"
#include "tests/src/flow/intro_test_data.h"
#include "tests/support/picture_counts.h"

namespace vx {
namespace {

using intro_test::DataRoot;
using test_support::bright_in;
using test_support::luminance;

int dark_in(const Image& img, Vec2 from, Vec2 to, int threshold = 30) {
  int n = 0;
  for (int y = int(from.y); y < int(to.y); ++y)
    for (int x = int(from.x); x < int(to.x); ++x) n += luminance(img, x, y) < threshold;
  return n;
}

TEST(IntroGl, AComicPanelMidTurnWithItsCaption) {
  ScreenRig rig;
  DataRoot data(rig);
  data.panels({1, 2, 3}, 480, 270);
  rig.tree.go_to_scene(ComicIntro::PATH);
  rig.frames(1);
  auto* c = rig.scene_as<ComicIntro>();
  ASSERT_NE(c, nullptr);
  while (c->index() == 0) rig.frames(1);
  rig.frames(36);  // 0.6 s into the second panel's turn (mode 0, the ink bleed)
  ASSERT_TRUE(c->is_busy());
  ASSERT_GT(c->progress(), 0.3f);
  ASSERT_LT(c->progress(), 0.8f);

  std::string why;
  Image img = rig.capture(&why);
  if (img.is_empty()) GTEST_SKIP() << "no GL context here: " << why;
  ASSERT_EQ(img.width, 1280);
  ASSERT_EQ(img.height, 720);
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/comic_intro.png"), 0);
  // The letterbox bars, 70 px, black top and bottom.
  EXPECT_GT(dark_in(img, {0, 0}, {1280, 68}), 1280 * 68 * 95 / 100);
  EXPECT_GT(dark_in(img, {0, 652}, {1280, 720}), 1280 * 68 * 9 / 10);
  // The panels fill the middle: no black there. The incoming panel (green to purple, its disc
  // on the left) is more than half in; blots of the outgoing one (blue to orange) still show
  // where the ink has not reached.
  EXPECT_LT(dark_in(img, {200, 120}, {1080, 480}), 200 * 36);
  EXPECT_GT(bright_in(img, {260, 230}, {450, 410}, 500), 15000);
  int orange = 0, green = 0;
  for (int y = 80; y < 560; y += 2)
    for (int x = 0; x < 1280; x += 2) {
      const uint8_t* p = img.at(x, y);
      orange += p[0] > p[1] + 30 && p[0] > p[2] + 40;
      green += p[1] > p[0] + 15 && p[1] > p[2];
    }
  EXPECT_GT(orange, 500);
  EXPECT_GT(green, 5000);
  // The caption comes back in (more than half way), light grey, in its band above the
  // bottom bar.
  EXPECT_GT(bright_in(img, {80, 584}, {1200, 672}, 450), 300);
  // The grey hint at the top right, over the bar.
  EXPECT_GT(bright_in(img, {900, 14}, {1260, 42}, 200), 40);
}

TEST(IntroGl, TheFilmWithASubtitle) {
  ScreenRig rig;
  DataRoot data(rig);
  film_test::FilmRecipe recipe;
  recipe.width = 320;
  recipe.height = 180;
  recipe.seconds = 4.0;
  recipe.sound = false;
  data.file(IntroVideo::FILM, film_test::make_film(recipe));
  data.text(IntroVideo::SCRIPT, R"({"lines": [{"start": 0.2, "sub_start": 0.1, "sub_end": 9,
      "en": "Incoming transmission from the Concord fleet."}]})");
  rig.tree.go_to_scene(IntroVideo::PATH);
  rig.frames(1);
  auto* v = rig.scene_as<IntroVideo>();
  ASSERT_NE(v, nullptr);
  // Frames counted, not timed: the film clock waits for the decoder's thread.
  for (int i = 0; i < 200000 && v->film()->shown_index() < 30; ++i) rig.frames(1);
  ASSERT_EQ(rig.scene_as<IntroVideo>(), v);
  ASSERT_GE(v->film()->shown_index(), 30);
  EXPECT_EQ(v->subtitle()->text(), "Incoming transmission from the Concord fleet.");

  std::string why;
  Image img = rig.capture(&why);
  if (img.is_empty()) GTEST_SKIP() << "no GL context here: " << why;
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/intro_video.png"), 0);
  // The bars fill the screen (16:9 on 16:9): the film's first bar colours differ across.
  int lit = 0;
  for (int x = 40; x < 1280; x += 80) lit += luminance(img, x, 200) > 60;
  EXPECT_GE(lit, 10);
  // The subtitle: white text with its black outline in the band 120..40 px above the bottom.
  EXPECT_GT(bright_in(img, {300, 600}, {980, 680}, 700), 200);
  // The Skip button's pale green text at the bottom centre.
  int green = 0;
  for (int y = 684; y < 716; ++y)
    for (int x = 560; x < 720; ++x) {
      const uint8_t* p = img.at(x, y);
      green += p[1] > 150 && p[1] > p[0] + 30 && p[1] > p[2] + 20;
    }
  EXPECT_GT(green, 30);
}

}  // namespace
}  // namespace vx
