#pragma once
// ControlsPanel: the key binding sub-panel of the settings. One row per rebindable action,
// its name and a button showing its bindings; pressing the button makes the row listen, and
// the next key, mouse button, pad button or pad stick or trigger pushed far enough becomes the
// action's only binding. "Reset to defaults" brings every default binding back.
//
// The bindings are InputSetup's: it describes them, rebinds one action (and saves it in
// [controls] of settings.cfg, keeping the file's other sections), and resets them. The panel
// only captures and calls it.
//
// Capture sees every input event before the UI does, through a raw handler of the input
// router owned by the panel (it goes with the panel). While a row listens the handler takes
// every event, used or not, so no control reacts: a click on Back then binds the left mouse
// button instead of closing. The input layer knows physical keys only, so the key at the
// Escape position stands for Escape, which cancels listening and can never be captured.
// There is no conflict check: one input may drive several actions.
//
// The panel is modal, runs while the game is paused, and answers ui_cancel itself while no row
// listens: it calls on_close, which is expected to discard it; an empty on_close makes Back
// and cancel do nothing.
// What it does not do: rebind the actions it has no row for (they keep their bindings), or
// free itself.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/controls.h"
#include "engine/ui/layouts.h"

namespace vx {

class InputSetup;
class Modal;

class ControlsPanel : public Widget {
 public:
  struct Row {
    const char* action;
    const char* name;  // shown through the translation table
  };
  // The rebindable actions in display order. The letters in brackets are part of the names:
  // they do not follow a rebinding.
  static constexpr std::array<Row, 23> ROWS = {{
      {"fire_primary", "Fire guns"},
      {"fire_secondary", "Fire missile"},
      {"afterburner", "Afterburner"},
      {"countermeasure", "Flare"},
      {"roll_left", "Roll left"},
      {"roll_right", "Roll right"},
      {"throttle_up", "Throttle up"},
      {"throttle_down", "Throttle down"},
      {"throttle_full", "Throttle full"},
      {"throttle_zero", "Throttle zero"},
      {"match_speed", "Match speed"},
      {"glide", "Glide"},
      {"target_next_enemy", "Next enemy (Q)"},
      {"target_next", "Next contact (T)"},
      {"target_friendly", "Next friendly (Y)"},
      {"target_prev", "Prev contact"},
      {"target_nearest_enemy", "Target nearest"},
      {"target_in_reticle", "Target in reticle"},
      {"target_subsystem", "Cycle subsystem"},
      {"cycle_primary", "Next gun"},
      {"cycle_secondary", "Next missile"},
      {"cycle_camera", "Camera"},
      {"pause", "Pause / menu"},
  }};
  // How far a stick or trigger must be pushed to be captured.
  static constexpr float AXIS_CAPTURE = 0.6f;
  static constexpr float BINDING_WIDTH = 200.0f;
  static constexpr float RESET_WIDTH = 240.0f;
  static constexpr float BACK_WIDTH = 160.0f;

  // What an input event means to a listening row.
  enum class Capture : uint8_t { IGNORE, CANCEL, BIND };
  // *binding gets the input to bind (without modifiers) when the answer is BIND.
  static Capture read_capture(const InputEvent& event, InputEvent* binding);

  ControlsPanel();

  // Switches to running while paused, fills the screen with the panel and keeps on_close for
  // Back and cancel.
  void build(std::function<void()> on_close);

  // --- what the tests and the capture look at ---
  Widget* box() const { return box_.get(); }
  ScrollView* scroll() const { return scroll_.get(); }
  Button* back_button() const { return back_.get(); }
  Button* reset_button() const { return reset_.get(); }
  // A row's binding button by its action, or null.
  Button* binding_button(std::string_view action) const;
  // The listening row's action, "" while none listens.
  const std::string& listening() const { return listening_; }
  // The binding buttons top to bottom, then Reset and Back.
  std::vector<Widget*> focus_order() const;

  void on_attach() override;

 private:
  InputSetup* setup() const;
  void watch_input();
  void on_raw_input(InputEvent& event);
  void listen(const std::string& action);
  void stop_listening();
  void refresh_row(const std::string& action);
  void refresh_rows();
  void reset_defaults();
  void link_focus();
  void focus_first_control();
  void close();

  std::function<void()> on_close_;
  Weak<Modal> veil_;
  Weak<Widget> box_;
  Weak<ScrollView> scroll_;
  Weak<Button> reset_;
  Weak<Button> back_;
  std::vector<std::pair<std::string, Weak<Button>>> buttons_;
  std::string listening_;
  uint64_t raw_handler_ = 0;
};

}  // namespace vx
