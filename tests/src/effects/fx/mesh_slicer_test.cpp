/*
 * Cuts meshes built in memory into pieces and checks what comes back, with no scene tree or state
 * shared between tests. The builders below make surfaces whose triangle count and outline are
 * known, Mesh::from_arrays wraps them, and slice returns pieces that each carry a mesh and a
 * centroid. The tests then keep accounts: vertices summed over the pieces must match the source,
 * and a piece's positions plus its centroid must lie on the source again. Both ways of cutting are
 * covered, by seeded cells and by even slabs along an axis.
 */
#include "src/effects/fx/mesh_slicer.h"

#include <gtest/gtest.h>

#include "engine/render/primitives.h"

namespace vx {
namespace {

// The four long sides of a box (size x, y, z), cut into `rings` bands along Z: many small
// triangles evenly spread along the length, as an indexed surface with normals and UVs.
MeshArrays banded_box(Vec3 size, int rings) {
  MeshArrays a;
  Vec3 h = size * 0.5f;
  // The first corner is repeated at the end, so the fourth side can read corners[side + 1] without
  // wrapping.
  const Vec2 corners[5] = {{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}, {-h.x, -h.y}};
  for (int side = 0; side < 4; ++side) {
    Vec2 c0 = corners[side], c1 = corners[side + 1];
    // The middle of a side, seen from the box's centre, points straight out of it: side 0 runs
    // along -h.y, so its normal is -Y.
    Vec3 n = glm::normalize(Vec3((c0 + c1) * 0.5f, 0.0f));
    // Sides share no vertices, because the two sides meeting at an edge need different normals
    // there.
    uint32_t base = uint32_t(a.positions.size());
    for (int r = 0; r <= rings; ++r) {
      float z = -h.z + size.z * float(r) / float(rings);
      // c0 goes in before c1, which the index arithmetic below relies on: i and i + 1 are this
      // ring's pair, i + 2 and i + 3 the next ring's.
      for (Vec2 c : {c0, c1}) {
        a.positions.push_back(Vec3(c, z));
        a.normals.push_back(n);
        a.uvs.push_back(Vec2(c == c0 ? 0.0f : 1.0f, float(r) / float(rings)));
      }
    }
    for (int r = 0; r < rings; ++r) {
      uint32_t i = base + uint32_t(r) * 2;
      // Two triangles per band, wound counter-clockwise seen from outside. The surface has 4 x
      // rings x 6 indices, so 30 rings give 720.
      for (uint32_t v : {i, i + 1, i + 3, i, i + 3, i + 2}) a.indices.push_back(v);
    }
  }
  return a;
}

// The same triangles written out as a plain list.
MeshArrays unindexed(const MeshArrays& in) {
  MeshArrays a;
  for (uint32_t i : in.indices) {
    a.positions.push_back(in.positions[i]);
    if (!in.normals.empty()) a.normals.push_back(in.normals[i]);
    if (!in.uvs.empty()) a.uvs.push_back(in.uvs[i]);
  }
  return a;
}

// Sums in double, so that adding up many vertices does not eat into the small tolerance of the
// tests. The list must not be empty: 0 / 0 gives NaN.
Vec3 mean(const std::vector<Vec3>& ps) {
  glm::dvec3 s(0.0);
  for (const Vec3& p : ps) s += glm::dvec3(p);
  return Vec3(s / double(ps.size()));
}

TEST(MeshSlicer, AbsentEmptyAndTriangleLessMeshesGiveNoPieces) {
  EXPECT_TRUE(MeshSlicer::slice(nullptr, 12).empty());
  EXPECT_TRUE(MeshSlicer::slice(Mesh::make(), 12).empty());
  MeshArrays two;
  two.positions = {Vec3(0), Vec3(1, 0, 0)};
  EXPECT_TRUE(MeshSlicer::slice(Mesh::from_arrays(two), 12).empty());
  MeshArrays bad = make_box(Vec3(1));
  // One bad index is enough to reject the whole mesh, even though the box's other triangles are
  // sound.
  bad.indices.back() = 9999;  // past the vertices
  EXPECT_TRUE(MeshSlicer::slice(Mesh::from_arrays(bad), 4).empty());
}

TEST(MeshSlicer, FewTrianglesLimitThePieces) {
  MeshArrays five;
  for (int t = 0; t < 5; ++t)
    for (Vec3 v : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}) five.positions.push_back(v + Vec3(3.0f * t, 0, 0));
  for (bool axis : {false, true}) {
    auto pieces = MeshSlicer::slice(Mesh::from_arrays(five), 12, 7, axis);
    EXPECT_GE(pieces.size(), 1u);
    EXPECT_LE(pieces.size(), 5u);
    size_t verts = 0;
    for (const auto& p : pieces) verts += p.mesh->surface_arrays(0).vertex_count();
    EXPECT_EQ(verts, 15u) << "every triangle lands in exactly one piece";
  }
}

TEST(MeshSlicer, AxisModeCutsEvenSlabsAlongTheLongestAxis) {
  // 30 bands over three slabs put every cut on a band's edge, so each slab gets exactly 10 bands
  // of 4 sides.
  auto box = Mesh::from_arrays(banded_box(Vec3(2, 2, 10), 30));
  auto slabs = MeshSlicer::slice(box, 3, 0, true);
  ASSERT_EQ(slabs.size(), 3u);
  // Slab centres at 1/6, 1/2 and 5/6 of the Z extent: front, middle, rear.
  const float want[3] = {-10.0f / 3.0f, 0.0f, 10.0f / 3.0f};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(slabs[k].centroid.z, want[k], 1e-4f);
    EXPECT_NEAR(slabs[k].centroid.x, 0.0f, 1e-5f);
    EXPECT_EQ(slabs[k].mesh->surface_arrays(0).vertex_count(), 4u * 10 * 6);
  }
  // A cube (equal extents) is cut along X.
  auto cube = MeshSlicer::slice(Mesh::from_arrays(make_box(Vec3(2))), 2, 0, true);
  ASSERT_EQ(cube.size(), 2u);
  EXPECT_LT(cube[0].centroid.x, -0.1f);
  EXPECT_GT(cube[1].centroid.x, 0.1f);
  // Equal Y and Z centroids show that the cube was split along X alone.
  EXPECT_NEAR(cube[0].centroid.y, cube[1].centroid.y, 1e-5f);
  EXPECT_NEAR(cube[0].centroid.z, cube[1].centroid.z, 1e-5f);
}

