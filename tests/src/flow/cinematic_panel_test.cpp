// The visual effects panel over the settings panel over the main menu, through the screen
// rig: opened from the settings panel's "Visual FX…" button and driven by keys, pad and
// pointer; what reaches settings.cfg is read back from the scratch user folder.
#include "src/flow/cinematic_panel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/io/files.h"
#include "engine/io/ini_file.h"
#include "engine/ui/slider.h"
#include "engine/ui/switch.h"
#include "src/core/boot.h"
#include "src/core/registry.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/core/xr_mode.h"
#include "src/flow/main_menu.h"
#include "src/flow/settings_panel.h"
#include "src/ship/combat_ship.h"
#include "src/ship/player_controller.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

// Binary mode keeps line endings and control bytes as they are, so that two reads can be compared
// byte for byte. A file that can't be opened gives an empty string.
std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Emits the entry's signal directly instead of clicking it, then runs 60 frames before asking the
// menu for its panel. The current scene must be the main menu.
SettingsPanel* open_settings(ScreenRig& rig) {
  rig.scene_as<MainMenu>()->entry("Settings")->pressed.emit();
  rig.frames(60);
  return rig.scene_as<MainMenu>()->settings_panel();
}

// The settings panel, then "Visual FX…" on it by keys.
CinematicPanel* open_fx(ScreenRig& rig, SettingsPanel** settings = nullptr) {
  // Gives null when either panel fails to open, so callers ASSERT on the result before they use
  // it.
  SettingsPanel* panel = open_settings(rig);
  if (!panel) return nullptr;
  if (settings) *settings = panel;
  rig.stage().set_focus(panel->control("Visual FX…"));
  rig.key(Key::ENTER);
  rig.frames(30);
  // The effects panel is looked up beside the settings panel, under the same parent, not inside
  // it.
  return dynamic_cast<CinematicPanel*>(panel->parent()->find_child("CinematicPanel"));
}

