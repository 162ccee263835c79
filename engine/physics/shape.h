#pragma once
// Shape: the geometry of a physics object, as a small value that is cheap to copy (the point
// lists of hulls and meshes are shared, never copied). A shape is only a description: each
// object that takes one builds its own collision data from it, so one Shape may serve many
// objects of different scales.
//
// Frames and units: metres, in the shape's own frame, centred on its origin (hulls and meshes
// keep the coordinates they were given). Capsules stand along the local Y axis.
//
// What it does not do: placement (the object's shape_transform and node transform place it),
// drawing (shape_outline.h makes a debug outline; the renderer draws it).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/math/math.h"

namespace vx {

enum class ShapeKind { NONE, BOX, SPHERE, CAPSULE, CONVEX_HULL, TRIANGLE_MESH };

struct ShapeResult;

class Shape {
 public:
  // No shape: an object without one takes part in nothing.
  Shape() = default;

  // Negative or non-finite sizes count as 0.
  static Shape box(const Vec3& size);  // full edge lengths, not half extents
  static Shape sphere(float radius);
  // height is tip to tip, so it is at least 2 * radius (raised to that when smaller).
  static Shape capsule(float radius, float height);
  // The convex hull of the points, cleaned and simplified: non-finite points are dropped,
  // near-duplicates (within about a millionth of the hull's size) merge, and only the corners
  // of the hull are kept (points inside it or on its faces and edges go). Fewer than 4 corners
  // left is an error: ok false and a message naming the count.
  static ShapeResult convex_hull(std::span<const Vec3> points);
  // A concave mesh of triangles given as corners, three per triangle (leftover corners are
  // ignored). Meant for static bodies; no triangle gives the empty shape.
  static Shape triangle_mesh(std::span<const Vec3> corners);

  ShapeKind kind() const { return kind_; }
  bool is_none() const { return kind_ == ShapeKind::NONE; }
  bool is_convex() const { return kind_ != ShapeKind::NONE && kind_ != ShapeKind::TRIANGLE_MESH; }

  Vec3 size() const { return size_; }        // box
  float radius() const { return radius_; }   // sphere, capsule
  float height() const { return height_; }   // capsule, tip to tip
  // Convex hull: its corners. Triangle mesh: the corners, three per triangle.
  const std::vector<Vec3>& points() const;
  // Convex hull: its edges, as pairs of indices into points(), each edge once.
  const std::vector<uint32_t>& hull_edges() const;
  size_t triangle_count() const;

  // The box around the shape in its own frame.
  Bounds bounds() const;

 private:
  struct Points {
    std::vector<Vec3> points;
    std::vector<uint32_t> edges;
  };
  ShapeKind kind_ = ShapeKind::NONE;
  Vec3 size_{0.0f};
  float radius_ = 0.0f;
  float height_ = 0.0f;
  std::shared_ptr<const Points> data_;
};

struct ShapeResult {
  Shape shape;
  bool ok = false;
  std::string error;
};

}  // namespace vx
