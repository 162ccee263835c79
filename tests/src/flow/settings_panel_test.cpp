// The settings panel over the main menu, through the screen rig: the whole game started as a
// plain start does, the panel opened from the menu's "Settings" entry and driven by keys, pad
// and pointer; what reaches settings.cfg is read back from the scratch user folder.
#include "src/flow/settings_panel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/canvas_layer.h"
#include "engine/io/files.h"
#include "engine/io/ini_file.h"
#include "engine/ui/modal.h"
#include "src/core/registry.h"
#include "src/core/settings.h"
#include "src/flow/main_menu.h"
#include "src/ship/combat_ship.h"
#include "src/ship/player_controller.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

IniFile read_cfg(const ScreenRig& rig) {
  IniFile cfg;
  EXPECT_TRUE(cfg.load(UserFiles(rig.user_dir), Settings::PATH).ok);
  return cfg;
}

MainMenu* menu_of(ScreenRig& rig) { return rig.scene_as<MainMenu>(); }

// Opens the panel from the menu's entry and lets every entrance animation end.
SettingsPanel* open_panel(ScreenRig& rig) {
  menu_of(rig)->entry("Settings")->pressed.emit();
  rig.frames(60);
  return menu_of(rig)->settings_panel();
}

// A stand-in sub-panel: an overlay panel that, like every one, answers cancel itself.
struct StubSubPanel : Widget {
  StubSubPanel() : Widget("StubSubPanel") {}
  void build(std::function<void()> on_close) {
    close = std::move(on_close);
    fill_parent();
    auto* veil = make_child<Modal>(Color(0, 0, 0, 0.5f));
    ok = veil->make_child<Button>("Ok");
    ok->place({600, 300}, {80, 40});
  }
  void on_input(InputEvent& e) override {
    const InputState* in = svc<InputState>();
    if (in && in->is_press_of(e, "ui_cancel") && close) {
      e.handled = true;
      close();
    }
  }
  std::function<void()> close;
  Button* ok = nullptr;
};

TEST(SettingsPanel, ValueLabelsSnapLevelsAndTheScrollMinimum) {
  struct Label {
    double value, top;
    const char* text;
  };
  for (Label c : {Label{0.05, 1.0, "5%"}, Label{0.9, 1.0, "90%"}, Label{0.0, 1.0, "0%"},
                  Label{3.0, 3.0, "3.0"}, Label{1.5, 3.0, "1.5"}, Label{1.25, 4.0, "1.25"},
                  Label{1.0, 4.0, "1.0"}, Label{0.4, 3.0, "0.4"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SettingsPanel::value_text(c.value, c.top), c.text);
  }
  struct Snap {
    double stored;
    int level;
  };
  for (Snap c : {Snap{0.6, 1}, Snap{0.35, 0}, Snap{0.5, 1}, Snap{0.0, 0}, Snap{0.9, 2},
                 Snap{0.8, 2}, Snap{0.475, 0}}) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(SettingsPanel::nearest_snap_level(c.stored), c.level);
  }
  EXPECT_FLOAT_EQ(SettingsPanel::scroll_minimum({1280, 720}).x, 537.6f);
  EXPECT_FLOAT_EQ(SettingsPanel::scroll_minimum({1280, 720}).y, 431.6f);
  EXPECT_FLOAT_EQ(SettingsPanel::scroll_minimum({800, 600}).x, 440.0f);
  EXPECT_FLOAT_EQ(SettingsPanel::scroll_minimum({800, 600}).y, 338.0f);
  EXPECT_EQ(SettingsPanel::scroll_minimum({4000, 2000}), Vec2(560.0f, 780.0f));
  EXPECT_EQ(SettingsPanel::scroll_minimum({100, 100}), Vec2(440.0f, 240.0f));

  // The panel sizes its scroll area from the layout size, now and after a resize.
  ScreenRig rig;
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  SettingsPanel* panel = open_panel(rig);
  ASSERT_NE(panel, nullptr);
  auto expect_min = [&](Vec2 want) {
    EXPECT_NEAR(panel->scroll()->custom_min_size().x, want.x, 1e-3f);
    EXPECT_NEAR(panel->scroll()->custom_min_size().y, want.y, 1e-3f);
    EXPECT_GE(panel->scroll()->size().y, want.y - 1e-3f);
  };
  expect_min({537.6f, 431.6f});
  rig.tree.set_view_size(800, 600);
  rig.frames(2);
  expect_min({440.0f, 338.0f});
  // The stored strength shows as its nearest level.
  auto* snap = dynamic_cast<OptionList*>(panel->control("Snap level"));
  ASSERT_NE(snap, nullptr);
  EXPECT_EQ(snap->selected(), 0);  // the desktop default 0.35
}

