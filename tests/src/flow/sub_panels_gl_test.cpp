// The visual effects and key binding panels over the settings panel over the main menu, drawn
// through the real GL back end, offscreen, at 1280 x 720. Skips without a GL context. The
// pictures are written to the test folder (cinematic_panel.png, controls_panel.png) for a
// person to look at.
#include <gtest/gtest.h>

#include "src/flow/cinematic_panel.h"
#include "src/flow/controls_panel.h"
#include "src/flow/main_menu.h"
#include "src/flow/settings_panel.h"
#include "tests/support/picture_counts.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

using test_support::bright_in;

// The settings panel over the menu, and its picture before any sub-panel.
SettingsPanel* open_settings(ScreenRig& rig, Image* before, std::string* why) {
  rig.frames(90);
  rig.scene_as<MainMenu>()->entry("Settings")->pressed.emit();
  rig.frames(60);
  *before = rig.capture(why);
  return rig.scene_as<MainMenu>()->settings_panel();
}

// The settings panel's box is dimmed where the sub-panel's box leaves it uncovered.
void expect_dimmed_beside(const Image& shot, const Image& before, const SettingsPanel* settings,
                          const Widget* box) {
  const Vec2 s0 = settings->box()->world_position(), s1 = s0 + settings->box()->size();
  const Vec2 b0 = box->world_position();
  if (b0.x - 4.0f <= s0.x) return;  // the sub-panel covers it from side to side
  const Vec2 strip1(b0.x - 4.0f, s1.y);
  EXPECT_LT(bright_in(shot, s0, strip1), bright_in(before, s0, strip1) / 3 + 1);
}

TEST(SubPanelsGl, TheVisualEffectsPanelOverTheSettingsAt1280x720) {
  ScreenRig rig;
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  Image before;
  std::string why;
  SettingsPanel* settings = open_settings(rig, &before, &why);
  if (before.is_empty()) GTEST_SKIP() << "no GL context here: " << why;
  ASSERT_NE(settings, nullptr);
  CinematicPanel* fx = settings->open_sub_panel<CinematicPanel>();
  ASSERT_NE(fx, nullptr);
  rig.frames(40);
  Image shot = rig.capture();
  ASSERT_EQ(shot.width, 1280);
  ASSERT_EQ(shot.height, 720);
  EXPECT_EQ(save_png(shot, std::string(testing::TempDir()) + "/cinematic_panel.png"), 0);

  Widget* box = fx->box();
  const Vec2 b0 = box->world_position(), b1 = b0 + box->size();
  EXPECT_GE(box->size().x, CinematicPanel::BOX_MIN_WIDTH);
  EXPECT_GE(box->size().y, CinematicPanel::BOX_MIN_HEIGHT);
  EXPECT_GE(b0.y, 0.0f);
  EXPECT_LE(b1.y, 720.0f) << "every row fits the screen";
  EXPECT_GT(bright_in(shot, b0, b1), 3000);
  // The status note and the focused graphics mode are drawn.
  Label* note = fx->status_label();
  ASSERT_NE(note, nullptr);
  const Vec2 n0 = note->world_position();
  EXPECT_GT(bright_in(shot, n0, n0 + note->size(), 250), 30);
  Widget* mode = fx->mode_choice();
  EXPECT_TRUE(mode->has_focus());
  EXPECT_GT(bright_in(shot, mode->world_position(), mode->world_position() + mode->size(), 250), 60);
  expect_dimmed_beside(shot, before, settings, box);
}

TEST(SubPanelsGl, TheKeyBindingPanelListeningOverTheSettingsAt1280x720) {
  ScreenRig rig;
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  Image before;
  std::string why;
  SettingsPanel* settings = open_settings(rig, &before, &why);
  if (before.is_empty()) GTEST_SKIP() << "no GL context here: " << why;
  ASSERT_NE(settings, nullptr);
  ControlsPanel* controls = settings->open_sub_panel<ControlsPanel>();
  ASSERT_NE(controls, nullptr);
  rig.frames(40);
  // The third row listens.
  rig.stage().set_focus(controls->binding_button("afterburner"));
  rig.key(Key::ENTER);
  ASSERT_EQ(controls->listening(), "afterburner");
  rig.frames(10);
  Image shot = rig.capture();
  ASSERT_EQ(shot.width, 1280);
  EXPECT_EQ(save_png(shot, std::string(testing::TempDir()) + "/controls_panel.png"), 0);

  Widget* box = controls->box();
  const Vec2 b0 = box->world_position(), b1 = b0 + box->size();
  EXPECT_GE(box->size().x, 560.0f);
  EXPECT_GE(box->size().y, 620.0f);
  EXPECT_LE(b1.y, 720.0f);
  EXPECT_GT(bright_in(shot, b0, b1), 3000);
  // Each visible row's binding text is drawn; the listening one among them.
  ScrollView* scroll = controls->scroll();
  const float scroll_bottom = scroll->world_position().y + scroll->size().y;
  int rows_drawn = 0;
  for (const ControlsPanel::Row& r : ControlsPanel::ROWS) {
    Button* b = controls->binding_button(r.action);
    const Vec2 p0 = b->world_position(), p1 = p0 + b->size();
    if (p1.y > scroll_bottom) break;
    EXPECT_GT(bright_in(shot, p0, p1, 250), 20) << r.action;
    ++rows_drawn;
  }
  EXPECT_GE(rows_drawn, 10);
  Button* bar = controls->reset_button();
  EXPECT_GT(bright_in(shot, bar->world_position(), bar->world_position() + bar->size(), 250), 40);
  expect_dimmed_beside(shot, before, settings, box);
}

}  // namespace
}  // namespace vx
