/*
 * Turns cubic spans into evenly spaced samples and answers distance queries from them. bake()
 * flattens the spans with evaluate(), walks that polyline to place the samples, carries an up
 * vector from one to the next and wraps runs of segments in spheres. Edits only set dirty_; the
 * public queries bake first if needed, while locate() and sample_offset() rely on that having
 * happened. Because const queries may rewrite the mutable cache, the first one after an edit must
 * not run alongside another.
 */
#include "engine/math/bezier_path.h"

#include <limits>

namespace vx {

namespace {

// The smallest rotation that turns unit vector from onto unit vector to, applied to v.
Vec3 carry(const Vec3& v, const Vec3& from, const Vec3& to) {
  // For unit vectors the cross product's length is the sine of the angle between them and the dot
  // product its cosine, so no angle has to be computed.
  const Vec3 axis = glm::cross(from, to);
  const float s = glm::length(axis);
  const float c = glm::dot(from, to);
  if (s < 1e-7f) return v;  // same direction (a full reversal cannot happen between samples)
  const Vec3 k = axis / s;
  // Rodrigues' formula with sin = s, cos = c.
  return v * c + glm::cross(k, v) * s + k * glm::dot(k, v) * (1.0f - c);
}

// Takes away the part of up that lies along dir, which must be a unit vector, and rescales the
// rest. Up (0, 1, 0) with dir (0, 0.6, -0.8) leaves (0, 0.64, 0.48), of length 0.8, and so gives
// (0, 0.8, 0.6).
Vec3 square_to(const Vec3& up, const Vec3& dir) {
  Vec3 u = up - dir * glm::dot(up, dir);
  float l = glm::length(u);
  if (l > 1e-6f) return u / l;
  // Up along the direction: any axis square to it will do; +Z then +X.
  u = Vec3(0.0f, 0.0f, 1.0f) - dir * dir.z;
  l = glm::length(u);
  if (l > 1e-6f) return u / l;
  return normalized(Vec3(1.0f, 0.0f, 0.0f) - dir * dir.x);
}

}  // namespace

void BezierPath::add_point(const Vec3& position, const Vec3& in_handle, const Vec3& out_handle) {
  points_.push_back({position, in_handle, out_handle});
  dirty_ = true;
}

void BezierPath::clear() {
  points_.clear();
  dirty_ = true;
}

void BezierPath::set_bake_interval(float metres) {
  // The negated test refuses NaN as well. An interval of 0 would keep the sampling loop in bake()
  // from ever reaching the end.
  if (!(metres > 0.0f)) return;
  interval_ = metres;
  dirty_ = true;
}

// Handles are offsets, so they are added to their points before the Bernstein weights apply; at t
// = 0.5 those are 1/8, 3/8, 3/8 and 1/8. A span outside the path gives the nearer end point, but t
// is not clamped.
Vec3 BezierPath::evaluate(int span, float t) const {
  if (points_.empty()) return Vec3(0.0f);
  if (span < 0) return points_.front().position;
  if (size_t(span) + 1 >= points_.size()) return points_.back().position;
  const ControlPoint& a = points_[size_t(span)];
  const ControlPoint& b = points_[size_t(span) + 1];
  const Vec3 p0 = a.position, p1 = a.position + a.out_handle;
  const Vec3 p2 = b.position + b.in_handle, p3 = b.position;
  const float u = 1.0f - t;
  return p0 * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) + p3 * (t * t * t);
}

void BezierPath::bake() const {
  dirty_ = false;
  samples_.clear();
  ups_.clear();
  chunks_.clear();
  length_ = 0.0f;
  if (points_.size() < 2) {
    // One sample is stored even without points, so point_at and up_at can call front().
    samples_.push_back(points_.empty() ? Vec3(0.0f) : points_.front().position);
    ups_.push_back(UP);
    return;
  }

  // A fine polyline first (steps of about a quarter metre), walked to place the samples at
  // even arc length. Its cumulative length is kept in double: over kilometres of course the
  // float sum would drift by more than the samples' spacing tolerates.
  std::vector<Vec3> fine;
  std::vector<double> dist;
  fine.push_back(points_.front().position);
  dist.push_back(0.0);
  for (size_t span = 0; span + 1 < points_.size(); ++span) {
    const ControlPoint& a = points_[span];
    const ControlPoint& b = points_[span + 1];
    // The control polygon is never shorter than the curve, so it gives a step count without
    // measuring the curve. A hull of 10 m gives 40 steps and one of 1 m the minimum of 8; past
    // 1024 m the cap holds and the steps grow longer.
    const float hull = glm::length(a.out_handle) +
                       glm::length((b.position + b.in_handle) - (a.position + a.out_handle)) +
                       glm::length(b.in_handle);
    const int steps = std::clamp(int(std::ceil(hull / 0.25f)), 8, 4096);
    for (int k = 1; k <= steps; ++k) {
      const Vec3 p = evaluate(int(span), float(k) / float(steps));
      dist.push_back(dist.back() + double(glm::length(p - fine.back())));
      fine.push_back(p);
    }
  }
  const double total = dist.back();
  length_ = float(total);

  // j only moves forward, since want grows with i, and it stops at the last fine segment so that j
  // + 1 stays a valid index.
  size_t j = 0;
  for (size_t i = 0;; ++i) {
    const double want = double(i) * double(interval_);
    // Stops just short of the end, because the exact end point is added after the loop and would
    // otherwise have a near twin. A total of 20 with interval 6 gives samples at 0, 6, 12, 18 and
    // 20.
    if (want >= total - 1e-4) break;
    while (j + 2 < dist.size() && dist[j + 1] < want) ++j;
    const double span = dist[j + 1] - dist[j];
    const float f = span > 0.0 ? float((want - dist[j]) / span) : 0.0f;
    samples_.push_back(glm::mix(fine[j], fine[j + 1], f));
  }
  samples_.push_back(fine.back());
  // A path of almost no length leaves the loop at once with only its end; the first point goes in
  // front to make a segment.
  if (samples_.size() < 2) samples_.insert(samples_.begin(), fine.front());

  // Directions at the samples (central differences inside), then the up carried along them.
  const size_t n = samples_.size();
  Vec3 prev_dir(0.0f);
  ups_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Vec3 ahead = samples_[std::min(i + 1, n - 1)];
    const Vec3 behind = samples_[i == 0 ? 0 : i - 1];
    Vec3 dir = normalized(ahead - behind);
    // Coinciding neighbours give no direction, so the last one is kept.
    if (glm::length(dir) == 0.0f) dir = i == 0 ? FORWARD : prev_dir;
    // Squaring again after each carry stops rounding errors from adding up along the path.
    ups_[i] = i == 0 ? square_to(UP, dir) : square_to(carry(ups_[i - 1], prev_dir, dir), dir);
    prev_dir = dir;
  }

  // Neighbouring chunks share a border sample: 40 samples make chunks 0..16, 16..32 and 32..39.
  // Each sphere therefore holds whole segments, which the bound in nearest_offset needs.
  for (size_t c = 0; c * CHUNK < n - 1; ++c) {
    const size_t b = c * CHUNK, e = std::min(b + CHUNK, n - 1);
    Vec3 lo = samples_[b], hi = samples_[b];
    for (size_t i = b; i <= e; ++i) lo = glm::min(lo, samples_[i]), hi = glm::max(hi, samples_[i]);
    const Vec3 centre = (lo + hi) * 0.5f;
    float r = 0.0f;
    for (size_t i = b; i <= e; ++i) r = std::max(r, glm::length(samples_[i] - centre));
    chunks_.push_back(Vec4(centre, r));
  }
}

