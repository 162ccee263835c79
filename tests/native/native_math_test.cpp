// The NativeMath extension through the loader: finding and refusing libraries, the probe, and
// the contract of the four batch calls (layouts, factions, empty input, the ribbon's shape).
#include "native/batch_laws.h"
#include "native/native_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/ext/extensions.h"
#include "engine/os/os.h"
#include "src/core/diag.h"
#include "src/core/native_ext.h"

namespace vx {
namespace {

class NativeMathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Extensions::clear();
    ASSERT_TRUE(Extensions::load(VX_NATIVE_LIB).ok);
    nm = make_native_math();
    ASSERT_NE(nm, nullptr);
  }
  void TearDown() override { Extensions::clear(); }
  std::unique_ptr<NativeMathApi> nm;
  std::vector<float> out;
};

TEST(NativeLoader, OneSearchPathAndCleanRefusals) {
  EXPECT_EQ(native_library_path("/opt/game/bin/voxmerion", nullptr),
            "/opt/game/bin/libvoxmerion_native.so");
  EXPECT_EQ(native_library_path("/opt/game/bin/voxmerion", ""), "/opt/game/bin/libvoxmerion_native.so");
  EXPECT_EQ(native_library_path("/opt/game/bin/voxmerion", "/x/y.so"), "/x/y.so");

  Extensions::clear();
  const ExtensionLoad missing = Extensions::load("/nonexistent/libvoxmerion_native.so");
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.error.empty());
  // A real library without the entry point registers nothing.
  const ExtensionLoad foreign = Extensions::load("libm.so.6");
  EXPECT_FALSE(foreign.ok);
  EXPECT_FALSE(Extensions::has(NATIVE_CLASS));
  EXPECT_EQ(make_native_math(), nullptr);
  EXPECT_FALSE(probe_native_math().present);
}

TEST(NativeLoader, DisabledOrMissingLeavesTheClassUnregistered) {
  Extensions::clear();
  char arg0[] = "/nonexistent/dir/voxmerion";
  char* argv[] = {arg0, nullptr};
  Os os(1, argv);
  os.set_executable_path("/nonexistent/dir/voxmerion");
  unsetenv(NATIVE_ENV);
  EXPECT_FALSE(load_native_extension(os, false));  // nothing beside the executable
  setenv(NATIVE_ENV, VX_NATIVE_LIB, 1);
  EXPECT_FALSE(load_native_extension(os, true));  // --no-native
  EXPECT_FALSE(Extensions::has(NATIVE_CLASS));
  EXPECT_TRUE(load_native_extension(os, false));
  const NativeProbe p = probe_native_math();
  EXPECT_TRUE(p.present);
  EXPECT_EQ(p.ping, "pong");
  EXPECT_EQ(p.vadd, "5");
  unsetenv(NATIVE_ENV);
  Extensions::clear();
}

TEST_F(NativeMathTest, BoltHitsNeverTouchTheItemsOwnFactionAndPickTheFirstAlongThePath) {
  // Two bolts flying -Z at 600 m/s; fighters ahead at 5 m (faction 1) and 8 m (faction 2).
  const float pos[] = {0, 0, 0, 0, 0, 0};
  const float vel[] = {0, 0, -600, 0, 0, -600};
  const int fac[] = {1, 3};
  const float margin[] = {0.4f, 0.4f};
  const float fpos[] = {0, 0, -5, 0, 0, -8};
  const float fvel[] = {0, 0, 0, 0, 0, 0};
  const float frad[] = {2, 2};
  const int ffac[] = {1, 2};
  const float shapes[30] = {};  // no hit boxes: spheres of 0.9 x radius
  nm->bolt_fighter_hits(pos, vel, fac, margin, 2, fpos, fvel, frad, ffac, shapes, 2, 1.0f / 60.0f,
                        out);
  ASSERT_EQ(out.size(), 12u);
  EXPECT_EQ(out[6], 1.0f);  // bolt 0 (faction 1) passes its own side's fighter 0
  EXPECT_EQ(out[9], 0.0f);  // bolt 1 meets fighter 0 first
  // Bolt 1's contact: its closest approach to the fighter along this step's path.
  EXPECT_NEAR(out[5], -5.0f, 1e-4f);
  // No fighters: every index negative, contacts at the start.
  nm->bolt_fighter_hits(pos, vel, fac, margin, 2, fpos, fvel, frad, ffac, shapes, 0, 1.0f / 60.0f,
                        out);
  EXPECT_LT(out[6], 0.0f);
  EXPECT_LT(out[9], 0.0f);
  nm->bolt_fighter_hits(pos, vel, fac, margin, 0, fpos, fvel, frad, ffac, shapes, 2, 1.0f / 60.0f,
                        out);
  EXPECT_TRUE(out.empty());
}

