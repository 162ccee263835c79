#pragma once
// XrRuntime: one XR device stack (a headset with two hand controllers) as the game sees it.
// Back ends: OpenXrRuntime (the OpenXR loader and whatever runtime it finds) and
// FakeXrRuntime (scripted, for tests and whole-program runs). XrRuntimes (xr_runtimes.h)
// keeps them by name and updates the initialised ones once a frame.
//
// This front end keeps the tracked state the back ends report and answers every reading from
// it, so both back ends behave alike:
// - poses are in the tracking space, the frame of the TrackingOrigin node (metres, rotation
//   only), with re-centring applied;
// - a hand is "left_hand" or "right_hand"; an untracked hand reads zero everywhere (identity
//   pose, 0 inputs, no button down);
// - inputs by name: floats "trigger" and "grip" (0..1), the 2D "primary" (thumbstick or pad,
//   -1..1, +y forward), buttons "trigger_click", "grip_click", "ax_button", "by_button",
//   "primary_click", "menu_button"; an unknown name reads zero;
// - button events are the changes of a button's state between two updates: a button held
//   across many frames gives one press, then one release when let go.
//
// It is also the Headset the renderer draws into (engine/render/headset.h). What it does not
// do: haptics, hand skeletons, more than the two hands.
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/headset.h"

namespace vx {

inline constexpr const char* LEFT_HAND = "left_hand";
inline constexpr const char* RIGHT_HAND = "right_hand";
inline constexpr const char* XR_FLOAT_INPUTS[] = {"trigger", "grip"};
inline constexpr const char* XR_VEC2_INPUTS[] = {"primary"};
inline constexpr const char* XR_BUTTONS[] = {"trigger_click", "ax_button",     "by_button",
                                             "grip_click",    "primary_click", "menu_button"};
inline constexpr int XR_FLOAT_COUNT = int(std::size(XR_FLOAT_INPUTS));
inline constexpr int XR_VEC2_COUNT = int(std::size(XR_VEC2_INPUTS));
inline constexpr int XR_BUTTON_COUNT = int(std::size(XR_BUTTONS));

// An eye's view volume: angles from its forward axis in radians (left and down negative).
struct XrFov {
  float left = -0.785398f;
  float right = 0.785398f;
  float up = 0.785398f;
  float down = -0.785398f;
};

struct XrButtonEvent {
  std::string button;
  bool pressed = false;  // false: released
};

class XrRuntime : public Headset {
 public:
  explicit XrRuntime(std::string name) : name_(std::move(name)) {}
  ~XrRuntime() override = default;
  const std::string& name() const { return name_; }

  // Brings the device up; false (and the runtime stays down) when it cannot. May be tried
  // again later.
  virtual bool initialise() = 0;
  virtual bool is_initialised() const = 0;
  // Ends the session and lets the device go; the tracked state reads zero afterwards.
  virtual void shut_down() = 0;

  // Once a frame while initialised: the back end reads the device, then the button changes
  // become this update's events.
  void update();
  // Updates so far (a tracked node tells a new update's events from ones it has seen).
  uint64_t updates() const { return updates_; }

  Transform head_pose() const { return space_ * head_; }
  Transform eye_pose(int eye) const { return space_ * eyes_[eye & 1]; }
  XrFov eye_fov(int eye) const { return fov_[eye & 1]; }
  bool is_tracked(std::string_view hand) const;
  Transform aim_pose(std::string_view hand) const;
  float input_float(std::string_view hand, std::string_view name) const;
  Vec2 input_vec2(std::string_view hand, std::string_view name) const;
  bool is_down(std::string_view hand, std::string_view name) const;
  // The last update's button changes of a hand, in the order of XR_BUTTONS.
  const std::vector<XrButtonEvent>& button_events(std::string_view hand) const;

  // The head's present heading becomes forward and its place on the floor the centre; its
  // tilt and height stay. Nothing when the head looks straight up or down (no heading).
  void recenter();

  static int hand_index(std::string_view hand);  // 0 left, 1 right, -1 neither
  static int float_index(std::string_view name);
  static int vec2_index(std::string_view name);
  static int button_index(std::string_view name);

 protected:
  struct HandState {
    bool tracked = false;
    Transform aim;
    float floats[XR_FLOAT_COUNT] = {};
    Vec2 vec2s[XR_VEC2_COUNT] = {};
    bool buttons[XR_BUTTON_COUNT] = {};
  };
  // The back end refreshes the raw state below from its device.
  virtual void poll() {}
  // Everything back to zero (untracked hands, head at the origin); re-centring kept.
  void clear_tracking();
  // The eye in the head's frame, for the renderer.
  Transform eye_in_head(int eye) const { return head_.affine_inverse_rotation() * eyes_[eye & 1]; }
  // Fills the renderer's eyes from the tracked state and the given targets.
  void fill_eyes(HeadsetEye eyes[2], const std::shared_ptr<Texture> targets[2]) const;

  // Raw tracking space, as the device reports it.
  Transform head_;
  Transform eyes_[2];
  XrFov fov_[2];
  HandState hands_[2];

 private:
  std::string name_;
  Transform space_;  // re-centring: raw tracking space to the origin's frame
  uint64_t updates_ = 0;
  bool was_down_[2][XR_BUTTON_COUNT] = {};
  std::vector<XrButtonEvent> events_[2];
};

}  // namespace vx
