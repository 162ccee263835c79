// The key binding panel over the settings panel over the main menu, through the screen rig:
// opened from "Controls / Rebind keys…", with the player's inputs injected through InputState
// as the device layer delivers them; what reaches settings.cfg is read back from the scratch
// user folder.
#include "src/flow/controls_panel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "engine/input/action_map.h"
#include "engine/io/files.h"
#include "engine/io/ini_file.h"
#include "src/core/input_setup.h"
#include "src/core/settings.h"
#include "src/flow/main_menu.h"
#include "src/flow/settings_panel.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

// A file that cannot be opened reads as an empty string, so a text comparison alone does not tell
// a missing file from an empty one; tests that care also ask user_file_exists. Binary mode keeps
// every byte as it is on disk.
std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

using UserFileList = std::vector<std::pair<std::string, std::string>>;

// Walks from the main menu to the key binding panel and keeps the way back. settings and panel are
// plain pointers into the rig's scene tree: they own nothing and are of use only while those
// panels are open.
struct ControlsRig {
  explicit ControlsRig(UserFileList files = {})
      : rig({}, std::move(files)) {
    EXPECT_EQ(rig.start_code, 0) << rig.start_error;
    rig.scene_as<MainMenu>()->entry("Settings")->pressed.emit();
    rig.frames(60);
    settings = rig.scene_as<MainMenu>()->settings_panel();
    // A constructor cannot use ASSERT_*, so a failed step just leaves panel null. Each test that
    // uses this rig therefore starts by asserting that panel is set.
    if (!settings) return;
    rig.stage().set_focus(settings->control("Controls / Rebind keys…"));
    rig.key(Key::ENTER);
    rig.frames(30);
    // The search starts at the settings panel's parent, not inside the settings panel itself. If
    // the node is not there, or is of another type, the cast gives null.
    panel = dynamic_cast<ControlsPanel*>(settings->parent()->find_child("ControlsPanel"));
  }
  InputSetup& setup() { return *rig.tree.svc<InputSetup>(); }
  ActionMap& map() { return rig.input().actions(); }
  // Connects a pad on the first call and returns the same one afterwards, so front() never meets
  // an empty list.
  int pad_id() {
    if (rig.input().connected_pads().empty()) rig.input().connect_pad("Rig Pad");
    return rig.input().connected_pads().front();
  }
  // The row's button pressed the way a player would: focus, then Enter.
  void listen(const char* action) {
    // Only for actions that have a row: binding_button gives null for the others. The Enter that
    // presses the button must not become the binding itself; the capture table checks this by
    // reading listening() right after.
    rig.stage().set_focus(panel->binding_button(action));
    rig.key(Key::ENTER);
  }
  // Injects exactly the one event given and runs a frame to deliver it. That lets a test send a
  // lone release, a key repeat or a half-pushed stick.
  void send(InputEvent e) {
    rig.input().inject(std::move(e));
    rig.frames(1);
  }
  std::string cfg_text() const { return read_text(rig.user_dir + "/" + Settings::PATH); }

  ScreenRig rig;
  SettingsPanel* settings = nullptr;
  ControlsPanel* panel = nullptr;
};

TEST(ControlsPanel, TheRowsAreTheRebindableActionsInOrder) {
  ControlsRig c;
  ASSERT_NE(c.panel, nullptr);
  const auto& order = c.setup().action_order();
  // binding_button returns a single button for an action, so two rows with the same action could
  // not be told apart. insert().second is false for the repeated one.
  std::set<std::string> seen;
  for (const ControlsPanel::Row& r : ControlsPanel::ROWS) {
    SCOPED_TRACE(r.action);
    EXPECT_NE(std::find(order.begin(), order.end(), r.action), order.end());
    EXPECT_TRUE(seen.insert(r.action).second) << "twice";
    Button* b = c.panel->binding_button(r.action);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), c.setup().describe_action(r.action));
    // Relies on the row's layout: the name label is the first child of the button's parent.
    // Placing another widget before it makes this cast null.
    auto* name = dynamic_cast<Label*>(b->parent()->child(0));
    EXPECT_EQ(name->text(), r.name);
  }
  // The ends of the list matter elsewhere too: the first row takes the focus on opening, and the
  // keyboard walk in a later test expects "pause" to be the last row.
  EXPECT_STREQ(ControlsPanel::ROWS.front().name, "Fire guns");
  EXPECT_STREQ(ControlsPanel::ROWS.back().name, "Pause / menu");
  // The four default bindings, joined by commas. The reset and refused-rebind tests expect the
  // same text, so a change of defaults has to be made there as well.
  EXPECT_EQ(c.panel->binding_button("fire_primary")->text(), "Space, LMB, \u25A0, R2");
  EXPECT_EQ(c.rig.focused(), c.panel->binding_button("fire_primary"));
  EXPECT_EQ(c.panel->binding_button("zoom_view"), nullptr);  // no row: keeps its bindings
}

