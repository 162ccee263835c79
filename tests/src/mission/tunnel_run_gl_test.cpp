// The tunnel through the real GL back end, offscreen, from a camera on the course: the walls
// drawn from inside (lighter above), a lamp band glowing warm, and the sky through a vista
// window. Skips without a GL context.
#include <gtest/gtest.h>

#include "tests/support/gl_test.h"

#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "src/mission/tunnel_run.h"
#include "tests/support/picture_counts.h"

namespace vx {
namespace {

constexpr int W = 480, H = 270;

using test_support::luminance;

double mean_luminance(const Image& img, int y0, int y1) {
  long sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < img.width; ++x) sum += luminance(img, x, y);
  return double(sum) / double((y1 - y0) * img.width);
}

TEST(TunnelRunGl, WallsLampsAndTheVistaShowFromInside) {
  SceneTree tree;
  tree.make_active();
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, W, H);
  tree.set_view_size(W, H);
  auto* player = tree.root()->make_child<WorldNode>("Player");
  auto* tunnel = tree.root()->make_child<TunnelRun>();
  tunnel->setup(Dict::parse(R"({"vistas": [1]})"), player);
  auto* cam = tree.root()->make_child<Camera>("Camera");
  cam->set_fov(70.0f);
  cam->set_far(5000.0f);
  cam->make_current();

  // Down the course from 40 m before the band at 65 m.
  const Transform at = tunnel->frame_at(25.0);
  cam->set_transform(at);
  Image img = gl->screenshot(tree);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, testing::TempDir() + "/tunnel_down.png"), 0);
  // Walls everywhere round the middle, none of it black, the ceiling lighter than the floor.
  const double top = mean_luminance(img, 0, H / 6), bottom = mean_luminance(img, H - H / 6, H);
  EXPECT_GT(bottom, 90.0);
  EXPECT_GT(top, bottom * 1.1);
  // The band, where it stands clear of the wall: beside a tube corner (22.5 degrees), on the
  // chord between its own corners at 0 and 45 degrees.
  const Transform band = tunnel->frame_at(65.0);
  const float r = 0.965f * float(tunnel->radius_at(65.0)) * std::cos(PI / 8.0f);
  const float a = PI / 8.0f;
  const Vec2 p = cam->to_screen(band.xform(Vec3(std::cos(a), std::sin(a), 0.0f) * r));
  ASSERT_GT(p.x, 2.0f);
  ASSERT_LT(p.x, float(W - 2));
  int warm = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const uint8_t* px = img.at(int(p.x) + dx, int(p.y) + dy);
      warm += px[0] > 220 && px[0] >= px[2] + 20;
    }
  EXPECT_GT(warm, 0) << "no lamp colour near " << p.x << "," << p.y;

  // Up through the window of segment 1: the sky, darker than any wall.
  const int s0 = tunnel->vista_side(1);
  const float m = (float(s0) + 1.5f) / 8.0f * TAU;
  const double mid = tunnel->ring_offset(1, 7);
  for (int n = 0; n < 6; ++n) tunnel->on_physics_step(1.0 / 60.0);  // the player stays at 0
  const Transform f = tunnel->frame_at(mid);
  // Looking at the gap between the middle two bars, from the spine.
  const double gap = tunnel->ring_offset(1, 4) + (tunnel->ring_offset(1, 10) - tunnel->ring_offset(1, 4)) * 0.4;
  const Vec3 target = tunnel->frame_at(gap).xform(Vec3(std::cos(m), std::sin(m), 0.0f) * 40.0f);
  cam->set_transform(Transform(facing(target - f.origin, f.up()), f.origin));
  img = gl->screenshot(tree);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, testing::TempDir() + "/tunnel_vista.png"), 0);
  EXPECT_LT(luminance(img, W / 2, H / 2), 90) << "the window's middle shows the sky";
}

}  // namespace
}  // namespace vx
