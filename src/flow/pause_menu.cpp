#include "src/flow/pause_menu.h"

#include <cstdio>

#include "engine/audio/sound_sink.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input_event.h"
#include "engine/input/input_state.h"
#include "engine/ui/modal.h"
#include "src/core/game_services.h"
#include "src/core/loc.h"
#include "src/core/registry.h"
#include "src/core/settings.h"
#include "src/flow/screens.h"
#include "src/flow/settings_panel.h"
#include "src/ship/combat_ship.h"
#include "src/ship/player_controller.h"
#include "src/ui/ui_kit.h"

namespace vx {

PauseMenu::PauseMenu() : CanvasLayer("PauseMenu", LAYER) { set_pause_mode(PauseMode::ALWAYS); }

void PauseMenu::on_attach() {
  if (root_.get()) return;  // built once, when it first enters
  build();
  // The settings panel hands an aim mode change to the flight controls at once, which hide
  // or capture the pointer; over the paused game the overlay still needs it. Once the frame's
  // changes are done it is shown again; resuming applies the new mode.
  if (auto* settings = svc<Settings>())
    settings->changed.connect(this, [this] {
      if (!paused_ || !tree()) return;
      tree()->call_later(this, [this] {
        if (!paused_) return;
        if (auto* input = svc<InputState>()) input->set_cursor_mode(CursorMode::VISIBLE);
      });
    });
}

void PauseMenu::build() {
  auto* root = make_child<Widget>("Overlay");
  root->fill_parent();
  root->set_pointer_mode(PointerMode::IGNORE);
  root->set_visible(false);
  root_ = root;

  auto* veil = root->make_child<Modal>(Color(0.0f, 0.0f, 0.0f, VEIL_ALPHA), "Veil");
  veil_ = veil;
  ColumnLayout* column = UIKit::center_box(veil, SPACING);
  column->set_name("Column");
  column_ = column;
  column->add_child(UIKit::title(Loc::t("PAUSED"), TITLE_SIZE))->set_name("Title");
  resume_ = add_button("Resume", [this] { set_paused(false); });
  settings_button_ = add_button("Settings", [this] { open_settings(); });
  quit_ = add_button("Quit to Menu", [this] { _quit_to_menu(); });
}

Button* PauseMenu::add_button(const char* english, std::function<void()> cb) {
  Button* b = column_->add_child(UIKit::button(Loc::t(english), std::move(cb)));
  b->set_name(english);
  return b;
}

Button* PauseMenu::button(std::string_view english) const {
  if (english == "Resume") return resume_.get();
  if (english == "Settings") return settings_button_.get();
  if (english == "Quit to Menu") return quit_.get();
  return nullptr;
}

SettingsPanel* PauseMenu::settings_panel() const { return settings_.get(); }

Modal* PauseMenu::veil() const { return veil_.get(); }

// --- input ---

void PauseMenu::on_input(InputEvent& event) {
  const InputState* input = svc<InputState>();
  if (!input || event.handled) return;
  const bool pause = input->is_press_of(event, "pause");
  if (!pause && !(paused_ && input->is_press_of(event, "ui_cancel"))) return;
  event.handled = true;
  if (settings_.get())
    close_settings();
  else if (pause)
    toggle();
  else
    set_paused(false);
}

// --- pausing ---

void PauseMenu::toggle() { set_paused(!paused_); }

void PauseMenu::set_paused(bool p) {
  SceneTree* t = tree();
  if (!t) return;
  if (!p && settings_.get()) close_settings();
  paused_ = p;
  t->set_paused(p);
  if (Widget* root = root_.get()) root->set_visible(p);
  if (p) {
    if (auto* input = svc<InputState>()) input->set_cursor_mode(CursorMode::VISIBLE);
    if (auto* sound = svc<SoundSink>()) sound->play("ui_click", 1.0, CLICK_DB);
    if (ColumnLayout* column = column_.get()) UIKit::focus_first(column);
  } else {
    restore_flight_mouse();
  }
}

void PauseMenu::restore_flight_mouse() {
  const Registry* reg = svc<Registry>();
  CombatShip* ship = reg ? reg->player() : nullptr;
  if (!ship || ship->is_dead) return;  // the pointer stays visible
  if (auto* pc = ship->find<PlayerController>("PlayerController")) pc->apply_mouse_mode();
}

// --- the buttons ---

void PauseMenu::open_settings() {
  Widget* root = root_.get();
  if (!root || settings_.get()) return;
  if (ColumnLayout* column = column_.get()) column->set_visible(false);
  auto* panel = root->make_child<SettingsPanel>();
  panel->set_pause_mode(PauseMode::ALWAYS);
  settings_ = panel;
  panel->build([this] { close_settings(); });
}

void PauseMenu::close_settings() {
  Widget* root = root_.get();
  if (!root) return;
  // The panel and whatever it opened over itself (its sub-panels become this root's children):
  // hidden now, so the focus handed back below is not refused by their veils, freed at the end
  // of the frame.
  for (const auto& c : root->children()) {
    if (c.get() == veil_.get()) continue;
    if (auto* w = dynamic_cast<Widget*>(c.get())) w->set_visible(false);
    c->free_later();
  }
  settings_.reset();
  if (ColumnLayout* column = column_.get()) {
    column->set_visible(true);
    if (Button* resume = resume_.get()) resume->take_focus();
  }
}

void PauseMenu::_quit_to_menu() {
  SceneTree* t = tree();
  if (!t) return;
  if (!scene_in_build("PauseMenu", MAIN_SCENE, "paused")) return;
  // Abandoned: the mission writes no summary and the campaign does not move.
  paused_ = false;
  t->set_paused(false);
  if (auto* input = svc<InputState>()) input->set_cursor_mode(CursorMode::VISIBLE);
  t->go_to_scene(MAIN_SCENE);
}

}  // namespace vx
