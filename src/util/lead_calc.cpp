#include "src/util/lead_calc.h"

#include <cmath>

namespace vx {

namespace {
// The meeting time in seconds; 0 or less when there is none.
double intercept_time(const Vec3& shooter_pos, const Vec3& target_pos, const Vec3& target_vel,
                      float projectile_speed, const Vec3& shooter_vel) {
  if (!(projectile_speed > 0.0f)) return 0.0;
  // Solved in double: the quadratic subtracts nearly equal terms when the target is fast.
  const glm::dvec3 r = glm::dvec3(target_vel) - glm::dvec3(shooter_vel);
  const glm::dvec3 d = glm::dvec3(target_pos) - glm::dvec3(shooter_pos);
  const double speed = projectile_speed;
  const double a = glm::dot(r, r) - speed * speed;
  const double b = 2.0 * glm::dot(d, r);
  const double c = glm::dot(d, d);
  // |a| alone decides the linear case (target as fast as the shot); |b| only guards the
  // division, so a near-zero b with a clear quadratic still takes the quadratic path.
  if (std::fabs(a) < 0.0001) return std::fabs(b) > 0.0001 ? -c / b : 0.0;
  const double disc = b * b - 4.0 * a * c;
  if (disc < 0.0) return 0.0;
  const double root = std::sqrt(disc);
  const double t1 = (-b + root) / (2.0 * a);
  const double t2 = (-b - root) / (2.0 * a);
  const double lo = std::fmin(t1, t2), hi = std::fmax(t1, t2);
  return lo > 0.0 ? lo : hi;
}
}  // namespace

Vec3 LeadCalc::intercept_point(const Vec3& shooter_pos, const Vec3& target_pos,
                               const Vec3& target_vel, float projectile_speed,
                               const Vec3& shooter_vel) {
  const double t =
      intercept_time(shooter_pos, target_pos, target_vel, projectile_speed, shooter_vel);
  if (!(t > 0.0)) return target_pos;
  const glm::dvec3 r = glm::dvec3(target_vel) - glm::dvec3(shooter_vel);
  return Vec3(glm::dvec3(target_pos) + r * t);
}

}  // namespace vx
