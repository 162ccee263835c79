// The loading screen drawn through the real GL back end, offscreen, at 1280 x 720, with the
// bar about half full (m07 of the "loading" fixture: its six kinds built and five of its nine
// models delivered, 11 of 23). Skips without a GL context. The picture is written to the test
// folder (loading.png) for a person to look at.
#include <gtest/gtest.h>

#include "src/flow/loading.h"
#include "src/ship/model_loader.h"
#include "tests/support/picture_counts.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

using test_support::bright_in;
using test_support::luminance;

TEST(LoadingScreenGl, TheBarHalfWayAt1280x720) {
  ScreenRigOptions o;
  o.fixture = "loading";
  ScreenRig rig(o);
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  rig.tree.set_view_size(1280, 720);
  std::vector<ModelLoader::FetchDone> held;
  auto* loader = rig.tree.svc<ModelLoader>();
  loader->set_web(true, "https://game.example");
  loader->set_fetcher([&held](const std::string&, ModelLoader::FetchDone done) {
    held.push_back(std::move(done));
    return std::make_unique<Node>("HeldFetch");
  });
  rig.gs()->current_node = "m07";
  rig.tree.go_to_scene(LoadingScreen::PATH);
  rig.frames(1);
  auto* s = rig.scene_as<LoadingScreen>();
  ASSERT_NE(s, nullptr);
  while (held.empty() && rig.scene_as<LoadingScreen>() == s) rig.frames(1);
  ASSERT_EQ(held.size(), 9u);
  for (size_t i = 0; i < 5; ++i) held[i](0, 404, {});
  rig.frames(2);
  ASSERT_FLOAT_EQ(s->progress(), 11.0f / 23.0f);

  std::string why;
  Image img = rig.capture(&why);
  if (img.is_empty()) GTEST_SKIP() << "no GL context here: " << why;
  ASSERT_EQ(img.width, 1280);
  ASSERT_EQ(img.height, 720);
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/loading.png"), 0);

  // The bar: 460 x 8 centred, 40 px below the middle; bright cyan over its left 11/23, the
  // dim track over the rest.
  const float left = 640.0f - 230.0f, top = 360.0f + 40.0f;
  const float filled = 460.0f * 11.0f / 23.0f;
  EXPECT_GT(bright_in(img, {left + 2, top + 1}, {left + filled - 2, top + 7}), int(filled * 5));
  EXPECT_EQ(bright_in(img, {left + filled + 2, top + 1}, {left + 458, top + 7}), 0);
  EXPECT_GT(luminance(img, int(left + filled + 20), int(top + 4)),
            luminance(img, int(left + filled + 20), int(top + 20)));  // the track shows
  // "LOADING" in the band above the middle, the line at the middle; elsewhere the dark
  // background with its few stars hides the warm-up's ships and effects behind it.
  EXPECT_GT(bright_in(img, {540, 300}, {740, 350}, 300), 400);
  EXPECT_GT(bright_in(img, {480, 350}, {800, 372}, 250), 100);
  EXPECT_LT(bright_in(img, {0, 0}, {1280, 250}), 100);
  EXPECT_LT(bright_in(img, {0, 420}, {1280, 720}), 100);
  EXPECT_LT(luminance(img, 2, 2), 80);
}

}  // namespace
}  // namespace vx
