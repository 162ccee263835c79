/*
 * Checks the line geometry that outline_mesh builds for each kind of shape used here, from a box
 * to an empty Shape. Each non-empty outline first goes through expect_lines, which checks that the
 * indices form pairs and stay in range. The tests then measure it, either by the bounds its lines
 * cover or by walking the index pairs as edges.
 */
#include "engine/physics/shape_outline.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <utility>

namespace vx {
namespace {

// Only vertices named by an index count, so a position that no line uses cannot widen the result.
// lo and hi start inverted, so the first vertex replaces both.
Bounds extent(const MeshArrays& m) {
  Vec3 lo(1e30f), hi(-1e30f);
  for (uint32_t i : m.indices) lo = glm::min(lo, m.positions[i]), hi = glm::max(hi, m.positions[i]);
  return Bounds{lo, hi - lo};
}

void expect_lines(const MeshArrays& m) {
  EXPECT_EQ(m.primitive, Primitive::LINES);
  ASSERT_FALSE(m.indices.empty());
  EXPECT_EQ(m.indices.size() % 2, 0u);
  for (uint32_t i : m.indices) ASSERT_LT(i, m.positions.size());
}

TEST(ShapeOutline, BoxSpansItsExtents) {
  MeshArrays m = outline_mesh(Shape::box({4, 2, 6}));
  expect_lines(m);
  Bounds b = extent(m);
  EXPECT_EQ(b.position, Vec3(-2, -1, -3));
  EXPECT_EQ(b.size, Vec3(4, 2, 6));
  // Its 12 edges, each along one axis with the box's length on that axis.
  ASSERT_EQ(m.indices.size(), 24u);
  for (size_t i = 0; i < m.indices.size(); i += 2) {
    Vec3 d = glm::abs(m.positions[m.indices[i + 1]] - m.positions[m.indices[i]]);
    int axes = (d.x > 0) + (d.y > 0) + (d.z > 0);
    EXPECT_EQ(axes, 1);
    // With one non-zero axis, a match can only come from that axis: (4, 0, 0) passes and (0, 4, 0)
    // does not. Half sizes 2, 1 and 3 are exact in float, so == will do.
    EXPECT_TRUE(d.x == 4 || d.y == 2 || d.z == 6);
  }
}

TEST(ShapeOutline, RoundShapesSpanTheirSize) {
  MeshArrays sphere = outline_mesh(Shape::sphere(3.0f));
  expect_lines(sphere);
  // A single flat ring would pass this check too; the extents below demand reach along all three
  // axes.
  for (uint32_t i : sphere.indices) EXPECT_NEAR(glm::length(sphere.positions[i]), 3.0f, 1e-4f);
  Bounds sb = extent(sphere);
  EXPECT_NEAR(sb.size.x, 6.0f, 1e-4f);
  EXPECT_NEAR(sb.size.y, 6.0f, 1e-4f);
  EXPECT_NEAR(sb.size.z, 6.0f, 1e-4f);

  MeshArrays cap = outline_mesh(Shape::capsule(1.0f, 5.0f));
  expect_lines(cap);
  Bounds cb = extent(cap);
  EXPECT_NEAR(cb.size.y, 5.0f, 1e-4f);  // tip to tip along Y
  EXPECT_NEAR(cb.size.x, 2.0f, 1e-4f);
  EXPECT_NEAR(cb.size.z, 2.0f, 1e-4f);
}

TEST(ShapeOutline, HullAndMeshDrawEachEdgeOnce) {
  std::vector<Vec3> corners;
  // Bits 0, 1 and 2 of i pick the signs of x, y and z, so corner 5 is (1, -1, 1). The face table
  // below relies on this numbering.
  for (int i = 0; i < 8; ++i) corners.emplace_back(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
  ShapeResult hull = Shape::convex_hull(corners);
  ASSERT_TRUE(hull.ok);
  MeshArrays hm = outline_mesh(hull.shape);
  expect_lines(hm);
  EXPECT_EQ(hm.indices.size(), 24u);

  // A cube as 12 triangles: 12 box edges and 6 face diagonals; each shared edge drawn once.
  const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                           {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  std::vector<Vec3> tris;
  for (const auto& f : faces) {
    // Splits each quad along one diagonal: {0, 1, 3, 2} gives triangles 0 1 3 and 0 3 2.
    for (int k : {0, 1, 2, 0, 2, 3}) tris.push_back(corners[size_t(f[k])]);
  }
  MeshArrays mm = outline_mesh(Shape::triangle_mesh(tris));
  expect_lines(mm);
  std::set<std::pair<std::array<float, 3>, std::array<float, 3>>> unique;
  for (size_t i = 0; i < mm.indices.size(); i += 2) {
    Vec3 a = mm.positions[mm.indices[i]], b = mm.positions[mm.indices[i + 1]];
    std::array<float, 3> pa{a.x, a.y, a.z}, pb{b.x, b.y, b.z};
    // Puts the two ends in a fixed order, so an edge and its reverse give the same key and a
    // repeat in either direction is caught.
    if (pb < pa) std::swap(pa, pb);
    EXPECT_TRUE(unique.insert({pa, pb}).second) << "edge drawn twice";
  }
  EXPECT_EQ(unique.size(), 18u);

  EXPECT_TRUE(outline_mesh(Shape()).positions.empty());
}

}  // namespace
}  // namespace vx
