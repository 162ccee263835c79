/*
 * Tests a ray from + dir * t, with t in 0..1, against shapes centred on the origin or bounded by
 * planes. Each test reports the first entry and its outward normal, and a start inside counts as a
 * miss. Outputs are written only on a hit. The box and plane tests narrow an [enter, leave]
 * interval; the capsule combines a cylinder with two spheres.
 */
#include "engine/physics/ray_shapes.h"

#include <cmath>

namespace vx::ray_shapes {
namespace {

// Entry of the ray into the sphere of radius r around c; false when it misses or starts inside.
bool enter_sphere(const Vec3& from, const Vec3& dir, const Vec3& c, float r, float* t) {
  Vec3 m = from - c;
  float cc = glm::dot(m, m) - r * r;
  if (cc <= 0.0f) return false;
  float a = glm::dot(dir, dir);
  float b = glm::dot(m, dir);
  if (b >= 0.0f || a <= 0.0f) return false;
  // Solves a t^2 + 2 b t + cc = 0 for the smaller root. From z = 5 along (0, 0, -10) towards a
  // unit sphere at the origin, a = 100, b = -50, cc = 24 and disc = 100, so the hit is (50 - 10) /
  // 100 = 0.4, at z = 1.
  float disc = b * b - a * cc;
  if (disc < 0.0f) return false;
  float hit = (-b - std::sqrt(disc)) / a;
  if (hit < 0.0f || hit > 1.0f) return false;
  *t = hit;
  return true;
}

}  // namespace

bool sphere(const Vec3& from, const Vec3& dir, float radius, float* t, Vec3* normal) {
  if (!enter_sphere(from, dir, Vec3(0.0f), radius, t)) return false;
  *normal = normalized(from + dir * *t);
  return true;
}

bool box(const Vec3& from, const Vec3& dir, const Vec3& half, float* t, Vec3* normal) {
  float enter = 0.0f, leave = 1.0f;
  int axis = -1;
  float sign = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(dir[i]) < 1e-12f) {
      if (from[i] < -half[i] || from[i] > half[i]) return false;
      continue;
    }
    float inv = 1.0f / dir[i];
    float t0 = (-half[i] - from[i]) * inv, t1 = (half[i] - from[i]) * inv;
    float s = -1.0f;  // entering through the -half face
    if (t0 > t1) std::swap(t0, t1), s = 1.0f;
    // From x = -3 with dir.x = 4 and a half size of 1, t0 = 0.5 and t1 = 1, entering through the
    // -X face.
    if (t0 > enter) enter = t0, axis = i, sign = s;
    if (t1 < leave) leave = t1;
    if (enter > leave) return false;
  }
  if (axis < 0) return false;  // inside from the start
  *t = enter;
  *normal = Vec3(0.0f);
  (*normal)[axis] = sign;
  return true;
}

bool capsule(const Vec3& from, const Vec3& dir, float radius, float half_height, float* t,
             Vec3* normal) {
  // Inside when the closest point of the core segment is within the radius.
  float cy = std::clamp<float>(from.y, -half_height, half_height);
  // Without this test, a ray starting in the middle part could report entering a cap sphere from
  // within the capsule.
  if (glm::length(from - Vec3(0.0f, cy, 0.0f)) <= radius) return false;
  float best = 2.0f;
  Vec3 best_normal(0.0f);
  // The side: an infinite cylinder about Y, kept where the hit lies between the caps.
  float a = dir.x * dir.x + dir.z * dir.z;
  if (a > 1e-12f) {
    float b = from.x * dir.x + from.z * dir.z;
    float c = from.x * from.x + from.z * from.z - radius * radius;
    float disc = b * b - a * c;
    if (disc >= 0.0f) {
      float hit = (-b - std::sqrt(disc)) / a;
      float y = from.y + dir.y * hit;
      if (hit >= 0.0f && hit <= 1.0f && y >= -half_height && y <= half_height) {
        best = hit;
        Vec3 p = from + dir * hit;
        best_normal = normalized(Vec3(p.x, 0.0f, p.z));
      }
    }
  }
  for (float end : {half_height, -half_height}) {
    float hit;
    Vec3 c(0.0f, end, 0.0f);
    if (enter_sphere(from, dir, c, radius, &hit) && hit < best) {
      best = hit;
      best_normal = normalized(from + dir * hit - c);
    }
  }
  if (best > 1.0f) return false;
  *t = best;
  *normal = best_normal;
  return true;
}

bool planes(const Vec3& from, const Vec3& dir, std::span<const Vec4> planes, float* t,
            Vec3* normal) {
  float enter = 0.0f, leave = 1.0f;
  const Vec4* entry = nullptr;
  for (const Vec4& p : planes) {
    Vec3 n(p);
    float dist = p.w - glm::dot(n, from);  // >= 0 on the inside
    float denom = glm::dot(n, dir);
    if (std::fabs(denom) < 1e-12f) {
      if (dist < 0.0f) return false;
      continue;
    }
    float hit = dist / denom;
    // Moving against the outward normal enters the half-space; otherwise the ray leaves it. For
    // normal +X with w = 1, from x = 3 and dir.x = -4, dist is -2, denom is -4 and hit is 0.5.
    if (denom < 0.0f) {
      if (hit > enter) enter = hit, entry = &p;
    } else if (hit < leave) {
      leave = hit;
    }
    if (enter > leave) return false;
  }
  if (!entry) return false;
  *t = enter;
  *normal = Vec3(*entry);
  return true;
}

}  // namespace vx::ray_shapes
