#pragma once
// BezierPath: a cubic Bézier curve through control points, each with an incoming and an
// outgoing handle (offsets from the point), measured by its arc length.
//
// The curve is baked once after its points are set: sampled every bake_interval metres of
// its length (the last sample sits at the end, so the last interval may be shorter), with an
// up vector carried along it without twist. Every query after that reads the samples:
// point_at and up_at interpolate linearly between them, nearest_offset projects onto the
// polyline they make. Adding a point marks the bake stale and the next query bakes again, so
// a caller that needs its queries cheap calls bake() itself after the last point.
//
// Offsets are metres of arc length from the first point, clamped to 0..length(). A path with
// fewer than two points has length 0; its point is the first point (or the origin).
//
// What it does not do: tilt, closed loops, curvature queries.
#include <vector>

#include "engine/math/math.h"

namespace vx {

class BezierPath {
 public:
  static constexpr float DEFAULT_BAKE_INTERVAL = 6.0f;  // metres

  // A control point with its handles, both relative to the point.
  struct ControlPoint {
    Vec3 position{0.0f};
    Vec3 in_handle{0.0f};
    Vec3 out_handle{0.0f};
  };

  void add_point(const Vec3& position, const Vec3& in_handle = Vec3(0.0f),
                 const Vec3& out_handle = Vec3(0.0f));
  void clear();
  int point_count() const { return int(points_.size()); }
  const ControlPoint& point(int i) const { return points_[size_t(i)]; }

  // Metres between samples; values not above 0 keep the current one. Marks the bake stale.
  void set_bake_interval(float metres);
  float bake_interval() const { return interval_; }

  // The exact curve: span i (between points i and i + 1) at t in 0..1.
  Vec3 evaluate(int span, float t) const;

  // Samples the curve and carries its up vector (see the top). Start up is the world's up,
  // made square to the curve's first direction (another axis when they are parallel).
  // The samples are a cache of the points, so baking counts as reading the path.
  void bake() const;

  float length() const;
  Vec3 point_at(float offset) const;
  // The twist-free up vector at the offset, unit length, square to the path's direction
  // near there.
  Vec3 up_at(float offset) const;
  // The offset of the point of the path nearest p. Allocation-free; chunks of samples whose
  // bounding sphere cannot beat the best so far are skipped.
  float nearest_offset(const Vec3& p) const;

  // The baked samples: points and ups, sample i at offset min(i x interval, length).
  const std::vector<Vec3>& baked_points() const;
  const std::vector<Vec3>& baked_ups() const;

 private:
  void ensure_baked() const {
    if (dirty_) bake();
  }
  // Sample index and the fraction toward the next for an offset.
  void locate(float offset, size_t& i, float& f) const;
  float sample_offset(size_t i) const;

  std::vector<ControlPoint> points_;
  float interval_ = DEFAULT_BAKE_INTERVAL;
  mutable bool dirty_ = true;
  mutable float length_ = 0.0f;
  mutable std::vector<Vec3> samples_;
  mutable std::vector<Vec3> ups_;
  // Chunks of CHUNK sample intervals: centre (xyz) and radius (w) of a sphere holding them.
  static constexpr size_t CHUNK = 16;
  mutable std::vector<Vec4> chunks_;
};

}  // namespace vx