// Each case gets a fresh rig, puts one row into listening and sends it a single event. The row
// then takes the input, cancels, or goes on waiting as if nothing had come.
TEST(ControlsPanel, TheCaptureTable) {
  enum Outcome { BOUND, CANCELLED, STILL_LISTENING };
  struct Case {
    const char* name;
    const char* action;
    std::function<InputEvent(int pad)> input;
    Outcome outcome;
    InputEvent binding;  // for BOUND
    const char* text;    // the row afterwards
  };
  // What is bound is a reduced form of the event: Shift+G is stored as plain G, and an axis keeps
  // only its direction, so the stick at -0.7 becomes -1.0 and the trigger at 0.6 becomes 1.0. An
  // axis at 0.5 is not yet enough. Escape is tried on "pause", which already has it, to show that
  // the row returns to its old text. Cases that keep listening leave binding and text empty, since
  // the switch does not read them.
  const Case cases[] = {
      {"key G", "fire_primary", [](int) { return key_event(Key::G, true, false, MOD_SHIFT); },
       BOUND, key_binding(Key::G), "G"},
      {"key release", "fire_primary", [](int) { return key_event(Key::G, false); },
       STILL_LISTENING, {}, ""},
      {"key repeat", "fire_primary", [](int) { return key_event(Key::G, true, true); },
       STILL_LISTENING, {}, ""},
      {"Escape", "pause", [](int) { return key_event(Key::ESCAPE, true); }, CANCELLED, {},
       "Escape, Options"},
      {"mouse motion", "glide", [](int) { return mouse_motion_event({300, 300}, {40, 0}); },
       STILL_LISTENING, {}, ""},
      {"touch", "glide", [](int) { return touch_event(0, {300, 300}, true); }, STILL_LISTENING,
       {}, ""},
      {"middle mouse button", "glide",
       [](int) { return mouse_button_event(MouseButton::MIDDLE, true, {300, 300}); }, BOUND,
       mouse_button_binding(int(MouseButton::MIDDLE)), "MMB"},
      {"pad button", "countermeasure",
       [](int p) { return pad_button_event(p, PadButton::FACE_TOP, true); }, BOUND,
       pad_button_binding(PadButton::FACE_TOP), "\u25B2"},
      {"pad button release", "countermeasure",
       [](int p) { return pad_button_event(p, PadButton::FACE_TOP, false); }, STILL_LISTENING,
       {}, ""},
      {"stick at 0.5", "afterburner",
       [](int p) { return pad_axis_event(p, PadAxis::LEFT_X, 0.5f); }, STILL_LISTENING, {}, ""},
      {"right trigger at 0.6", "afterburner",
       [](int p) { return pad_axis_event(p, PadAxis::RIGHT_TRIGGER, 0.6f); }, BOUND,
       pad_axis_binding(PadAxis::RIGHT_TRIGGER, 1.0f), "R2"},
      {"left stick at -0.7", "roll_left",
       [](int p) { return pad_axis_event(p, PadAxis::LEFT_X, -0.7f); }, BOUND,
       pad_axis_binding(PadAxis::LEFT_X, -1.0f), "LStick \u2190"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Two settings from other sections go into the file first, so that the BOUND cases can show
    // that saving a binding leaves them alone.
    ControlsRig c(UserFileList{{Settings::PATH, "[audio]\nmusic_volume=0.3\n[video]\nvignette=false\n"}});
    ASSERT_NE(c.panel, nullptr);
    const std::string before_text = c.setup().describe_action(k.action);
    const std::string before_file = c.cfg_text();
    c.listen(k.action);
    ASSERT_EQ(c.panel->listening(), k.action);
    EXPECT_EQ(c.panel->binding_button(k.action)->text(), "Press input…");
    Widget* focus = c.rig.focused();
    // pad_id() runs before the event is built, so in each case a pad gets connected while the row
    // is already listening. That must not count as an input.
    c.send(k.input(c.pad_id()));
    EXPECT_EQ(c.rig.focused(), focus);  // nothing reached the controls
    switch (k.outcome) {
      case STILL_LISTENING:
        EXPECT_EQ(c.panel->listening(), k.action);
        EXPECT_EQ(c.panel->binding_button(k.action)->text(), "Press input…");
        // The prompt is only on the button; the action keeps its old bindings until an input is
        // taken.
        EXPECT_EQ(c.setup().describe_action(k.action), before_text);
        EXPECT_EQ(c.cfg_text(), before_file);
        break;
      case CANCELLED:
        EXPECT_EQ(c.panel->listening(), "");
        EXPECT_EQ(c.panel->binding_button(k.action)->text(), k.text);
        EXPECT_EQ(c.cfg_text(), before_file);
        break;
      case BOUND: {
        EXPECT_EQ(c.panel->listening(), "");
        EXPECT_EQ(c.panel->binding_button(k.action)->text(), k.text);
        const auto& events = c.map().events(k.action);
        // A rebind replaces the whole list and does not add to it: the four bindings of
        // "fire_primary" become one.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_TRUE(same_binding(events[0], k.binding));
        // Read back from disk with a new IniFile, so this checks what was saved and not what the
        // game holds in memory.
        IniFile cfg;
        ASSERT_TRUE(cfg.load(UserFiles(c.rig.user_dir), Settings::PATH).ok);
        EXPECT_EQ(cfg.get("controls", k.action), Dict::array({InputSetup::event_to_cfg(k.binding)}));
        // The fallbacks here, -1 and true, differ from the values put in the file, so a lost key
        // fails the check instead of passing by its default.
        EXPECT_DOUBLE_EQ(cfg.get_real("audio", "music_volume", -1), 0.3);
        EXPECT_FALSE(cfg.get_bool("video", "vignette", true));
        EXPECT_EQ(c.rig.scene_as<MainMenu>()->settings_panel(), c.settings);
        EXPECT_TRUE(c.settings->has_sub_panel());
        break;
      }
    }
  }
}

// The steps share one panel, and each starts from the bindings the step before left behind. G is
// already a default of "glide", so after the first rebind both actions hold it.
TEST(ControlsPanel, GRebindsFireGunsOnlyAndResetBringsEverythingBack) {
  ControlsRig c;
  ASSERT_NE(c.panel, nullptr);
  c.listen("fire_primary");
  c.rig.key(Key::G);
  EXPECT_EQ(c.setup().describe_action("fire_primary"), "G");
  EXPECT_EQ(c.setup().describe_action("glide"), "G, R3");  // no conflict check
  // The pause action moves off Escape; Escape can still never be captured.
  c.listen("pause");
  c.rig.key(Key::ESCAPE);
  EXPECT_EQ(c.setup().describe_action("pause"), "Escape, Options");
  c.listen("pause");
  c.rig.key(Key::P);
  EXPECT_EQ(c.panel->binding_button("pause")->text(), "P");
  EXPECT_FALSE(c.map().has_event("pause", key_binding(Key::ESCAPE)));
  // A second row's button pressed while one listens (the player's own inputs cannot reach it
  // then; its signal can): the first shows its bindings again.
  c.listen("glide");
  c.panel->binding_button("match_speed")->pressed.emit();
  EXPECT_EQ(c.panel->listening(), "match_speed");
  EXPECT_EQ(c.panel->binding_button("glide")->text(), "G, R3");
  // Ends the listening on "match_speed". Otherwise that row would take the Enter meant for the
  // reset button.
  c.rig.key(Key::ESCAPE);
  // Reset: every row, and the saved bindings are gone from the file.
  c.rig.stage().set_focus(c.panel->reset_button());
  c.rig.key(Key::ENTER);
  EXPECT_EQ(c.panel->binding_button("fire_primary")->text(), "Space, LMB, \u25A0, R2");
  EXPECT_EQ(c.panel->binding_button("pause")->text(), "Escape, Options");
  for (const ControlsPanel::Row& r : ControlsPanel::ROWS)
    EXPECT_EQ(c.panel->binding_button(r.action)->text(), c.setup().describe_action(r.action));
  IniFile cfg;
  // The load succeeds because the rebinds above created the file. Defaults are stored as the
  // absence of keys, so after a reset the section is empty.
  ASSERT_TRUE(cfg.load(UserFiles(c.rig.user_dir), Settings::PATH).ok);
  EXPECT_TRUE(cfg.keys("controls").empty());
}

TEST(ControlsPanel, AClickOnBackWhileListeningBindsTheLeftButton) {
  ControlsRig c;
  ASSERT_NE(c.panel, nullptr);
  // In the second round "glide" is already on LMB, yet the check still has force: had the click
  // pressed Reset, the row would be back at "G, R3".
  for (Button* b : {c.panel->back_button(), c.panel->reset_button()}) {
    SCOPED_TRACE(b->name());
    c.listen("glide");
    c.rig.click(b);
    EXPECT_EQ(c.panel->listening(), "");
    EXPECT_EQ(c.setup().describe_action("glide"), "LMB");
    EXPECT_TRUE(c.settings->has_sub_panel());  // Back did not close
  }
  // Reset was not pressed either: the rebind stands.
  IniFile cfg;
  ASSERT_TRUE(cfg.load(UserFiles(c.rig.user_dir), Settings::PATH).ok);
  // The stored form is spelled out here, while the capture table builds it with event_to_cfg and
  // would follow any change. A new file format therefore shows up at this line.
  EXPECT_EQ(cfg.get("controls", "glide"), Dict::array({Dict{{"t", "mb"}, {"b", 1}}}));
}

TEST(ControlsPanel, KeysAndPadReachEveryControlAndCancelClosesOnlyIt) {
  // A section header left open, a doubled equals sign and a control byte. The hex escape ends
  // before the g, which is not a hex digit.
  const std::string malformed = "[controls\nglide = = 2\n\x01garbage";
  ControlsRig c(UserFileList{{Settings::PATH, malformed}});
  ASSERT_NE(c.panel, nullptr);
  std::vector<Widget*> order = c.panel->focus_order();
  // A fixed number, so adding or removing a row means changing it here.
  ASSERT_EQ(order.size(), 25u);
  for (bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "pad" : "keys");
    // Walking presses nothing: accept is never pressed, so no row listens.
    std::vector<Widget*> seen = pad ? c.rig.focus_walk(c.rig.pad_presses()) : c.rig.focus_walk();
    // Checked both ways: the walk reaches each control of the panel, and it never strays to the
    // settings panel or the menu underneath.
    for (Widget* w : order) EXPECT_NE(std::find(seen.begin(), seen.end(), w), seen.end()) << w->name();
    for (Widget* w : seen) EXPECT_TRUE(c.panel->is_ancestor_of(w)) << w->name();
    EXPECT_EQ(c.panel->listening(), "");
  }
  // Down to the last row, the list scrolls to keep the focused one in view.
  ScrollView* scroll = c.panel->scroll();
  c.rig.stage().set_focus(order.front());
  for (size_t i = 1; i < ControlsPanel::ROWS.size(); ++i) c.rig.key(Key::DOWN);
  Widget* last = c.panel->binding_button("pause");
  ASSERT_EQ(c.rig.focused(), last);
  EXPECT_GT(scroll->scroll(), 0.0f);
  // Compares the bottom edge of the row with that of the scroll view, with half a unit of slack
  // for fractional positions.
  EXPECT_LE(last->world_position().y + last->size().y,
            scroll->world_position().y + scroll->size().y + 0.5f);
  c.rig.key(Key::DOWN);
  EXPECT_EQ(c.rig.focused(), c.panel->reset_button());
  c.rig.key(Key::RIGHT);
  EXPECT_EQ(c.rig.focused(), c.panel->back_button());

  // Cancel while idle closes this panel only, paused or not; the focus goes back.
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "running");
    c.rig.tree.set_paused(paused);
    // The first round closes the panel the rig opened; the second finds it gone and opens another.
    if (!c.settings->has_sub_panel()) {
      c.settings->open_sub_panel<ControlsPanel>();
      c.rig.frames(2);
    }
    // The running round cancels with the keyboard and the paused one with the pad, so two rounds
    // cover both inputs and both states.
    paused ? c.rig.pad(PadButton::FACE_RIGHT) : c.rig.key(Key::ESCAPE);
    c.rig.frames(1);
    EXPECT_FALSE(c.settings->has_sub_panel());
    EXPECT_EQ(c.rig.scene_as<MainMenu>()->settings_panel(), c.settings);
    EXPECT_EQ(c.rig.focused(), c.settings->control("Language"));
  }
  c.rig.tree.set_paused(false);
  // A listening row takes Escape: the panel stays.
  auto* again = c.settings->open_sub_panel<ControlsPanel>();
  c.rig.frames(2);
  // c.panel still points at the first panel, closed above, so from here on only the new pointer
  // may be used.
  c.rig.stage().set_focus(again->binding_button("glide"));
  c.rig.key(Key::ENTER);
  c.rig.key(Key::ESCAPE);
  EXPECT_TRUE(c.settings->has_sub_panel());
  // With no row listening any more, a click on Back presses it; while one listens, the same click
  // would be bound as LMB.
  c.rig.click(again->back_button());
  c.rig.frames(1);
  EXPECT_FALSE(c.settings->has_sub_panel());
  // Opened, walked, cancelled, closed: the malformed file is as it was.
  EXPECT_EQ(c.cfg_text(), malformed);
  EXPECT_FALSE(c.rig.user_file_exists(std::string(Settings::PATH) + ".bak"));
}

