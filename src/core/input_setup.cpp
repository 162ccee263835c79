/*
 * Fills the action map of the InputState service when the node attaches: default bindings first,
 * then extra pad inputs for the menu actions, then the player's saved overrides. That order
 * matters, because an override is taken only for an action the map already has and replaces what
 * the action holds by then. The defaults are also recorded in order_ and defaults_, apart from the
 * live map, so a reset can restore them whatever has been rebound since. Rebinding and resetting
 * change the live map first and the settings file after it, and a failed save is reported without
 * undoing the live change.
 */
#include "src/core/input_setup.h"

#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/input/action_map.h"
#include "engine/input/input_state.h"
#include "engine/input/keys.h"
#include "engine/io/files.h"
#include "engine/io/ini_file.h"
#include "engine/os/os.h"
#include "src/core/diag.h"

namespace vx {

namespace {
InputEvent key(Key k) { return key_binding(k); }
InputEvent mouse(MouseButton b) { return mouse_button_binding(int(b)); }
InputEvent pad(PadButton b) { return pad_button_binding(b); }
// dir is the side of the axis that counts: on LEFT_Y, -1.0f is up and 1.0f is down. The triggers
// are bound with 1.0f.
InputEvent axis(PadAxis a, float dir) { return pad_axis_binding(a, dir); }

// One action with its bindings. The action is registered through its bindings, one add_default
// call for each, so a row with an empty list would register nothing.
struct Row {
  const char* action;
  std::vector<InputEvent> keys_and_mouse;
};

// The default keys and mouse buttons, in registration order.
const std::vector<Row>& key_rows() {
  // Built at the first call and kept, so the returned reference stays valid.
  static const std::vector<Row> rows = {
      {"throttle_up", {key(Key::A)}},
      {"throttle_down", {key(Key::Z), key(Key::S)}},
      {"throttle_full", {key(Key::SLASH)}},
      {"throttle_zero", {key(Key::BACKSPACE)}},
      {"afterburner", {key(Key::TAB)}},
      {"zoom_view", {key(Key::SHIFT)}},
      {"roll_left", {key(Key::W)}},
      {"roll_right", {key(Key::E)}},
      {"match_speed", {key(Key::M)}},
      {"glide", {key(Key::G)}},
      {"fire_primary", {key(Key::SPACE), mouse(MouseButton::LEFT)}},
      {"fire_secondary", {key(Key::CTRL), mouse(MouseButton::RIGHT)}},
      {"cycle_primary", {key(Key::PERIOD)}},
      {"cycle_secondary", {key(Key::COMMA), key(Key::R)}},
      {"countermeasure", {key(Key::X)}},
      {"call_support", {key(Key::B)}},
      {"target_next_enemy", {key(Key::Q)}},
      {"target_next", {key(Key::T), key(Key::RIGHT_BRACKET)}},
      {"target_friendly", {key(Key::Y), key(Key::F)}},
      {"target_in_reticle", {key(Key::U)}},
      {"target_attacker", {key(Key::H)}},
      {"target_prev", {key(Key::LEFT_BRACKET)}},
      {"target_subsystem", {key(Key::V)}},
      {"target_clear", {key(Key::DELETE)}},
      {"ets_engines", {key(Key::DIGIT_1)}},
      {"ets_shields", {key(Key::DIGIT_2)}},
      {"ets_weapons", {key(Key::DIGIT_3)}},
      {"ets_balance", {key(Key::BACKQUOTE), key(Key::DIGIT_4)}},
      {"ets_cycle", {key(Key::DIGIT_5)}},
      {"shield_front", {key(Key::UP)}},
      {"shield_rear", {key(Key::DOWN)}},
      {"shield_left", {key(Key::LEFT)}},
      {"shield_right", {key(Key::RIGHT)}},
      {"command_menu", {key(Key::C)}},
      {"cmd_attack_target", {key(Key::F5)}},
      {"cmd_cover_me", {key(Key::F6)}},
      {"cmd_form_up", {key(Key::F7)}},
      {"cmd_disarm", {key(Key::F8)}},
      {"interact", {key(Key::E)}},
      {"pause", {key(Key::ESCAPE)}},
      {"cycle_camera", {key(Key::BACKSLASH)}},
      {"toggle_aim_mode", {key(Key::F9)}},
      {"autopilot_toggle", {key(Key::P)}},
      {"autopilot_win", {key(Key::F10)}},
      {"autopilot_fail", {key(Key::F11)}},
  };
  return rows;
}

// The default pad bindings, in the order they are added (target_nearest_enemy is first
// registered here, among them).
const std::vector<std::pair<const char*, InputEvent>>& pad_rows() {
  // Each pair holds a single input, so an action may appear more than once and in separate places:
  // target_next gets FACE_TOP, then DPAD_RIGHT four rows further on. The defaults_ record keeps
  // that order.
  static const std::vector<std::pair<const char*, InputEvent>> rows = {
      {"fire_primary", pad(PadButton::FACE_LEFT)},
      {"fire_primary", axis(PadAxis::RIGHT_TRIGGER, 1.0f)},
      {"fire_secondary", pad(PadButton::FACE_BOTTOM)},
      {"fire_secondary", pad(PadButton::RIGHT_SHOULDER)},
      {"target_next", pad(PadButton::FACE_TOP)},
      {"countermeasure", pad(PadButton::FACE_RIGHT)},
      {"afterburner", axis(PadAxis::LEFT_TRIGGER, 1.0f)},
      {"target_nearest_enemy", pad(PadButton::LEFT_SHOULDER)},
      {"target_prev", pad(PadButton::DPAD_LEFT)},
      {"target_next", pad(PadButton::DPAD_RIGHT)},
      {"throttle_up", pad(PadButton::DPAD_UP)},
      {"throttle_down", pad(PadButton::DPAD_DOWN)},
      {"match_speed", pad(PadButton::LEFT_STICK)},
      {"glide", pad(PadButton::RIGHT_STICK)},
      {"target_subsystem", pad(PadButton::BACK)},
      {"pause", pad(PadButton::START)},
      {"cycle_camera", pad(PadButton::TOUCHPAD)},
  };
  return rows;
}

// Gives defaults_of something lasting to refer to when an action has no record.
const std::vector<InputEvent>& no_events() {
  static const std::vector<InputEvent> none;
  return none;
}
}  // namespace

// Needs no per-frame or physics calls: the work is done in on_attach and in direct calls from
// outside.
InputSetup::InputSetup() : Node("InputSetup") {
  set_frame_enabled(false);
  set_physics_enabled(false);
}

// Looked up again at each call and null without the service. The private steps use the result
// unchecked, so on_attach, rebind and reset_defaults test it before they call them.
ActionMap* InputSetup::actions() const {
  auto* input = svc<InputState>();
  return input ? &input->actions() : nullptr;
}

// A folder set by set_user_folder wins, then the one of the tree's Os; default_user_dir serves
// when there is no tree or it has no Os.
std::string InputSetup::user_folder() const {
  if (!user_dir_.empty()) return user_dir_;
  return tree() && tree()->os() ? tree()->os()->user_dir() : default_user_dir();
}

// Goes to stderr when there is no Diag service, so the message is still seen.
void InputSetup::report(const std::string& what) const {
  if (auto* d = svc<Diag>())
    d->event(what);
  else
    std::fprintf(stderr, "%s\n", what.c_str());
}

void InputSetup::on_attach() {
  if (!actions()) {
    report("InputSetup: no input service; bindings not registered");
    return;
  }
  register_defaults();
  add_menu_extras();
  apply_overrides();
}

// Records the binding as a default as well as putting it in the live map. Called once per binding:
// fire_primary comes through four times (space, left mouse button, FACE_LEFT, right trigger) and
// ends up once in order_ with four entries in defaults_.
void InputSetup::add_default(const std::string& action, const InputEvent& binding) {
  ActionMap* map = actions();
  if (!map->has_action(action)) map->add_action(action);
  // Must come before defaults_[action] below, which creates the entry; after it the count would
  // never be zero and order_ would stay empty.
  if (!defaults_.count(action)) order_.push_back(action);
  map->add_event(action, binding);
  defaults_[action].push_back(binding);
}

void InputSetup::register_defaults() {
  // Attaching again rebuilds the record instead of listing each default twice in it.
  order_.clear();
  defaults_.clear();
  for (const Row& row : key_rows()) {
    for (const InputEvent& b : row.keys_and_mouse) add_default(row.action, b);
    // The one action with pad bindings only takes its place after afterburner's trigger.
  }
  // target_nearest_enemy is the only pad action without a key row, so it comes last in order_,
  // after autopilot_fail.
  for (const auto& [action, b] : pad_rows()) add_default(action, b);
}

// Adds to whatever the menu actions already hold, without clearing it. These bindings bypass
// add_default and so stay out of order_ and defaults_: reset_defaults does not touch them in the
// map.
void InputSetup::add_menu_extras() {
  ActionMap* map = actions();
  const std::pair<const char*, std::vector<InputEvent>> extras[] = {
      {"ui_accept", {pad(PadButton::FACE_BOTTOM)}},
      {"ui_cancel", {pad(PadButton::FACE_RIGHT)}},
      {"ui_up", {pad(PadButton::DPAD_UP), axis(PadAxis::LEFT_Y, -1.0f)}},
      {"ui_down", {pad(PadButton::DPAD_DOWN), axis(PadAxis::LEFT_Y, 1.0f)}},
      {"ui_left", {pad(PadButton::DPAD_LEFT), axis(PadAxis::LEFT_X, -1.0f)}},
      {"ui_right", {pad(PadButton::DPAD_RIGHT), axis(PadAxis::LEFT_X, 1.0f)}},
  };
  for (const auto& [action, events] : extras) {
    if (!map->has_action(action)) map->add_action(action);
    for (const InputEvent& e : events) map->add_event(action, e);
  }
}

void InputSetup::apply_overrides() {
  IniFile cfg;
  // With no readable file or no such section the defaults simply stand, and nothing is reported.
  if (!cfg.load(UserFiles(user_folder()), CFG).ok || !cfg.has_section(SECTION)) return;
  ActionMap* map = actions();
  for (const std::string& action : cfg.keys(SECTION)) {
    // A name the map does not have is skipped, so the file can rebind actions but not create them.
    if (!map->has_action(action)) continue;
    const Dict* value = cfg.find(SECTION, action);
    if (!value || !value->is_array()) continue;  // not a list: the action keeps its bindings
    // The saved list replaces the defaults instead of joining them: one saved key for fire_primary
    // takes the place of all four default inputs.
    map->clear_events(action);
    for (const Dict& entry : *value) {
      InputEvent b;
      // An entry that cannot be read is dropped by itself; the rest of the list still applies.
      if (cfg_to_event(entry, &b)) map->add_event(action, b);
    }
  }
}

// An unknown action gives an empty list. The reference points into defaults_, so it holds only
// until register_defaults rebuilds the record.
const std::vector<InputEvent>& InputSetup::defaults_of(const std::string& action) const {
  auto it = defaults_.find(action);
  return it == defaults_.end() ? no_events() : it->second;
}

bool InputSetup::rebind(const std::string& action, const InputEvent& binding) {
  ActionMap* map = actions();
  if (!map || !map->has_action(action)) return false;
  // An input the map cannot hold must not leave the action with nothing: it keeps what it had.
  const std::vector<InputEvent> before = map->events(action);
  // The old events were copied out above, so clearing the action here does not lose them and they
  // can be put back if the new input is refused.
  map->clear_events(action);
  if (!map->add_event(action, binding)) {
    for (const InputEvent& b : before) map->add_event(action, b);
    report("InputSetup: " + action + " cannot be bound to that input; it keeps its bindings");
    return false;
  }
  // Reached only once the map has accepted the input, so a refused one never gets to the file. A
  // failed save still returns true, as the binding is in force for this run.
  save_action(action);
  return true;
}

// Loads the file before changing it, so that saving one action keeps the other sections and
// actions. The caller must have checked that the map exists.
void InputSetup::save_action(const std::string& action) {
  UserFiles files(user_folder());
  IniFile cfg;
  // Missing: start from an empty file; one that does not load is kept as .bak first.
  std::string kept;
  cfg.load_to_update(files, CFG, kept);
  if (!kept.empty()) report("InputSetup: " + std::string(CFG) + " did not load; kept it as " + kept);
  Dict list = Dict::array();
  // Written from what the map holds now, not from the binding passed to rebind, so the file
  // follows the live state.
  for (const InputEvent& b : actions()->events(action)) {
    Dict entry = event_to_cfg(b);
    // An event of a kind that event_to_cfg does not handle comes back empty and is left out.
    if (!entry.empty()) list.push_back(std::move(entry));
  }
  cfg.set(SECTION, action, list);
  IoStatus saved = cfg.save(files, CFG);
  if (!saved.ok) report("InputSetup: could not save the binding of " + action + ": " + saved.error);
}

void InputSetup::reset_defaults() {
  ActionMap* map = actions();
  if (!map) return;
  // Goes through the recorded actions only, clearing each one first so that the defaults replace a
  // rebound input rather than add to it.
  for (const std::string& action : order_) {
    map->clear_events(action);
    for (const InputEvent& b : defaults_of(action)) map->add_event(action, b);
  }
  UserFiles files(user_folder());
  IniFile cfg;
  // With no file or section there is nothing to undo, so a reset does not create a settings file.
  if (!cfg.load(files, CFG).ok || !cfg.has_section(SECTION)) return;
  // Erasing the keys, rather than writing the defaults out, lets the next start use the defaults
  // in the code. The rest of the file is saved back as loaded.
  for (const std::string& k : cfg.keys(SECTION)) cfg.erase_key(SECTION, k);
  IoStatus saved = cfg.save(files, CFG);
  if (!saved.ok) report("InputSetup: could not save the reset bindings: " + saved.error);
}

std::string InputSetup::describe_action(const std::string& action) const {
  ActionMap* map = actions();
  std::vector<std::string> texts;
  if (map)
    for (const InputEvent& b : map->events(action)) {
      std::string t = describe_event(b);
      // Different events can share one text, such as two left trigger bindings with different
      // values, both "L2"; it is shown once.
      if (t.empty() || std::find(texts.begin(), texts.end(), t) != texts.end()) continue;
      texts.push_back(std::move(t));
    }
  // A dash stands for an action with nothing to show, and also for a missing map.
  if (texts.empty()) return "\u2014";
  std::string out;
  // The separator goes before every text but the first: "L1" and "R1" give "L1, R1".
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + texts[i];
  return out;
}

std::string InputSetup::describe_event(const InputEvent& b) {
  // Room enough for the longest text built here, "Mouse " with a full int and the terminator. The
  // result is returned as a string, so the local buffer does not outlive its use.
  char buf[32];
  switch (b.kind) {
    case InputKind::KEY:
      return key_name(b.key);
    case InputKind::MOUSE_BUTTON:
      if (b.button == int(MouseButton::LEFT)) return "LMB";
      if (b.button == int(MouseButton::RIGHT)) return "RMB";
      if (b.button == int(MouseButton::MIDDLE)) return "MMB";
      std::snprintf(buf, sizeof buf, "Mouse %d", b.button);
      return buf;
    case InputKind::PAD_BUTTON:
      switch (PadButton(b.button)) {
        case PadButton::FACE_BOTTOM: return "\u2715";
        case PadButton::FACE_RIGHT: return "\u25CF";
        case PadButton::FACE_LEFT: return "\u25A0";
        case PadButton::FACE_TOP: return "\u25B2";
        case PadButton::LEFT_SHOULDER: return "L1";
        case PadButton::RIGHT_SHOULDER: return "R1";
        case PadButton::LEFT_STICK: return "L3";
        case PadButton::RIGHT_STICK: return "R3";
        case PadButton::DPAD_UP: return "D-Up";
        case PadButton::DPAD_DOWN: return "D-Down";
        case PadButton::DPAD_LEFT: return "D-Left";
        case PadButton::DPAD_RIGHT: return "D-Right";
        case PadButton::BACK: return "Share";
        case PadButton::START: return "Options";
        case PadButton::GUIDE: return "PS";
        case PadButton::TOUCHPAD: return "Touchpad";
        default:
          std::snprintf(buf, sizeof buf, "Pad %d", b.button);
          return buf;
      }
    case InputKind::PAD_AXIS:
      switch (PadAxis(b.axis)) {
        // The triggers ignore the value, while the sticks use its sign to pick an arrow.
        case PadAxis::LEFT_TRIGGER: return "L2";
        case PadAxis::RIGHT_TRIGGER: return "R2";
        case PadAxis::LEFT_X: return b.value > 0 ? "LStick \u2192" : "LStick \u2190";
        // A positive vertical value points down, in line with ui_down, which is bound to LEFT_Y at
        // 1.0f.
        case PadAxis::LEFT_Y: return b.value > 0 ? "LStick \u2193" : "LStick \u2191";
        case PadAxis::RIGHT_X: return b.value > 0 ? "RStick \u2192" : "RStick \u2190";
        case PadAxis::RIGHT_Y: return b.value > 0 ? "RStick \u2193" : "RStick \u2191";
        default:
          std::snprintf(buf, sizeof buf, "Axis %d", b.axis);
          return buf;
      }
    default:
      return "?";
  }
}

// The reverse of cfg_to_event. The tags and field names are what players' files contain, so both
// functions must change together, and a renamed tag would make saved entries unreadable. A left
// trigger binding becomes t "ja", a the axis number and v 1.0.
Dict InputSetup::event_to_cfg(const InputEvent& b) {
  switch (b.kind) {
    case InputKind::KEY:
      return Dict{{"t", "key"}, {"c", int(b.key)}};
    case InputKind::MOUSE_BUTTON:
      return Dict{{"t", "mb"}, {"b", b.button}};
    case InputKind::PAD_BUTTON:
      return Dict{{"t", "jb"}, {"b", b.button}};
    case InputKind::PAD_AXIS:
      return Dict{{"t", "ja"}, {"a", b.axis}, {"v", double(b.value)}};
    default:
      // The empty object tells save_action that there is nothing to write.
      return Dict::object();
  }
}

// Writes to out only when it returns true, so the caller must not use the event after false.
bool InputSetup::cfg_to_event(const Dict& v, InputEvent* out) {
  if (!v.is_object()) return false;
  std::string t = dict_string(v, "t");
  // A missing number counts as 0, but a missing axis value further down counts as 1.0, the
  // positive direction.
  auto whole = [&v](const char* field) { return int(dict_int(v, field, 0)); };
  if (t == "key") {
    *out = key_binding(key_from_code(whole("c")));
  } else if (t == "mb") {
    *out = mouse_button_binding(whole("b"));
  } else if (t == "jb") {
    *out = pad_button_binding(whole("b"));
  } else if (t == "ja") {
    *out = pad_axis_binding(whole("a"), float(dict_number(v, "v", 1.0)));
  } else {
    return false;
  }
  return true;
}

}  // namespace vx
