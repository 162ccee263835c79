// Both sub-panels of the settings over the paused battle: the pause menu's settings panel,
// opened during a mission (the battle's player ship is live), with each sub-panel opened from
// its button and closed by cancel.
#include <gtest/gtest.h>

#include <functional>

#include "src/core/settings.h"
#include "src/flow/cinematic_panel.h"
#include "src/flow/controls_panel.h"
#include "src/flow/pause_menu.h"
#include "src/flow/settings_panel.h"
#include "src/game/battle_scene.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

TEST(SubPanelsPaused, CancelClosesOnlyTheSubPanelOverThePausedMission) {
  struct Case {
    const char* button;
    const char* panel;
    std::function<void(ScreenRig&)> cancel;
  };
  const Case cases[] = {
      {"Visual FX…", "CinematicPanel", [](ScreenRig& r) { r.key(Key::ESCAPE); }},
      {"Visual FX…", "CinematicPanel", [](ScreenRig& r) { r.pad(PadButton::FACE_RIGHT); }},
      {"Controls / Rebind keys…", "ControlsPanel", [](ScreenRig& r) { r.key(Key::ESCAPE); }},
      {"Controls / Rebind keys…", "ControlsPanel", [](ScreenRig& r) { r.pad(PadButton::FACE_RIGHT); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    ScreenRig rig({.scene = BattleScene::PATH, .fixture = "../..", .args = {}});
    ASSERT_EQ(rig.start_code, 0) << rig.start_error;
    auto* battle = rig.scene_as<BattleScene>();
    ASSERT_NE(battle, nullptr);
    PauseMenu* menu = battle->make_child<PauseMenu>();
    rig.frames(60);
    rig.key(Key::ESCAPE);
    ASSERT_TRUE(rig.tree.is_paused());
    menu->button("Settings")->pressed.emit();
    rig.frames(40);
    SettingsPanel* settings = menu->settings_panel();
    ASSERT_NE(settings, nullptr);
    rig.stage().set_focus(settings->control(c.button));
    rig.key(Key::ENTER);
    rig.frames(30);
    auto* sub = dynamic_cast<Widget*>(settings->parent()->find_child(c.panel));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->effective_pause_mode(), PauseMode::ALWAYS);
    EXPECT_TRUE(sub->is_ancestor_of(rig.focused()));
    if (auto* fx = dynamic_cast<CinematicPanel*>(sub)) {
      // A mission runs: no relaunch from here.
      EXPECT_TRUE(fx->in_mission());
      EXPECT_EQ(fx->apply_button(), nullptr);
      ASSERT_NE(fx->mode_choice(), nullptr);
    }
    c.cancel(rig);
    rig.frames(1);
    EXPECT_FALSE(settings->has_sub_panel());
    EXPECT_EQ(menu->settings_panel(), settings) << "the settings panel stays";
    EXPECT_TRUE(rig.tree.is_paused());
    EXPECT_EQ(rig.focused(), settings->control("Language"));
    // The next cancel is the pause menu's: the settings panel goes, the game stays paused.
    rig.key(Key::ESCAPE);
    EXPECT_EQ(menu->settings_panel(), nullptr);
    EXPECT_TRUE(rig.tree.is_paused());
    EXPECT_FALSE(rig.user_file_exists(Settings::PATH));
  }
}

}  // namespace
}  // namespace vx