TEST(ControlsPanel, ARebindThatCannotBeHeldKeepsTheOldBindings) {
  ControlsRig c;
  ASSERT_NE(c.panel, nullptr);
  // An input the map cannot hold (no key at all): the action keeps what it had, unsaved.
  EXPECT_FALSE(c.setup().rebind("fire_primary", key_binding(Key::NONE)));
  EXPECT_FALSE(c.setup().rebind("no_such_action", key_binding(Key::K)));
  EXPECT_EQ(c.setup().describe_action("fire_primary"), "Space, LMB, \u25A0, R2");
  // This rig starts without a settings file, so finding one here would mean that a refused rebind
  // had been saved.
  EXPECT_FALSE(c.rig.user_file_exists(Settings::PATH));
  // A key the device layer could not name is not captured: the row keeps listening.
  c.listen("fire_primary");
  c.send(key_event(Key::NONE, true));
  EXPECT_EQ(c.panel->listening(), "fire_primary");
  EXPECT_EQ(c.setup().describe_action("fire_primary"), "Space, LMB, \u25A0, R2");
}

TEST(ControlsPanel, AnEmptyCloseMakesBackAndCancelDoNothing) {
  ScreenRig rig;
  // The panel stands alone in the scene, with no settings panel around it to take the cancel or
  // close it.
  auto* panel = rig.tree.current_scene()->make_child<ControlsPanel>();
  panel->build({});
  rig.frames(30);
  // The panel has to work while the tree is paused, as the paused round of the test above uses it.
  EXPECT_EQ(panel->pause_mode(), PauseMode::ALWAYS);
  rig.click(panel->back_button());
  rig.key(Key::ESCAPE);
  EXPECT_TRUE(panel->in_tree() && panel->is_shown());
  EXPECT_FALSE(rig.user_file_exists(Settings::PATH));
}

