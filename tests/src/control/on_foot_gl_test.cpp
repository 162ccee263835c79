// The walker on an earth through the real GL back end, offscreen: its blaster, the muzzle
// flash and the tracer of a shot into the ground, and the ground wireframe around it, seen
// through its own camera. Skips without a GL context.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "src/control/on_foot_controller.h"
#include "src/util/space_scene.h"
#include "tests/support/earth_spot.h"
#include "tests/support/gl_test.h"

namespace vx {
namespace {

constexpr int W = 800, H = 450;

int lum(const Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return p[0] + p[1] + p[2];
}

TEST(OnFootGl, BlasterFlashTracerAndWireframeOnAnEarth) {
  MAKE_GL_OR_SKIP(r, METHOD_FORWARD_PLUS, W, H);
  // A spot on dry land near the equator (the poles are ice), at night with the sun below the
  // horizon, so the flash, its light on the blaster, the tracer and the lines stand out.
  const Vec3 d0 = EarthSpot::START_DIR;
  const Vec3 sun = normalized(-d0 * 0.6f - normalized(glm::cross(d0, Vec3(1.0f, 0.0f, 0.0f))));
  EarthSpot spot;
  ASSERT_TRUE(spot.build(std::move(r), W, H, "on_foot_gl_user", sun));
  SceneTree& tree = spot.tree;
  Node* scene = spot.scene;
  const Vec3 centre = spot.centre;
  const Vec3 dir = spot.dir;
  const float g = spot.ground;

  auto* walker = scene->make_child<OnFootController>();
  const Vec3 heading = normalized(glm::cross(dir, Vec3(1.0f, 0.0f, 0.0f)));
  walker->setup(centre, centre + dir * (g + OnFootController::FOOT_LIFT), heading);
  walker->_pitch = -0.15;
  walker->toggle_wireframe();
  spot.steps(3);
  ASSERT_TRUE(walker->camera()->is_current());
  ASSERT_TRUE(walker->_grounded);
  ASSERT_NE(walker->wireframe(), nullptr);

  // A shot into the ground ahead, seen one step later (flash at 0.8, tracer still shown).
  // Each picture settles over a few draws first (EarthSpot::settled).
  auto settled = [&] { return spot.settled(); };
  walker->fire();
  tree.advance(tree.physics_dt());
  const Image img = settled();
  ASSERT_FALSE(img.is_empty());
  const std::string out = std::string(testing::TempDir()) + "/on_foot_earth.png";
  EXPECT_EQ(save_png(img, out), 0);
  std::printf("walker picture: %s\n", out.c_str());
  // The same frame without one part at a time: what each part adds to the picture.
  auto without = [&](WorldNode* part) {
    part->hide();
    Image shot = settled();
    part->show();
    return shot;
  };
  const Image no_wire = without(walker->wireframe());
  const Image no_tracer = without(walker->tracer());
  const Image no_gun = without(walker->blaster());
  const Image no_flash = without(walker->muzzle());

  Camera* cam = walker->camera();
  const Vec2 m = cam->to_screen(walker->muzzle()->world_position());
  const MeshArrays& line = walker->tracer()->mesh()->surface_arrays(0);
  const Vec2 h = cam->to_screen(walker->tracer()->world_transform().xform(line.positions[1]));
  const Vec2 gun = cam->to_screen(walker->blaster()->world_position());
  std::printf("muzzle (%.0f, %.0f), hit (%.0f, %.0f), blaster (%.0f, %.0f)\n", m.x, m.y, h.x, h.y,
              gun.x, gun.y);

  // Pixels in a box where `with` is brighter (summed channels) than `base` by more than `by`.
  auto brighter = [&](const Image& with, const Image& base, int x0, int y0, int x1, int y1, int by) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(H, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(W, x1); ++x) n += lum(with, x, y) > lum(base, x, y) + by;
    return n;
  };
  // Green lines over the ground ahead.
  int greener = 0;
  for (int y = H / 2; y < H; ++y)
    for (int x = 0; x < W; ++x) greener += img.at(x, y)[1] > no_wire.at(x, y)[1] + 25;
  EXPECT_GT(greener, 500);
  // The flash lights the muzzle and around it.
  EXPECT_GT(lum(img, int(m.x), int(m.y)), 600);
  EXPECT_GT(brighter(img, no_flash, int(m.x) - 20, int(m.y) - 20, int(m.x) + 20, int(m.y) + 20, 90), 800);
  // The blaster covers the lower right, from the muzzle down.
  EXPECT_GT(gun.x, W / 2);
  EXPECT_GT(gun.y, H / 2);
  int gun_px = 0;
  for (int y = int(gun.y) - 30; y < int(gun.y) + 30; ++y)
    for (int x = int(gun.x) - 30; x < int(gun.x) + 30; ++x)
      if (x >= 0 && y >= 0 && x < W && y < H) gun_px += std::abs(lum(img, x, y) - lum(no_gun, x, y)) > 60;
  EXPECT_GT(gun_px, 600);
  // The tracer: a warm streak on the way from the muzzle to the hit, read on its outer half
  // (the flash drowns the rest).
  int streak = 0;
  for (int i = 0; i < 10; ++i) {
    const Vec2 p = m + (h - m) * (0.5f + 0.05f * float(i));
    streak += brighter(img, no_tracer, int(p.x) - 3, int(p.y) - 3, int(p.x) + 4, int(p.y) + 4, 20) > 0;
  }
  EXPECT_GE(streak, 7);
}

}  // namespace
}  // namespace vx