// The graphics rows depend on whether the platform lets the player choose a method, and the
// haptics row on a phone or on touch mode. The two are independent: the web in touch mode has
// haptics but no graphics rows.
TEST(CinematicPanel, TheGraphicsGroupAndTheHapticsRowFollowThePlatform) {
  struct Case {
    const char* name;
    std::vector<const char*> features;
    bool vr, touch;
    bool mode;              // graphics mode, Apply and the note shown
    const char* high;       // the second item's label and method
    const char* high_method;
    bool haptics;
  };
  const Case cases[] = {
      {"desktop", {}, false, false, true, "High (Forward+)", "forward_plus", false},
      {"android", {"android"}, false, false, true, "HD (Vulkan)", "mobile", true},
      {"ios", {"ios"}, false, false, false, "", "", true},
      {"web", {"web"}, false, false, false, "", "", false},
      {"web in touch mode", {"web"}, false, true, false, "", "", true},
      {"desktop in touch mode", {}, false, true, true, "High (Forward+)", "forward_plus", true},
      {"vr", {}, true, false, false, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenRig rig;
    ASSERT_EQ(rig.start_code, 0) << rig.start_error;
    // Features, VR and touch are set after the rig has started but before the panel opens, because
    // the rows are settled when the panel is built.
    for (const char* f : c.features) rig.os.set_feature(f, true);
    if (c.vr) rig.tree.svc<XRMode>()->active = true;
    if (c.touch) rig.tree.svc<Touch>()->active = true;
    CinematicPanel* fx = open_fx(rig);
    ASSERT_NE(fx, nullptr);
    std::vector<std::string> rows = fx->row_labels();
    // Nine rows are common to all platforms, and "Rich explosion FX" is the tenth. The order
    // matters: haptics goes just before that last row and the graphics pair goes to the front, so
    // the desktop has 12 rows and Android 13.
    std::vector<std::string> want = {"Cinematic FX (master)", "Motion blur", "Motion blur quality",
                                     "Motion blur strength", "Film grain", "Chromatic aberration",
                                     "Vignette", "Cinematic bars (cutscenes)", "Camera shake"};
    if (c.haptics) want.push_back("Haptics (vibration)");
    want.push_back("Rich explosion FX");
    if (c.mode) want.insert(want.begin(), {"Graphics mode", "Apply now (restart)"});
    EXPECT_EQ(rows, want);
    EXPECT_EQ(fx->status_label() != nullptr, c.mode);
    // The focus starts on the top row, which is the graphics mode where it is shown and the master
    // switch elsewhere.
    EXPECT_EQ(rig.focused(), fx->control(want.front()));
    // Without the graphics rows there is no list to look into.
    if (!c.mode) continue;
    OptionList* mode = fx->mode_choice();
    ASSERT_EQ(mode->item_count(), 2u);
    EXPECT_EQ(mode->item(0).text, "Standard (Compatibility)");
    EXPECT_EQ(mode->item(0).value, Dict("gl_compatibility"));
    EXPECT_EQ(mode->item(1).text, c.high);
    EXPECT_EQ(mode->item(1).value, Dict(c.high_method));
  }
}

// status_note works on plain values, so no rig is needed. A recorded failure of the high method
// comes first; otherwise the running method is compared with the stored one, and only when they
// differ does in_mission choose between "restart" and "press Apply now".
TEST(CinematicPanel, TheStatusNoteTable) {
  const CinematicPanel::Method high = CinematicPanel::high_method_for(false);
  const CinematicPanel::Method mobile = CinematicPanel::high_method_for(true);
  struct Case {
    const char* failed;
    const char* stored;
    const char* running;
    CinematicPanel::Method high;
    bool in_mission;
    const char* note;
  };
  // The first row would read "press Apply now to switch" without its failure, since the stored and
  // running methods differ. The third row has in_mission set but shows the plain line, because
  // nothing is waiting to be applied.
  const Case cases[] = {
      {"forward_plus", "forward_plus", "gl_compatibility", high, false,
       "High (Forward+) \u2014 not supported on this device"},
      {"", "forward_plus", "forward_plus", high, false, "Active: High (Forward+)"},
      {"", "gl_compatibility", "gl_compatibility", high, true, "Active: Standard (Compatibility)"},
      // A stored method that is no choice of this platform counts as the standard one.
      {"", "vulkan_xyz", "gl_compatibility", high, false, "Active: Standard (Compatibility)"},
      {"", "gl_compatibility", "forward_plus", high, true,
       "Active: High (Forward+) \u2014 restart to apply the new mode"},
      {"", "forward_plus", "gl_compatibility", high, false,
       "Active: Standard (Compatibility) \u2014 press Apply now to switch"},
      {"", "mobile", "gl_compatibility", mobile, false,
       "Active: Standard (Compatibility) \u2014 press Apply now to switch"},
      // A failure of the standard method is no failure of the high one.
      {"gl_compatibility", "mobile", "mobile", mobile, false, "Active: HD (Vulkan)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(CinematicPanel::status_note({c.failed, c.stored, c.running, c.high, c.in_mission}),
              c.note);
  }
}

TEST(CinematicPanel, AChoiceRefreshesTheNoteAndClearsTheFailedMethod) {
  // The high method is stored and also marked as failed, the state in which the note must report
  // the failure rather than offer a switch.
  const std::string cfg = "[video]\nrenderer=\"forward_plus\"\nrenderer_failed=\"forward_plus\"\n";
  ScreenRig rig({}, {{Settings::PATH, cfg}});
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  // Must come before the panel opens, as the note is built from the method that runs.
  rig.os.set_running_method("gl_compatibility");
  Settings& s = *rig.tree.svc<Settings>();
  ASSERT_EQ(s.renderer_failed, "forward_plus");
  CinematicPanel* fx = open_fx(rig);
  ASSERT_NE(fx, nullptr);
  EXPECT_FALSE(fx->in_mission());
  EXPECT_EQ(fx->status_label()->text(), "High (Forward+) \u2014 not supported on this device");
  // The list shows the stored method, not the running one, so item 1 is selected while the
  // standard method runs.
  EXPECT_EQ(fx->mode_choice()->selected(), 1);
  // The running method again: the plain line, and the failure is forgotten.
  OptionList* mode = fx->mode_choice();
  rig.stage().set_focus(mode);
  // Enter opens the list, Up moves from item 1 to item 0, and Enter takes it.
  rig.key(Key::ENTER);
  rig.key(Key::UP);
  rig.key(Key::ENTER);
  EXPECT_EQ(s.renderer, "gl_compatibility");
  EXPECT_EQ(s.renderer_failed, "");
  EXPECT_EQ(fx->status_label()->text(), "Active: Standard (Compatibility)");
  IniFile saved;
  // Loaded afresh from the user folder, so this shows that the choice was written at once and not
  // just held in Settings.
  ASSERT_TRUE(saved.load(UserFiles(rig.user_dir), Settings::PATH).ok);
  EXPECT_EQ(saved.get_string("video", "renderer", ""), "gl_compatibility");
  // The other: from the menu, Apply is the way.
  rig.key(Key::ENTER);
  rig.key(Key::DOWN);
  rig.key(Key::ENTER);
  EXPECT_EQ(fx->status_label()->text(),
            "Active: Standard (Compatibility) \u2014 press Apply now to switch");

  // Apply relaunches into the saved method and ends this run.
  std::vector<std::string> started;
  rig.os.set_display_override(true);  // a headless run may not switch
  // Takes the place of the real process start: it keeps the arguments and reports a started
  // process, so the test launches nothing.
  rig.tree.svc<Boot>()->start_instance = [&](const std::vector<std::string>& args) {
    started = args;
    return SpawnResult{true, 1234, ""};
  };
  rig.click(fx->apply_button());
  ASSERT_FALSE(started.empty());
  // The new run has to be told the method chosen last, which the second pass through the list set
  // to forward_plus.
  EXPECT_NE(std::find(started.begin(), started.end(), "forward_plus"), started.end());
  EXPECT_TRUE(rig.tree.quit_requested());
}

TEST(CinematicPanel, DuringAMissionThereIsNoApplyAndTheNoteSaysRestart) {
  // The ship is given a pointer to this data. Declared before the rig, it is destroyed after the
  // rig and the ship in it.
  const ShipData fighter = test_fighter();
  ScreenRig rig;
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  CombatShip* ship =
      rig.tree.current_scene()->add_child(CombatShip::create(&fighter, Faction::FRIENDLY));
  // The controller is what makes the ship the registry's player, as the check below confirms. The
  // panel takes a player's presence for a mission.
  ship->make_child<PlayerController>();
  ASSERT_EQ(rig.tree.svc<Registry>()->player(), ship);
  rig.os.set_running_method("forward_plus");
  rig.tree.set_paused(true);  // opened over the paused game
  CinematicPanel* fx = open_fx(rig);
  ASSERT_NE(fx, nullptr);
  EXPECT_TRUE(fx->in_mission());
  EXPECT_EQ(fx->apply_button(), nullptr);
  EXPECT_EQ(fx->control("Apply now (restart)"), nullptr);
  // No settings file was given, yet the plain line appears: the default stored method counts as
  // the high one, otherwise the restart hint would follow.
  EXPECT_EQ(fx->status_label()->text(), "Active: High (Forward+)");
  rig.stage().set_focus(fx->mode_choice());
  rig.key(Key::ENTER);
  rig.key(Key::UP);
  rig.key(Key::ENTER);
  // The choice is still stored during a mission; only the way to apply it is missing. It takes
  // effect at the next start, so no quit may be requested.
  EXPECT_EQ(rig.tree.svc<Settings>()->renderer, "gl_compatibility");
  EXPECT_EQ(fx->status_label()->text(),
            "Active: High (Forward+) \u2014 restart to apply the new mode");
  EXPECT_FALSE(rig.tree.quit_requested());
}

TEST(CinematicPanel, EveryControlCallsItsSetterAndTheFileHoldsIt) {
  struct Sw {
    const char* label;
    const char* section;
    const char* key;
    // A pointer to member lets one loop read and check each option without a branch per switch.
    bool Settings::*field;
  };
  const Sw switches[] = {
      {"Cinematic FX (master)", "video", "cinematic_fx", &Settings::cinematic_fx},
      {"Motion blur", "video", "motion_blur", &Settings::motion_blur},
      {"Film grain", "video", "film_grain", &Settings::film_grain},
      {"Chromatic aberration", "video", "chromatic_ab", &Settings::chromatic_ab},
      {"Vignette", "video", "vignette", &Settings::vignette},
      {"Cinematic bars (cutscenes)", "video", "cinematic_bars", &Settings::cinematic_bars},
      {"Camera shake", "video", "camera_shake", &Settings::camera_shake},
      {"Haptics (vibration)", "input", "haptics", &Settings::haptics},
      {"Rich explosion FX", "video", "rich_fx", &Settings::rich_fx},
  };
  // The other sections of the file stay as they were.
  const std::string cfg = "[controls]\nglide=[{\"t\": \"key\", \"c\": 10}]\n";
  for (bool pointer : {false, true}) {
    SCOPED_TRACE(pointer ? "pointer" : "keys");
    // A new rig for each pass, so the pointer pass starts from the same file and defaults as the
    // keys pass.
    ScreenRig rig({}, {{Settings::PATH, cfg}});
    rig.tree.svc<Touch>()->active = true;  // so the haptics row is there
    CinematicPanel* fx = open_fx(rig);
    ASSERT_NE(fx, nullptr);
    Settings& s = *rig.tree.svc<Settings>();
    int changes = 0;
    s.changed.connect([&] { ++changes; });
    for (const Sw& sw : switches) {
      SCOPED_TRACE(sw.label);
      auto* w = dynamic_cast<Switch*>(fx->control(sw.label));
      ASSERT_NE(w, nullptr);
      // The value is read first and its opposite expected, so the table need not know the default
      // of each option.
      const bool before = s.*sw.field;
      EXPECT_EQ(w->is_on(), before);
      rig.stage().set_focus(w);
      pointer ? rig.click(w) : rig.key(Key::ENTER);
      EXPECT_EQ(s.*sw.field, !before);
      IniFile saved;
      ASSERT_TRUE(saved.load(UserFiles(rig.user_dir), Settings::PATH).ok);
      // The old value is passed as the default. A key that was never written would give that back
      // and fail the check.
      EXPECT_EQ(saved.get_bool(sw.section, sw.key, before), !before);
    }
    // Each of the nine switches must emit the signal exactly once. This is counted before the
    // quality list and the slider are touched, as their changes are not part of the sum.
    EXPECT_EQ(changes, int(std::size(switches)));
    auto* quality = dynamic_cast<OptionList*>(fx->control("Motion blur quality"));
    EXPECT_EQ(quality->selected(), 0);
    rig.stage().set_focus(quality);
    rig.key(Key::ENTER);
    rig.key(Key::DOWN);
    rig.key(Key::ENTER);
    EXPECT_EQ(s.motion_blur_quality, "Low");
    auto* strength = dynamic_cast<Slider*>(fx->control("Motion blur strength"));
    EXPECT_DOUBLE_EQ(strength->value(), 1.0);
    rig.stage().set_focus(strength);
    // One press moves the slider by a step of 0.05, from 1.0 to 1.05, so 1.0 is not the top of its
    // range.
    rig.key(Key::RIGHT);
    EXPECT_DOUBLE_EQ(s.motion_blur_strength, 1.05);
    IniFile saved;
    ASSERT_TRUE(saved.load(UserFiles(rig.user_dir), Settings::PATH).ok);
    EXPECT_EQ(saved.get_string("video", "motion_blur_quality", ""), "Low");
    // The binding is compared as a parsed value, so its spacing in the file doesn't matter.
    EXPECT_EQ(saved.get("controls", "glide"), Dict::array({Dict{{"t", "key"}, {"c", 10}}}));
  }
  // "Low" is shown only for a stored "Low"; anything else shows "High".
  for (const char* stored : {"Low", "low", "Medium"}) {
    SCOPED_TRACE(stored);
    ScreenRig rig({}, {{Settings::PATH, std::string("[video]\nmotion_blur_quality=\"") + stored + "\"\n"}});
    CinematicPanel* fx = open_fx(rig);
    ASSERT_NE(fx, nullptr);
    auto* quality = dynamic_cast<OptionList*>(fx->control("Motion blur quality"));
    EXPECT_EQ(quality->selected(), std::string(stored) == "Low" ? 1 : 0);
  }
}

TEST(CinematicPanel, KeysAndPadReachEveryControlAndCancelClosesOnlyIt) {
  // An unclosed section, a doubled equals sign and a control byte. The hex escape ends before the
  // g, which is no hex digit.
  const std::string malformed = "[video\nvignette = = 2\n\x01garbage";
  ScreenRig rig({}, {{Settings::PATH, malformed}});
  SettingsPanel* settings = nullptr;
  CinematicPanel* fx = open_fx(rig, &settings);
  ASSERT_NE(fx, nullptr);
  EXPECT_TRUE(settings->has_sub_panel());
  // The two panels are siblings, so closing one does not take the other with it.
  EXPECT_EQ(fx->parent(), settings->parent());
  // Opened and closed untouched (Back, Escape, the pad's cancel): the bad file is as it was.
  rig.click(fx->back_button());
  rig.frames(1);
  EXPECT_FALSE(settings->has_sub_panel());
  for (bool pad : {false, true}) {
    // Opened directly from here on, without going through the button, since only closing is under
    // test.
    settings->open_sub_panel<CinematicPanel>();
    rig.frames(2);
    pad ? rig.pad(PadButton::FACE_RIGHT) : rig.key(Key::ESCAPE);
    EXPECT_FALSE(settings->has_sub_panel());
  }
  // A save would have rewritten the file in good form, so equal bytes prove that opening and
  // closing saves nothing. No backup may appear either.
  EXPECT_EQ(read_text(rig.user_dir + "/" + Settings::PATH), malformed);
  EXPECT_FALSE(rig.user_file_exists(std::string(Settings::PATH) + ".bak"));

  // The panel found earlier has been closed, so the pointer has to be taken again.
  fx = settings->open_sub_panel<CinematicPanel>();
  rig.frames(30);
  std::vector<Widget*> order = fx->focus_order();
  ASSERT_EQ(order.size(), 13u);  // graphics mode, Apply, 10 rows, Back
  EXPECT_EQ(rig.focused(), fx->mode_choice());
  for (bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "pad" : "keys");
    std::vector<Widget*> seen = pad ? rig.focus_walk(rig.pad_presses()) : rig.focus_walk();
    // The two loops check opposite things: each control of the panel is reached, and the focus
    // never leaves it for the settings panel or the menu behind it.
    for (Widget* w : order) EXPECT_NE(std::find(seen.begin(), seen.end(), w), seen.end()) << w->name();
    for (Widget* w : seen) EXPECT_TRUE(fx->is_ancestor_of(w)) << w->name();
  }
  // Cancel closes this panel only, focus back on the settings panel's first control; paused
  // too, and by the pad's cancel button as well as Escape.
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "running");
    rig.tree.set_paused(paused);
    // In the first pass the panel from the focus walk is still open; the second pass needs a new
    // one.
    if (!settings->has_sub_panel()) {
      settings->open_sub_panel<CinematicPanel>();
      rig.frames(2);
    }
    // Two passes cover both buttons: Escape while running and the pad's cancel while paused.
    paused ? rig.pad(PadButton::FACE_RIGHT) : rig.key(Key::ESCAPE);
    rig.frames(1);
    EXPECT_FALSE(settings->has_sub_panel());
    // The settings panel must be the same object as before, not one that was closed and opened
    // again.
    EXPECT_EQ(rig.scene_as<MainMenu>()->settings_panel(), settings);
    EXPECT_EQ(rig.focused(), settings->control("Language"));
  }
}

TEST(CinematicPanel, AnEmptyCloseMakesBackAndCancelDoNothing) {
  ScreenRig rig;
  auto* fx = rig.tree.current_scene()->make_child<CinematicPanel>();
  // An empty close callback: the panel stands directly in the scene with no settings panel to
  // return to, and Back and cancel must cope with having nothing to call.
  fx->build({});
  rig.frames(30);
  rig.click(fx->back_button());
  rig.key(Key::ESCAPE);
  EXPECT_TRUE(fx->in_tree() && fx->is_shown());
  // The rig started without a settings file, so one found here would mean that a mere attempt to
  // close had saved.
  EXPECT_FALSE(rig.user_file_exists(Settings::PATH));
}

}  // namespace
}  // namespace vx
