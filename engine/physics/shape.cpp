/*
 * Builds shape values and answers questions about them. The factories sanitise their input first:
 * bad sizes become 0, hull points are cleaned and passed to Bullet's hull computer, and mesh
 * triangles are copied only when all their corners are finite. Hulls and meshes fill a point list
 * while it is still private to the factory, then hand it to the shape as shared const data. The
 * accessors read that list or a static empty one, and bounds() works out its box from the fields
 * on every call.
 */
#include "engine/physics/shape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include <LinearMath/btConvexHullComputer.h>

namespace vx {
namespace {

float sane(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// points() returns a reference even for shapes without data, so the empty list must outlive the
// call; a function-local static does.
const std::vector<Vec3>& no_points() {
  static const std::vector<Vec3> none;
  return none;
}
const std::vector<uint32_t>& no_edges() {
  static const std::vector<uint32_t> none;
  return none;
}

// Drops non-finite points and merges points that fall into one cell of a grid whose step is a
// millionth of the cloud's size: models often repeat a corner per face with rounding noise.
std::vector<Vec3> cleaned(std::span<const Vec3> points) {
  std::vector<Vec3> out;
  out.reserve(points.size());
  for (const Vec3& p : points)
    if (finite(p)) out.push_back(p);
  if (out.empty()) return out;
  Vec3 lo = out[0], hi = out[0];
  for (const Vec3& p : out) lo = glm::min(lo, p), hi = glm::max(hi, p);
  float extent = std::fmax(hi.x - lo.x, std::fmax(hi.y - lo.y, hi.z - lo.z));
  // A cloud 10 m across gets cells of 1e-5 m. The floor of 1e-9 keeps the divisions below defined
  // when all points coincide and the extent is 0.
  float cell = std::fmax(extent * 1e-6f, 1e-9f);
  // Integer cells give sort a consistent order, which a "closer than epsilon" test would not. The
  // price is at cell borders: offsets of 1.4 and 1.6 cells round to 1 and 2 and stay separate.
  auto key = [&](const Vec3& p) {
    return std::array<long long, 3>{std::llround((p.x - lo.x) / cell),
                                    std::llround((p.y - lo.y) / cell),
                                    std::llround((p.z - lo.z) / cell)};
  };
  // unique only merges neighbours, so equal keys must be brought together first. The input order
  // of the points is lost here.
  std::sort(out.begin(), out.end(), [&](const Vec3& a, const Vec3& b) { return key(a) < key(b); });
  out.erase(std::unique(out.begin(), out.end(),
                        [&](const Vec3& a, const Vec3& b) { return key(a) == key(b); }),
            out.end());
  return out;
}

}  // namespace

Shape Shape::box(const Vec3& size) {
  Shape s;
  s.kind_ = ShapeKind::BOX;
  s.size_ = Vec3(sane(size.x), sane(size.y), sane(size.z));
  return s;
}

Shape Shape::sphere(float radius) {
  Shape s;
  s.kind_ = ShapeKind::SPHERE;
  s.radius_ = sane(radius);
  return s;
}

Shape Shape::capsule(float radius, float height) {
  Shape s;
  s.kind_ = ShapeKind::CAPSULE;
  s.radius_ = sane(radius);
  // Uses the sanitised radius, so radius 0.5 with height 0.6 gives height 1.0: two caps with no
  // straight part between them.
  s.height_ = std::fmax(sane(height), 2.0f * s.radius_);
  return s;
}

ShapeResult Shape::convex_hull(std::span<const Vec3> points) {
  ShapeResult result;
  std::vector<Vec3> pts = cleaned(points);
  // Every failure leaves through here with ok still false and the shape still NONE; both are set
  // only at the very end.
  auto refuse = [&](size_t left) {
    char msg[128];
    std::snprintf(msg, sizeof msg,
                  "convex hull: %zu distinct corner%s left of %zu points, at least 4 needed", left,
                  left == 1 ? "" : "s", points.size());
    result.error = msg;
    return result;
  };
  if (pts.size() < 4) return refuse(pts.size());

  // The hull computer keeps only true corners: interior points and points on faces or edges
  // go, which is the simplification the collision shape wants (fewer support points to test).
  btConvexHullComputer hull;
  static_assert(sizeof(Vec3) == 3 * sizeof(float), "Vec3 is three packed floats");
  if (hull.compute(&pts[0].x, int(sizeof(Vec3)), int(pts.size()), 0.0f, 0.0f) < 0.0f)
    return refuse(0);
  // Counted again because points that are distinct in the grid may still lie on one line or
  // between others, leaving fewer true corners than went in.
  if (hull.vertices.size() < 4) return refuse(size_t(hull.vertices.size()));

  auto data = std::make_shared<Points>();
  data->points.reserve(size_t(hull.vertices.size()));
  // Keep the computer's order: the edges below refer to these vertices by index.
  for (int i = 0; i < hull.vertices.size(); ++i) {
    const btVector3& v = hull.vertices[i];
    data->points.emplace_back(v.x(), v.y(), v.z());
  }
  // Every edge comes with its reverse twin; keep the one that runs from the lower index.
  for (int i = 0; i < hull.edges.size(); ++i) {
    const btConvexHullComputer::Edge& e = hull.edges[i];
    int a = e.getSourceVertex(), b = e.getTargetVertex();
    if (a < b) {
      // Two entries per edge, so a tetrahedron's 6 edges give 12 indices.
      data->edges.push_back(uint32_t(a));
      data->edges.push_back(uint32_t(b));
    }
  }
  result.shape.kind_ = ShapeKind::CONVEX_HULL;
  // After this move the list is reachable only through a pointer to const, which is what lets
  // copies of the shape share it.
  result.shape.data_ = std::move(data);
  result.ok = true;
  return result;
}

Shape Shape::triangle_mesh(std::span<const Vec3> corners) {
  Shape s;
  // Rounds down to whole triangles: 8 corners give 6, so i + 2 stays in range in the loop.
  size_t usable = corners.size() / 3 * 3;
  auto data = std::make_shared<Points>();
  data->points.reserve(usable);
  for (size_t i = 0; i < usable; i += 3) {
    // A triangle with a non-finite corner would poison the mesh's bounding tree; it is dropped.
    if (!finite(corners[i]) || !finite(corners[i + 1]) || !finite(corners[i + 2])) continue;
    data->points.insert(data->points.end(), corners.begin() + long(i),
                        corners.begin() + long(i) + 3);
  }
  // With no triangle left the kind stays NONE, so a TRIANGLE_MESH made here has at least three
  // points. The space backend takes the address of the first corner and relies on that.
  if (data->points.empty()) return s;
  s.kind_ = ShapeKind::TRIANGLE_MESH;
  s.data_ = std::move(data);
  return s;
}

const std::vector<Vec3>& Shape::points() const { return data_ ? data_->points : no_points(); }

const std::vector<uint32_t>& Shape::hull_edges() const {
  return data_ && kind_ == ShapeKind::CONVEX_HULL ? data_->edges : no_edges();
}

size_t Shape::triangle_count() const {
  // A hull fills points() too, but its corners do not form triples, so the kind decides.
  return kind_ == ShapeKind::TRIANGLE_MESH ? points().size() / 3 : 0;
}

// Bounds holds the minimum corner and the full size, not two corners: a capsule of radius 0.5 and
// height 2 gives (-0.5, -1, -0.5) and (1, 2, 1). Hulls and meshes scan all their points on each
// call.
Bounds Shape::bounds() const {
  switch (kind_) {
    case ShapeKind::BOX:
      return Bounds{-size_ * 0.5f, size_};
    case ShapeKind::SPHERE:
      return Bounds{Vec3(-radius_), Vec3(2.0f * radius_)};
    case ShapeKind::CAPSULE:
      return Bounds{Vec3(-radius_, -height_ * 0.5f, -radius_),
                    Vec3(2.0f * radius_, height_, 2.0f * radius_)};
    case ShapeKind::CONVEX_HULL:
    case ShapeKind::TRIANGLE_MESH: {
      const std::vector<Vec3>& pts = points();
      if (pts.empty()) return Bounds{};
      Vec3 lo = pts[0], hi = pts[0];
      for (const Vec3& p : pts) lo = glm::min(lo, p), hi = glm::max(hi, p);
      return Bounds{lo, hi - lo};
    }
    default:
      return Bounds{};
  }
}

}  // namespace vx