TEST(SettingsPanel, AStoredStrengthPreselectsItsNearestLevelAndStaysUntilAPick) {
  for (const char* stored : {"0.6", "0.5"}) {
    SCOPED_TRACE(stored);
    const std::string cfg = std::string("[input]\naim_assist_strength=") + stored + "\n";
    ScreenRig rig({}, {{Settings::PATH, cfg}});
    SettingsPanel* panel = open_panel(rig);
    ASSERT_NE(panel, nullptr);
    auto* snap = dynamic_cast<OptionList*>(panel->control("Snap level"));
    EXPECT_EQ(snap->selected(), 1);
    EXPECT_EQ(snap->selected_item()->text, "Medium");
    EXPECT_EQ(rig.tree.svc<Settings>()->aim_assist_strength, std::stod(stored));
  }
}

TEST(SettingsPanel, OpeningAndClosingUntouchedWritesNothing) {
  const std::string malformed = "[input\nmouse_sensitivity = = 2\n\x01garbage";
  for (bool bad_file : {false, true}) {
    SCOPED_TRACE(bad_file ? "a malformed settings.cfg" : "no settings.cfg");
    std::vector<std::pair<std::string, std::string>> files;
    if (bad_file) files.push_back({Settings::PATH, malformed});
    ScreenRig rig({}, files);
    ASSERT_EQ(rig.start_code, 0) << rig.start_error;
    MainMenu* menu = menu_of(rig);
    const std::string cfg_path = rig.user_dir + "/" + Settings::PATH;
    // Back closes: the layer goes, the focus is back on the console's first entry.
    SettingsPanel* panel = open_panel(rig);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(dynamic_cast<CanvasLayer*>(panel->parent())->layer(), 5);
    menu->entry("Settings")->pressed.emit();  // a second open while one is up: nothing
    rig.frames(1);
    EXPECT_EQ(menu->settings_panel(), panel);
    rig.click(panel->back_button());
    rig.frames(2);
    EXPECT_EQ(menu->settings_panel(), nullptr);
    EXPECT_EQ(menu->find_child("SettingsOverlay"), nullptr);
    EXPECT_EQ(rig.focused(), menu->entries().front());
    // Cancel (Escape, then the pad's cancel button) closes it too.
    ASSERT_NE(open_panel(rig), nullptr);
    rig.key(Key::ESCAPE);
    EXPECT_EQ(menu->settings_panel(), nullptr);
    ASSERT_NE(open_panel(rig), nullptr);
    rig.pad(PadButton::FACE_RIGHT);
    EXPECT_EQ(menu->settings_panel(), nullptr);
    EXPECT_EQ(rig.scene_path(), MAIN_SCENE);
    if (bad_file) {
      EXPECT_EQ(read_text(cfg_path), malformed);
      EXPECT_FALSE(rig.user_file_exists(std::string(Settings::PATH) + ".bak"));
    } else {
      EXPECT_FALSE(rig.user_file_exists(Settings::PATH));
    }
  }
}

// A change over a malformed file writes a new one from an empty start; the old one is kept.
TEST(SettingsPanel, AChangeOverAMalformedFileKeepsTheOldOneAside) {
  const std::string malformed = "[input\n\x01garbage";
  ScreenRig rig({}, {{Settings::PATH, malformed}});
  SettingsPanel* panel = open_panel(rig);
  ASSERT_NE(panel, nullptr);
  rig.stage().set_focus(panel->control("Fullscreen"));
  rig.key(Key::ENTER);
  EXPECT_TRUE(read_cfg(rig).get_bool("video", "fullscreen", false));
  EXPECT_EQ(read_text(rig.user_dir + "/" + Settings::PATH + ".bak"), malformed);
}

