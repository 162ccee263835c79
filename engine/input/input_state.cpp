/*
 * Queues input events, delivers them in order on a posted flush, and keeps the device and action
 * state that game code polls. Delivery first records the key, pointer or pad state, then updates
 * the actions the event touches, then routes the event through the tree, so handlers already see
 * the new state. Each action holds a list of sources, one per physical input pressing it, and is
 * held while at least one of them is pressed. Changes of that held state are stamped with frame
 * and physics step numbers, which the pressed and released queries compare with the current
 * counters.
 */
#include "engine/input/input_state.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"

namespace vx {

InputState::InputState() : Node("InputState") {
  // The service takes no steps of its own; it works when events arrive or are read.
  set_frame_enabled(false);
  set_physics_enabled(false);
  actions_.add_menu_actions();
}

InputState::~InputState() = default;

void InputState::on_attach() {
  // Events injected before there was a tree could not schedule a flush, so they are picked up
  // here.
  if (pending_events() > 0) schedule_flush();
}

// Left set, the flag would make schedule_flush return early after a later attach.
void InputState::on_detach() { flush_scheduled_ = false; }

// --- Events ---

void InputState::inject(InputEvent event) {
  if (event.kind == InputKind::NONE) return;
  // Cleared so that an event a handler already took can be injected again and still be routed.
  event.handled = false;
  if (merge_motion_ && event.is_pointer_motion() && pending_events() > 0) {
    // Only the newest entry is a candidate for merging, so a click between two motions keeps them
    // apart and the order of events holds.
    InputEvent& last = queue_.back();
    const bool same =
        last.kind == event.kind &&
        (event.kind == InputKind::MOUSE_MOTION
             ? last.button_mask == event.button_mask && last.modifiers == event.modifiers
             : last.finger == event.finger);
    if (same) {
      // Movement adds up while the position is replaced: relative (3, 0) followed by (2, 1) leaves
      // one event with (5, 1) at the later position.
      last.relative += event.relative;
      last.position = event.position;
      return;
    }
  }
  queue_.push_back(std::move(event));
  schedule_flush();
}

void InputState::schedule_flush() {
  SceneTree* t = tree();
  // One posted call serves every event queued before it runs. Without a tree there is nowhere to
  // post, and on_attach schedules instead.
  if (flush_scheduled_ || !t) return;
  flush_scheduled_ = true;
  t->post_to_main(this, [this] {
    flush_scheduled_ = false;
    flush_events();
  });
}

void InputState::flush_events() {
  if (flushing_) return;  // a handler asking again: the running flush gets to it
  flushing_ = true;
  // The size is read again each round, so events injected by handlers are delivered in this same
  // flush, after those already waiting.
  while (head_ < queue_.size()) {
    // Moved out: a handler may inject, and the queue may grow under us.
    InputEvent event = std::move(queue_[head_]);
    // Advanced before delivery, so that a disconnect_pad called from a handler scans only the
    // events still to come.
    ++head_;
    // disconnect_pad turns queued events of a lost pad into NONE, and they are dropped here.
    if (event.kind != InputKind::NONE) deliver(event);
  }
  queue_.clear();
  head_ = 0;
  flushing_ = false;
}

void InputState::deliver(InputEvent& event) {
  switch (event.kind) {
    case InputKind::MOUSE_MOTION:
    case InputKind::MOUSE_BUTTON:
      pointer_position_ = event.position;
      break;
    case InputKind::KEY:
      // Repeats change nothing, and the range check keeps unknown key codes from indexing outside
      // the array.
      if (!event.repeat && int(event.key) > 0 && int(event.key) <= KEY_CODE_MAX)
        keys_down_[size_t(event.key)] = event.pressed;
      break;
    case InputKind::PAD_BUTTON:
      if (Pad* p = pad(event.device))
        if (event.button >= 0 && event.button < PAD_BUTTON_COUNT)
          p->buttons[event.button] = event.pressed;
      break;
    case InputKind::PAD_AXIS:
      if (Pad* p = pad(event.device)) {
        if (event.axis >= 0 && event.axis < PAD_AXIS_COUNT) {
          // Read before the new value overwrites it; is_press_of and is_release_of need both to
          // see a crossing.
          event.previous_value = p->axes[event.axis];
          p->axes[event.axis] = event.value;
        }
      }
      break;
    default:
      break;
  }
  update_actions(event);
  if (SceneTree* t = tree()) router_.route(*t, event);
}

// A key or button event is a press in itself, but an axis sends many events while pushed, so only
// the one that crosses the dead zone counts. With a zone of 0.5, moving from 0.4 to 0.7 is a press
// and from 0.7 to 0.9 is not.
bool InputState::is_press_of(const InputEvent& event, std::string_view action,
                             bool allow_repeat) const {
  if (event.kind == InputKind::KEY && event.repeat && !allow_repeat) return false;
  const ActionMatch now = actions_.match(event, action);
  if (!now.matches || !now.pressed) return false;
  if (event.kind != InputKind::PAD_AXIS) return true;
  InputEvent before = event;
  before.value = event.previous_value;
  return !actions_.match(before, action).pressed;
}

// The mirror of is_press_of: with a zone of 0.5, an axis going from 0.7 to 0.3 releases. So does a
// swing to -0.6, which counts as 0 for an action bound to the positive side.
bool InputState::is_release_of(const InputEvent& event, std::string_view action) const {
  const ActionMatch now = actions_.match(event, action);
  if (!now.matches || now.pressed) return false;
  if (event.kind != InputKind::PAD_AXIS) return true;
  InputEvent before = event;
  before.value = event.previous_value;
  return actions_.match(before, action).pressed;
}

// --- Action state ---

bool InputState::ActionState::held() const {
  // A non-empty list is not enough, as an axis inside its dead zone stays listed without pressing.
  for (const Source& s : sources)
    if (s.pressed) return true;
  return false;
}

bool InputState::in_physics() const {
  const SceneTree* t = tree();
  return t && t->in_physics_step();
}
uint64_t InputState::frame_now() const { return tree() ? tree()->frames() : 0; }
uint64_t InputState::step_now() const { return tree() ? tree()->physics_steps() : 0; }

void InputState::stamp(ActionState& state, bool was_held) {
  const bool now = state.held();
  // Only a change of the whole action is stamped: a second key pressed while the first is down is
  // not a new press.
  if (now == was_held) return;
  // Stamped with the numbers of the next frame step and the next physics step to start:
  // SceneTree counts a step when it begins, so both are "now + 1" wherever we are.
  if (now) {
    // If 41 frames have begun, the stamp is 42, and was_pressed is true throughout frame 42 and
    // false from 43 on.
    state.pressed_frame = frame_now() + 1;
    state.pressed_step = step_now() + 1;
  } else {
    state.released_frame = frame_now() + 1;
    state.released_step = step_now() + 1;
  }
}

// Adds, updates or removes one input's hold on an action, identified by kind, device and code.
// With a key and a pad button both down, releasing one erases only its own source, so the action
// stays held and no release is stamped.
void InputState::set_source(ActionState& state, const Source& source, bool keep) {
  // Must be read before the list changes, since stamp compares it with the state afterwards.
  const bool was = state.held();
  auto it = std::find_if(state.sources.begin(), state.sources.end(), [&](const Source& s) {
    return s.kind == source.kind && s.device == source.device && s.code == source.code;
  });
  if (keep) {
    if (it == state.sources.end())
      state.sources.push_back(source);
    else
      *it = source;
  } else if (it != state.sources.end()) {
    state.sources.erase(it);
  } else {
    return;
  }
  stamp(state, was);
}

InputState::ActionState& InputState::state_for(std::string_view action) {
  auto it = states_.find(action);
  if (it == states_.end()) it = states_.emplace(std::string(action), ActionState{}).first;
  return it->second;
}

const InputState::ActionState* InputState::state_of(std::string_view action) const {
  // State of an erased action stays behind in states_ but no longer counts.
  if (!actions_.has_action(action)) return nullptr;
  auto it = states_.find(action);
  return it == states_.end() ? nullptr : &it->second;
}

void InputState::update_actions(const InputEvent& event) {
  // Starts out unpressed; for an action the event no longer matches, only the kind, device and
  // code are used, to find the source to remove.
  Source source{event.kind, 0, 0, false, 0.0f, 0.0f};
  switch (event.kind) {
    case InputKind::KEY:
      if (event.repeat) return;  // the key is already down: nothing changes
      source.code = int(event.key);
      break;
    case InputKind::MOUSE_BUTTON:
      source.code = event.button;
      break;
    case InputKind::PAD_BUTTON:
      source.device = event.device;
      source.code = event.button;
      break;
    case InputKind::PAD_AXIS:
      source.device = event.device;
      source.code = event.axis;
      break;
    case InputKind::ACTION:
      if (actions_.has_action(event.action)) {
        const float s = std::clamp(event.strength, 0.0f, 1.0f);
        // Action events use device 0 and code 0, as press_action does, so all synthetic presses of
        // one action share a single source and one release ends them.
        set_source(state_for(event.action), {InputKind::ACTION, 0, 0, true, s, s},
                   event.pressed);
      }
      return;
    default:
      return;  // motion, wheel, touch, drag and pan press no action
  }
  actions_.for_each_action([&](const std::string& name, float dead_zone,
                               const std::vector<InputEvent>& bindings) {
    const ActionMatch m = ActionMap::match_bindings(event, bindings, dead_zone);
    if (m.matches) {
      Source s = source;
      s.pressed = m.pressed;
      s.strength = m.strength;
      s.raw = m.raw;
      // An axis inside the dead zone stays on as a source: its raw value still counts for
      // action_vector with a smaller zone.
      const bool keep = event.kind == InputKind::PAD_AXIS ? m.raw > 0.0f : m.pressed;
      set_source(state_for(name), s, keep);
    } else {
      // Not bound (any more): whatever this input held in the action ends here.
      auto it = states_.find(name);
      if (it != states_.end()) set_source(it->second, source, false);
    }
  });
}

bool InputState::is_key_down(Key key) const {
  const int code = int(key);
  return code > 0 && code <= KEY_CODE_MAX && keys_down_[size_t(code)];
}

bool InputState::is_held(std::string_view action) const {
  const ActionState* s = state_of(action);
  return s && s->held();
}

bool InputState::was_pressed(std::string_view action) const {
  const ActionState* s = state_of(action);
  if (!s) return false;
  // Frames and physics steps are counted apart, so each kind of step sees a press during its own
  // next step, however many physics steps a frame runs.
  const uint64_t stamp = in_physics() ? s->pressed_step : s->pressed_frame;
  const uint64_t now = in_physics() ? step_now() : frame_now();
  // Zero means never stamped; without this test, an unstamped action would match a counter that is
  // still 0, as it is outside a tree.
  return stamp != 0 && stamp == now;
}

bool InputState::was_released(std::string_view action) const {
  const ActionState* s = state_of(action);
  if (!s) return false;
  const uint64_t stamp = in_physics() ? s->released_step : s->released_frame;
  const uint64_t now = in_physics() ? step_now() : frame_now();
  return stamp != 0 && stamp == now;
}

float InputState::strength(std::string_view action) const {
  const ActionState* s = state_of(action);
  float best = 0.0f;
  if (s)
    for (const Source& src : s->sources)
      if (src.pressed) best = std::max(best, src.strength);
  return best;
}

// Counts sources that are not pressed too, so a stick inside its action's dead zone still gives a
// value; strength() skips those.
float InputState::raw_strength(std::string_view action) const {
  const ActionState* s = state_of(action);
  float best = 0.0f;
  if (s)
    for (const Source& src : s->sources) best = std::max(best, src.raw);
  return best;
}

// Applies one dead zone to the length of the vector rather than to each axis, which keeps the
// direction intact. With a zone of 0.2, (0.6, 0) becomes (0.5, 0). Two keys held on a diagonal
// give (1, 1), whose length is capped at 1, so the result is about (0.71, 0.71).
Vec2 InputState::action_vector(std::string_view neg_x, std::string_view pos_x,
                               std::string_view neg_y, std::string_view pos_y,
                               float dead_zone) const {
  Vec2 v(raw_strength(pos_x) - raw_strength(neg_x), raw_strength(pos_y) - raw_strength(neg_y));
  // A negative argument asks for the average of the four actions' own zones; an unknown action
  // contributes the default.
  if (dead_zone < 0.0f)
    dead_zone = 0.25f * (actions_.dead_zone(neg_x) + actions_.dead_zone(pos_x) +
                         actions_.dead_zone(neg_y) + actions_.dead_zone(pos_y));
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  // Also catches a zero vector, because the zone is no longer negative here, so the division by
  // length below is never by zero.
  if (length <= dead_zone) return {0.0f, 0.0f};
  // A diagonal can be longer than 1 and so get past a zone of 1, where the rescaling would divide
  // by zero.
  const float scaled = dead_zone >= 1.0f ? 0.0f
                                         : std::min((length - dead_zone) / (1.0f - dead_zone), 1.0f);
  return v * (scaled / length);
}

// Changes the action state at once, without queuing or routing an event, so on_input handlers hear
// nothing of it.
bool InputState::press_action(std::string_view action, float strength) {
  if (!actions_.has_action(action)) return false;
  const float s = std::clamp(strength, 0.0f, 1.0f);
  set_source(state_for(action), {InputKind::ACTION, 0, 0, true, s, s}, true);
  return true;
}

// Ends only the synthetic press; a key still down keeps the action held. Releasing an action that
// was not pressed returns true and stamps nothing.
bool InputState::release_action(std::string_view action) {
  if (!actions_.has_action(action)) return false;
  set_source(state_for(action), {InputKind::ACTION, 0, 0, false, 0.0f, 0.0f}, false);
  return true;
}

// --- Pointer ---

void InputState::set_cursor_mode(CursorMode mode) {
  cursor_mode_ = mode;
  // Applied every time, not only on a change: the system may have dropped a grab meanwhile
  // (the window lost focus), and callers re-apply the mode exactly when they want it back.
  if (backend_) backend_->apply_cursor_mode(mode);
}

void InputState::move_pointer_to(Vec2 position) {
  // Updated at once, so reads see the new position without waiting for a motion event, even with
  // no backend.
  pointer_position_ = position;
  if (backend_) backend_->move_pointer(position);
}

// --- Pads ---

const InputState::Pad* InputState::pad(int id) const {
  for (const Pad& p : pads_)
    if (p.id == id) return &p;
  return nullptr;
}

InputState::Pad* InputState::pad(int id) {
  for (Pad& p : pads_)
    if (p.id == id) return &p;
  return nullptr;
}

std::vector<int> InputState::connected_pads() const {
  std::vector<int> out;
  out.reserve(pads_.size());
  for (const Pad& p : pads_) out.push_back(p.id);
  return out;
}

bool InputState::is_pad_connected(int id) const { return pad(id) != nullptr; }

std::string InputState::pad_name(int id) const {
  const Pad* p = pad(id);
  return p ? p->name : std::string();
}

float InputState::pad_axis(int id, PadAxis axis) const {
  const Pad* p = pad(id);
  const int a = int(axis);
  return p && a >= 0 && a < PAD_AXIS_COUNT ? p->axes[a] : 0.0f;
}

bool InputState::is_pad_button_down(int id, PadButton button) const {
  const Pad* p = pad(id);
  const int b = int(button);
  return p && b >= 0 && b < PAD_BUTTON_COUNT && p->buttons[b];
}

int InputState::connect_pad(std::string name) {
  // Takes the lowest free id, so a freed one is used again: with pads 0 and 2 connected, the next
  // becomes 1.
  int id = 0;
  while (pad(id)) ++id;
  Pad p;
  p.id = id;
  p.name = std::move(name);
  pads_.push_back(std::move(p));
  return id;
}

void InputState::disconnect_pad(int id) {
  if (!pad(id)) return;
  // What the pad did before it went is delivered first; anything it still has in the queue
  // (when this runs inside a flush) is dropped, so nothing presses an action after the pad
  // is gone.
  flush_events();
  for (size_t i = head_; i < queue_.size(); ++i) {
    InputEvent& e = queue_[i];
    // Marked rather than erased, because a flush further up the stack may still be walking the
    // queue by index.
    if ((e.kind == InputKind::PAD_BUTTON || e.kind == InputKind::PAD_AXIS) && e.device == id)
      e.kind = InputKind::NONE;
  }
  std::erase_if(pads_, [id](const Pad& p) { return p.id == id; });
  for (auto& [name, state] : states_) {
    const bool was = state.held();
    std::erase_if(state.sources, [id](const Source& s) {
      return (s.kind == InputKind::PAD_BUTTON || s.kind == InputKind::PAD_AXIS) && s.device == id;
    });
    // An action held only by this pad gets its release stamp here, though no release event is
    // routed; one also held by a key stays held.
    stamp(state, was);
  }
}

void InputState::set_backend(std::unique_ptr<InputBackend> backend) {
  backend_ = std::move(backend);
}

}  // namespace vx