TEST_F(NativeMathTest, BoltHitsTestTheTurnedHitBoxLikeTheCompiledLaw) {
  // A fighter of radius 2 whose hit box is 12 m long along its own X, turned a quarter about Y
  // so that the long side lies along world Z. Bolts fly -X past it at 0, 4 and 7 m in Z: the
  // sphere (reach 2.2 m) takes only the first, the box (6 + 0.4 m) the first two.
  const float pos[] = {20, 0, 0, 20, 0, 4, 20, 0, 7};
  const float vel[] = {-1800, 0, 0, -1800, 0, 0, -1800, 0, 0};
  const int fac[] = {1, 1, 1};
  const float margin[] = {0.4f, 0.4f, 0.4f};
  const float fpos[] = {0, 0, 0};
  const float fvel[] = {0, 0, 0};
  const float frad[] = {2};
  const int ffac[] = {2};
  // The inverse of a quarter turn about Y (world Z to own X), then centre and half extents.
  const float shapes[15] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 6, 1, 1};
  nm->bolt_fighter_hits(pos, vel, fac, margin, 3, fpos, fvel, frad, ffac, shapes, 1, 1.0f / 60.0f,
                        out);
  ASSERT_EQ(out.size(), 18u);
  EXPECT_EQ(out[9], 0.0f);
  EXPECT_EQ(out[12], 0.0f);
  EXPECT_LT(out[15], 0.0f);
  EXPECT_NEAR(out[3], 1.4f, 1e-3f);  // bolt 1 enters the box's face 1 + 0.4 m from its centre
  // The game's own compiled law gives the same floats.
  std::vector<float> own;
  batch::Scratch scratch;
  batch::bolt_fighter_hits(pos, vel, fac, margin, 3, fpos, fvel, frad, ffac, shapes, 1,
                           1.0f / 60.0f, scratch, own);
  EXPECT_EQ(own, out);
}

TEST_F(NativeMathTest, CollisionsPushOverlapsApartAndReportTheClosingSpeed) {
  // Two fighters of radius 5 overlapping by 2 m, closing at 70 m/s in all; one alone far away.
  const float pos[] = {0, 0, 0, 8, 0, 0, 500, 0, 0};
  const float vel[] = {35, 0, 0, -35, 0, 0, 0, 0, 0};
  const float rad[] = {5, 5, 5};
  nm->resolve_collisions(pos, vel, rad, 3, 64.0f, out);
  ASSERT_EQ(out.size(), 27u);
  EXPECT_NEAR(out[0], -1.0f, 1e-5f);  // each moves half of the overlap
  EXPECT_NEAR(out[3], 9.0f, 1e-5f);
  EXPECT_NEAR(out[9], 0.0f, 1e-5f);   // approaching components removed
  EXPECT_NEAR(out[12], 0.0f, 1e-5f);
  EXPECT_NEAR(out[18], 35.0f, 1e-4f);  // its own closing speed against the other
  EXPECT_EQ(out[19], 1.0f);
  EXPECT_EQ(out[22], 0.0f);
  EXPECT_EQ(out[25], -1.0f);  // the lone one touched nothing
  EXPECT_EQ(out[6], 500.0f);
}