// Every fixed text of both sub-panels has its line in the game's own Russian table; the
// method labels, "High" and "Low" have none: they read the same in every language.
TEST(ControlsPanel, TheRussianTableHoldsEveryFixedTextOfBothPanels) {
  const char* root = std::getenv("VOXMERION_DATA");
  // Must come before root is made into a std::string, which may not be built from a null pointer.
  ASSERT_NE(root, nullptr);
  Dict table = Dict::parse(read_text(std::string(root) + "/data/loc/ru.json"), nullptr, false);
  // Also catches a missing table: it reads as empty text, which does not parse to an object.
  ASSERT_TRUE(table.is_object());
  // The English text is itself the key, so it must match to the character, including the
  // single-character ellipsis and the space after "Active:".
  std::vector<std::string> texts = {
      "CONTROLS", "Pick a row, then press the key / button you want. Esc cancels.",
      "Press input…", "Reset to defaults", "Back", "Visual FX", "Graphics mode",
      "Apply now (restart)", "Active: ", "not supported on this device",
      "restart to apply the new mode", "press Apply now to switch", "Cinematic FX (master)",
      "Motion blur", "Motion blur quality", "Motion blur strength", "Film grain",
      "Chromatic aberration", "Vignette", "Cinematic bars (cutscenes)", "Camera shake",
      "Haptics (vibration)", "Rich explosion FX"};
  // Row names come from ROWS, so a new row is checked without touching this list; other new texts
  // have to be added by hand.
  for (const ControlsPanel::Row& r : ControlsPanel::ROWS) texts.push_back(r.name);
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(table.contains(t));
  }
  for (const char* t : {"Standard (Compatibility)", "High (Forward+)", "HD (Vulkan)", "High", "Low"})
    EXPECT_FALSE(table.contains(t)) << t;
}

}  // namespace
}  // namespace vx
