// An explosion mid-sequence through the real GL back end, offscreen, in shader form and in the
// cheap form of touch devices with rich effects off. Skips without a GL context.
#include <gtest/gtest.h>

#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "src/effects/effects.h"
#include "tests/src/effects/effects_test_util.h"
#include "tests/support/gl_test.h"

namespace vx {
namespace {

int lum(const Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return p[0] + p[1] + p[2];
}

// Mean brightness of a square of side 2r around (x, y).
double patch(const Image& img, int x, int y, int r) {
  long sum = 0;
  int n = 0;
  for (int j = y - r; j < y + r; ++j)
    for (int i = x - r; i < x + r; ++i) {
      sum += lum(img, i, j);
      ++n;
    }
  return double(sum) / n;
}

void explode_and_shoot(bool cheap, const char* file) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 640, 360);
  fx_test::EffectsWorld w(/*touch_on=*/cheap, /*rich=*/!cheap, /*with_scene=*/false);
  GlRenderer* r = gl.get();
  w.tree.services().provide<Renderer>(w.tree, std::move(gl), "Renderer");
  w.tree.set_view_size(640, 360);
  w.new_scene();
  auto* sun = w.scene->make_child<SunLight>();
  sun->turn_to(Vec3(-0.4f, -0.6f, -1.0f));
  Camera* cam = w.scene->make_child<Camera>();
  cam->set_position(Vec3(0.0f, 4.0f, 60.0f));
  cam->turn_to(Vec3(0.0f));
  cam->make_current();
  ASSERT_EQ(w.effects->_cheap_blasts(), cheap);
  w.effects->_on_explosion(Vec3(0.0f), 6.0f, Vec3(1.0f, 0.3f, 0.0f));
  ASSERT_EQ(w.effects->active_blasts().size(), 3u);
  EXPECT_EQ(w.effects->active_blasts()[0].cheap, cheap);
  for (int i = 0; i < 21; ++i) {  // 0.35 s in: the fireball grown, the ring out, pops firing
    w.tree.advance(1.0 / 60.0);
    r->draw(w.tree);
  }
  Image img = r->screenshot(w.tree);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/" + file), 0);
  const Vec2 c = cam->to_screen(Vec3(0.0f));
  // A bright fire at the centre over a black sky.
  EXPECT_GT(patch(img, int(c.x), int(c.y), 12), 300.0);
  EXPECT_LT(patch(img, 12, 12, 8), 30.0);
}

TEST(EffectsGl, ExplosionMidSequenceShaderForm) { explode_and_shoot(false, "effects_explosion_shader.png"); }
TEST(EffectsGl, ExplosionMidSequenceCheapForm) { explode_and_shoot(true, "effects_explosion_cheap.png"); }

}  // namespace
}  // namespace vx
