// The film through the real GL back end, offscreen: the bars in a 16:9 rectangle inside a 4:3
// window, black above and below. Skips when no GL context can be made.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/io/image.h"
#include "engine/render/light.h"
#include "engine/ui/ui_stage.h"
#include "engine/video/film_player.h"
#include "tests/engine/video/test_film.h"
#include "tests/support/gl_test.h"

namespace vx {
namespace {

using namespace film_test;

TEST(GlFilm, TheBarsFillTheLetterboxMidFilm) {
  MAKE_GL_OR_SKIP(gl, METHOD_COMPATIBILITY, 640, 480);
  SceneTree tree;
  tree.set_view_size(640, 480);
  tree.services().provide(tree, std::make_unique<UiStage>());
  auto* env = tree.root()->make_child<SceneEnvironment>();
  env->background_color = rgb(0, 0, 0);
  auto* layer = tree.root()->make_child<CanvasLayer>("Film", 1);
  auto* film = layer->make_child<FilmPlayer>();
  film->place({0, 60}, {640, 360});  // the largest 16:9 rectangle of 640 x 480
  FilmRecipe recipe;
  recipe.sound = false;
  film->set_source(FilmSource::from_bytes(make_film(recipe), "bars.ogv"));
  film->play();
  ASSERT_NE(film->plane(0), nullptr);
  for (int i = 0; i < 30000 && film->is_playing() && film->shown_index() < 30; ++i) {
    if (film->is_buffering()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    tree.advance(1.0 / 30.0);
  }
  // About 1.0 s: the frame clock adds thirtieths, so the picture may be one either side.
  const int64_t shown = film->shown_index();
  ASSERT_GE(shown, 29);
  ASSERT_LE(shown, 31);
  Image img = gl->screenshot(tree);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/gl_film_letterbox.png"), 0);
  for (int y : {5, 55, 425, 475}) {
    SCOPED_TRACE("border row " + std::to_string(y));
    const uint8_t* p = img.at(320, y);
    EXPECT_LT(p[0] + p[1] + p[2], 10);
  }
  // Each bar is 40 film px (80 screen px) wide and has moved 4 film px per picture.
  for (int bar = 0; bar < 8; ++bar) {
    SCOPED_TRACE("bar " + std::to_string(bar));
    int film_x = int((bar * 40 + 20 + shown * recipe.bar_speed) % recipe.width);
    ASSERT_EQ(bar_at(recipe, film_x, shown), bar);
    const uint8_t* p = img.at(film_x * 2, 240);
    Rgb want = BARS[size_t(bar)];
    EXPECT_NEAR(p[0], want.r, 24);
    EXPECT_NEAR(p[1], want.g, 24);
    EXPECT_NEAR(p[2], want.b, 24);
  }
}

}  // namespace
}  // namespace vx
