// The belt through the real GL back end, offscreen: a built space scene with an asteroid field,
// the player's ship beside one rock so that it is promoted to a body, and that body set
// tumbling. The belt's instance follows the body, so the drawn rock turns from frame to frame
// while the dormant rocks around it barely move. Skips without a GL context.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "src/util/space_scene.h"
#include "tests/src/effects/rock_world.h"
#include "tests/src/util/space_test_util.h"
#include "tests/support/gl_test.h"

namespace vx {
namespace {

int lum(const Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return p[0] + p[1] + p[2];
}

// Sum of luminance differences over a square of half size h around (cx, cy).
long patch_difference(const Image& a, const Image& b, int cx, int cy, int h) {
  long sum = 0;
  for (int y = cy - h; y <= cy + h; ++y)
    for (int x = cx - h; x <= cx + h; ++x) sum += std::abs(lum(a, x, y) - lum(b, x, y));
  return sum;
}

TEST(AsteroidGl, ABeltWithAPromotedRockTumbling) {
  MAKE_GL_OR_SKIP(gl_owner, METHOD_FORWARD_PLUS, 960, 540);
  test_space::reset_space_scene();
  RockWorld w;
  w.tree.make_active();
  GlRenderer* gl = gl_owner.get();
  w.tree.services().provide<Renderer>(w.tree, std::move(gl_owner), "Renderer");
  w.tree.set_view_size(960, 540);
  SpaceScene::build_environment(w.scene, false, Vec3(0.45f, 0.4f, -0.8f));  // behind the camera
  AsteroidManager* field = SpaceScene::build_asteroid_field(
      w.scene, Dict{{"count", 900}, {"inner", 250.0}, {"outer", 1400.0}, {"seed", 21}});

  // The rock nearest the belt's inner edge on the +Z side, looked at from the origin side.
  int pick = -1;
  for (int i = 0; i < field->rock_count(); ++i) {
    const Vec3 p = field->rock_position(i);
    if (field->rock_radius(i) < 18.0f || field->rock_radius(i) > 30.0f || p.z < 200.0f ||
        std::abs(p.y) > 60.0f)
      continue;
    if (pick < 0 || glm::length(p) < glm::length(field->rock_position(pick))) pick = i;
  }
  ASSERT_GE(pick, 0);
  const Vec3 rock = field->rock_position(pick);
  const float r = field->rock_radius(pick);
  const Vec3 eye = rock - normalized(rock) * (r * 4.5f) + Vec3(0, r * 0.8f, 0);
  Camera* cam = w.scene->make_child<Camera>();
  cam->set_position(eye);
  cam->turn_to(rock + Vec3(r * 0.9f, 0, 0));
  w.place_player(eye);

  for (int i = 0; i < 6; ++i) w.frame();
  Asteroid* body = field->body_of(pick);
  ASSERT_NE(body, nullptr) << "the rock beside the player is a body";
  body->set_angular_velocity(Vec3(0.9f, 1.4f, 0.4f));
  for (int i = 0; i < 20; ++i) w.frame();
  gl->draw(w.tree);
  const Image first = gl->screenshot(w.tree);
  for (int i = 0; i < 30; ++i) w.frame();
  gl->draw(w.tree);
  const Image later = gl->screenshot(w.tree);
  ASSERT_FALSE(first.is_empty());
  ASSERT_FALSE(later.is_empty());
  EXPECT_EQ(save_png(first, std::string(testing::TempDir()) + "/asteroid_belt.png"), 0);
  EXPECT_EQ(save_png(later, std::string(testing::TempDir()) + "/asteroid_belt_later.png"), 0);
  if (const char* keep = std::getenv("VX_KEEP_SHOTS")) {
    save_png(first, std::string(keep) + "/asteroid_belt.png");
    save_png(later, std::string(keep) + "/asteroid_belt_later.png");
  }

  EXPECT_TRUE(field->is_active(pick));
  const Vec2 at = cam->to_screen(body->world_position());
  ASSERT_GT(at.x, 40);
  ASSERT_LT(at.x, 920);
  ASSERT_GT(at.y, 40);
  ASSERT_LT(at.y, 500);
  // The promoted rock is drawn (by the belt's instance) and lit: brighter than empty space.
  EXPECT_GT(lum(first, int(at.x), int(at.y)), 30);
  // It turns: its patch changes between the two shots far more than a patch of the sky does.
  const long rock_change = patch_difference(first, later, int(at.x), int(at.y), 20);
  EXPECT_GT(rock_change, 41 * 41 * 6);
  // Other rocks of the belt are in the picture too: many pixels well above the sky's.
  int bright = 0;
  for (int y = 0; y < 540; y += 2)
    for (int x = 0; x < 960; x += 2) bright += lum(first, x, y) > 60;
  EXPECT_GT(bright, 2000);
  test_space::reset_space_scene();
}

}  // namespace
}  // namespace vx
