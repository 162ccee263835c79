#pragma once
// InputSetup: the game's 46 named actions and their bindings. At start it registers the
// defaults (keys and mouse first, then the pad, in a fixed order), adds pad buttons and the
// left stick to the menu actions, then applies the player's overrides from section [controls]
// of settings.cfg. The controls panel is its only caller afterwards: it shows an action's
// bindings as text, rebinds an action to one input, and resets everything to the defaults.
// Everyone else polls the actions by name through InputState.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/node.h"
#include "engine/input/input_event.h"

namespace vx {

class ActionMap;

class InputSetup : public Node {
 public:
  static constexpr const char* CFG = "settings.cfg";
  static constexpr const char* SECTION = "controls";

  InputSetup();

  // Registration, menu extras and overrides, against the tree's InputState.
  void on_attach() override;

  // Gives the action this one binding (every other one goes) and saves it to [controls].
  // False, and the action keeps its bindings, for an unknown action or an input that cannot
  // be a binding.
  bool rebind(const std::string& action, const InputEvent& binding);
  // Every recorded action back on its defaults; [controls] emptied when the file has it.
  void reset_defaults();

  std::string describe_action(const std::string& action) const;
  static std::string describe_event(const InputEvent& binding);
  static Dict event_to_cfg(const InputEvent& binding);
  // False when the value is no binding (not a dictionary, an unknown "t").
  static bool cfg_to_event(const Dict& value, InputEvent* out);

  // Action names in the order they were first registered.
  const std::vector<std::string>& action_order() const { return order_; }
  const std::vector<InputEvent>& defaults_of(const std::string& action) const;

  // Where settings.cfg lives; the tree's per-user folder unless a test sets one.
  void set_user_folder(std::string dir) { user_dir_ = std::move(dir); }

 private:
  ActionMap* actions() const;
  std::string user_folder() const;
  void add_default(const std::string& action, const InputEvent& binding);
  void register_defaults();
  void add_menu_extras();
  void apply_overrides();
  void save_action(const std::string& action);
  void report(const std::string& what) const;

  std::vector<std::string> order_;
  std::map<std::string, std::vector<InputEvent>, std::less<>> defaults_;
  std::string user_dir_;
};

}  // namespace vx