TEST(MeshSlicer, VoronoiPiecesAreRepeatableRecentredAndPlain) {
  auto src = banded_box(Vec3(3, 1, 8), 24);
  auto mesh = Mesh::from_arrays(src);
  auto a = MeshSlicer::slice(mesh, 12, 42);
  auto b = MeshSlicer::slice(mesh, 12, 42);
  ASSERT_FALSE(a.empty());
  EXPECT_LE(a.size(), 12u);
  ASSERT_EQ(a.size(), b.size());
  size_t verts = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const MeshArrays& pa = a[i].mesh->surface_arrays(0);
    EXPECT_EQ(pa.positions, b[i].mesh->surface_arrays(0).positions);
    EXPECT_EQ(a[i].centroid, b[i].centroid);
    EXPECT_FALSE(pa.is_indexed());
    EXPECT_EQ(pa.vertex_count() % 3, 0u);
    EXPECT_EQ(pa.normals.size(), pa.vertex_count());
    EXPECT_EQ(pa.uvs.size(), pa.vertex_count());
    EXPECT_FALSE(a[i].mesh->surface_material(0));
    // Positions are relative to the centroid, so their mean is zero; the source place comes back
    // by adding the centroid.
    EXPECT_NEAR(glm::length(mean(pa.positions)), 0.0f, 1e-4f);
    verts += pa.vertex_count();
  }
  EXPECT_EQ(verts, src.indices.size()) << "every indexed triangle written out in full";
  // Another seed cuts differently.
  auto c = MeshSlicer::slice(mesh, 12, 43);
  bool differs = c.size() != a.size();
  // Stops as soon as a difference is known. When the piece counts differ the loop never starts, so
  // c is not read past its end.
  for (size_t i = 0; !differs && i < a.size(); ++i) differs = c[i].centroid != a[i].centroid;
  EXPECT_TRUE(differs);
}

TEST(MeshSlicer, PieceVerticesReturnToTheSourceAndPartialArraysAreDropped) {
  MeshArrays src = unindexed(banded_box(Vec3(2, 2, 4), 8));
  // 191 UVs for 192 vertices. The normals are still complete and must survive on their own.
  src.uvs.pop_back();  // one UV short: UVs are not kept
  auto pieces = MeshSlicer::slice(Mesh::from_arrays(src), 5, 3);
  ASSERT_FALSE(pieces.empty());
  for (const auto& p : pieces) {
    const MeshArrays& pa = p.mesh->surface_arrays(0);
    EXPECT_TRUE(pa.uvs.empty());
    EXPECT_EQ(pa.normals.size(), pa.vertex_count());
    for (const Vec3& q : pa.positions) {
      Vec3 back = q + p.centroid;  // on the source box's sides
      EXPECT_NEAR(std::max(std::fabs(back.x), std::fabs(back.y)), 1.0f, 1e-4f);
    }
  }
}

}  // namespace
}  // namespace vx
