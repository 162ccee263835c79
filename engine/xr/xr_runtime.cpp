/*
 * Turns the raw state of two hands into checked readings and button events, and keeps the
 * adjustable space they are placed in. update() calls the derived runtime's poll(), then compares
 * the buttons with those of the previous update. The readers map hand and input names to array
 * indices and answer with a neutral value for an unknown name or an untracked hand. recenter()
 * changes space_, which aim_pose() applies on reading, so the stored poses stay as they were.
 */
#include "engine/xr/xr_runtime.h"

#include <algorithm>
#include <cmath>

namespace vx {

namespace {

// The result also indexes the state arrays, so a name table and its array must keep the same
// order.
template <size_t N>
int index_in(const char* const (&names)[N], std::string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (name == names[i]) return int(i);
  return -1;
}

// button_events() returns a reference, so its empty answer needs an object that outlives the call.
const std::vector<XrButtonEvent> NO_EVENTS;

}  // namespace

int XrRuntime::hand_index(std::string_view hand) {
  if (hand == LEFT_HAND) return 0;
  if (hand == RIGHT_HAND) return 1;
  return -1;
}
int XrRuntime::float_index(std::string_view name) { return index_in(XR_FLOAT_INPUTS, name); }
int XrRuntime::vec2_index(std::string_view name) { return index_in(XR_VEC2_INPUTS, name); }
int XrRuntime::button_index(std::string_view name) { return index_in(XR_BUTTONS, name); }

void XrRuntime::update() {
  poll();
  ++updates_;
  for (int h = 0; h < 2; ++h) {
    // Events last for one update: a button held over three updates gives one press in the first
    // and nothing in the next two.
    events_[h].clear();
    for (int b = 0; b < XR_BUTTON_COUNT; ++b) {
      // A hand that loses tracking lets go of what it held, so nothing stays pressed.
      bool down = hands_[h].tracked && hands_[h].buttons[b];
      if (down != was_down_[h][b]) events_[h].push_back({XR_BUTTONS[b], down});
      was_down_[h][b] = down;
    }
  }
}

bool XrRuntime::is_tracked(std::string_view hand) const {
  int h = hand_index(hand);
  return h >= 0 && hands_[h].tracked;
}

Transform XrRuntime::aim_pose(std::string_view hand) const {
  int h = hand_index(hand);
  if (h < 0 || !hands_[h].tracked) return Transform{};
  return space_ * hands_[h].aim;
}

float XrRuntime::input_float(std::string_view hand, std::string_view name) const {
  int h = hand_index(hand), i = float_index(name);
  if (h < 0 || i < 0 || !hands_[h].tracked) return 0.0f;
  float v = hands_[h].floats[i];
  // Finiteness is tested first because clamp would let a NaN through; 1.2 reads as 1, NaN as 0.
  return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

Vec2 XrRuntime::input_vec2(std::string_view hand, std::string_view name) const {
  int h = hand_index(hand), i = vec2_index(name);
  if (h < 0 || i < 0 || !hands_[h].tracked) return Vec2(0.0f);
  Vec2 v = hands_[h].vec2s[i];
  if (!std::isfinite(v.x) || !std::isfinite(v.y)) return Vec2(0.0f);
  // Each axis is clamped alone, so (1, 1) stays as it is and the length can exceed 1.
  return glm::clamp(v, Vec2(-1.0f), Vec2(1.0f));
}

bool XrRuntime::is_down(std::string_view hand, std::string_view name) const {
  int h = hand_index(hand), i = button_index(name);
  return h >= 0 && i >= 0 && hands_[h].tracked && hands_[h].buttons[i];
}

const std::vector<XrButtonEvent>& XrRuntime::button_events(std::string_view hand) const {
  int h = hand_index(hand);
  return h < 0 ? NO_EVENTS : events_[h];
}

void XrRuntime::recenter() {
  Transform head = head_pose();
  Vec3 f = -head.basis[2];
  // A head looking straight up or down has no usable heading, so the space stays unchanged.
  if (std::fabs(f.x) < 1e-4f && std::fabs(f.z) < 1e-4f) return;
  // The heading that turns -Z onto the head's forward: R_y(a) (0, 0, -1) = (-sin a, 0, -cos a).
  float yaw = std::atan2(-f.x, -f.z);
  // Only heading is undone, so pitch and roll remain. Facing +X gives f = (1, 0, 0) and yaw = -90
  // degrees; the shift turns by +90, which brings +X onto -Z.
  Transform shift(basis_from_axis_angle(UP, -yaw), Vec3(0.0f));
  // The offset is turned too, since a transform rotates before it adds its origin. Height is left
  // out, so the floor stays put.
  shift.origin = shift.basis * Vec3(-head.origin.x, 0.0f, -head.origin.z);
  space_ = shift * space_;
}

// was_down_ is kept, so buttons held until now still give their release at the next update that
// finds the hand untracked. space_ is kept too, so recentring survives.
void XrRuntime::clear_tracking() {
  head_ = Transform{};
  eyes_[0] = eyes_[1] = Transform{};
  for (HandState& h : hands_) h = HandState{};
}

void XrRuntime::fill_eyes(HeadsetEye eyes[2], const std::shared_ptr<Texture> targets[2]) const {
  for (int i = 0; i < 2; ++i) {
    eyes[i].pose = eye_in_head(i);
    eyes[i].angle_left = fov_[i].left;
    eyes[i].angle_right = fov_[i].right;
    eyes[i].angle_up = fov_[i].up;
    eyes[i].angle_down = fov_[i].down;
    eyes[i].target = targets[i];
  }
}

}  // namespace vx
