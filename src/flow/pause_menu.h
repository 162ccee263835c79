#pragma once
// PauseMenu: the in-mission pause overlay. Its owner (the mission runner, the arena) creates it
// and adds it to the scene after its HUD layers; it is a canvas layer at level 20 that keeps
// working while the game is paused. It builds itself on entering the tree: a hidden full-screen
// root holding a black veil at 55 % (a Modal, so clicks and focus stay in the overlay) and a
// centred column, spacing 14, of the title "PAUSED" and the buttons "Resume", "Settings" and
// "Quit to Menu".
//
// Input: it reads the events nothing else took (on_input). A press of `pause` (Escape, the
// pad's Start, the touch controls' and the VR menu's pause) closes an open settings panel or
// toggles; while paused, a press of `ui_cancel` does the same. Either press is consumed. A
// cancel while playing is left to others.
//
// Settings opens the shared SettingsPanel over the veil with the column hidden; the panel's
// close (its Back, or the presses above) frees it, shows the column and focuses "Resume". The
// game stays paused throughout, with the pointer shown even when an aim mode change in the
// panel gives it to the flight controls (they take it when play resumes). "Quit to Menu"
// resumes the tree, shows the pointer and opens the main menu: the mission is abandoned, so
// nothing of its outcome is written.
//
// What it does not do: decide what keeps running while paused (each node's pause mode does),
// or handle the platform's back request (BackHandler, web_back.h).
#include <functional>
#include <string_view>

#include "engine/core/canvas_layer.h"
#include "engine/core/object.h"
#include "engine/ui/controls.h"
#include "engine/ui/layouts.h"

namespace vx {

class Modal;
class SettingsPanel;

class PauseMenu : public CanvasLayer {
 public:
  static constexpr int LAYER = 20;
  static constexpr float VEIL_ALPHA = 0.55f;
  static constexpr float SPACING = 14.0f;
  static constexpr int TITLE_SIZE = 40;
  static constexpr double CLICK_DB = -12.0;

  PauseMenu();

  void on_attach() override;
  void on_input(InputEvent& event) override;

  // set_paused with the opposite of paused().
  void toggle();
  // Pauses or resumes the whole game and shows or hides the overlay. Pausing shows the pointer,
  // clicks ("ui_click" at pitch 1.0, -12 dB) and focuses "Resume" at the end of the frame.
  // Resuming closes an open settings panel and gives the pointer back to flight through the
  // player ship's "PlayerController"; without a live player ship, or one without that child,
  // the pointer stays visible.
  void set_paused(bool p);
  bool paused() const { return paused_; }

  // --- what the tests and captures look at ---
  Widget* overlay() const { return root_.get(); }
  ColumnLayout* column() const { return column_.get(); }
  Modal* veil() const;
  // A column button by its English text ("Resume", "Settings", "Quit to Menu"), or null.
  Button* button(std::string_view english) const;
  // The open settings panel, or null.
  SettingsPanel* settings_panel() const;

  // The buttons' actions.
  void open_settings();
  void close_settings();
  void _quit_to_menu();

 private:
  void build();
  Button* add_button(const char* english, std::function<void()> cb);
  void restore_flight_mouse();

  bool paused_ = false;
  Weak<Widget> root_;
  Weak<Modal> veil_;
  Weak<ColumnLayout> column_;
  Weak<SettingsPanel> settings_;
  Weak<Button> resume_, settings_button_, quit_;
};

}  // namespace vx
