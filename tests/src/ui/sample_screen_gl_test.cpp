// The sample screen through the real GL back end, offscreen; skips without a GL context.
#include <gtest/gtest.h>

#include "tests/support/keep_gl_driver.h"

#include "engine/core/scene_tree.h"
#include "engine/io/image.h"
#include "engine/render/gl_renderer.h"
#include "engine/ui/ui_stage.h"
#include "tests/src/ui/sample_screen.h"

namespace vx {
namespace {

TEST(SampleScreenGl, TheKitScreenDrawsItsPieces) {
  RendererOptions o;
  o.window = WindowMode::OFFSCREEN;
  std::string why;
  auto gl = GlRenderer::create(o, &why);
  if (!gl) GTEST_SKIP() << "no GL context here: " << why;
  SceneTree tree;
  tree.set_view_size(1280, 720);
  tree.services().provide(tree, std::make_unique<UiStage>());
  SampleScreen s;
  build_sample_screen(tree.root(), s);
  for (int i = 0; i < 90; ++i) tree.advance(1.0 / 60.0);  // the appear animations finish
  Image img = gl->screenshot(tree);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/sample_screen.png"), 0);
  // Something on every part of the screen, and the focused first button stands out from a
  // plain one.
  ASSERT_TRUE(s.first->has_focus());
  auto lum = [&](Vec2 p) {
    const uint8_t* px = img.at(int(p.x), int(p.y));
    return px[0] + px[1] + px[2];
  };
  Vec2 first = s.first->world_position() + Vec2(4, s.first->size().y * 0.5f);
  EXPECT_GT(lum(first), 120);
  // Text, borders and the title: a good many bright pixels on the dark backdrop, both in the
  // panel on the left and in the menu in the middle.
  auto bright_in = [&](int x0, int x1) {
    int n = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = x0; x < x1; ++x) n += lum(Vec2(x, y)) > 360;
    return n;
  };
  EXPECT_GT(bright_in(40, 340), 1500);
  EXPECT_GT(bright_in(430, 850), 3000);
}

}  // namespace
}  // namespace vx
