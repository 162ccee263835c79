// A friendly corvette arriving through its portal, drawn through the real GL back end,
// offscreen: a third of the way into its transit its centre is in the portal's plane, the half
// that has come through is drawn and the half still behind the plane is cut away. Skips
// without a GL context.
#include <gtest/gtest.h>

#include "tests/support/gl_test.h"

#include <cstdlib>
#include <string>

#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "src/effects/portal.h"
#include "tests/support/math_expect.h"
#include "tests/support/mission_world.h"
#include "tests/support/picture_counts.h"

namespace vx {
namespace {

constexpr int W = 960, H = 540;

using test_support::diff_around;

TEST(MissionSpawnsGl, ACorvetteHalfThroughItsPortalIsCutByItsPlane) {
  MissionWorld w;
  MAKE_GL_OR_SKIP(made, METHOD_FORWARD_PLUS, W, H);
  GlRenderer* gl = made.get();
  w.provide<Renderer>(std::move(made), "Renderer");
  w.tree.set_view_size(W, H);
  const Vec3 base(0, 0, -300);
  w.open_record(Dict{
      {"id", "corvette_arrives"},
      // The player far along -Z: the corvette comes toward it along -Z.
      {"player_start", Dict::array({0, 0, -5000})},
      {"spawns", Dict::array({Dict{{"group", "harbour"}, {"ship", "cap_corvette"}, {"faction", "friendly"},
                                   {"pos", Dict::array({base.x, base.y, base.z})}, {"warp", true}}})},
  });
  const ShipGroup* group = w.runner->_groups.find("harbour");
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->ships.size(), 1u);
  CombatShip* cap = group->ships[0].get();
  ASSERT_NE(cap, nullptr);
  ASSERT_TRUE(cap->warping_in);
  const float half = cap->data->radius;  // half its length: it travels from base + half Z
  // to base - half Z

  // From the side and a little ahead, so the portal's disc is seen nearly edge on and both
  // halves of the hull lie clear of it.
  auto* cam = w.runner->make_child<Camera>();
  cam->set_position(base + Vec3(150.0f, 25.0f, -30.0f));
  cam->make_current();
  cam->turn_to(base);

  // 1.2 s for the portal, then a third of the 5.625-second transit: the centre is at the plane.
  const int frames = int(std::lround((1.2 + 5.625 / 3.0) * 60.0));
  for (int i = 0; i < frames; ++i) {
    w.tree.advance(w.tree.physics_dt());
    if (i + 3 >= frames) gl->draw(w.tree);
  }
  expect_vec(cap->world_position(), base, 0.03f * 2.0f * half);
  ASSERT_TRUE(cap->warping_in);
  const Image through = gl->screenshot(w.tree);
  ASSERT_FALSE(through.is_empty());
  EXPECT_EQ(save_png(through, testing::TempDir() + "/mission_corvette_warp.png"), 0);

  // The same view without the ship, for what lies behind it.
  cap->hide();
  gl->draw(w.tree);
  const Image empty = gl->screenshot(w.tree);
  ASSERT_FALSE(empty.is_empty());
  EXPECT_EQ(save_png(empty, testing::TempDir() + "/mission_corvette_warp_empty.png"), 0);

  const Vec2 out = cam->to_screen(base + Vec3(0.0f, 0.0f, -0.5f * half));  // come through
  const Vec2 in = cam->to_screen(base + Vec3(0.0f, 0.0f, 0.5f * half));    // still behind
  ASSERT_GT(out.x, 0.0f);
  ASSERT_LT(in.x, float(W));
  EXPECT_GT(diff_around(through, empty, out, 6), 20.0) << "the half that has come through is drawn";
  EXPECT_LT(diff_around(through, empty, in, 6), 4.0) << "the half behind the plane is cut away";
}

}  // namespace
}  // namespace vx
