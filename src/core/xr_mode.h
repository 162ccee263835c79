#pragma once
// XRMode: the global VR service (svc<XRMode>()): whether VR play runs, and the controllers'
// aim and sticks that the player's controls read.
//
// For now it is the contract's stand-in: VR is off and both controllers read as absent. The
// answers are fields a test may set; the VR item fills the service in behind the same names.
// A scene without the service counts as not in VR.
#include <vector>

#include "engine/core/node.h"
#include "engine/core/object.h"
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

  // --- what the mission asks of it ---
  // Builds a cockpit rig in the ship at seat (ship-local metres); nothing unless active and
  // the ship is valid. The stand-in notes the ship.
  void attach(Node* ship, const Vec3& seat = Vec3(0.0f, 0.6f, -0.5f)) {
    if (active && ship) stand_in_attached = ship;
  }
  // Makes sure the current rig has a VR HUD; true when one stands (the mission then builds no
  // flat HUD). The stand-in has no rig.
  bool ensure_vr_hud() { return stand_in_vr_hud; }
  // Shows or hides the VR HUD and the world markers.
  void set_hud_visible(bool on) { stand_in_hud_visible.push_back(on); }
  // Holds the player's view at pos looking at look, for a cutscene shot; cutscene_end puts it
  // back in the seat.
  void cutscene_pose(const Vec3& pos, const Vec3& look) {
    stand_in_pose_pos = pos;
    stand_in_pose_look = look;
    stand_in_posed = true;
  }
  void cutscene_end() { stand_in_posed = false; }

  // The stand-in's answers, for tests of the callers.
  Vec2 stand_in_stick_left{0.0f};
  Vec3 stand_in_gun_pointer{0.0f};
  Vec3 stand_in_right_aim{0.0f};
  bool stand_in_vr_hud = false;            // ensure_vr_hud's answer
  Weak<Node> stand_in_attached;            // the ship attach was given last
  std::vector<bool> stand_in_hud_visible;  // each set_hud_visible, in order
  bool stand_in_posed = false;             // between cutscene_pose and cutscene_end
  Vec3 stand_in_pose_pos{0.0f};
  Vec3 stand_in_pose_look{0.0f};
};

}  // namespace vx
