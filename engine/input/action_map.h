#pragma once
// ActionMap: the game's named input actions, each with an ordered list of bindings and a dead
// zone. It answers one question: does this event concern that action, and does it press it?
// Holding state (held, pressed this frame) is InputState's; the map keeps no state, so
// rebinding never has to think about what is held.
//
// A binding is an InputEvent with only its identifying fields set (key_binding,
// mouse_button_binding, pad_button_binding, pad_axis_binding). Pad bindings answer to every
// pad. A key bound to two actions matches both; an action event matches the action of its own
// name, bound or not.
//
// The menu actions ui_up, ui_down, ui_left, ui_right, ui_accept and ui_cancel exist from the
// start with the arrow keys, Enter and Escape (add_menu_actions); game code may add to them.
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input_event.h"

namespace vx {

struct ActionMatch {
  bool matches = false;   // the event is about an input bound to the action (pressed or not)
  bool pressed = false;   // ... and presses it
  float strength = 0.0f;  // 0..1, rescaled past the dead zone; 0 when not pressed
  float raw = 0.0f;       // 0..1 before the dead zone (a key's is 1 while down)
};

class ActionMap {
 public:
  // An axis counts as pressing only past half its travel unless an action says otherwise.
  static constexpr float DEFAULT_DEAD_ZONE = 0.5f;

  // False (and the action is left as it was) when the name is taken or empty.
  bool add_action(std::string_view name, float dead_zone = DEFAULT_DEAD_ZONE);
  bool erase_action(std::string_view name);
  bool has_action(std::string_view name) const;
  // In the order the actions were added.
  std::vector<std::string> action_names() const;
  size_t action_count() const { return actions_.size(); }

  // Clamped to 0..1. An axis presses an action when it moves strictly beyond the dead zone.
  void set_dead_zone(std::string_view action, float dead_zone);
  float dead_zone(std::string_view action) const;

  // Appends a binding. False when the action does not exist, the event cannot be a binding
  // (only keys, mouse buttons, pad buttons and pad axes can), or the action already has it.
  bool add_event(std::string_view action, const InputEvent& binding);
  bool remove_event(std::string_view action, const InputEvent& binding);
  void clear_events(std::string_view action);
  bool has_event(std::string_view action, const InputEvent& binding) const;
  // In the order they were added; empty for an unknown action.
  const std::vector<InputEvent>& events(std::string_view action) const;

  // How an event stands to one action. Over several bindings of one input (an axis bound in
  // both directions), the strongest wins.
  ActionMatch match(const InputEvent& event, std::string_view action) const;

  void add_menu_actions();

  // Walks every action in order (InputState updates all the actions an event touches).
  template <class Fn>
  void for_each_action(Fn&& fn) const {
    for (const Action& a : actions_) fn(a.name, a.dead_zone, a.events);
  }
  static ActionMatch match_bindings(const InputEvent& event, const std::vector<InputEvent>& bindings,
                                    float dead_zone);

 private:
  struct Action {
    std::string name;
    float dead_zone = DEFAULT_DEAD_ZONE;
    std::vector<InputEvent> events;
  };
  Action* find(std::string_view name);
  const Action* find(std::string_view name) const;

  // A handful of dozen actions: a vector searched in order beats a map and keeps their order.
  std::vector<Action> actions_;
};

}  // namespace vx
