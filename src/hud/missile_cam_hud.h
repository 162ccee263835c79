#pragma once
// MissileCamHUD: the missile-camera overlay on canvas layer 90, created with no arguments,
// fed every frame and freed by the guided-missile pilot.
//
// For now set_state draws nothing; the HUD item draws the overlay behind the same call.
#include <optional>

#include "engine/core/canvas_layer.h"
#include "engine/math/math.h"

namespace vx {

class Camera;

class MissileCamHUD : public CanvasLayer {
 public:
  static constexpr int LAYER = 90;

  MissileCamHUD() : CanvasLayer("MissileCamHUD", LAYER) {}

  // camera: the missile's camera; positions and velocities world space (m, m/s); the target's
  // screen radius in pixels; speed m/s, range m, time to impact and elapsed time in seconds;
  // fuel 0..1.
  void set_state(const Camera* camera, const Vec3& missile_position, const Vec3& missile_velocity,
                 const std::optional<Vec3>& target_position, float target_screen_radius,
                 float speed, float range, float time_to_impact, float elapsed, bool armed,
                 bool locked = false, float fuel = 1.0f) {}
};

}  // namespace vx
