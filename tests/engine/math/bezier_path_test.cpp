#include "engine/math/bezier_path.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/math_expect.h"

namespace vx {
namespace {

// A bending path through the three axes: up has to be carried, not read off the world.
BezierPath winding_path() {
  BezierPath p;
  p.add_point(Vec3(0.0f), Vec3(0.0f), Vec3(0.0f, 0.0f, -40.0f));
  p.add_point(Vec3(60.0f, 20.0f, -120.0f), Vec3(-30.0f, -10.0f, 20.0f), Vec3(30.0f, 10.0f, -20.0f));
  p.add_point(Vec3(0.0f, 70.0f, -260.0f), Vec3(40.0f, -5.0f, 30.0f), Vec3(-40.0f, 5.0f, -30.0f));
  p.add_point(Vec3(-90.0f, 40.0f, -300.0f), Vec3(30.0f, 10.0f, -10.0f), Vec3(0.0f));
  p.bake();
  return p;
}

TEST(BezierPath, StraightLineIsMeasuredAndSampledEverySixMetres) {
  BezierPath p;
  p.add_point(Vec3(0.0f), Vec3(0.0f), Vec3(0.0f, 0.0f, -10.0f));
  p.add_point(Vec3(0.0f, 0.0f, -100.0f), Vec3(0.0f, 0.0f, 10.0f), Vec3(0.0f));
  EXPECT_NEAR(p.length(), 100.0f, 1e-3f);
  // 0, 6, ..., 96 and the end: the last interval is the shorter one.
  ASSERT_EQ(p.baked_points().size(), 18u);
  expect_vec(p.baked_points()[1], Vec3(0.0f, 0.0f, -6.0f), 1e-3f);
  expect_vec(p.baked_points().back(), Vec3(0.0f, 0.0f, -100.0f));
  expect_vec(p.point_at(50.0f), Vec3(0.0f, 0.0f, -50.0f), 1e-3f);
  expect_vec(p.point_at(-5.0f), Vec3(0.0f));                     // clamped to the start
  expect_vec(p.point_at(500.0f), Vec3(0.0f, 0.0f, -100.0f));     // and to the end
  expect_vec(p.up_at(73.0f), UP);
  EXPECT_NEAR(p.nearest_offset(Vec3(30.0f, -4.0f, -37.5f)), 37.5f, 1e-3f);
  EXPECT_NEAR(p.nearest_offset(Vec3(0.0f, 0.0f, 40.0f)), 0.0f, 1e-4f);
}

TEST(BezierPath, SamplesLieOnTheCurveAtEvenArcLength) {
  const BezierPath p = winding_path();
  const auto& pts = p.baked_points();
  ASSERT_GT(pts.size(), 40u);
  for (size_t i = 1; i + 1 < pts.size(); ++i) {
    SCOPED_TRACE(i);
    // Chords of 6 m of a gently bending arc are just short of 6 m.
    const float chord = glm::length(pts[i] - pts[i - 1]);
    EXPECT_LE(chord, 6.0f + 1e-3f);
    EXPECT_GT(chord, 5.95f);
  }
  EXPECT_GT(p.length(), 0.0f);
  expect_vec(pts.back(), Vec3(-90.0f, 40.0f, -300.0f), 1e-3f);
}

TEST(BezierPath, UpIsCarriedWithoutTwist) {
  const BezierPath p = winding_path();
  const auto& pts = p.baked_points();
  const auto& ups = p.baked_ups();
  ASSERT_EQ(ups.size(), pts.size());
  for (size_t i = 1; i + 1 < pts.size(); ++i) {
    SCOPED_TRACE(i);
    const Vec3 dir = glm::normalize(pts[i + 1] - pts[i - 1]);
    EXPECT_NEAR(glm::length(ups[i]), 1.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(ups[i], dir), 0.0f, 1e-3f);  // square to the path
    // Carried, the up turns only as much as the direction does between samples.
    const Vec3 prev_dir = glm::normalize(pts[i] - pts[i > 1 ? i - 2 : 0]);
    const float turn = std::acos(std::clamp(glm::dot(dir, prev_dir), -1.0f, 1.0f));
    const float up_turn = std::acos(std::clamp(glm::dot(ups[i], ups[i - 1]), -1.0f, 1.0f));
    EXPECT_LE(up_turn, turn + 2e-3f);
  }
  // A path that only turns within a level plane keeps the world's up all along.
  BezierPath flat;
  flat.add_point(Vec3(0.0f), Vec3(0.0f), Vec3(0.0f, 0.0f, -50.0f));
  flat.add_point(Vec3(100.0f, 0.0f, -100.0f), Vec3(-50.0f, 0.0f, 0.0f), Vec3(0.0f));
  for (float o = 0.0f; o <= flat.length(); o += 17.0f) expect_vec(flat.up_at(o), UP, 1e-4f);
}

TEST(BezierPath, NearestOffsetMatchesAnExhaustiveSearch) {
  const BezierPath p = winding_path();
  // Brute force over fine steps of the baked polyline.
  auto brute = [&](const Vec3& q) {
    float best = 1e30f, at = 0.0f;
    for (float o = 0.0f; o <= p.length(); o += 0.05f) {
      const float d = glm::length(p.point_at(o) - q);
      if (d < best) best = d, at = o;
    }
    return at;
  };
  const Vec3 probes[] = {{0, 0, 0},      {50, 30, -100}, {-200, 0, 0}, {10, 60, -250},
                         {-80, 45, -310}, {20, -40, -150}, {0, 0, -500}};
  for (const Vec3& q : probes) {
    SCOPED_TRACE(testing::Message() << q.x << "," << q.y << "," << q.z);
    const float got = p.nearest_offset(q);
    // The same distance (a tie between two far parts of the path may pick either).
    EXPECT_NEAR(glm::length(p.point_at(got) - q), glm::length(p.point_at(brute(q)) - q), 0.02f);
  }
}

TEST(BezierPath, PathsOfNoLengthAnswerTheirOnlyPoint) {
  BezierPath none;
  EXPECT_EQ(none.length(), 0.0f);
  expect_vec(none.point_at(3.0f), Vec3(0.0f));
  EXPECT_EQ(none.nearest_offset(Vec3(5.0f)), 0.0f);
  BezierPath one;
  one.add_point(Vec3(1.0f, 2.0f, 3.0f));
  expect_vec(one.point_at(10.0f), Vec3(1.0f, 2.0f, 3.0f));
  expect_vec(one.up_at(0.0f), UP);
  // Adding a point after a query bakes again.
  one.add_point(Vec3(1.0f, 2.0f, -27.0f));
  EXPECT_NEAR(one.length(), 30.0f, 1e-3f);
}

}  // namespace
}  // namespace vx
