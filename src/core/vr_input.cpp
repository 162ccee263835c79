/*
 * Translates two tracked controllers into presses and releases of named actions on InputState.
 * Triggers and grips are polled in on_frame and remembered in held_; buttons arrive through the
 * signals connected in setup and are remembered in pressed_. The two records let holds answer for
 * this node alone and let release_all undo what is still down when the node is detached.
 */
#include "src/core/vr_input.h"

#include <algorithm>
#include <cstring>

#include "engine/input/input_event.h"
#include "engine/input/input_state.h"
#include "engine/xr/tracked_controller.h"

namespace vx {

namespace {

struct HeldControl {
  bool right;
  const char* axis;
  const char* click;
  const char* action;
};

// The row index is also the index into held_, so the table, that array and the loops up to 4 must
// change together.
constexpr HeldControl HELD[4] = {
    {true, "trigger", "trigger_click", "fire_primary"},
    {true, "grip", "grip_click", "fire_secondary"},
    {false, "trigger", "trigger_click", "throttle_up"},
    {false, "grip", "grip_click", "throttle_down"},
};

struct ButtonMap {
  const char* hand;
  const char* button;
  const char* action;
};

constexpr ButtonMap BUTTONS[] = {
    {"right", "ax_button", "countermeasure"},  {"right", "by_button", "cycle_secondary"},
    {"right", "primary_click", "target_next_enemy"},
    {"left", "ax_button", "target_next_enemy"}, {"left", "by_button", "target_friendly"},
    {"left", "primary_click", "afterburner"},   {"left", "menu_button", "pause"},
};

}  // namespace

void VRInput::setup(TrackedController* left, TrackedController* right) {
  left_ = left;
  right_ = right;
  if (left) {
    left->button_pressed.connect(this, [this](const std::string& b) { on_button(b, "left", true); });
    left->button_released.connect(this,
                                  [this](const std::string& b) { on_button(b, "left", false); });
  }
  if (right) {
    right->button_pressed.connect(this,
                                  [this](const std::string& b) { on_button(b, "right", true); });
    right->button_released.connect(this,
                                   [this](const std::string& b) { on_button(b, "right", false); });
  }
}

// The result points into the constant table, so it stays valid for the whole run.
const char* VRInput::button_action(std::string_view hand, std::string_view button) {
  for (const ButtonMap& m : BUTTONS)
    if (hand == m.hand && button == m.button) return m.action;
  return nullptr;
}

bool VRInput::holds(std::string_view action) const {
  for (int i = 0; i < 4; ++i)
    if (held_[i] && action == HELD[i].action) return true;
  return std::find(pressed_.begin(), pressed_.end(), action) != pressed_.end();
}

bool VRInput::pulled(const TrackedController* c, const char* axis, const char* click) {
  // The comparison is strict: an axis at exactly TRIG is not pulled, while 0.3 with the click down
  // is. A null controller gives false, which on_frame turns into a release of whatever it held.
  return c && (c->input_float(axis) > TRIG || c->is_down(click));
}

void VRInput::on_frame(double) {
  InputState* in = svc<InputState>();
  // Leaves before held_ changes, so a pull made without an InputState is still seen as a change on
  // a later frame.
  if (!in) return;
  const TrackedController* hands[2] = {left_.get(), right_.get()};
  for (int i = 0; i < 4; ++i) {
    const HeldControl& h = HELD[i];
    const bool on = pulled(hands[h.right ? 1 : 0], h.axis, h.click);
    // With a click that stays up, axis values 0.2, 0.7, 0.9, 0.3 over four frames give nothing, a
    // press, nothing, a release.
    if (on == held_[i]) continue;
    held_[i] = on;
    if (on)
      in->press_action(h.action);
    else
      in->release_action(h.action);
  }
}

void VRInput::on_button(const std::string& button, const char* hand, bool down) {
  const char* action = button_action(hand, button);
  if (!action) return;
  InputState* in = svc<InputState>();
  // Unlike a polled control, a button event that finds no InputState is dropped and pressed_ stays
  // as it was.
  if (!in) return;
  auto it = std::find(pressed_.begin(), pressed_.end(), action);
  if (down) {
    in->press_action(action);
    // The pause menu opens on a press event, as the phone pad sends it.
    if (std::strcmp(action, "pause") == 0) in->inject(action_event(action, true));
    // An action is listed once even if two buttons press it, so the first release takes it off the
    // list and the second finds nothing to erase.
    if (it == pressed_.end()) pressed_.push_back(action);
  } else {
    in->release_action(action);
    if (it != pressed_.end()) pressed_.erase(it);
  }
}

// Both records are cleared even without an InputState, so holds is false for any action
// afterwards. A trigger still pulled when on_frame next runs would count as a new press.
void VRInput::release_all() {
  InputState* in = svc<InputState>();
  for (int i = 0; i < 4; ++i) {
    if (held_[i] && in) in->release_action(HELD[i].action);
    held_[i] = false;
  }
  for (const std::string& action : pressed_)
    if (in) in->release_action(action);
  pressed_.clear();
}

void VRInput::on_detach() {
  // Freed with its rig as the mission goes: an action still held here would stay pressed in
  // the menus with nothing left to let it go.
  release_all();
}

}  // namespace vx
