/*
 * Builds input events by kind and compares them as bindings. Each maker starts from a default
 * event and fills in only what its kind uses, so the remaining fields keep known values. The
 * binding makers produce the same struct in a reduced form, which same_binding compares by
 * identifying fields alone.
 */
#include "engine/input/input_event.h"

namespace vx {

InputEvent key_event(Key key, bool pressed, bool repeat, uint32_t modifiers) {
  InputEvent e;
  e.kind = InputKind::KEY;
  e.key = key;
  e.pressed = pressed;
  // A release never carries the repeat flag; InputState skips repeats when it tracks keys, so a
  // flagged release would leave the key down.
  e.repeat = pressed && repeat;
  e.modifiers = modifiers;
  return e;
}

InputEvent mouse_button_event(int button, bool pressed, Vec2 position, uint32_t modifiers) {
  InputEvent e;
  e.kind = InputKind::MOUSE_BUTTON;
  e.button = button;
  e.pressed = pressed;
  e.position = position;
  e.modifiers = modifiers;
  return e;
}

InputEvent mouse_motion_event(Vec2 position, Vec2 relative, uint32_t button_mask) {
  InputEvent e;
  e.kind = InputKind::MOUSE_MOTION;
  e.position = position;
  e.relative = relative;
  e.button_mask = button_mask;
  return e;
}

InputEvent mouse_wheel_event(Vec2 steps, Vec2 position) {
  InputEvent e;
  e.kind = InputKind::MOUSE_WHEEL;
  // Wheel steps travel in relative, as pan deltas do, so no field of their own is needed.
  e.relative = steps;
  e.position = position;
  return e;
}

InputEvent pad_button_event(int device, PadButton button, bool pressed) {
  InputEvent e;
  e.kind = InputKind::PAD_BUTTON;
  e.device = device;
  e.button = int(button);
  e.pressed = pressed;
  return e;
}

InputEvent pad_axis_event(int device, PadAxis axis, float value) {
  InputEvent e;
  e.kind = InputKind::PAD_AXIS;
  e.device = device;
  e.axis = int(axis);
  e.value = value;
  return e;
}

InputEvent touch_event(int finger, Vec2 position, bool pressed) {
  InputEvent e;
  e.kind = InputKind::TOUCH;
  e.finger = finger;
  e.position = position;
  e.pressed = pressed;
  return e;
}

InputEvent drag_event(int finger, Vec2 position, Vec2 relative) {
  InputEvent e;
  e.kind = InputKind::DRAG;
  e.finger = finger;
  e.position = position;
  e.relative = relative;
  return e;
}

InputEvent pan_event(Vec2 position, Vec2 delta) {
  InputEvent e;
  e.kind = InputKind::PAN;
  e.position = position;
  e.relative = delta;
  return e;
}

InputEvent action_event(std::string action, bool pressed, float strength) {
  InputEvent e;
  e.kind = InputKind::ACTION;
  e.action = std::move(action);
  e.pressed = pressed;
  e.strength = strength;
  return e;
}

InputEvent key_binding(Key key) { return key_event(key, true); }
InputEvent mouse_button_binding(int button) { return mouse_button_event(button, true); }
// The index is stored as given; ActionMap checks its range when the binding is added.
InputEvent pad_button_binding(int button) {
  InputEvent e;
  e.kind = InputKind::PAD_BUTTON;
  e.button = button;
  e.pressed = true;
  return e;
}
InputEvent pad_button_binding(PadButton button) { return pad_button_binding(int(button)); }
InputEvent pad_axis_binding(int axis, float direction) {
  InputEvent e;
  e.kind = InputKind::PAD_AXIS;
  e.axis = axis;
  // Only the sign of direction is kept: -0.3 becomes -1, and 0 counts as positive and becomes 1.
  e.value = direction < 0.0f ? -1.0f : 1.0f;
  return e;
}
InputEvent pad_axis_binding(PadAxis axis, float direction) {
  return pad_axis_binding(int(axis), direction);
}

bool same_binding(const InputEvent& a, const InputEvent& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case InputKind::KEY:
      // Both sides go through binding_key, so keys it maps to the same value are one binding.
      return binding_key(a.key) == binding_key(b.key);
    case InputKind::MOUSE_BUTTON:
    case InputKind::PAD_BUTTON:
      return a.button == b.button;
    case InputKind::PAD_AXIS:
      // Compares directions by sign, so a live axis event at 0.4 equals a binding of 1 but not one
      // of -1.
      return a.axis == b.axis && (a.value < 0.0f) == (b.value < 0.0f);
    case InputKind::ACTION:
      return a.action == b.action;
    default:
      // Kinds that cannot be compared are unequal even to an identical event.
      return false;
  }
}

}  // namespace vx