// How a player's hands reach a control: keys, the pad, or the pointer.
enum class Hands { KEYS, PAD, POINTER };

struct Driver {
  ScreenRig& rig;
  Hands hands;
  void accept() { hands == Hands::PAD ? rig.pad(PadButton::FACE_BOTTOM) : rig.key(Key::ENTER); }
  void step(int side) {
    static const Key KEYS[] = {Key::LEFT, Key::UP, Key::RIGHT, Key::DOWN};
    static const PadButton PADS[] = {PadButton::DPAD_LEFT, PadButton::DPAD_UP,
                                     PadButton::DPAD_RIGHT, PadButton::DPAD_DOWN};
    hands == Hands::PAD ? rig.pad(PADS[side]) : rig.key(KEYS[side]);
  }
  // The control is brought into view by giving it the focus first (the scroll area follows).
  void flip(Widget* w) { hands == Hands::POINTER ? rig.click(w) : accept(); }
  void slide(Slider* s, double to) {
    if (hands != Hands::POINTER) {
      step(to > s->value() ? 2 : 0);
      return;
    }
    const float r = float((to - s->min_value()) / (s->max_value() - s->min_value()));
    rig.click(s->world_position() + Vec2(8.0f + r * (s->size().x - 16.0f), s->size().y * 0.5f));
  }
  void choose(OptionList* l, int item) {
    if (hands == Hands::POINTER) {
      rig.click(l);
      ASSERT_TRUE(l->is_open());
      rig.click(l->item_buttons()[size_t(item)]);
      return;
    }
    accept();
    ASSERT_TRUE(l->is_open());
    for (int i = l->selected(); i < item; ++i) step(3);
    for (int i = l->selected(); i > item; --i) step(1);
    accept();
  }
};

TEST(SettingsPanel, EveryRowByKeysPadAndPointerCallsItsSetterAndTheFileHoldsIt) {
  enum class Kind { SWITCH, SLIDER, LIST };
  struct Row {
    const char* label;
    Kind kind;
    double to;  // the slider's value, the list's item, unused for a switch
    const char* section;
    const char* key;
    Dict stored;  // what settings.cfg then holds
  };
  // From the desktop defaults, one change per row; the language last (it rebuilds).
  const Row rows[] = {
      {"Fullscreen", Kind::SWITCH, 0, "video", "fullscreen", Dict(true)},
      {"Aim mode", Kind::LIST, 0, "input", "absolute_aim", Dict(true)},
      {"Invert pitch", Kind::SWITCH, 0, "input", "invert_pitch", Dict(true)},
      {"Mouse sensitivity", Kind::SLIDER, 1.05, "input", "mouse_sensitivity", Dict(1.05)},
      {"Aim precision curve", Kind::SLIDER, 1.95, "input", "aim_expo", Dict(1.95)},
      {"Aim assist", Kind::SWITCH, 0, "input", "aim_assist", Dict(false)},
      {"Snap level", Kind::LIST, 2, "input", "aim_assist_strength", Dict(1.0)},
      {"Master volume", Kind::SLIDER, 0.85, "audio", "master_volume", Dict(0.85)},
      {"Music volume", Kind::SLIDER, 0.65, "audio", "music_volume", Dict(0.65)},
      {"Diagnostics (send telemetry)", Kind::SWITCH, 0, "debug", "diag", Dict(true)},
      {"Language", Kind::LIST, 1, "ui", "language", Dict("ru")},
  };
  for (Hands hands : {Hands::KEYS, Hands::PAD, Hands::POINTER}) {
    SCOPED_TRACE(hands == Hands::KEYS ? "keys" : hands == Hands::PAD ? "pad" : "pointer");
    ScreenRig rig;
    ASSERT_EQ(rig.start_code, 0) << rig.start_error;
    SettingsPanel* panel = open_panel(rig);
    ASSERT_NE(panel, nullptr);
    Driver d{rig, hands};
    int changes = 0;
    rig.tree.svc<Settings>()->changed.connect([&] { ++changes; });
    for (const Row& row : rows) {
      SCOPED_TRACE(row.label);
      Widget* w = panel->control(row.label);
      ASSERT_NE(w, nullptr);
      rig.stage().set_focus(w);
      rig.frames(1);
      const int before = changes;
      switch (row.kind) {
        case Kind::SWITCH: d.flip(w); break;
        case Kind::SLIDER: d.slide(static_cast<Slider*>(w), row.to); break;
        case Kind::LIST: d.choose(static_cast<OptionList*>(w), int(row.to)); break;
      }
      EXPECT_EQ(changes, before + 1);  // one setter, one save, one signal
      IniFile cfg = read_cfg(rig);
      if (row.stored.is_boolean())
        EXPECT_EQ(cfg.get_bool(row.section, row.key, !row.stored.get<bool>()), row.stored.get<bool>());
      else if (row.stored.is_string())
        EXPECT_EQ(cfg.get_string(row.section, row.key, ""), row.stored.get<std::string>());
      else
        EXPECT_DOUBLE_EQ(cfg.get_real(row.section, row.key, -1.0), row.stored.get<double>());
      if (row.kind == Kind::SLIDER) {
        EXPECT_EQ(panel->value_label(row.label)->text(),
                  SettingsPanel::value_text(row.to, static_cast<Slider*>(w)->max_value()));
      }
    }
    const Settings& s = *rig.tree.svc<Settings>();
    EXPECT_TRUE(s.fullscreen && s.absolute_aim && s.invert_pitch && !s.aim_assist && s.diag);
    EXPECT_EQ(s.aim_assist_strength, 1.0);
    EXPECT_EQ(s.language, "ru");
  }
}

