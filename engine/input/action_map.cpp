/*
 * Stores named actions in the order they were added and works out how an input event stands to
 * each one. Incoming bindings are checked, reduced to their identifying fields and refused if the
 * action already has an equal one. Matching then compares an event with that list: keys and
 * buttons give a plain on or off, while an axis gives a strength measured past the action's dead
 * zone. Lookups are linear and return pointers into the vector, which hold only until an action is
 * added or erased.
 */
#include "engine/input/action_map.h"

#include <algorithm>

namespace vx {

namespace {

// Accepts only inputs that can be named: mouse buttons count from 1, pad buttons and axes from 0
// up to their count. as_binding relies on this check, since its default branch treats whatever is
// left as a pad axis.
bool can_bind(const InputEvent& e) {
  switch (e.kind) {
    case InputKind::KEY:
      return e.key != Key::NONE;
    case InputKind::MOUSE_BUTTON:
      return e.button >= 1;
    case InputKind::PAD_BUTTON:
      return e.button >= 0 && e.button < PAD_BUTTON_COUNT;
    case InputKind::PAD_AXIS:
      return e.axis >= 0 && e.axis < PAD_AXIS_COUNT;
    default:
      return false;
  }
}

// The binding as stored: only identifying fields, whatever else the caller's event carried.
InputEvent as_binding(const InputEvent& e) {
  switch (e.kind) {
    case InputKind::KEY:
      return key_binding(e.key);
    case InputKind::MOUSE_BUTTON:
      return mouse_button_binding(e.button);
    case InputKind::PAD_BUTTON:
      return pad_button_binding(e.button);
    default:
      return pad_axis_binding(e.axis, e.value);
  }
}

// events() returns a reference, so an unknown action needs an empty vector that outlives the call.
const std::vector<InputEvent> NO_EVENTS;

}  // namespace

ActionMap::Action* ActionMap::find(std::string_view name) {
  for (Action& a : actions_)
    if (a.name == name) return &a;
  return nullptr;
}

const ActionMap::Action* ActionMap::find(std::string_view name) const {
  for (const Action& a : actions_)
    if (a.name == name) return &a;
  return nullptr;
}

bool ActionMap::add_action(std::string_view name, float dead_zone) {
  if (name.empty() || find(name)) return false;
  actions_.push_back({std::string(name), std::clamp(dead_zone, 0.0f, 1.0f), {}});
  return true;
}

bool ActionMap::erase_action(std::string_view name) {
  auto it = std::find_if(actions_.begin(), actions_.end(),
                         [&](const Action& a) { return a.name == name; });
  if (it == actions_.end()) return false;
  actions_.erase(it);
  return true;
}

bool ActionMap::has_action(std::string_view name) const { return find(name) != nullptr; }

std::vector<std::string> ActionMap::action_names() const {
  std::vector<std::string> out;
  out.reserve(actions_.size());
  for (const Action& a : actions_) out.push_back(a.name);
  return out;
}

void ActionMap::set_dead_zone(std::string_view action, float dead_zone) {
  if (Action* a = find(action)) a->dead_zone = std::clamp(dead_zone, 0.0f, 1.0f);
}

float ActionMap::dead_zone(std::string_view action) const {
  const Action* a = find(action);
  return a ? a->dead_zone : DEFAULT_DEAD_ZONE;
}

bool ActionMap::add_event(std::string_view action, const InputEvent& binding) {
  Action* a = find(action);
  // Duplicates are judged by same_binding, not by exact value: an axis at 0.4 is refused if the
  // same axis is already bound towards 1.
  if (!a || !can_bind(binding) || has_event(action, binding)) return false;
  a->events.push_back(as_binding(binding));
  return true;
}

bool ActionMap::remove_event(std::string_view action, const InputEvent& binding) {
  Action* a = find(action);
  if (!a) return false;
  auto it = std::find_if(a->events.begin(), a->events.end(),
                         [&](const InputEvent& b) { return same_binding(b, binding); });
  if (it == a->events.end()) return false;
  a->events.erase(it);
  return true;
}

void ActionMap::clear_events(std::string_view action) {
  if (Action* a = find(action)) a->events.clear();
}

bool ActionMap::has_event(std::string_view action, const InputEvent& binding) const {
  const Action* a = find(action);
  if (!a) return false;
  for (const InputEvent& b : a->events)
    if (same_binding(b, binding)) return true;
  return false;
}

const std::vector<InputEvent>& ActionMap::events(std::string_view action) const {
  const Action* a = find(action);
  return a ? a->events : NO_EVENTS;
}

// A key or button returns at its first matching binding, as a second could not change the answer.
// An axis goes through the whole list, because it may be bound in both directions and the stronger
// one must win.
ActionMatch ActionMap::match_bindings(const InputEvent& event,
                                      const std::vector<InputEvent>& bindings, float dead_zone) {
  ActionMatch best;
  for (const InputEvent& b : bindings) {
    if (b.kind != event.kind) continue;
    ActionMatch m;
    switch (event.kind) {
      case InputKind::KEY:
        if (binding_key(b.key) != binding_key(event.key)) continue;
        break;
      case InputKind::MOUSE_BUTTON:
      case InputKind::PAD_BUTTON:
        if (b.button != event.button) continue;
        break;
      case InputKind::PAD_AXIS: {
        if (b.axis != event.axis) continue;
        m.matches = true;
        // Turns the value so that positive means towards the binding: -0.8 on a binding of -1
        // gives 0.8, while on a binding of 1 it stays -0.8 and clamps to 0.
        const float along = event.value * (b.value < 0.0f ? -1.0f : 1.0f);
        m.raw = std::clamp(along, 0.0f, 1.0f);
        // The strict comparison also guards the division below: with a dead zone of 1, raw can
        // never exceed it, so 1 - dead_zone is not used as a divisor. With a zone of 0.5, a raw
        // value of 0.75 gives strength 0.5.
        m.pressed = m.raw > dead_zone;
        // Rescaled so that the action's strength starts from 0 at the edge of the dead zone
        // instead of jumping to it.
        m.strength = m.pressed ? std::clamp((m.raw - dead_zone) / (1.0f - dead_zone), 0.0f, 1.0f)
                               : 0.0f;
        // The first match is kept even when raw is 0, so an axis back at rest still reports a
        // match and can release the action.
        if (!best.matches || m.raw > best.raw) best = m;
        continue;
      }
      default:
        continue;
    }
    m.matches = true;
    m.pressed = event.pressed;
    m.raw = m.strength = event.pressed ? 1.0f : 0.0f;
    return m;
  }
  return best;
}

ActionMatch ActionMap::match(const InputEvent& event, std::string_view action) const {
  if (event.kind == InputKind::ACTION) {
    ActionMatch m;
    // Only the names are compared; whether the action exists in the map is not checked here.
    if (event.action != action) return m;
    m.matches = true;
    m.pressed = event.pressed;
    m.raw = m.strength = event.pressed ? std::clamp(event.strength, 0.0f, 1.0f) : 0.0f;
    return m;
  }
  const Action* a = find(action);
  if (!a) return {};
  return match_bindings(event, a->events, a->dead_zone);
}

void ActionMap::add_menu_actions() {
  struct Menu {
    const char* name;
    Key key;
  };
  const Menu menu[] = {
      {"ui_up", Key::UP},         {"ui_down", Key::DOWN},     {"ui_left", Key::LEFT},
      {"ui_right", Key::RIGHT},   {"ui_accept", Key::ENTER},  {"ui_cancel", Key::ESCAPE},
  };
  for (const Menu& m : menu) {
    // Both calls refuse what is already there, so running this again adds no duplicates and keeps
    // an existing action's dead zone and extra bindings.
    add_action(m.name);
    add_event(m.name, key_binding(m.key));
  }
}

}  // namespace vx
