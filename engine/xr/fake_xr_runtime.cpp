/*
 * Plays the part of a headset from values a test sets. The setters write only to the test's own
 * copies; poll() carries them into the tracking state while initialised and then derives the eyes
 * from the head, so a change shows after the next poll. begin_eyes hands out the render targets,
 * and the calls are counted along the way.
 */
#include "engine/xr/fake_xr_runtime.h"

#include <algorithm>

#include "engine/render/texture.h"

namespace vx {

FakeXrRuntime::FakeXrRuntime(std::string name, Script script)
    : XrRuntime(std::move(name)), script_(script), initialised_(script.initialised) {
  set_hands_[0].tracked = set_hands_[1].tracked = true;
  // A runtime that is up from the start has its poses at once, without waiting for an update.
  if (initialised_) poll();
}

bool FakeXrRuntime::initialise() {
  ++calls_.initialise;
  if (initialised_) return true;
  // With failures at 2, the first two calls return false and the third succeeds.
  if (script_.failures > 0) {
    --script_.failures;
    return false;
  }
  initialised_ = true;
  poll();
  return true;
}

void FakeXrRuntime::shut_down() {
  ++calls_.shut_down;
  initialised_ = false;
  // The values the test set are not touched, so a later initialise() brings them back through
  // poll().
  clear_tracking();
}

void FakeXrRuntime::poll() {
  // Counted before the check, so polls made while shut down count too.
  ++calls_.updates;
  if (!initialised_) return;
  head_ = set_head_;
  fov_[0] = fov_[1] = set_fov_;
  hands_[0] = set_hands_[0];
  hands_[1] = set_hands_[1];
  place_eyes();
}

void FakeXrRuntime::place_eyes() {
  for (int i = 0; i < 2; ++i) {
    // At the default 0.064 m the eyes sit at -0.032 and +0.032 on the head's own X axis, so they
    // turn with it.
    float side = (i == 0 ? -0.5f : 0.5f) * eye_distance_;
    eyes_[i] = head_ * Transform::at(Vec3(side, 0.0f, 0.0f));
  }
}

XrRuntime::HandState* FakeXrRuntime::hand(std::string_view name) {
  int h = hand_index(name);
  return h < 0 ? nullptr : &set_hands_[h];
}

void FakeXrRuntime::set_head_pose(const Transform& pose) { set_head_ = pose; }
void FakeXrRuntime::set_eye_distance(float metres) { eye_distance_ = std::max(metres, 0.0f); }
void FakeXrRuntime::set_eye_fov(const XrFov& fov) { set_fov_ = fov; }
void FakeXrRuntime::set_eye_size(IVec2 size) { eye_size_ = glm::max(size, IVec2(1)); }

void FakeXrRuntime::set_hand_tracked(std::string_view name, bool tracked) {
  if (HandState* h = hand(name)) h->tracked = tracked;
}
void FakeXrRuntime::set_aim_pose(std::string_view name, const Transform& pose) {
  if (HandState* h = hand(name)) h->aim = pose;
}
void FakeXrRuntime::set_input_float(std::string_view name, std::string_view input, float v) {
  HandState* h = hand(name);
  int i = float_index(input);
  if (h && i >= 0) h->floats[i] = v;
}
void FakeXrRuntime::set_input_vec2(std::string_view name, std::string_view input, Vec2 v) {
  HandState* h = hand(name);
  int i = vec2_index(input);
  if (h && i >= 0) h->vec2s[i] = v;
}
void FakeXrRuntime::set_button(std::string_view name, std::string_view button, bool down) {
  HandState* h = hand(name);
  int i = button_index(button);
  if (h && i >= 0) h->buttons[i] = down;
}

bool FakeXrRuntime::begin_eyes(HeadsetEye eyes[2]) {
  if (!initialised_) return false;
  ++calls_.eyes_begun;
  // Targets are made on first use and resized only when set_eye_size changed the size.
  for (auto& t : targets_) {
    if (!t) t = Texture::render_target(eye_size_.x, eye_size_.y);
    else if (t->width() != eye_size_.x || t->height() != eye_size_.y) t->resize_target(eye_size_.x, eye_size_.y);
  }
  fill_eyes(eyes, targets_);
  return true;
}

void FakeXrRuntime::end_eyes(Renderer&) { ++calls_.eyes_ended; }

}  // namespace vx
