// The fallback mission's scene through the real GL back end, offscreen, from a camera the
// test adds at the player's start: the sky, the sun and the default planet the runner built.
// Skips without a GL context.
#include <gtest/gtest.h>

#include "tests/support/gl_test.h"

#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "src/util/space_scene.h"
#include "tests/support/math_expect.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

int lum(const Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return p[0] + p[1] + p[2];
}

constexpr int W = 960, H = 540;

Image shot(MissionWorld& w, GlRenderer* gl, int frames) {
  for (int i = 0; i < frames; ++i) {
    w.tree.advance(w.tree.physics_dt());
    if (i + 1 < frames) gl->draw(w.tree);
  }
  return gl->screenshot(w.tree);
}

TEST(MissionRunnerGl, TheFallbackSceneHasSkySunAndTheDefaultPlanet) {
  MissionWorld w;
  MAKE_GL_OR_SKIP(made, METHOD_FORWARD_PLUS, W, H);
  GlRenderer* gl = made.get();
  w.provide<Renderer>(std::move(made), "Renderer");
  w.tree.set_view_size(W, H);
  w.open_node("nope");
  ASSERT_EQ(dict_string(w.runner->mission, "id"), "fallback");
  const WorldNode* planet = w.runner->find<WorldNode>("Planet");
  ASSERT_NE(planet, nullptr);
  auto* cam = w.runner->make_child<Camera>();
  cam->make_current();

  // Toward the planet: its lit side stands out from the sky beside it, and the sky is dark
  // but not black.
  const Vec3 centre = planet->world_position();
  cam->turn_to(centre);
  Image img = shot(w, gl, 6);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, testing::TempDir() + "/mission_fallback_planet.png"), 0);
  const Vec3 sun = SpaceScene::scene.active_sun;
  const Vec3 n = normalized(sun + normalized(cam->world_position() - centre));
  const Vec2 lit = cam->to_screen(centre + n * 700.0f);
  const Vec2 beside = cam->to_screen(centre + Vec3(0.0f, 1100.0f, 0.0f));
  ASSERT_GT(lit.x, 0.0f);
  ASSERT_LT(lit.x, float(W));
  EXPECT_GT(lum(img, int(lit.x), int(lit.y)), lum(img, int(beside.x), int(beside.y)) + 60);
  long sum = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < W; ++x) sum += lum(img, x, y);
  EXPECT_GT(double(sum) / (60.0 * W), 3.0) << "the sky is not black";

  // Toward the sun: the disc saturates where the mission's sun points.
  cam->turn_to(cam->world_position() + sun);
  img = shot(w, gl, 3);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, testing::TempDir() + "/mission_fallback_sun.png"), 0);
  expect_vec(sun, MissionRunner::sun_direction(MissionRunner::fallback_mission()), 1e-5f);
  EXPECT_GT(lum(img, W / 2, H / 2), 700);
}

// On a renderer without the 3D glare, the lens flare is a 2D item in "HUDLayer": hiding the
// HUD takes it off the picture.
TEST(MissionRunnerGl, TheTwoDGlareDrawsInTheHudLayerAndHidesWithIt) {
  MissionWorld w({"demo"});  // no intro to hide the HUD
  MAKE_GL_OR_SKIP(made, METHOD_COMPATIBILITY, W, H);
  GlRenderer* gl = made.get();
  w.provide<Renderer>(std::move(made), "Renderer");
  w.tree.set_view_size(W, H);
  w.open_node("nope");
  auto* cam = w.runner->make_child<Camera>();
  cam->make_current();
  // A little off the sun, so the ghosts spread across the view.
  const Vec3 sun = SpaceScene::scene.active_sun;
  const Vec3 side = normalized(glm::cross(sun, Vec3(0.0f, 1.0f, 0.0f)));
  cam->turn_to(cam->world_position() + normalized(sun + side * 0.3f));

  auto total = [](const Image& img) {
    long sum = 0;
    for (int y = 0; y < H; y += 2)
      for (int x = 0; x < W; x += 2) sum += lum(img, x, y);
    return double(sum) / (W / 2 * H / 2);
  };
  const Image on = shot(w, gl, 4);
  ASSERT_FALSE(on.is_empty());
  EXPECT_EQ(save_png(on, testing::TempDir() + "/mission_glare_on.png"), 0);
  w.runner->_show_hud(false);
  const Image off = shot(w, gl, 3);
  ASSERT_FALSE(off.is_empty());
  EXPECT_EQ(save_png(off, testing::TempDir() + "/mission_glare_off.png"), 0);
  EXPECT_GT(total(on), total(off) + 8.0) << "the flare brightens the view";
}

}  // namespace
}  // namespace vx
