#pragma once
// XRMode: the global VR service (svc<XRMode>()): whether VR play runs, and the controllers'
// aim and sticks that the player's controls read.
//
// For now it is the contract's stand-in: VR is off and both controllers read as absent. The
// answers are fields a test may set; the VR item fills the service in behind the same names.
// A scene without the service counts as not in VR.
#include "engine/core/node.h"
#include "engine/math/math.h"

namespace vx {

class XRMode : public Node {
 public:
  XRMode() : Node("XRMode") {}

  bool active = false;  // true while VR play runs

  // The left thumbstick with y negated (pushing up gives negative y, as on a pad); zero
  // without a left controller.
  Vec2 stick_left() const { return stand_in_stick_left; }
  // The right controller's pointing direction in the world (its -Z); zero without a right
  // controller. Shows the gun laser as a side effect.
  Vec3 vr_gun_pointer() { return stand_in_gun_pointer; }
  // The same direction without touching the laser (the lock-on's cone follows it); zero
  // without a right controller.
  Vec3 right_aim_dir() const { return stand_in_right_aim; }

  // The stand-in's answers, for tests of the callers.
  Vec2 stand_in_stick_left{0.0f};
  Vec3 stand_in_gun_pointer{0.0f};
  Vec3 stand_in_right_aim{0.0f};
};

}  // namespace vx