TEST(SettingsPanel, AimModeReachesTheControlsOfALivePlayerShipOnly) {
  const ShipData fighter = test_fighter();  // outlives the ship
  ScreenRig rig;
  SettingsPanel* panel = open_panel(rig);
  ASSERT_NE(panel, nullptr);
  auto* aim = dynamic_cast<OptionList*>(panel->control("Aim mode"));
  Driver d{rig, Hands::KEYS};
  auto choose = [&](int item) {
    rig.stage().set_focus(aim);
    d.choose(aim, item);
  };
  // No player ship: the option is only stored.
  choose(0);
  EXPECT_TRUE(rig.tree.svc<Settings>()->absolute_aim);
  EXPECT_EQ(rig.input().cursor_mode(), CursorMode::VISIBLE);

  CombatShip* ship = rig.tree.current_scene()->add_child(CombatShip::create(&fighter, Faction::FRIENDLY));
  ship->make_child<PlayerController>();
  ASSERT_EQ(rig.tree.svc<Registry>()->player(), ship);
  rig.input().set_cursor_mode(CursorMode::VISIBLE);
  choose(1);
  EXPECT_FALSE(rig.tree.svc<Settings>()->absolute_aim);
  EXPECT_EQ(rig.input().cursor_mode(), CursorMode::CAPTURED);
  choose(0);
  EXPECT_EQ(rig.input().cursor_mode(), CursorMode::CONFINED);
  // A dead player ship's controls are left alone.
  ship->is_dead = true;
  rig.input().set_cursor_mode(CursorMode::VISIBLE);
  choose(1);
  EXPECT_FALSE(rig.tree.svc<Settings>()->absolute_aim);
  EXPECT_EQ(rig.input().cursor_mode(), CursorMode::VISIBLE);
}

