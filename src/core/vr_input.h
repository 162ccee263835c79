#pragma once
// VRInput: the two hand controllers of a cockpit rig on the game's named input actions, the
// same ones keys, pads and the touch controls press, so flight, weapons, targeting and the
// pause menu work in VR without knowing of it. Steering and gun aim do not come through here:
// the player's controls read XRMode's stick_left and vr_gun_pointer.
//
// Held controls, polled every frame in this order: right trigger -> fire_primary, right grip
// -> fire_secondary, left trigger -> throttle_up, left grip -> throttle_down. A trigger is
// pulled when "trigger" is above TRIG or "trigger_click" is down (a grip likewise with "grip"
// and "grip_click"); a controller that is gone counts as let go. Each action is pressed and
// released only on a change, so one pull past both gives one press and one release.
//
// Buttons, on their press and release events: right ax -> countermeasure, by ->
// cycle_secondary, thumbstick press -> target_next_enemy; left ax -> target_next_enemy, by
// -> target_friendly, thumbstick press -> afterburner, menu -> pause (its press also goes out
// as an action event, since the pause menu listens for press events). Everything else,
// among it the right menu button, does nothing. Two buttons on one action share it: releasing
// either releases it.
//
// When the node leaves the tree (its rig freed with the mission) it releases every action it
// pressed and has not released, so nothing stays held into the menus.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/object.h"

namespace vx {

class InputState;
class TrackedController;

class VRInput : public Node {
 public:
  static constexpr float TRIG = 0.55f;  // an analog trigger or grip above this is pulled

  VRInput() : Node("VRInput") {}

  // Takes the rig's two controllers and listens to their buttons. Once, right after the node
  // is made.
  void setup(TrackedController* left, TrackedController* right);

  // The action a button event maps to for a hand ("left" or "right"); null when none.
  static const char* button_action(std::string_view hand, std::string_view button);
  // Whether the node holds an action it pressed (held control or button) and has not released.
  bool holds(std::string_view action) const;

  void on_frame(double dt) override;
  void on_detach() override;

 private:
  static bool pulled(const TrackedController* c, const char* axis, const char* click);
  void on_button(const std::string& button, const char* hand, bool down);
  void release_all();

  Weak<TrackedController> left_;
  Weak<TrackedController> right_;
  bool held_[4] = {};                     // the four polled actions, in the order above
  std::vector<std::string> pressed_;      // actions pressed by a button, not yet released
};

}  // namespace vx
