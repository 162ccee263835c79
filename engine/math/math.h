#pragma once
// The game's math types on glm. Axes: forward is -Z, up +Y, right +X; angles in radians.
#define GLM_FORCE_RADIANS
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vx {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using IVec2 = glm::ivec2;
using IVec3 = glm::ivec3;
using Quat = glm::quat;
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;

// Colours are linear RGBA in 0..1 (data files give [r, g, b]).
using Color = glm::vec4;
constexpr Color rgb(float r, float g, float b, float a = 1.0f) { return Color(r, g, b, a); }

constexpr float PI = 3.14159265358979323846f;
constexpr float TAU = 2.0f * PI;

inline const Vec3 FORWARD{0.0f, 0.0f, -1.0f};
inline const Vec3 UP{0.0f, 1.0f, 0.0f};
inline const Vec3 RIGHT{1.0f, 0.0f, 0.0f};

// Degrees and radians: glm::radians and glm::degrees; clamping: std::clamp.

// Vectors blend with glm::mix.
inline float lerpf(float a, float b, float t) { return a + (b - a) * t; }
// Steps from towards to by at most max_step, landing on to once it is that close.
inline float approach(float from, float to, float max_step) {
  return std::fabs(to - from) <= max_step ? to : from + (to > from ? max_step : -max_step);
}
// Safe normalise: the zero vector stays zero.
inline Vec3 normalized(const Vec3& v) {
  float l = glm::length(v);
  return l > 1e-12f ? v / l : Vec3(0.0f);
}

// A rotation basis whose -Z points along dir and whose +Y leans toward up. When dir is
// (anti)parallel to up, another up is chosen so the basis stays whole.
Mat3 facing(const Vec3& dir, const Vec3& up = UP);
Mat3 orthonormalized(const Mat3& m);
Quat slerp(const Quat& a, const Quat& b, float t);
Mat3 basis_from_euler(const Vec3& euler);  // pitch (X), yaw (Y), roll (Z), applied Y*X*Z
Mat3 basis_from_axis_angle(const Vec3& axis, float angle);

// Local space to parent space: basis, then origin.
struct Transform {
  Mat3 basis{1.0f};
  Vec3 origin{0.0f};

  Transform() = default;
  Transform(const Mat3& b, const Vec3& o) : basis(b), origin(o) {}
  static Transform at(const Vec3& o) { return Transform(Mat3(1.0f), o); }

  Vec3 xform(const Vec3& p) const { return basis * p + origin; }
  // The inverse of xform for bases that carry scale too.
  Vec3 apply_inverse(const Vec3& p) const { return glm::inverse(basis) * (p - origin); }
  Transform operator*(const Transform& t) const {
    return Transform(basis * t.basis, basis * t.origin + origin);
  }
  Transform inverse() const {
    Mat3 inv = glm::inverse(basis);
    return Transform(inv, inv * -origin);
  }
  // Fast inverse for pure rotations.
  Transform affine_inverse_rotation() const {
    Mat3 inv = glm::transpose(basis);
    return Transform(inv, inv * -origin);
  }
  Vec3 forward() const { return -basis[2]; }
  Vec3 up() const { return basis[1]; }
  Vec3 right() const { return basis[0]; }
  Vec3 scale() const {
    return Vec3(glm::length(basis[0]), glm::length(basis[1]), glm::length(basis[2]));
  }
  Transform looking_at(const Vec3& target, const Vec3& up = UP) const {
    return Transform(facing(target - origin, up), origin);
  }
  Mat4 to_mat4() const;
  Transform interpolate_with(const Transform& to, float t) const;
  friend bool operator==(const Transform& a, const Transform& b) {
    return a.basis == b.basis && a.origin == b.origin;
  }
};

// Axis-aligned box by position (min corner) and size.
struct Bounds {
  Vec3 position{0.0f};
  Vec3 size{0.0f};

  Vec3 end() const { return position + size; }
  Vec3 center() const { return position + size * 0.5f; }
  bool has_volume() const { return size.x > 0 && size.y > 0 && size.z > 0; }
  bool contains(const Vec3& p) const;
  bool intersects(const Bounds& b) const;
  Bounds merged(const Bounds& b) const;
  Bounds expanded(const Vec3& p) const;
  Bounds grown(float by) const;
  // The box around this box moved by t (its eight corners).
  Bounds transformed(const Transform& t) const;
  float longest_axis() const { return std::fmax(size.x, std::fmax(size.y, size.z)); }
};

// Points p with dot(normal, p) == d.
struct Plane {
  Vec3 normal{0.0f, 1.0f, 0.0f};
  float d = 0.0f;
  Plane() = default;
  Plane(const Vec3& n, float dist) : normal(n), d(dist) {}
  Plane(const Vec3& n, const Vec3& point) : normal(n), d(glm::dot(n, point)) {}
  float distance_to(const Vec3& p) const { return glm::dot(normal, p) - d; }
  bool is_point_over(const Vec3& p) const { return distance_to(p) > 0.0f; }
  // false when the ray is parallel or the plane is behind.
  bool intersect_ray(const Vec3& from, const Vec3& dir, Vec3* hit) const;
};

// Single-link grouping: group[i] is the group of point i, groups numbered from 0 in the order
// of their first members; two points share a group when a chain of gaps each under `link`
// joins them (a gap of exactly `link` does not), so points in different groups all lie at
// least `link` apart. group is written in place: a caller that keeps it allocates nothing once
// warm.
void link_groups(const std::vector<Vec3>& at, float link, std::vector<int>& group);

}  // namespace vx