float BezierPath::length() const {
  ensure_baked();
  return length_;
}

float BezierPath::sample_offset(size_t i) const {
  return std::min(float(i) * interval_, length_);
}

void BezierPath::locate(float offset, size_t& i, float& f) const {
  const size_t n = samples_.size();
  if (n < 2) {
    i = 0, f = 0.0f;
    return;
  }
  offset = std::clamp(offset, 0.0f, length_);
  // The cap keeps i + 1 valid at the very end: with length 18, interval 6 and four samples, offset
  // 18 divides to 3, is capped to 2, and f becomes 1.
  i = std::min(size_t(offset / interval_), n - 2);
  const float a = sample_offset(i), b = sample_offset(i + 1);
  // Divides by the real gap, as the last one may be short: between 18 and 20, offset 19 gives 0.5.
  f = b > a ? std::clamp((offset - a) / (b - a), 0.0f, 1.0f) : 0.0f;
}

Vec3 BezierPath::point_at(float offset) const {
  ensure_baked();
  size_t i;
  float f;
  locate(offset, i, f);
  if (samples_.size() < 2) return samples_.front();
  return glm::mix(samples_[i], samples_[i + 1], f);
}

Vec3 BezierPath::up_at(float offset) const {
  ensure_baked();
  size_t i;
  float f;
  locate(offset, i, f);
  if (ups_.size() < 2) return ups_.front();
  const Vec3 u = normalized(glm::mix(ups_[i], ups_[i + 1], f));
  return glm::length(u) > 0.0f ? u : ups_[i];
}

float BezierPath::nearest_offset(const Vec3& p) const {
  ensure_baked();
  const size_t n = samples_.size();
  if (n < 2) return 0.0f;
  float best_d2 = std::numeric_limits<float>::max();
  float best_off = 0.0f;
  auto scan = [&](size_t c) {
    const size_t b = c * CHUNK, e = std::min(b + CHUNK, n - 1);
    for (size_t i = b; i < e; ++i) {
      const Vec3 a = samples_[i];
      const Vec3 ab = samples_[i + 1] - a;
      const float len2 = glm::dot(ab, ab);
      const float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
      const Vec3 q = a + ab * t - p;
      const float d2 = glm::dot(q, q);
      if (d2 < best_d2) {
        best_d2 = d2;
        const float o0 = sample_offset(i);
        best_off = o0 + (sample_offset(i + 1) - o0) * t;
      }
    }
  };
  // No point in the sphere is nearer than the distance to its centre less its radius, or 0 when p
  // is inside. A centre 10 m away with radius 4 gives 36, squared to compare with best_d2.
  auto lower_bound2 = [&](size_t c) {
    const Vec4& s = chunks_[c];
    const float d = std::max(glm::length(Vec3(s) - p) - s.w, 0.0f);
    return d * d;
  };
  // The most promising chunk first, so the bound prunes most of the others.
  size_t first = 0;
  float first_lb = std::numeric_limits<float>::max();
  for (size_t c = 0; c < chunks_.size(); ++c) {
    const float lb = lower_bound2(c);
    if (lb < first_lb) first_lb = lb, first = c;
  }
  scan(first);
  for (size_t c = 0; c < chunks_.size(); ++c)
    if (c != first && lower_bound2(c) < best_d2) scan(c);
  return best_off;
}

// The reference is to the cache itself, so the next bake replaces what it shows.
const std::vector<Vec3>& BezierPath::baked_points() const {
  ensure_baked();
  return samples_;
}

const std::vector<Vec3>& BezierPath::baked_ups() const {
  ensure_baked();
  return ups_;
}

}  // namespace vx
