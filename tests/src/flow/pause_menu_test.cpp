// The pause overlay over the developer battle, through the screen rig: the whole game started
// on the battle scene as a plain start with that scene does, a PauseMenu added as a mission
// adds one, and the player's hands (keys, pad, pointer) driving it. What reaches settings.cfg
// is read back from the scratch user folder.
#include "src/flow/pause_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/io/files.h"
#include "src/combat/bolt_field.h"
#include "src/core/game_services.h"
#include "src/core/registry.h"
#include "src/core/settings.h"
#include "src/flow/settings_panel.h"
#include "src/game/battle_scene.h"
#include "src/mission/mission_runner.h"
#include "src/ship/combat_ship.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

// Searches depth first, testing n itself before its children, so the match nearest the front of
// the tree order wins and null means no T anywhere below. The tests use it both to reach the
// BoltField inside the battle and to prove that a closed SettingsPanel has left the tree.
template <class T>
T* find_in(Node* n) {
  if (auto* t = dynamic_cast<T*>(n)) return t;
  for (const auto& c : n->children())
    if (T* t = find_in<T>(c.get())) return t;
  return nullptr;
}

// The battle with its player's ship (the packed data of the source tree), a pause menu added
// after its HUD, and a second of fighting behind it.
struct PausedBattle {
  // A gtest ASSERT cannot be used in a constructor, so a start that fails is only recorded here
  // and the body returns early with menu still null. Each test that builds a PausedBattle must
  // therefore check b.menu with ASSERT_NE before using it.
  explicit PausedBattle(std::vector<std::string> args = {},
                        std::vector<std::pair<std::string, std::string>> files = {})
      : rig({.scene = BattleScene::PATH, .fixture = "../..", .args = std::move(args)},
            std::move(files)) {
    EXPECT_EQ(rig.start_code, 0) << rig.start_error;
    battle = rig.scene_as<BattleScene>();
    if (!battle) return;
    menu = battle->make_child<PauseMenu>();
    rig.frames(60);
  }
  bool is_paused() const { return rig.tree.is_paused(); }
  CursorMode cursor() { return rig.input().cursor_mode(); }
  // The mode the player's controls put the pointer in while flying.
  CursorMode flight_cursor() const {
    // Read from the live setting on each call, so a test that changes the aim mode while paused
    // gets the new mode as its expectation.
    return rig.tree.svc<Settings>()->absolute_aim ? CursorMode::CONFINED : CursorMode::CAPTURED;
  }
  ScreenRig rig;
  // Raw pointers into the rig's current scene. They are good only while the battle is that scene,
  // so after Quit to Menu a test may use the rig but not these two.
  BattleScene* battle = nullptr;
  PauseMenu* menu = nullptr;
};

// Each row pairs one way to pause with one way to resume and runs on a fresh battle, so no row
// inherits focus, pointer or pause state from the one before.
TEST(PauseMenu, PausesAndResumesFromEveryInput) {
  struct Case {
    const char* what;
    // The actions take the rig as an argument instead of capturing it, because the table is built
    // before the battle each row runs on.
    std::function<void(ScreenRig&)> pause, resume;
  };
  auto esc = [](ScreenRig& r) { r.key(Key::ESCAPE); };
  auto start = [](ScreenRig& r) { r.pad(PadButton::START); };
  auto touch_pause = [](ScreenRig& r) { r.action("pause"); };  // touch controls, VR menu
  const Case cases[] = {
      {"Escape, Escape", esc, esc},
      {"pad Start, pad Start", start, start},
      {"Escape, the pad's cancel", esc, [](ScreenRig& r) { r.pad(PadButton::FACE_RIGHT); }},
      {"pad Start, click on Resume",
       start, [](ScreenRig& r) {
         // Only the rig is passed in, so the menu is looked up by its node name in the running
         // scene.
         PauseMenu* m = dynamic_cast<PauseMenu*>(r.tree.current_scene()->find_child("PauseMenu"));
         r.click(m->button("Resume"));
       }},
      {"the pause action, Enter on Resume", touch_pause, [](ScreenRig& r) { r.key(Key::ENTER); }},
      {"the pause action, the pad's accept on Resume",
       touch_pause, [](ScreenRig& r) { r.pad(PadButton::FACE_BOTTOM); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PausedBattle b;
    ASSERT_NE(b.menu, nullptr);
    ASSERT_NE(b.rig.tree.svc<Registry>()->player(), nullptr);
    // Without this the later check for VISIBLE would also pass for a pointer that had been visible
    // all along.
    ASSERT_NE(b.cursor(), CursorMode::VISIBLE) << "flying: the controls hold the pointer";
    // Marks where the pause begins in the list of played sounds. The fight behind has already been
    // running for a second, so the search below starts here and picks out the clicks by key.
    const size_t sounds = b.rig.sounds->played.size();

    c.pause(b.rig);
    EXPECT_TRUE(b.menu->paused());
    EXPECT_TRUE(b.is_paused());
    EXPECT_TRUE(b.menu->overlay()->is_shown());
    EXPECT_EQ(b.cursor(), CursorMode::VISIBLE);
    std::vector<RecordingAudio::Played> clicks;
    for (size_t i = sounds; i < b.rig.sounds->played.size(); ++i)
      if (b.rig.sounds->played[i].key == "ui_click") clicks.push_back(b.rig.sounds->played[i]);
    // Fatal on purpose, since clicks[0] is read next. Two clicks for one pause would fail here as
    // well.
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].pitch, 1.0);
    EXPECT_EQ(clicks[0].db, -12.0);
    // The two rows that resume with Enter or the pad's accept rely on this focus, as they press
    // without moving it first.
    EXPECT_EQ(b.rig.focused(), b.menu->button("Resume"));

    c.resume(b.rig);
    EXPECT_FALSE(b.menu->paused());
    EXPECT_FALSE(b.is_paused());
    EXPECT_FALSE(b.menu->overlay()->is_shown());
    EXPECT_EQ(b.cursor(), b.flight_cursor()) << "the flight mouse mode comes back";
  }
}

