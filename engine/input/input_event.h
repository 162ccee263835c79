#pragma once
// InputEvent: one thing a player did (or a synthetic source claims they did), as it travels
// from the device through InputState to the handlers in the tree.
//
// One plain struct for every kind rather than a class per kind: events are queued, merged and
// copied every frame, and bindings in the ActionMap are events too, so a value type with a kind
// tag keeps all of that free of allocation and casts. Each kind reads only the fields listed
// beside it; the others keep their defaults.
//
// Positions are window pixels, y down. Touch and drag positions too (not 0..1).
#include <cstdint>
#include <string>

#include "engine/input/keys.h"
#include "engine/math/math.h"

namespace vx {

enum class InputKind : uint8_t {
  NONE,
  KEY,           // key, pressed, repeat, modifiers
  MOUSE_BUTTON,  // button (MouseButton index), pressed, position, modifiers
  MOUSE_MOTION,  // position, relative, button_mask, modifiers
  MOUSE_WHEEL,   // relative (x: right, y: away from the player, in wheel steps), position
  PAD_BUTTON,    // device, button (PadButton), pressed
  PAD_AXIS,      // device, axis (PadAxis), value, previous_value
  TOUCH,         // finger, position, pressed
  DRAG,          // finger, position, relative
  PAN,           // position, relative (a two-finger pan on a trackpad)
  ACTION,        // action, pressed, strength
};

struct InputEvent {
  InputKind kind = InputKind::NONE;
  bool pressed = false;
  bool repeat = false;  // a key held down long enough for the system to repeat it
  // Set by whichever handler takes the event; routing stops there.
  bool handled = false;
  Key key = Key::NONE;
  uint32_t modifiers = MOD_NONE;  // KeyModifier flags
  int button = 0;                 // mouse button index or PadButton
  int axis = 0;                   // PadAxis
  float value = 0.0f;             // axis position; in a binding, the direction (-1 or 1)
  // Where the axis stood before this event (filled in on delivery for connected pads), so
  // that handlers can tell the crossing of a dead zone from a stick held past it.
  float previous_value = 0.0f;
  int device = 0;                 // the pad's id (InputState::connected_pads)
  int finger = 0;                 // 0 for the first finger down, 1 for the next, ...
  uint32_t button_mask = 0;       // mouse buttons held during a motion (mouse_button_mask)
  Vec2 position{0.0f, 0.0f};
  Vec2 relative{0.0f, 0.0f};
  std::string action;
  float strength = 1.0f;  // of an action event's press

  bool is_pointer_motion() const {
    return kind == InputKind::MOUSE_MOTION || kind == InputKind::DRAG;
  }
};

// Makers for each kind, so call sites name only what matters.
InputEvent key_event(Key key, bool pressed, bool repeat = false, uint32_t modifiers = MOD_NONE);
InputEvent mouse_button_event(int button, bool pressed, Vec2 position = {},
                              uint32_t modifiers = MOD_NONE);
inline InputEvent mouse_button_event(MouseButton button, bool pressed, Vec2 position = {},
                                     uint32_t modifiers = MOD_NONE) {
  return mouse_button_event(int(button), pressed, position, modifiers);
}
InputEvent mouse_motion_event(Vec2 position, Vec2 relative, uint32_t button_mask = 0);
InputEvent mouse_wheel_event(Vec2 steps, Vec2 position = {});
InputEvent pad_button_event(int device, PadButton button, bool pressed);
InputEvent pad_axis_event(int device, PadAxis axis, float value);
InputEvent touch_event(int finger, Vec2 position, bool pressed);
InputEvent drag_event(int finger, Vec2 position, Vec2 relative);
InputEvent pan_event(Vec2 position, Vec2 delta);
InputEvent action_event(std::string action, bool pressed, float strength = 1.0f);

// Bindings: the same structs with only the identifying fields set. An axis binding names the
// direction the axis must move towards.
InputEvent key_binding(Key key);
InputEvent mouse_button_binding(int button);
InputEvent pad_button_binding(PadButton button);
InputEvent pad_button_binding(int button);
InputEvent pad_axis_binding(PadAxis axis, float direction);
InputEvent pad_axis_binding(int axis, float direction);

// Whether two bindings name the same input (key by binding_key; axis by axis and the sign of
// the direction; pad inputs on any device).
bool same_binding(const InputEvent& a, const InputEvent& b);

}  // namespace vx
