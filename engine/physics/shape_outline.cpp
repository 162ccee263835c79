/*
 * Turns a shape into a line list in the shape's own frame, with no object scale applied.
 * outline_mesh picks a routine by kind; the box and round shapes are appended piece by piece, each
 * new point being indexed from the current end of the positions. Hulls and meshes instead assign
 * the whole position array, so they need the empty arrays that outline_mesh starts with.
 */
#include "engine/physics/shape_outline.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vx {
namespace {

uint32_t add_point(MeshArrays& m, const Vec3& p) {
  m.positions.push_back(p);
  return uint32_t(m.positions.size() - 1);
}

void add_line(MeshArrays& m, uint32_t a, uint32_t b) {
  m.indices.push_back(a);
  m.indices.push_back(b);
}

// An arc about centre in the plane of unit axes u and v, from angle a0 to a1 (radians).
void add_arc(MeshArrays& m, const Vec3& centre, const Vec3& u, const Vec3& v, float radius,
             float a0, float a1, int steps) {
  // Adds steps + 1 points joined by steps lines. A full circle does not reuse its first index: 32
  // steps make 33 points, the last lying on the first.
  uint32_t prev = add_point(m, centre + radius * (std::cos(a0) * u + std::sin(a0) * v));
  for (int i = 1; i <= steps; ++i) {
    float a = a0 + (a1 - a0) * float(i) / float(steps);
    uint32_t cur = add_point(m, centre + radius * (std::cos(a) * u + std::sin(a) * v));
    add_line(m, prev, cur);
    prev = cur;
  }
}

void box_outline(MeshArrays& m, const Vec3& size) {
  Vec3 h = size * 0.5f;
  // Bits 0, 1 and 2 of the index choose the sign of x, y and z, so corner 5 (binary 101) is (+x,
  // -y, +z). The edge loop below depends on this numbering.
  for (int i = 0; i < 8; ++i)
    add_point(m, Vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z));
  // Corners i and i ^ bit differ along one axis: those pairs are the edges.
  for (uint32_t i = 0; i < 8; ++i)
    for (uint32_t bit : {1u, 2u, 4u})
      if (!(i & bit)) add_line(m, i, i | bit);
}

void capsule_outline(MeshArrays& m, float r, float height, int segments) {
  // Radius 0.5 and height 2 give c = 0.5: the sides run from y = -0.5 to 0.5 and the caps reach y
  // = -1 and 1.
  float c = std::fmax(height * 0.5f - r, 0.0f);  // centre of each cap on the Y axis
  const Vec3 X = RIGHT, Y = UP, Z(0.0f, 0.0f, 1.0f);
  add_arc(m, Vec3(0.0f, c, 0.0f), X, Z, r, 0.0f, TAU, segments);
  add_arc(m, Vec3(0.0f, -c, 0.0f), X, Z, r, 0.0f, TAU, segments);
  // The two add_point calls may run in either order; each returns its own index, so the line joins
  // the same points.
  for (const Vec3& side : {X, -X, Z, -Z})
    add_line(m, add_point(m, side * r + Y * c), add_point(m, side * r - Y * c));
  // 32 segments give 16 steps per half circle, the same angle per step as the rings.
  int half = std::max(segments / 2, 4);
  for (const Vec3& across : {X, Z}) {
    // The sine is positive from 0 to PI, so this arc bulges up; the next, from PI to TAU, bulges
    // down.
    add_arc(m, Y * c, across, Y, r, 0.0f, PI, half);
    add_arc(m, -Y * c, across, Y, r, PI, TAU, half);
  }
}

void mesh_outline(MeshArrays& m, const std::vector<Vec3>& corners) {
  m.positions = corners;
  // Shared edges are drawn once: key each edge by its two corners' positions, sorted.
  struct Edge {
    Vec3 a, b;
    uint32_t ia, ib;
  };
  // Compares exactly, so corners that differ by rounding noise count as different and both edges
  // are drawn.
  auto less = [](const Vec3& p, const Vec3& q) {
    if (p.x != q.x) return p.x < q.x;
    if (p.y != q.y) return p.y < q.y;
    return p.z < q.z;
  };
  std::vector<Edge> edges;
  edges.reserve(corners.size());
  for (uint32_t t = 0; t + 2 < corners.size(); t += 3) {
    for (int k = 0; k < 3; ++k) {
      uint32_t ia = t + uint32_t(k), ib = t + uint32_t((k + 1) % 3);
      // Neighbouring triangles often run along a shared edge in opposite directions; ordering the
      // ends makes both entries equal.
      if (less(corners[ib], corners[ia])) std::swap(ia, ib);
      edges.push_back({corners[ia], corners[ib], ia, ib});
    }
  }
  auto edge_less = [&](const Edge& e, const Edge& f) {
    if (e.a != f.a) return less(e.a, f.a);
    return less(e.b, f.b);
  };
  std::sort(edges.begin(), edges.end(), edge_less);
  // Sorting has put equal edges side by side, so comparing with the previous entry is enough, even
  // when three triangles share an edge. Two triangles forming a quad give 6 entries and 5 lines.
  for (size_t i = 0; i < edges.size(); ++i) {
    if (i > 0 && edges[i].a == edges[i - 1].a && edges[i].b == edges[i - 1].b) continue;
    add_line(m, edges[i].ia, edges[i].ib);
  }
}

}  // namespace

MeshArrays outline_mesh(const Shape& shape, int segments) {
  MeshArrays m;
  m.primitive = Primitive::LINES;
  segments = std::max(segments, 8);
  switch (shape.kind()) {
    case ShapeKind::BOX:
      box_outline(m, shape.size());
      break;
    case ShapeKind::SPHERE: {
      const Vec3 X = RIGHT, Y = UP, Z(0.0f, 0.0f, 1.0f);
      add_arc(m, Vec3(0.0f), X, Y, shape.radius(), 0.0f, TAU, segments);
      add_arc(m, Vec3(0.0f), Y, Z, shape.radius(), 0.0f, TAU, segments);
      add_arc(m, Vec3(0.0f), Z, X, shape.radius(), 0.0f, TAU, segments);
      break;
    }
    case ShapeKind::CAPSULE:
      capsule_outline(m, shape.radius(), shape.height(), segments);
      break;
    case ShapeKind::CONVEX_HULL:
      // The hull's edges are already index pairs into its points, so both lists are copied as they
      // are.
      m.positions = shape.points();
      m.indices = shape.hull_edges();
      break;
    case ShapeKind::TRIANGLE_MESH:
      mesh_outline(m, shape.points());
      break;
    case ShapeKind::NONE:
      break;
  }
  return m;
}

}  // namespace vx