TEST(SettingsPanel, RussianRebuildsThePanelAndTheMenuKeepingTheLanguageNames) {
  ScreenRig rig;
  SettingsPanel* panel = open_panel(rig);
  ASSERT_NE(panel, nullptr);
  MainMenu* menu = menu_of(rig);
  EXPECT_EQ(panel->builds(), 1);
  auto* lang = dynamic_cast<OptionList*>(panel->control("Language"));
  rig.stage().set_focus(lang);
  rig.key(Key::ENTER);
  rig.key(Key::DOWN);
  rig.key(Key::ENTER);
  rig.frames(2);
  // The same panel on the same layer, built again in Russian with the same close action.
  ASSERT_EQ(menu->settings_panel(), panel);
  EXPECT_EQ(panel->builds(), 2);
  EXPECT_EQ(menu->built_language(), "ru");
  EXPECT_EQ(menu->entry("Instant Action")->text(), "Быстрый бой");
  auto* title = panel->box()->find<Label>("Content/Title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "НАСТРОЙКИ");
  auto* row_label = dynamic_cast<Label*>(panel->control("Language")->parent()->child(0));
  EXPECT_EQ(row_label->text(), "Язык");
  lang = dynamic_cast<OptionList*>(panel->control("Language"));
  EXPECT_EQ(lang->item(0).text, "English");
  EXPECT_EQ(lang->item(1).text, "Русский");
  EXPECT_EQ(lang->selected(), 1);
  EXPECT_EQ(rig.focused(), lang);
  // The old rows are gone: one veil, one box.
  int veils = 0;
  for (size_t i = 0; i < panel->child_count(); ++i) veils += dynamic_cast<Modal*>(panel->child(i)) != nullptr;
  EXPECT_EQ(veils, 1);
  rig.click(panel->back_button());
  EXPECT_EQ(menu->settings_panel(), nullptr);
}

TEST(SettingsPanel, KeysAlonePadAloneReachEveryControlAndStayInThePanel) {
  ScreenRig rig;
  SettingsPanel* panel = open_panel(rig);
  ASSERT_NE(panel, nullptr);
  std::vector<Widget*> order = panel->focus_order();
  ASSERT_EQ(order.size(), 15u);  // 11 rows, 3 sub-panel buttons, Back
  EXPECT_EQ(rig.focused(), panel->control("Language"));
  for (bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "pad" : "keys");
    std::vector<Widget*> seen = pad ? rig.focus_walk(rig.pad_presses()) : rig.focus_walk();
    for (Widget* w : order) EXPECT_NE(std::find(seen.begin(), seen.end(), w), seen.end()) << w->name();
    for (Widget* w : seen) EXPECT_TRUE(panel->is_ancestor_of(w)) << w->name();
  }
  // Down, control by control, the list scrolls to keep the focused one in view.
  ScrollView* scroll = panel->scroll();
  for (size_t i = 1; i < order.size(); ++i) {
    rig.key(Key::DOWN);
    ASSERT_EQ(rig.focused(), order[i]) << i;
    if (order[i] == panel->back_button()) break;
    Widget* f = order[i];
    const float top = f->world_position().y - scroll->world_position().y;
    EXPECT_GE(top, -0.5f) << f->name();
    EXPECT_LE(top + f->size().y, scroll->size().y + 0.5f) << f->name();
  }
  EXPECT_GT(scroll->scroll(), 0.0f);
  EXPECT_EQ(rig.focused(), panel->back_button());

  // The list also follows a drag, by mouse, from a row's label; the drag presses nothing.
  scroll->set_scroll(0.0f);
  const int writes_before = rig.user_file_exists(Settings::PATH);
  Widget* label = static_cast<Widget*>(panel->control("Invert pitch")->parent()->child(0));
  const Vec2 from = ScreenRig::centre(label);
  rig.drag(from, from - Vec2(0.0f, 120.0f));
  EXPECT_NEAR(scroll->scroll(), std::min(120.0f, scroll->max_scroll()), 1.0f);
  EXPECT_EQ(int(rig.user_file_exists(Settings::PATH)), writes_before);
}

