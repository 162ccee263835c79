/*
 * Checks generated primitives and Mesh surfaces on the CPU, with no renderer involved. The
 * primitive tests read positions, normals and indices straight from the arrays a generator
 * returns. The mesh tests store such arrays as numbered surfaces and rebuild them in place:
 * edit_surface hands out the arrays, the caller refills them, and commit_surface ends the change.
 * check_arrays serves both halves, returning an empty string for usable arrays and otherwise text
 * that names the bad one.
 */
#include "engine/render/mesh.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/render/primitives.h"

namespace vx {
namespace {

// Every triangle of a primitive must face the way its normals point (so back-face culling
// keeps the outside), and every normal must be a unit vector.
TEST(Primitives, TrianglesFaceOutwardWithUnitNormals) {
  struct Case {
    const char* name;
    std::function<MeshArrays()> make;
    size_t min_triangles;
  };
  // The counts are lower bounds worked out from the segments. A sphere of 8 by 4 has 32 quads, so
  // 64 triangles, less 8 at each pole where a quad collapses to one triangle: 48. The capped
  // cylinder has 12 * 2 * 2 = 48 on its side and 12 on each cap: 72.
  const Case cases[] = {
      {"box", [] { return make_box({2, 1, 3}); }, 12},
      {"sphere", [] { return make_sphere(1.0f, 2.0f, 8, 4); }, 8 * 4 * 2 - 16},
      {"squashed sphere", [] { return make_sphere(1.0f, 1.7f, 10, 5); }, 1},
      {"coarse sphere", [] { return make_sphere(1.0f, 2.0f, 4, 2); }, 8},
      {"capsule", [] { return make_capsule(1.0f, 10.0f, 8, 2); }, 1},
      {"short capsule", [] { return make_capsule(1.0f, 1.0f, 8, 3); }, 1},
      {"cylinder capped", [] { return make_cylinder({0.5f, 0.5f, 2.0f, 12, 2, true, true}); }, 12 * 2 * 2 + 24},
      {"cylinder open", [] { return make_cylinder({0.5f, 0.5f, 2.0f, 12, 1, false, false}); }, 24},
      {"cone", [] { return make_cylinder({0.0f, 0.6f, 2.0f, 8, 1, true, true}); }, 8 + 8},
      {"torus", [] { return make_torus(1.0f, 2.0f, 16, 8); }, 16 * 8 * 2},
      {"quad", [] { return make_quad({2.2f, 2.2f}); }, 2},
      {"zero segments", [] { return make_sphere(1.0f, 2.0f, 0, 0); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshArrays m = c.make();
    // This has to pass first, because the loops below index positions and normals with no range
    // check of their own.
    ASSERT_TRUE(check_arrays(m).empty()) << check_arrays(m);
    ASSERT_EQ(m.normals.size(), m.vertex_count());
    ASSERT_EQ(m.uvs.size(), m.vertex_count());
    EXPECT_GE(triangle_count(m), c.min_triangles);
    for (const Vec3& n : m.normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-4f);
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
      Vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
           cc = m.positions[m.indices[i + 2]];
      // Its length is twice the triangle's area and its direction follows the winding. Just the
      // sign of the dot product matters below, so neither vector is normalised.
      Vec3 face = glm::cross(b - a, cc - a);
      ASSERT_GT(glm::length(face), 0.0f) << "degenerate triangle " << i / 3;
      Vec3 n = m.normals[m.indices[i]] + m.normals[m.indices[i + 1]] + m.normals[m.indices[i + 2]];
      ASSERT_GT(glm::dot(face, n), 0.0f) << "triangle " << i / 3 << " is wound inward";
    }
  }
}

TEST(Primitives, SizesMatchTheirParameters) {
  Bounds box = bounds_of(make_box({2, 1, 3}).positions);
  EXPECT_EQ(box.position, Vec3(-1, -0.5f, -1.5f));
  EXPECT_EQ(box.size, Vec3(2, 1, 3));
  Bounds sphere = bounds_of(make_sphere(0.5f, 0.85f, 16, 8).positions);
  EXPECT_NEAR(sphere.size.y, 0.85f, 1e-5f);
  EXPECT_NEAR(sphere.size.x, 1.0f, 1e-5f);
  Bounds capsule = bounds_of(make_capsule(1.0f, 10.0f, 8, 2).positions);
  EXPECT_NEAR(capsule.size.y, 10.0f, 1e-4f);  // the height is the whole length
  EXPECT_NEAR(capsule.size.x, 2.0f, 1e-4f);
  Bounds cone = bounds_of(make_cylinder({0.0f, 0.6f, 2.0f, 8, 1, true, true}).positions);
  EXPECT_NEAR(cone.end().y, 1.0f, 1e-5f);
  // Inner radius 1 and outer radius 2 give a width of 2 * 2 = 4 and a tube 2 - 1 = 1 thick.
  Bounds torus = bounds_of(make_torus(1.0f, 2.0f, 32, 8).positions);
  EXPECT_NEAR(torus.size.x, 4.0f, 1e-3f);
  EXPECT_NEAR(torus.size.y, 1.0f, 1e-3f);
  MeshArrays quad = make_quad({2.2f, 1.0f});
  EXPECT_EQ(bounds_of(quad.positions).size, Vec3(2.2f, 1.0f, 0.0f));
  EXPECT_EQ(quad.uvs[0], Vec2(0, 0));  // top-left
  EXPECT_GT(quad.positions[0].y, 0.0f);
}

TEST(Mesh, SmoothNormalsAverageSharedVertices) {
  // Two triangles folded along a shared edge: the shared vertices lean half way.
  MeshArrays m;
  // The first triangle lies in the XY plane and faces +Z, the second in the XZ plane and faces +Y.
  // Vertices 2 and 3 belong to one triangle each and keep its normal; 0 and 1 get about (0, 0.707,
  // 0.707).
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  m.indices = {0, 1, 2, 0, 1, 3};
  generate_smooth_normals(m);
  ASSERT_EQ(m.normals.size(), 4u);
  EXPECT_NEAR(m.normals[2].z, 1.0f, 1e-5f);
  EXPECT_NEAR(m.normals[3].y, 1.0f, 1e-5f);
  Vec3 shared = m.normals[0];
  EXPECT_NEAR(shared.y, shared.z, 1e-5f);
  EXPECT_NEAR(glm::length(shared), 1.0f, 1e-5f);
  // A strip: every other triangle is turned back, so the normals still agree.
  MeshArrays strip;
  strip.primitive = Primitive::TRIANGLE_STRIP;
  // Taken in stored order, the first triangle faces -Z and the second +Z. Without turning the
  // second back, their normals would cancel at the vertices they share.
  strip.positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}};
  generate_smooth_normals(strip);
  for (const Vec3& n : strip.normals) EXPECT_NEAR(n.z, -1.0f, 1e-5f);
}

TEST(Mesh, ArraysReadBackAsWrittenAndBadOnesAreNotDrawn) {
  MeshArrays a = make_box({1, 1, 1});
  a.colors.assign(a.vertex_count(), rgb(1, 0, 0));
  a.uv2s.assign(a.vertex_count(), Vec2(0.5f, 7.0f));
  auto mesh = Mesh::from_arrays(a);
  EXPECT_EQ(mesh->surface_arrays(0).positions, a.positions);
  EXPECT_EQ(mesh->surface_arrays(0).colors, a.colors);
  EXPECT_EQ(mesh->surface_arrays(0).uv2s, a.uv2s);
  EXPECT_EQ(mesh->surface_arrays(0).indices, a.indices);
  EXPECT_TRUE(mesh->surface(0).valid);

  MeshArrays bad = a;
  bad.uvs.pop_back();
  EXPECT_NE(check_arrays(bad).find("uvs"), std::string::npos);
  // A surface that fails the check still gets an index, so the caller can look it up and find it
  // marked invalid.
  int i = mesh->add_surface(bad);
  EXPECT_FALSE(mesh->surface(i).valid);
  MeshArrays past = a;
  past.indices.push_back(9999);
  EXPECT_NE(check_arrays(past).find("indices"), std::string::npos);
  // Out-of-range surface calls are ignored, never crash.
  EXPECT_EQ(mesh->edit_surface(7), nullptr);
  mesh->set_surface(-1, a);
  EXPECT_TRUE(mesh->surface_arrays(42).positions.empty());
}

TEST(Mesh, RebuildingEachStepReusesStorage) {
  auto mesh = Mesh::from_arrays(MeshArrays{});
  MeshArrays* m = mesh->edit_surface(0);
  ASSERT_NE(m, nullptr);
  m->primitive = Primitive::TRIANGLE_STRIP;
  // Sixty vertices set the capacity. The steps below write 40 to 49, and clear() keeps a vector's
  // capacity, so the data pointer must not move.
  for (int i = 0; i < 60; ++i) {
    m->positions.push_back(Vec3(float(i), 0, 0));
    m->colors.push_back(Color(1.0f));
  }
  mesh->commit_surface(0);
  const Vec3* storage = mesh->surface_arrays(0).positions.data();
  uint64_t version = mesh->surface(0).version;
  for (int step = 0; step < 10; ++step) {
    MeshArrays* e = mesh->edit_surface(0);
    e->positions.clear();
    e->colors.clear();
    for (int i = 0; i < 40 + step; ++i) {
      e->positions.push_back(Vec3(float(i), float(step), 0));
      e->colors.push_back(Color(0.5f));
    }
    mesh->commit_surface(0);
  }
  EXPECT_EQ(mesh->surface_arrays(0).positions.data(), storage);
  // Ten edit and commit pairs raise the version by exactly ten, however many vertices each one
  // wrote.
  EXPECT_EQ(mesh->surface(0).version, version + 10);
  EXPECT_EQ(mesh->surface(0).bounds.position.y, 9.0f);
  // set_surface copies over the same storage too.
  MeshArrays small;
  small.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh->set_surface(0, small);
  EXPECT_EQ(mesh->surface_arrays(0).positions.data(), storage);
  EXPECT_EQ(mesh->surface_arrays(0).primitive, Primitive::TRIANGLES);
}

TEST(Mesh, CountsPrimitivesOfEveryKind) {
  MeshArrays m;
  m.positions.resize(6);
  struct Case {
    Primitive p;
    size_t count;
  } cases[] = {{Primitive::TRIANGLES, 2}, {Primitive::TRIANGLE_STRIP, 4}, {Primitive::LINES, 3},
               {Primitive::LINE_STRIP, 5}, {Primitive::POINTS, 6}};
  // Six vertices without indices: 6 / 3 triangles, 6 - 2 in a strip, 6 / 2 lines, 6 - 1 in a line
  // strip, 6 points.
  for (const Case& c : cases) {
    m.primitive = c.p;
    EXPECT_EQ(primitive_count(m), c.count) << int(c.p);
  }
}

}  // namespace
}  // namespace vx
