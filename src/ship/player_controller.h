#pragma once
// PlayerController: the player's controls, the child "PlayerController" of the player's ship.
// It turns mouse, keyboard, pad, touch and VR input into the ship's input fields (in_turn,
// in_throttle, in_afterburner, in_overburner, glide, gun_aim_local); the ship flies itself.
//
// One frame step, two halves, in this order:
//   player_controller.cpp       devices, pad aim, the four steering sources (pad, touch,
//                               absolute cursor aim, relative mouse), response curves, aim
//                               assist, roll, VR gun aim, throttle, match speed, glide, boost;
//   player_controller_keys.cpp  weapons (and the guided launch), targeting, the subsystem aim
//                               and wing orders, handed to the ship's sibling components by
//                               their node names; a missing sibling skips its part.
//
// Two ways to stop it. set_active(false) zeroes the stick, the ship's turn and rotation and
// frees the pointer (intros, cutscenes, the guided missile). Writing `enabled` directly stops
// the controller without touching the ship's inputs, which another driver then owns (the
// objective autopilot, the arena sandbox).
//
// Options come from Settings each time they are used; without it: relative aim, sensitivity
// 1, no inversion, expo 2, no aim assist. Screen positions are window pixels.
// Main thread only.
#include <string>

#include "engine/core/node.h"
#include "engine/math/math.h"

namespace vx {

class Camera;
class CombatShip;
class GuidedMissilePilot;
class InputState;
class Settings;
class TargetManager;
class Touch;
struct WeaponData;

class PlayerController : public Node {
 public:
  static constexpr float AIM_GAIN = 2.8f;         // stick per radian of aim error
  static constexpr float AIM_DEADZONE = 0.012f;   // radians
  static constexpr float REL_GAIN = 2.2f;         // times MOUSE_FACTOR per pixel
  static constexpr float RECENTER = 6.0f;         // relative stick decay per second
  static constexpr float PAD_DEADZONE = 0.18f;    // right stick, per axis
  static constexpr float PAD_AIM_DEADZONE = 0.12f;  // left stick, radial
  static constexpr float PAD_AIM_EXPO_BONUS = 2.0f;
  static constexpr float PAD_AIM_RAMP_UP = 5.0f;
  static constexpr float PAD_AIM_RAMP_DOWN = 20.0f;
  static constexpr float PAD_THROTTLE_RATE = 0.3f;  // per second at full deflection
  static constexpr float VR_STEER_EXPO = 1.4f;
  static constexpr float VR_STEER_SMOOTH = 20.0f;
  static constexpr float ASSIST_CONE = 14.0f;  // degrees
  static constexpr float ASSIST_RATE_GAIN = 3.5f;
  static constexpr float ASSIST_MAX_RATE = 0.4f;
  static constexpr float ASSIST_MAX_STICK = 0.45f;
  static constexpr float ASSIST_DAMP = 0.9f;
  static constexpr float ASSIST_STEER_GATE = 0.04f;
  static constexpr float ASSIST_BLEND_RAMP = 0.22f;
  static constexpr float ASSIST_AGILITY_REF = 1.85f;
  static constexpr float ASSIST_AGILITY_MIN = 0.4f;
  static constexpr float ASSIST_AGILITY_MAX = 1.5f;

  static constexpr float MOUSE_FACTOR = 0.0012f;   // stick per pixel before the gains
  static constexpr float SMOOTH_RATE = 16.0f;      // touch and cursor stick follow rate
  static constexpr float KEY_THROTTLE_RATE = 0.32f;  // per second
  static constexpr float CURSOR_AIM_DISTANCE = 1500.0f;  // metres
  static constexpr float CURSOR_MARGIN = 20.0f;          // pixels
  static constexpr float FORWARD_FLOOR = 0.05f;
  static constexpr float ASSIST_MIN_ANGLE = 0.0009f;  // radians
  static constexpr float MIN_TURN_RATE = 0.05f;
  static constexpr float SUBSYSTEM_BORE = 1000.0f;  // metres ahead
  static constexpr float SUBSYSTEM_PICK_PX = 90.0f;

  PlayerController() : Node("PlayerController") {}

  // The ship steered: the parent, set on entering the tree.
  Weak<CombatShip> ship;
  bool enabled = true;
  // The cursor aim point in absolute aim (the flight HUD draws it, scanning reads it).
  Vec2 aim_pos{0.0f};

  void set_active(bool on);
  // Puts the pointer in the mode the controls want now: visible on a touch device, hidden
  // and confined (recentred) in absolute aim, captured in relative aim.
  void apply_mouse_mode();

  // (yaw, pitch) each -1..1, carried from frame to frame.
  Vec2 stick() const { return stick_; }
  // "mouse" or "pad": the device that steered last.
  const char* aim_source() const { return source_pad_ ? "pad" : "mouse"; }
  // The guided-missile pilot, made at the first guided launch; null before.
  GuidedMissilePilot* guided_pilot() const;

  void on_attach() override;
  void on_frame(double dt) override;
  void on_input(InputEvent& event) override;

 private:
  // Steering (player_controller.cpp).
  void steer(float dt);
  Vec2 aim_assist(const Settings* settings) const;
  void reset_controls();
  Vec2 screen_centre() const;

  // Keys (player_controller_keys.cpp).
  void weapon_keys(InputState& in);
  void guided_launch(const WeaponData* selected);
  void target_keys(InputState& in);
  void subsystem_aim();
  void wing_orders(InputState& in);

  Vec2 stick_{0.0f};
  Vec2 aim_origin_{0.0f};
  bool source_pad_ = false;
  bool secondary_was_held_ = false;
  Weak<GuidedMissilePilot> pilot_;
};

}  // namespace vx
