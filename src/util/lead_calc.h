#pragma once
// LeadCalc: where to aim so that a projectile of a given speed meets a target moving at a
// constant velocity. Used by aim assist and the lead marker, capital turrets, AI pilots, the
// autopilot, the HUD and the arcade gallery.
#include "engine/math/math.h"

namespace vx {

class LeadCalc {
 public:
  // The aim point. A shot that cannot catch the target (speed <= 0, no real meeting time, or
  // only meeting times not in the future) gives target_pos itself. The projectile inherits
  // shooter_vel, so the target is led by its velocity relative to the shooter.
  static Vec3 intercept_point(const Vec3& shooter_pos, const Vec3& target_pos,
                              const Vec3& target_vel, float projectile_speed,
                              const Vec3& shooter_vel = Vec3(0.0f));
};

}  // namespace vx