// The pad's cancel resumes a paused game, as a row of the test above shows, but neither it nor
// ui_cancel may start a pause.
TEST(PauseMenu, CancelWhilePlayingIsLeftToOthers) {
  PausedBattle b;
  ASSERT_NE(b.menu, nullptr);
  b.rig.pad(PadButton::FACE_RIGHT);
  b.rig.action("ui_cancel");
  EXPECT_FALSE(b.menu->paused());
  EXPECT_FALSE(b.is_paused());
}

// The flight mouse mode comes back on resume only for a living player ship that has its
// controller. Each row takes away one part of that, and the pointer must then stay visible.
TEST(PauseMenu, WithoutAPlayerControllerThePointerStaysVisible) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // Breaks the player ship after the battle has started. It is empty for the row whose start
    // argument already makes the case.
    std::function<void(CombatShip*)> spoil;
  };
  const Case cases[] = {
      {"no player ship", {"noplayer"}, nullptr},
      {"a player ship without its controller", {},
       [](CombatShip* s) { s->remove_child(s->find_child("PlayerController")); }},
      {"a dead player ship", {}, [](CombatShip* s) { s->is_dead = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PausedBattle b(c.args);
    ASSERT_NE(b.menu, nullptr);
    // May be null in the row without a player ship, so it is checked only where spoil is about to
    // use it.
    CombatShip* player = b.rig.tree.svc<Registry>()->player();
    if (c.spoil) {
      ASSERT_NE(player, nullptr);
      c.spoil(player);
    }
    b.rig.key(Key::ESCAPE);
    ASSERT_TRUE(b.menu->paused());
    b.rig.key(Key::ESCAPE);
    EXPECT_FALSE(b.is_paused());
    EXPECT_EQ(b.cursor(), CursorMode::VISIBLE);
  }
}

// Each row closes the panel in a different way and must end in the same state: panel gone, game
// still paused, column back with Resume focused.
TEST(PauseMenu, SettingsOpenOverTheVeilAndCancelClosesOnlyThePanel) {
  struct Case {
    const char* what;
    std::function<void(ScreenRig&, SettingsPanel*)> close;
  };
  const Case cases[] = {
      {"Escape", [](ScreenRig& r, SettingsPanel*) { r.key(Key::ESCAPE); }},
      {"pad Start", [](ScreenRig& r, SettingsPanel*) { r.pad(PadButton::START); }},
      {"the pad's cancel", [](ScreenRig& r, SettingsPanel*) { r.pad(PadButton::FACE_RIGHT); }},
      {"the panel's Back", [](ScreenRig& r, SettingsPanel* p) { r.click(p->back_button()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PausedBattle b;
    ASSERT_NE(b.menu, nullptr);
    b.rig.key(Key::ESCAPE);
    // One step down from Resume, which has the focus when the overlay opens.
    b.rig.key(Key::DOWN);
    ASSERT_EQ(b.rig.focused(), b.menu->button("Settings"));
    b.rig.key(Key::ENTER);
    b.rig.frames(40);
    SettingsPanel* panel = b.menu->settings_panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parent(), b.menu->overlay()) << "over the veil, inside the overlay";
    // The tree is paused while the panel is open, so a panel that paused with it could not answer
    // its own controls.
    EXPECT_EQ(panel->effective_pause_mode(), PauseMode::ALWAYS);
    EXPECT_FALSE(b.menu->column()->is_shown());
    EXPECT_TRUE(b.is_paused());
    Widget* focus = b.rig.focused();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(panel->is_ancestor_of(focus)) << "the panel is modal: focus stays in it";

    // The panel pointer must not be used after this call, because the panel is freed.
    c.close(b.rig, panel);
    b.rig.frames(1);
    EXPECT_EQ(b.menu->settings_panel(), nullptr);
    // The check before only shows that the menu no longer hands out a panel. This walk through the
    // menu's subtree shows that the node itself is gone.
    EXPECT_EQ(find_in<SettingsPanel>(b.menu), nullptr) << "the panel is freed";
    EXPECT_TRUE(b.is_paused()) << "the game stays paused";
    EXPECT_TRUE(b.menu->column()->is_shown());
    EXPECT_EQ(b.rig.focused(), b.menu->button("Resume"));

    // The press that closed the panel must not also have resumed the game, so it takes this
    // further Escape to get back to play.
    b.rig.key(Key::ESCAPE);
    EXPECT_FALSE(b.is_paused());
    EXPECT_EQ(b.cursor(), b.flight_cursor());
  }
}

TEST(PauseMenu, QuitToMenuAbandonsTheFight) {
  PausedBattle b;
  ASSERT_NE(b.menu, nullptr);
  GameState* gs = b.rig.gs();
  // A node other than the m01 a new game starts on, so a reset on the way out would show.
  gs->current_node = "m04";
  b.rig.key(Key::ESCAPE);
  // Staying on Resume matters to the count: two steps down then pass Settings and end on Quit to
  // Menu. Had the focus wrapped to the bottom, the same two steps would end on Settings and the
  // check below would fail.
  b.rig.key(Key::UP);  // up from Resume: the focus stays in the column
  b.rig.key(Key::DOWN);
  b.rig.key(Key::DOWN);
  ASSERT_EQ(b.rig.focused(), b.menu->button("Quit to Menu"));
  b.rig.key(Key::ENTER);
  b.rig.frames(2);
  EXPECT_EQ(b.rig.scene_path(), MAIN_SCENE);
  EXPECT_FALSE(b.is_paused());
  EXPECT_EQ(b.cursor(), CursorMode::VISIBLE);
  EXPECT_EQ(gs->current_node, "m04") << "the campaign does not move";
  EXPECT_TRUE(gs->last_summary.empty()) << "no summary is written";
}

// Here the mission scene supplies the pause menu itself, where the other tests add one by hand to
// the battle.
TEST(PauseMenu, EveryMissionHasOneAfterItsHudAndQuittingAbandonsIt) {
  ScreenRig rig({.scene = MissionRunner::PATH, .fixture = "screens", .args = {}});
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  rig.frames(30);
  ASSERT_EQ(rig.scene_path(), MissionRunner::PATH);
  Node* mission = rig.tree.current_scene();
  auto* menu = dynamic_cast<PauseMenu*>(mission->find_child("PauseMenu"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->layer(), 20);
  EXPECT_EQ(menu->pause_mode(), PauseMode::ALWAYS);
  Node* hud = mission->find_child("HUDLayer");
  ASSERT_NE(hud, nullptr);
  // A higher index among the mission's children means the menu was placed after the HUD.
  EXPECT_GT(menu->index_in_parent(), hud->index_in_parent());

  GameState* gs = rig.gs();
  // A copy, because gs is the same object after the scene change and could otherwise only be
  // compared with itself.
  const std::string node = gs->current_node;
  rig.key(Key::ESCAPE);
  ASSERT_TRUE(menu->paused());
  rig.click(menu->button("Quit to Menu"));
  rig.frames(2);
  EXPECT_EQ(rig.scene_path(), MAIN_SCENE);
  EXPECT_FALSE(rig.tree.is_paused());
  EXPECT_EQ(gs->current_node, node);
  EXPECT_TRUE(gs->last_summary.empty());
}

// Records ships, bolts, a timer and a tween just after the pause, runs 90 frames and expects exact
// equality, then resumes to show that the clocks were held and not dropped.
TEST(PauseMenu, WhilePausedTheFightStandsStillAndTheOverlayWorks) {
  PausedBattle b;
  ASSERT_NE(b.menu, nullptr);
  b.rig.frames(120);  // guns firing by now
  BoltField* bolts = find_in<BoltField>(b.battle);
  ASSERT_NE(bolts, nullptr);
  // 0.05 s is about three frames at 60 a second, so a timer that ignored the pause would fire
  // early in the 90 frames below.
  auto timer = b.rig.tree.create_timer(0.05);
  int fired = 0;
  timer->timeout.connect([&] { ++fired; });
  float tweened = 0.0f;
  b.rig.tree.make_tween(b.battle)->value<float>([&](float v) { tweened = v; }, 0.0f, 1.0f, 1.0);
  b.rig.key(Key::ESCAPE);
  ASSERT_TRUE(b.menu->paused());

  std::vector<Vec3> ships;
  for (CombatShip* s : b.rig.tree.svc<Registry>()->ships()) ships.push_back(s->world_position());
  // Guards against an empty comparison: with no ships the two position lists would be equal
  // whatever the pause did.
  ASSERT_GE(ships.size(), 3u);
  const std::vector<Vec3> shots = bolts->active_snapshot();
  const BattleScene::Counts counts = b.battle->counts();
  // Taken after the Escape, so progress made before the pause took hold does not count as movement
  // during it.
  const float tween_at = tweened;
  b.rig.frames(90);
  std::vector<Vec3> after;
  for (CombatShip* s : b.rig.tree.svc<Registry>()->ships()) after.push_back(s->world_position());
  EXPECT_EQ(after, ships) << "ships";
  EXPECT_EQ(bolts->active_snapshot(), shots) << "bolts";
  EXPECT_EQ(b.battle->counts().bolts, counts.bolts);
  EXPECT_EQ(fired, 0) << "timers";
  EXPECT_EQ(tweened, tween_at) << "tweens";

  // The overlay and its settings panel answer meanwhile: a slider moved by keys is stored.
  b.rig.key(Key::DOWN);
  b.rig.key(Key::ENTER);
  b.rig.frames(40);
  SettingsPanel* panel = b.menu->settings_panel();
  ASSERT_NE(panel, nullptr);
  // Controls are looked up by their English label.
  Widget* volume = panel->control("Master volume");
  ASSERT_NE(volume, nullptr);
  const double before = b.rig.tree.svc<Settings>()->master_volume;
  b.rig.stage().set_focus(volume);
  b.rig.key(Key::LEFT);
  // One press of Left lowers the slider by 0.05, and the stored setting follows at once although
  // the game is paused.
  EXPECT_NEAR(b.rig.tree.svc<Settings>()->master_volume, before - 0.05, 1e-6);
  EXPECT_TRUE(b.is_paused());

  // The first Escape closes the settings panel, the second resumes play.
  b.rig.key(Key::ESCAPE);
  b.rig.key(Key::ESCAPE);
  // Half a second of play: enough for the 0.05 s timer to fire its single time and for the
  // one-second tween to move on from where it stood.
  b.rig.frames(30);
  EXPECT_EQ(fired, 1) << "the timer runs on once play resumes";
  EXPECT_GT(tweened, tween_at);
}

// Changing the aim mode also changes which pointer mode flying uses. While paused the change may
// only be stored, and it reaches the pointer on resume.
TEST(PauseMenu, AnAimModeChangeWhilePausedKeepsThePointerForTheOverlay) {
  PausedBattle b;
  ASSERT_NE(b.menu, nullptr);
  Settings* settings = b.rig.tree.svc<Settings>();
  b.rig.key(Key::ESCAPE);
  b.rig.stage().set_focus(b.menu->button("Settings"));
  b.rig.key(Key::ENTER);
  b.rig.frames(40);
  SettingsPanel* panel = b.menu->settings_panel();
  ASSERT_NE(panel, nullptr);
  auto* aim = dynamic_cast<OptionList*>(panel->control("Aim mode"));
  ASSERT_NE(aim, nullptr);
  const bool was_absolute = settings->absolute_aim;
  // Entry 0 is absolute aim and entry 1 the other mode. Starting from absolute_aim false this
  // selects 0, the setting turns true, and the flight cursor expected at the end is CONFINED
  // instead of CAPTURED.
  aim->select(was_absolute ? 1 : 0);  // the other mode, as a pick in the list makes it
  b.rig.frames(1);
  ASSERT_NE(settings->absolute_aim, was_absolute);
  EXPECT_EQ(b.cursor(), CursorMode::VISIBLE) << "the overlay still needs the pointer";
  b.rig.key(Key::ESCAPE);
  b.rig.key(Key::ESCAPE);
  ASSERT_FALSE(b.is_paused());
  EXPECT_EQ(b.cursor(), b.flight_cursor()) << "the new mode once play resumes";
}

TEST(PauseMenu, KeysAloneAndPadAloneReachEveryControl) {
  for (bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "pad" : "keys");
    PausedBattle b;
    ASSERT_NE(b.menu, nullptr);
    // An empty function leaves focus_walk to its own key presses; the pad run passes the pad's.
    std::function<void(int)> press = pad ? b.rig.pad_presses() : std::function<void(int)>();
    if (pad)
      b.rig.pad(PadButton::START);
    else
      b.rig.key(Key::ESCAPE);
    const std::vector<Widget*> buttons = {b.menu->button("Resume"), b.menu->button("Settings"),
                                          b.menu->button("Quit to Menu")};
    // Compares whole lists, so the order of the walk counts as well as its members.
    EXPECT_EQ(b.rig.focus_walk(press), buttons) << "the three buttons and nothing else";

    b.rig.stage().set_focus(b.menu->button("Settings"));
    if (pad)
      b.rig.pad(PadButton::FACE_BOTTOM);
    else
      b.rig.key(Key::ENTER);
    b.rig.frames(40);
    SettingsPanel* panel = b.menu->settings_panel();
    ASSERT_NE(panel, nullptr);
    const std::vector<Widget*> controls = panel->focus_order();
    // Checked in both directions: each control in the panel's focus order must be reached, and
    // nothing outside the panel may be, such as the column hidden behind it.
    std::vector<Widget*> walked = b.rig.focus_walk(press);
    for (Widget* w : controls) {
      SCOPED_TRACE(w->name());
      EXPECT_NE(std::find(walked.begin(), walked.end(), w), walked.end());
    }
    for (Widget* w : walked) EXPECT_TRUE(panel->is_ancestor_of(w)) << w->name();
  }
}

// The language comes from a settings file written before the start, so the menu is built in
// Russian from the beginning. Buttons are still found by their English names; only the shown text
// is translated.
TEST(PauseMenu, TheTextsAreTranslated) {
  PausedBattle b({}, {{Settings::PATH, "[ui]\nlanguage=\"ru\"\n"}});
  ASSERT_NE(b.menu, nullptr);
  auto* title = dynamic_cast<Label*>(b.menu->column()->find_child("Title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "ПАУЗА");
  EXPECT_EQ(b.menu->button("Resume")->text(), "Продолжить");
  EXPECT_EQ(b.menu->button("Settings")->text(), "Настройки");
  EXPECT_EQ(b.menu->button("Quit to Menu")->text(), "Выйти в меню");
}

TEST(PauseMenu, ABadSettingsFileStaysByteIdentical) {
  // Broken in several ways: an unclosed section, a doubled equals sign and a control byte. The hex
  // escape ends before the g, which is not a hex digit, so the byte is 0x01 followed by the plain
  // word.
  const std::string malformed = "[input\nmouse_sensitivity = = 2\n\x01garbage";
  PausedBattle b({}, {{Settings::PATH, malformed}});
  ASSERT_NE(b.menu, nullptr);
  // Reads the file from the user folder itself, not the values Settings holds in memory.
  const UserFiles files(b.rig.user_dir);
  // Checked once before any input, so a rewrite during the start is told apart from one caused by
  // opening and closing the panel, which the last line catches.
  ASSERT_EQ(files.read_text(Settings::PATH).value, malformed);
  b.rig.key(Key::ESCAPE);
  b.rig.stage().set_focus(b.menu->button("Settings"));
  b.rig.key(Key::ENTER);
  b.rig.frames(40);
  ASSERT_NE(b.menu->settings_panel(), nullptr);
  b.rig.key(Key::ESCAPE);
  b.rig.key(Key::ESCAPE);
  b.rig.frames(5);
  EXPECT_FALSE(b.is_paused());
  EXPECT_EQ(files.read_text(Settings::PATH).value, malformed);
}

}  // namespace
}  // namespace vx