TEST(SettingsPanel, CancelIsTheTopmostPanelsAndLeftToTheOwnerWhilePaused) {
  ScreenRig rig;
  SettingsPanel* panel = open_panel(rig);
  ASSERT_NE(panel, nullptr);
  MainMenu* menu = menu_of(rig);
  // An open list takes the cancel: the list closes, the panel stays.
  rig.stage().set_focus(panel->control("Aim mode"));
  rig.key(Key::ENTER);
  rig.key(Key::ESCAPE);
  EXPECT_FALSE(static_cast<OptionList*>(panel->control("Aim mode"))->is_open());
  EXPECT_EQ(menu->settings_panel(), panel);
  // A sub-panel over it: its own, on the same layer, with the panel's pause mode.
  rig.tree.set_paused(true);
  StubSubPanel* sub = panel->open_sub_panel<StubSubPanel>();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->parent(), panel->parent());
  EXPECT_EQ(sub->index_in_parent(), int(panel->parent()->child_count()) - 1);
  EXPECT_EQ(sub->pause_mode(), PauseMode::ALWAYS);
  EXPECT_TRUE(panel->has_sub_panel());
  EXPECT_EQ(panel->open_sub_panel<StubSubPanel>(), nullptr);  // one at a time
  rig.frames(1);
  // Paused: cancel closes the sub-panel (it answers for itself) and then nothing more.
  rig.key(Key::ESCAPE);
  rig.frames(1);
  EXPECT_FALSE(panel->has_sub_panel());
  EXPECT_EQ(rig.focused(), panel->control("Language"));
  rig.key(Key::ESCAPE);
  EXPECT_EQ(menu->settings_panel(), panel);  // the pause menu's to close
  // Unpaused, a sub-panel that answers cancel is the only one closed.
  rig.tree.set_paused(false);
  panel->open_sub_panel<StubSubPanel>();
  rig.frames(1);
  rig.key(Key::ESCAPE);
  EXPECT_FALSE(panel->has_sub_panel());
  EXPECT_EQ(menu->settings_panel(), panel);
  rig.key(Key::ESCAPE);
  EXPECT_EQ(menu->settings_panel(), nullptr);
}

TEST(SettingsPanel, TheSubPanelButtonsOpenTheirPanelsAndAnEmptyCloseDoesNothing) {
  ScreenRigOptions o;
  o.scene = "scenes/dev/settings_shot";
  ScreenRig rig(o);
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  rig.frames(60);
  auto* panel = rig.tree.current_scene()->find<SettingsPanel>("SettingsPanel");
  ASSERT_NE(panel, nullptr);
  // The two sub-panels of this build open over it and close back to it; the phone pad one is
  // not in this build and stays closed.
  struct Sub {
    const char* button;
    const char* panel;
  };
  for (Sub sub : {Sub{"Visual FX…", "CinematicPanel"}, Sub{"Controls / Rebind keys…", "ControlsPanel"},
                  Sub{"Phone controller (gamepad)…", nullptr}}) {
    SCOPED_TRACE(sub.button);
    rig.stage().set_focus(panel->control(sub.button));
    rig.key(Key::ENTER);
    EXPECT_EQ(panel->has_sub_panel(), sub.panel != nullptr);
    if (!sub.panel) continue;
    EXPECT_NE(panel->parent()->find_child(sub.panel), nullptr);
    rig.key(Key::ESCAPE);
    rig.frames(1);
    EXPECT_FALSE(panel->has_sub_panel());
    EXPECT_EQ(rig.focused(), panel->control("Language"));
  }
  rig.click(panel->back_button());
  rig.key(Key::ESCAPE);
  EXPECT_TRUE(panel->in_tree() && panel->is_shown());
  EXPECT_FALSE(rig.user_file_exists(Settings::PATH));
  EXPECT_FALSE(rig.tree.quit_requested());
}

// Every fixed text of the panel has its line in the game's own Russian table (the fixture
// root the other tests run on holds only a few); the language names have none: they read the
// same in every language.
TEST(SettingsPanel, TheRussianTableHoldsEveryFixedText) {
  const char* root = std::getenv("VOXMERION_DATA");
  ASSERT_NE(root, nullptr);
  Dict table = Dict::parse(read_text(std::string(root) + "/data/loc/ru.json"), nullptr, false);
  ASSERT_TRUE(table.is_object());
  for (const char* t :
       {"SETTINGS", "DISPLAY", "Language", "Fullscreen", "Visual FX…", "CONTROLS",
        "Controls / Rebind keys…", "Phone controller (gamepad)…", "Aim mode",
        "Absolute (Remote Desktop)", "Relative (mouse capture)", "Invert pitch",
        "Mouse sensitivity", "Aim precision curve", "Aim assist", "Snap level", "Light", "Medium",
        "Strong", "AUDIO", "Master volume", "Music volume", "SYSTEM",
        "Diagnostics (send telemetry)", "Back"}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(table.contains(t));
  }
  EXPECT_FALSE(table.contains("English"));
  EXPECT_FALSE(table.contains("Русский"));
}

}  // namespace
}  // namespace vx
