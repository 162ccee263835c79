/*
 * Builds rotation bases, blends transforms, combines boxes, intersects rays with planes and groups
 * nearby points, keeping no state between calls. Matrix columns are the x, y and z axes, and
 * forward is minus z. Box operations work on the two corners and turn the result back into
 * position and size, so sizes are expected not to be negative.
 */
#include "engine/math/math.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>

namespace vx {

Mat3 facing(const Vec3& dir, const Vec3& up) {
  Vec3 f = normalized(dir);
  if (f == Vec3(0.0f)) return Mat3(1.0f);
  // A zero or nearly parallel up would make the cross product below vanish. UP replaces it unless
  // f itself is steep, when +Z does.
  Vec3 u = normalized(up);
  if (u == Vec3(0.0f) || std::fabs(glm::dot(f, u)) > 0.9999f)
    u = std::fabs(f.y) < 0.9f ? UP : Vec3(0.0f, 0.0f, 1.0f);
  Vec3 z = -f;
  Vec3 x = glm::normalize(glm::cross(u, z));
  Vec3 y = glm::cross(z, x);
  return Mat3(x, y, z);
}

// Gram-Schmidt in column order: x keeps its direction, y loses its part along x, and z its parts
// along both.
Mat3 orthonormalized(const Mat3& m) {
  Vec3 x = normalized(m[0]);
  Vec3 y = normalized(m[1] - x * glm::dot(x, m[1]));
  Vec3 z = normalized(m[2] - x * glm::dot(x, m[2]) - y * glm::dot(y, m[2]));
  return Mat3(x, y, z);
}

Quat slerp(const Quat& a, const Quat& b, float t) { return glm::slerp(a, b, t); }

Mat3 basis_from_euler(const Vec3& e) { return Mat3(glm::eulerAngleYXZ(e.y, e.x, e.z)); }

Mat3 basis_from_axis_angle(const Vec3& axis, float angle) {
  Vec3 a = normalized(axis);
  if (a == Vec3(0.0f)) return Mat3(1.0f);
  return glm::mat3_cast(glm::angleAxis(angle, a));
}

Mat4 Transform::to_mat4() const {
  Mat4 m(basis);
  m[3] = Vec4(origin, 1.0f);
  return m;
}

Transform Transform::interpolate_with(const Transform& to, float t) const {
  Vec3 s0 = scale(), s1 = to.scale();
  // Dividing out the column lengths leaves the rotation quat_cast needs, so no scale may be zero.
  // Scale is blended separately and put back at the end.
  Quat q0 = glm::quat_cast(Mat3(basis[0] / s0.x, basis[1] / s0.y, basis[2] / s0.z));
  Quat q1 = glm::quat_cast(Mat3(to.basis[0] / s1.x, to.basis[1] / s1.y, to.basis[2] / s1.z));
  Mat3 r = glm::mat3_cast(glm::slerp(q0, q1, t));
  Vec3 s = glm::mix(s0, s1, t);
  return Transform(Mat3(r[0] * s.x, r[1] * s.y, r[2] * s.z), glm::mix(origin, to.origin, t));
}

bool Bounds::contains(const Vec3& p) const {
  Vec3 e = end();
  return p.x >= position.x && p.y >= position.y && p.z >= position.z && p.x <= e.x &&
         p.y <= e.y && p.z <= e.z;
}

// Boxes that only touch count as intersecting.
bool Bounds::intersects(const Bounds& b) const {
  Vec3 e = end(), be = b.end();
  return position.x <= be.x && b.position.x <= e.x && position.y <= be.y &&
         b.position.y <= e.y && position.z <= be.z && b.position.z <= e.z;
}

Bounds Bounds::merged(const Bounds& b) const {
  Vec3 lo = glm::min(position, b.position);
  Vec3 hi = glm::max(end(), b.end());
  return Bounds{lo, hi - lo};
}

Bounds Bounds::expanded(const Vec3& p) const {
  Vec3 lo = glm::min(position, p);
  Vec3 hi = glm::max(end(), p);
  return Bounds{lo, hi - lo};
}

Bounds Bounds::grown(float by) const { return Bounds{position - Vec3(by), size + Vec3(2 * by)}; }

Bounds Bounds::transformed(const Transform& t) const {
  Vec3 c0 = t.xform(position);
  // Starts at a real corner, so the origin is not drawn into the box.
  Bounds out{c0, Vec3(0.0f)};
  for (int i = 1; i < 8; ++i) {
    // Each bit of i picks one axis: i = 5 adds size.x and size.z.
    Vec3 c = position + Vec3(i & 1 ? size.x : 0, i & 2 ? size.y : 0, i & 4 ? size.z : 0);
    out = out.expanded(t.xform(c));
  }
  return out;
}

bool Plane::intersect_ray(const Vec3& from, const Vec3& dir, Vec3* hit) const {
  float den = glm::dot(normal, dir);
  if (std::fabs(den) < 1e-12f) return false;
  // t counts lengths of dir, which need not be a unit vector. Plane y = 2, from y = 10 with dir
  // (0, -4, 0): -8 / -4 = 2, so the hit is at y = 2.
  float t = (d - glm::dot(normal, from)) / den;
  if (t < 0.0f) return false;
  if (hit) *hit = from + dir * t;
  return true;
}

void link_groups(const std::vector<Vec3>& at, float link, std::vector<int>& group) {
  const float link2 = link * link;
  group.assign(at.size(), -1);
  int groups = 0;
  for (size_t first = 0; first < at.size(); ++first) {
    if (group[first] >= 0) continue;
    const int g = groups++;
    group[first] = g;
    // Whole passes over the ungrouped until one adds nobody: a member joined late can still
    // pull in a point the pass already went by.
    for (bool grew = true; grew;) {
      // With x = 0, 2, 1 and link 1.5, the first pass joins only the point at 1; the second joins
      // 2 through it.
      grew = false;
      for (size_t j = 0; j < at.size(); ++j) {
        if (group[j] >= 0) continue;
        for (size_t m = 0; m < at.size(); ++m) {
          if (group[m] != g) continue;
          const Vec3 gap = at[j] - at[m];
          if (glm::dot(gap, gap) < link2) {
            group[j] = g;
            grew = true;
            break;
          }
        }
      }
    }
  }
}

}  // namespace vx
