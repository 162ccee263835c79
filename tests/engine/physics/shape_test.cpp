/*
 * Checks how Shape's factory functions deal with untidy input such as repeated points, NaN,
 * negative sizes and incomplete triangles. convex_hull can refuse, so it returns a ShapeResult
 * whose ok, error and shape are checked together. box, capsule and triangle_mesh return a Shape
 * directly, with bad values corrected or bad triangles left out, and an empty shape when no
 * triangle is left.
 */
#include "engine/physics/shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vx {
namespace {

// The bits of i choose the signs, so i = 6 gives (-h, h, h).
std::vector<Vec3> cube_corners(float h) {
  std::vector<Vec3> out;
  for (int i = 0; i < 8; ++i) out.emplace_back(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h);
  return out;
}

TEST(Shape, HullKeepsOnlyTheCorners) {
  // What a model hands over: each corner repeated per face with rounding noise, plus points
  // on edges, on faces and inside, and a stray NaN.
  std::vector<Vec3> pts;
  for (const Vec3& c : cube_corners(1.0f)) {
    pts.push_back(c);
    pts.push_back(c + Vec3(1e-8f, -1e-8f, 0.0f));
  }
  pts.push_back({1.0f, 0.0f, 0.0f});  // face centre
  pts.push_back({1.0f, 1.0f, 0.0f});  // edge midpoint
  pts.push_back({0.2f, -0.3f, 0.1f});  // inside
  pts.push_back({std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f});

  ShapeResult r = Shape::convex_hull(pts);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.shape.kind(), ShapeKind::CONVEX_HULL);
  // Twenty points went in: 16 corner copies, three others on or in the cube, and the NaN.
  ASSERT_EQ(r.shape.points().size(), 8u);
  // fabs lets one check serve all eight corners, whatever order the hull lists them in.
  for (const Vec3& p : r.shape.points()) {
    EXPECT_NEAR(std::fabs(p.x), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(p.y), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(p.z), 1.0f, 1e-5f);
  }
  // A cube has 12 edges, each listed once.
  EXPECT_EQ(r.shape.hull_edges().size(), 24u);
  Bounds b = r.shape.bounds();
  EXPECT_NEAR(b.position.x, -1.0f, 1e-5f);
  EXPECT_NEAR(b.size.y, 2.0f, 1e-5f);
}

TEST(Shape, HullWithFewerThanFourCornersIsRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Vec3> points;
    const char* says;
  };
  // says holds the corner count the error must name, taken after repeats, points between others
  // and NaN are gone. Five points on a line leave just the two ends, and a point 1e-9 from the
  // origin counts as the origin.
  const Case cases[] = {
      {"nothing", {}, "0 distinct corners"},
      {"3 distinct points, repeated",
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1e-9f, 0, 0}},
       "3 distinct corners"},
      {"points on one line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},
       "2 distinct corners"},
      {"a triangle and a point inside it", {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 0}},
       "3 distinct corners"},
      {"NaN makes up the fourth", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {nan, 0, 1}},
       "3 distinct corners"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeResult r = Shape::convex_hull(c.points);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.shape.is_none());
    // Searching for a fragment leaves the rest of the message free to change.
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("at least 4"), std::string::npos) << r.error;
  }
  // Four corners, even flat ones, make a hull.
  EXPECT_TRUE(Shape::convex_hull(std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}).ok);
}

TEST(Shape, SizesAndMeshes) {
  // Each component is handled by itself: 2 passes through, while -1 and NaN both become 0.
  EXPECT_EQ(Shape::box({2, -1, std::nanf("")}).size(), Vec3(2, 0, 0));
  Shape cap = Shape::capsule(1.0f, 0.5f);  // shorter than its two caps
  // Two caps of radius 1 already take up a height of 2, so the requested 0.5 is raised to 2.
  EXPECT_FLOAT_EQ(cap.height(), 2.0f);
  EXPECT_EQ(cap.bounds().size, Vec3(2, 2, 2));

  // Corners are read in threes, so these ten make three triangles and one spare. A NaN costs its
  // whole triangle; removing just that point would shift every later corner into the wrong
  // triangle.
  std::vector<Vec3> corners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},                    // kept
                               {std::nanf(""), 0, 0}, {1, 1, 0}, {0, 1, 1},       // dropped
                               {0, 0, 1}, {1, 0, 1}, {0, 1, 1},                    // kept
                               {5, 5, 5}};                                        // leftover
  Shape mesh = Shape::triangle_mesh(corners);
  EXPECT_EQ(mesh.kind(), ShapeKind::TRIANGLE_MESH);
  EXPECT_EQ(mesh.triangle_count(), 2u);
  EXPECT_FALSE(mesh.is_convex());
  // Two corners cannot fill one triangle, so nothing remains to build a mesh from.
  EXPECT_TRUE(Shape::triangle_mesh(std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}}).is_none());
}

}  // namespace
}  // namespace vx
