/*
 * Checks how InputSetup fills the action map with default bindings, lays the overrides stored in
 * the settings file over them, and turns bindings into text and into stored entries. The fixture
 * gives each test a scratch folder, and building a Game over it stands for one start of the
 * program, so a second Game sees what the first one saved. Tests that need a prepared file save it
 * before building the Game, because stored overrides are applied during that construction. The
 * last two tests call the static conversions directly and need neither folder nor tree.
 */
#include "src/core/input_setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/scene_tree.h"
#include "engine/input/action_map.h"
#include "engine/input/input_state.h"
#include "engine/input/keys.h"
#include "engine/io/files.h"
#include "engine/io/ini_file.h"

namespace vx {
namespace {

class InputSetupTest : public testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps tests running in parallel processes out of each other's
    // folders.
    dir = std::filesystem::temp_directory_path() /
          ("vx_input_setup_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same process id may have left; a path that doesn't exist
    // is no error here.
    std::filesystem::remove_all(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // A fresh game start: input service, then the bindings service reading dir.
  struct Game {
    // The tree takes ownership of both services, so the two raw pointers below are valid only as
    // long as this Game lives.
    SceneTree tree;
    InputState* input;
    InputSetup* setup;
    explicit Game(const std::string& dir) {
      input = tree.services().provide(tree, std::make_unique<InputState>());
      auto s = std::make_unique<InputSetup>();
      // Must come before provide(): once the constructor returns, the overrides from this folder
      // are already in effect.
      s->set_user_folder(dir);
      setup = tree.services().provide(tree, std::move(s));
    }
  };
  std::string cfg_path() const { return (dir / InputSetup::CFG).string(); }
  std::filesystem::path dir;
};

TEST_F(InputSetupTest, RegistersTheActionsInOrderWithTheirDefaults) {
  Game g(dir.string());
  const auto& order = g.setup->action_order();
  ASSERT_EQ(order.size(), 46u);
  EXPECT_EQ(order.front(), "throttle_up");
  // With 46 entries the last index is 45, so this pins the action just before
  // target_nearest_enemy.
  EXPECT_EQ(order[44], "autopilot_fail");
  EXPECT_EQ(order.back(), "target_nearest_enemy");
  EXPECT_EQ(g.setup->describe_action("throttle_down"), "Z, S, D-Down");
  EXPECT_EQ(g.setup->describe_action("fire_primary"), "Space, LMB, \u25A0, R2");
  EXPECT_EQ(g.setup->describe_action("target_nearest_enemy"), "L1");
  EXPECT_EQ(g.setup->describe_action("afterburner"), "Tab, L2");
  // Menu extras are added but not recorded as defaults.
  EXPECT_TRUE(g.input->actions().has_event("ui_accept", pad_button_binding(PadButton::FACE_BOTTOM)));
  EXPECT_TRUE(g.input->actions().has_event("ui_up", pad_axis_binding(PadAxis::LEFT_Y, -1.0f)));
  EXPECT_TRUE(g.setup->defaults_of("ui_accept").empty());
  // E rolls and interacts.
  EXPECT_TRUE(g.input->actions().has_event("roll_right", key_binding(Key::E)));
  EXPECT_TRUE(g.input->actions().has_event("interact", key_binding(Key::E)));
  // Nothing is written at start.
  EXPECT_FALSE(std::filesystem::exists(cfg_path()));
}

TEST_F(InputSetupTest, ARebindIsSavedAndKeptAfterARestart) {
  {
    // The inner scope destroys this Game before the next is built, so the new binding can only
    // come back through the file.
    Game g(dir.string());
    g.setup->rebind("fire_primary", key_binding(Key::K));
    EXPECT_EQ(g.setup->describe_action("fire_primary"), "K");
    IniFile cfg;
    ASSERT_TRUE(cfg.load(UserFiles(dir.string()), InputSetup::CFG).ok);
    Dict saved = cfg.get("controls", "fire_primary");
    // A rebind replaces the action's whole list: the four defaults of fire_primary shrink to one
    // stored key.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], (Dict{{"t", "key"}, {"c", int(Key::K)}}));
  }
  Game again(dir.string());
  EXPECT_EQ(again.setup->describe_action("fire_primary"), "K");
  EXPECT_EQ(again.setup->describe_action("fire_secondary"), "Ctrl, RMB, \u2715, R1");
}

TEST_F(InputSetupTest, OverridesFollowTheReadingRules) {
  UserFiles files(dir.string());
  IniFile cfg;
  cfg.set("audio", "music_volume", 0.5);
  cfg.set("controls", "glide", Dict::array());                              // no binding at all
  cfg.set("controls", "pause", "not a list");                               // ignored
  cfg.set("controls", "no_such_action", Dict::array({Dict{{"t", "key"}, {"c", 4}}}));
  // Only the third of these four entries ends up bound: 7 is no object, "zz" is no known type, and
  // axis 2 with the default value 1.0 reads as right stick, right.
  cfg.set("controls", "countermeasure",
          Dict::array({7, Dict{{"t", "zz"}}, Dict{{"t", "ja"}, {"a", 2}}, Dict{{"t", "mb"}}}));
  cfg.set("controls", "ui_cancel", Dict::array({Dict{{"t", "jb"}, {"b", 3}}}));
  ASSERT_TRUE(cfg.save(files, InputSetup::CFG).ok);
  Game g(dir.string());
  // An empty list is a valid override that clears the defaults, whereas the non-list value for
  // pause leaves them in place.
  EXPECT_EQ(g.setup->describe_action("glide"), "\u2014");
  EXPECT_EQ(g.setup->describe_action("pause"), "Escape, Options");
  // Skipped entries; a missing "v" reads 1.0; a missing button reads 0, which names no mouse
  // button, so the input table does not take it.
  EXPECT_EQ(g.setup->describe_action("countermeasure"), "RStick \u2192");
  EXPECT_EQ(g.input->actions().events("ui_cancel").size(), 1u);  // a menu action applies too
}

TEST_F(InputSetupTest, ResetEmptiesControlsAndKeepsTheRest) {
  Game g(dir.string());
  g.setup->reset_defaults();  // no file: nothing written
  EXPECT_FALSE(std::filesystem::exists(cfg_path()));
  g.setup->rebind("throttle_up", mouse_button_binding(5));
  IniFile cfg;
  // Loaded first so that the save below keeps the controls section next to the added video key.
  cfg.load(UserFiles(dir.string()), InputSetup::CFG);
  cfg.set("video", "fullscreen", true);
  cfg.save(UserFiles(dir.string()), InputSetup::CFG);
  // The video key was written behind the service's back, so it survives only if the reset works
  // from the file as it is now.
  g.setup->reset_defaults();
  EXPECT_EQ(g.setup->describe_action("throttle_up"), "A, D-Up");
  IniFile after;
  ASSERT_TRUE(after.load(UserFiles(dir.string()), InputSetup::CFG).ok);
  EXPECT_TRUE(after.has_section("controls"));
  EXPECT_TRUE(after.keys("controls").empty());
  EXPECT_TRUE(after.get_bool("video", "fullscreen", false));
}

TEST(InputSetupText, DescribeEventTable) {
  struct Case {
    InputEvent binding;
    const char* text;
  };
  // Covers names as well as fallbacks: button 7 has no name and gives "Mouse 7", axis 9 gives
  // "Axis 9". A trigger reads "L2" even at -1.0, while a stick's sign picks the arrow, with
  // negative Y as up.
  const Case cases[] = {
      {key_binding(Key::SLASH), "Slash"},
      {mouse_button_binding(3), "MMB"},
      {mouse_button_binding(7), "Mouse 7"},
      {pad_button_binding(PadButton::FACE_RIGHT), "\u25CF"},
      {pad_button_binding(PadButton::FACE_TOP), "\u25B2"},
      {pad_button_binding(PadButton::GUIDE), "PS"},
      {pad_button_binding(PadButton::PADDLE_1), "Pad 16"},
      {pad_axis_binding(PadAxis::LEFT_TRIGGER, -1.0f), "L2"},
      {pad_axis_binding(PadAxis::LEFT_X, 1.0f), "LStick \u2192"},
      {pad_axis_binding(PadAxis::LEFT_Y, -1.0f), "LStick \u2191"},
      {pad_axis_binding(PadAxis::RIGHT_Y, 1.0f), "RStick \u2193"},
      {pad_axis_binding(9, 1.0f), "Axis 9"},
      {action_event("pause", true), "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(InputSetup::describe_event(c.binding), c.text);
    InputEvent back;
    Dict cfg = InputSetup::event_to_cfg(c.binding);
    // An action event has no stored form, so it yields an empty entry and there is nothing to read
    // back.
    if (c.binding.kind == InputKind::ACTION) {
      EXPECT_TRUE(cfg.empty());
    } else {
      ASSERT_TRUE(InputSetup::cfg_to_event(cfg, &back));
      // Compares the bindings, not their texts, since a text such as "L2" doesn't show the axis
      // direction.
      EXPECT_TRUE(same_binding(back, c.binding));
    }
  }
}

// A hand-edited or corrupt settings file may hold any number; reading one never reaches an
// out-of-range conversion (the sanitizer build catches one).
TEST(InputSetup, HugeNumbersInStoredEntriesReadSafely) {
  // None of these fits an int: 18446744073709551615 is 2^64 - 1, and converting a double like
  // 1e300 to an integer type is undefined behaviour.
  for (const char* text : {R"({"t": "key", "c": 1e300})", R"({"t": "mb", "b": -1e300})",
                           R"({"t": "jb", "b": 18446744073709551615})", R"({"t": "ja", "a": 1e300, "v": -1.0})"}) {
    SCOPED_TRACE(text);
    InputEvent e;
    // The result is left unchecked; the test is about the conversion itself, not about whether the
    // entry is accepted.
    InputSetup::cfg_to_event(Dict::parse(text), &e);
  }
}

}  // namespace
}  // namespace vx