TEST_F(NativeMathTest, HomingDropsThenIgnitesTowardTheTargetAndCapsLeadAndSpeed) {
  const float pos[] = {0, 0, 0};
  const float vel[] = {0, -12, 0};
  const float tpos[] = {0, 0, -500};
  const float tvel[] = {0, 0, 0};
  const int has[] = {1};
  float life[] = {10.0f};
  float ign[] = {0.5f};
  std::vector<float> p(pos, pos + 3), v(vel, vel + 3);
  const float dt = 1.0f / 60.0f;
  int steps = 0;
  while (ign[0] > 0.0f && steps < 100) {
    nm->missile_homing(p.data(), v.data(), tpos, tvel, has, life, ign, 1, 3.9f, 110.0f, 78.0f, dt, out);
    p.assign(out.begin(), out.begin() + 3);
    v.assign(out.begin() + 3, out.begin() + 6);
    life[0] = out[6];
    ign[0] = out[7];
    ++steps;
  }
  EXPECT_EQ(steps, 30);
  // Lit: at least 12 m/s straight at the target.
  const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  EXPECT_NEAR(speed, 12.0f, 1e-3f);
  EXPECT_LT(v[2], -11.9f);
  for (int i = 0; i < 200; ++i) {
    nm->missile_homing(p.data(), v.data(), tpos, tvel, has, life, ign, 1, 3.9f, 110.0f, 78.0f, dt, out);
    p.assign(out.begin(), out.begin() + 3);
    v.assign(out.begin() + 3, out.begin() + 6);
  }
  EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 110.0f, 1e-2f);
}

TEST_F(NativeMathTest, TrailRibbonShape) {
  // One ribbon of three points along -Z seen from above; radius 6 gives a head width of 0.78.
  const float pts[] = {0, 0, 0, 0, 0, -10, 0, 0, -20};
  const int counts[] = {3};
  const float width[] = {0.78f};
  const float tint[] = {0.5f, 2.2f, 1.0f, 1.0f};
  const float seed[] = {4.0f};
  const float cam[] = {0, 50, -10};
  std::vector<float> uv, col, uv2;
  for (float ab : {0.0f, 1.0f}) {
    const float w0[] = {width[0] * (1.0f + 0.9f * ab)};  // the field passes lerp(1, 1.9, ab)
    nm->trail_field_build(pts, counts, w0, &ab, seed, tint, 1, cam, out, uv, col, uv2);
    ASSERT_EQ(out.size(), 12u * 3u);  // two segments, two triangles each
    ASSERT_EQ(uv.size(), 12u * 2u);
    ASSERT_EQ(col.size(), 12u * 4u);
    ASSERT_EQ(uv2.size(), 12u * 2u);
    // Half widths at t = 0, 0.5, 1 from the vertices of the first and second segments.
    auto half = [&](int v) { return std::abs(out[size_t(3 * v)]); };
    EXPECT_NEAR(half(0), w0[0] * 0.25f, 1e-5f);
    EXPECT_NEAR(half(2), w0[0] * 0.625f, 1e-5f);
    EXPECT_NEAR(half(8), w0[0] * 1.0f, 1e-5f);
    EXPECT_NEAR(col[3], 0.0f, 1e-6f);                   // alpha t^1.4 at the tail
    EXPECT_NEAR(col[2 * 4 + 3], std::pow(0.5f, 1.4f), 1e-5f);  // ≈ 0.379
    EXPECT_NEAR(col[8 * 4 + 3], 1.0f, 1e-6f);
    EXPECT_NEAR(col[0], ab > 0.0f ? 2.8f : 0.5f, 1e-5f);  // hue toward (2.8, 1.6, 0.9)
    EXPECT_EQ(uv2[0], ab);
    EXPECT_EQ(uv2[1], 4.0f);
  }
  EXPECT_NEAR(0.78f * 1.9f, 1.482f, 1e-5f);
  // Under two points: nothing to draw.
  const int one[] = {1};
  const float ab0 = 0.0f;
  nm->trail_field_build(pts, one, width, &ab0, seed, tint, 1, cam, out, uv, col, uv2);
  EXPECT_TRUE(out.empty() && uv.empty() && col.empty() && uv2.empty());
}

}  // namespace
}  // namespace vx
