#pragma once
// FakeXrRuntime: an XR runtime without a device, for tests and for whole-program runs
// (--fake-xr). Its initialise() follows a script (fail a number of times, or start already
// initialised); the test sets the head, the eyes and the hands in tracking space and presses
// buttons; it counts the calls made on it. As a headset it presents while initialised: its
// eye targets are render targets the renderer draws into, and it takes the pictures without
// sending them anywhere.
//
// The eyes sit on the head's X axis, half the eye distance either side of the head.
#include "engine/xr/xr_runtime.h"

namespace vx {

// How a FakeXrRuntime's initialise() behaves.
struct FakeXrScript {
  int failures = 0;          // initialise() fails this many times first
  bool initialised = false;  // up from the start, as a platform that brings XR up with the game
};

class FakeXrRuntime : public XrRuntime {
 public:
  using Script = FakeXrScript;
  struct Calls {
    int initialise = 0;
    int shut_down = 0;
    int updates = 0;
    int eyes_begun = 0;
    int eyes_ended = 0;
  };
  static constexpr float DEFAULT_EYE_DISTANCE = 0.064f;  // m

  explicit FakeXrRuntime(std::string name = "OpenXR", Script script = {});

  bool initialise() override;
  bool is_initialised() const override { return initialised_; }
  void shut_down() override;
  // As a runtime that loses its session: shut down on its own; the renderer goes flat.
  void lose_session() { shut_down(); }
  const Calls& calls() const { return calls_; }

  // Tracking space, before re-centring. Unknown hands or names are ignored.
  void set_head_pose(const Transform& pose);
  void set_eye_distance(float metres);
  void set_eye_fov(const XrFov& fov);
  void set_eye_size(IVec2 size);  // each side at least 1; default 960 x 1080
  void set_hand_tracked(std::string_view hand, bool tracked);
  void set_aim_pose(std::string_view hand, const Transform& pose);
  void set_input_float(std::string_view hand, std::string_view name, float value);
  void set_input_vec2(std::string_view hand, std::string_view name, Vec2 value);
  void set_button(std::string_view hand, std::string_view name, bool down);

  bool is_presenting() const override { return initialised_; }
  bool begin_eyes(HeadsetEye eyes[2]) override;
  void end_eyes(Renderer& renderer) override;
  const std::shared_ptr<Texture>& eye_target(int eye) const { return targets_[eye & 1]; }

 protected:
  void poll() override;

 private:
  HandState* hand(std::string_view name);
  void place_eyes();
  Script script_;
  Calls calls_;
  bool initialised_ = false;
  float eye_distance_ = DEFAULT_EYE_DISTANCE;
  IVec2 eye_size_{960, 1080};
  std::shared_ptr<Texture> targets_[2];
  // What the test set, kept apart from the front end's state, which shut_down clears.
  Transform set_head_;
  HandState set_hands_[2];
  XrFov set_fov_;
};

}  // namespace vx
