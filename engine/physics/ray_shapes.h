#pragma once
// Exact ray tests against the primitive shapes, in the shape's own frame: the ray runs from
// `from` to `from + dir` (t from 0 to 1) and a hit gives the entry t and the outward unit
// normal there. A ray that starts inside a shape does not hit it: it is on its way out.
// Internal to engine/physics: the space uses these instead of Bullet's iterative convex casts,
// which cost more and stop up to millimetres short of the surface.
#include <span>

#include "engine/math/math.h"

namespace vx::ray_shapes {

bool sphere(const Vec3& from, const Vec3& dir, float radius, float* t, Vec3* normal);
bool box(const Vec3& from, const Vec3& dir, const Vec3& half, float* t, Vec3* normal);
// A capsule along Y: the segment from -half_height to +half_height, swept by radius.
bool capsule(const Vec3& from, const Vec3& dir, float radius, float half_height, float* t,
             Vec3* normal);
// A convex polytope given as planes (xyz outward unit normal, w offset: inside where
// dot(xyz, p) <= w).
bool planes(const Vec3& from, const Vec3& dir, std::span<const Vec4> planes, float* t,
            Vec3* normal);

}  // namespace vx::ray_shapes
