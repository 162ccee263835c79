// The main menu through the screen rig: the whole game started as a plain start does, driven
// by keys, pad and clicks.
#include "src/flow/main_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/io/json.h"
#include "engine/os/os.h"
#include "engine/platform/platform.h"
#include "src/core/diag.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/core/xr_mode.h"
#include "src/flow/cockpit_frame.h"
#include "src/flow/intro_video.h"
#include "src/ui/drag_scroll.h"
#include "src/ui/layout_size.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

// A save the player made at node m04 on Hard, with stars won.
const std::pair<std::string, std::string> SAVE_AT_M04 = {
    GameState::SAVE_FILE,
    R"({"current_node": "m04", "difficulty": "Hard", "enemy_scale": 1.5,
        "unlocked_ships": ["fighter_interceptor", "fighter_assault", "fighter_heavy"],
        "mission_stars": {"m01": 5, "m02": 2, "m03": 0}})"};

Dict read_save(const ScreenRig& rig) {
  std::ifstream f(rig.user_dir + "/" + GameState::SAVE_FILE);
  std::stringstream ss;
  ss << f.rdbuf();
  return Dict::parse(ss.str(), nullptr, false);
}

// Stand-ins for the screens this build does not have yet.
void stand_in_screens(ScreenRig& rig) {
  for (const char* p : {MainMenu::BRIEFING, MainMenu::LOADING, MainMenu::TECH_ROOM,
                        "scenes/dev/swarm", "scenes/dev/mass_render_test", "scenes/surface_demo"})
    rig.stand_in(p);
}

MainMenu* menu_of(ScreenRig& rig) { return rig.scene_as<MainMenu>(); }

// Past every entrance animation.
void settle(ScreenRig& rig) { rig.frames(60); }

TEST(MainMenu, AStartOnTheMenuOpensIt) {
  ScreenRig rig;
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  EXPECT_EQ(rig.scene_path(), MAIN_SCENE);
  MainMenu* menu = menu_of(rig);
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(menu->ui_layer(), nullptr);
  EXPECT_EQ(menu->ui_layer()->layer(), 1);
  // The camera is the tree's, and the hero ship hangs from its turning pivot.
  EXPECT_TRUE(menu->camera()->is_current());
  EXPECT_FLOAT_EQ(menu->camera()->fov(), 70.0f);
  ASSERT_NE(menu->hero_pivot()->find_child("HeroShip"), nullptr);
  // A scene that does not exist stops the start, naming it.
  ScreenRigOptions nowhere;
  nowhere.scene = "scenes/nowhere";
  ScreenRig bad(nowhere);
  EXPECT_EQ(bad.start_code, 1);
  EXPECT_NE(bad.start_error.find("scenes/nowhere"), std::string::npos);
}

TEST(MainMenu, LayoutFollowsTheLayoutHeight) {
  struct Case {
    float h, entry;
  };
  for (Case c : {Case{720, 38}, Case{1080, 46}, Case{600, 34}}) {
    SCOPED_TRACE(c.h);
    EXPECT_EQ(MainMenu::entry_height(c.h), c.entry);
  }
  EXPECT_NEAR(MainMenu::console_middle(720), 0.553f, 0.001f);
  EXPECT_NEAR(MainMenu::console_middle(60), 0.95f, 1e-6f);  // clamped on a tiny screen

  ScreenRig rig;
  settle(rig);
  MainMenu* menu = menu_of(rig);
  ASSERT_EQ(menu->entries().size(), 9u);
  for (Button* b : menu->entries()) {
    SCOPED_TRACE(b->name());
    EXPECT_EQ(b->size(), Vec2(280, 38));
  }
  Panel* console = menu->console();
  float middle = console->world_position().y + console->size().y * 0.5f;
  EXPECT_NEAR(middle / 720.0f, 0.553f, 0.003f);
  EXPECT_LT(console->world_position().x + console->size().x, 640.0f);  // left of the centre
}

TEST(MainMenu, FocusAndChipsFollowTheSave) {
  {
    SCOPED_TRACE("no save");
    ScreenRig rig;
    rig.gs()->difficulty = "";  // shows as NORMAL
    rig.tree.go_to_scene(MAIN_SCENE);
    rig.frames(2);
    MainMenu* menu = menu_of(rig);
    std::vector<Button*> e = menu->entries();
    EXPECT_EQ(e[0]->name(), "New Campaign");
    EXPECT_EQ(e[1]->name(), "Continue");
    EXPECT_TRUE(e[1]->is_disabled());
    EXPECT_EQ(rig.focused(), menu->entry("New Campaign"));
    EXPECT_EQ(menu->chip_texts(), (std::vector<std::string>{"PILOT READY", "NORMAL"}));
  }
  {
    SCOPED_TRACE("a save at m04");
    ScreenRig rig({}, {SAVE_AT_M04});
    rig.frames(1);
    MainMenu* menu = menu_of(rig);
    EXPECT_EQ(menu->entries()[0]->name(), "Continue");
    EXPECT_EQ(rig.focused(), menu->entry("Continue"));
    // The chip shows the node held in memory, not the file's, until Continue loads it.
    EXPECT_EQ(menu->chip_texts(),
              (std::vector<std::string>{"PILOT READY", "CAMPAIGN: M01", "NORMAL"}));
  }
}

// One row per way out of the "Ways out" table, each driven by keys and by clicks.
TEST(MainMenu, EveryWayOutByKeysAndByClicks) {
  struct Way {
    const char* name;
    bool save;
    std::vector<const char*> presses;  // console entry, then overlay buttons, by name
    const char* scene;                 // where the menu leaves to
    int clicks;                        // "ui_click" played
  };
  const Way ways[] = {
      {"continue", true, {"Continue"}, MainMenu::BRIEFING, 1},
      {"new campaign, hard", false, {"New Campaign", "Hard"}, MainMenu::INTRO, 2},
      {"instant action", false, {"Instant Action"}, MainMenu::LOADING, 1},
      {"custom m05", false, {"Custom Mission", "m05"}, MainMenu::BRIEFING, 2},
      {"custom swarm", false, {"Custom Mission", "swarm"}, "scenes/dev/swarm", 2},
      {"custom massrender",
       false,
       {"Custom Mission", "massrender"},
       "scenes/dev/mass_render_test",
       2},
      {"custom surface", false, {"Custom Mission", "surface"}, "scenes/surface_demo", 2},
      {"tech room", false, {"Tech Room"}, MainMenu::TECH_ROOM, 1},
      {"intro", false, {"Intro"}, MainMenu::INTRO, 1},
  };
  for (bool by_keys : {true, false}) {
    for (const Way& w : ways) {
      SCOPED_TRACE(std::string(w.name) + (by_keys ? " by keys" : " by clicks"));
      std::vector<std::pair<std::string, std::string>> files;
      if (w.save) files.push_back(SAVE_AT_M04);
      ScreenRig rig({}, files);
      stand_in_screens(rig);
      settle(rig);
      MainMenu* menu = menu_of(rig);
      ASSERT_NE(menu, nullptr);
      for (const char* press : w.presses) {
        bool overlay = menu->difficulty_overlay() || menu->custom_overlay();
        Button* target = overlay ? menu->overlay_button(press) : menu->entry(press);
        ASSERT_NE(target, nullptr) << press;
        if (by_keys) {
          // Walk the focus there with the arrow keys, then Enter.
          for (int guard = 0; guard < 40 && rig.focused() != target; ++guard) {
            Widget* f = rig.focused();
            ASSERT_NE(f, nullptr);
            bool below = ScreenRig::centre(target).y > ScreenRig::centre(f).y;
            rig.key(below ? Key::DOWN : Key::UP);
          }
          ASSERT_EQ(rig.focused(), target);
          rig.key(Key::ENTER);
        } else {
          // A row far down the list is scrolled into view first, as the player would.
          if (ScrollView* list = menu->custom_list()) list->scroll_to_show(target);
          settle(rig);  // where the overlay's buttons settled
          rig.click(target);
        }
        if (rig.scene_path() != MAIN_SCENE) break;  // changed at the end of that frame
        settle(rig);
      }
      EXPECT_EQ(rig.scene_path(), w.scene);
      EXPECT_EQ(rig.sounds->count("ui_click"), w.clicks);
    }
  }
}

TEST(MainMenu, WhatEachWayOutSetsBeforeLeaving) {
  {
    SCOPED_TRACE("New Campaign, Hard: the intro film, then the briefing; nothing saved");
    ScreenRig rig;
    stand_in_screens(rig);
    rig.gs()->unlock_ship("bomber");  // kept: New Campaign keeps the unlocks in memory
    MainMenu* menu = menu_of(rig);
    menu->open_difficulty();
    rig.frames(1);
    menu->choose_difficulty("Hard");
    rig.frames(1);
    EXPECT_EQ(rig.scene_path(), MainMenu::INTRO);
    EXPECT_EQ(IntroVideo::next_path, MainMenu::BRIEFING);
    EXPECT_DOUBLE_EQ(rig.gs()->enemy_scale, 1.5);
    EXPECT_EQ(rig.gs()->difficulty, "Hard");
    EXPECT_EQ(rig.gs()->current_node, "m01");
    EXPECT_TRUE(rig.gs()->is_ship_unlocked("bomber"));
    EXPECT_FALSE(rig.user_file_exists(GameState::SAVE_FILE));
    rig.frames(2);  // the fixture has no film: the screen ends after its first frame
    EXPECT_EQ(rig.scene_path(), MainMenu::BRIEFING);
  }
  {
    SCOPED_TRACE("custom row m05: starter unlocks plus those owed before m05");
    ScreenRig rig;
    stand_in_screens(rig);
    MainMenu* menu = menu_of(rig);
    rig.gs()->unlock_ship("cap_corvette");
    menu->open_custom();
    rig.frames(1);
    EXPECT_EQ(menu->custom_row("m05")->text(), "M05 — Cut the Engines");
    menu->custom_row("m05")->pressed.emit();
    rig.frames(1);
    GameState* gs = rig.gs();
    EXPECT_EQ(rig.scene_path(), MainMenu::BRIEFING);
    // The menu's line, before those of the briefing it opened.
    const auto& log = rig.tree.svc<Diag>()->lines();
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& l) {
                             return l.find("MENU -> scenes/ui/briefing (node=m05)") !=
                                    std::string::npos;
                           }),
              log.end());
    EXPECT_EQ(gs->current_node, "m05");
    // cap_corvette gone with the reset; bomber is m05's own reward, not owed before it.
    EXPECT_EQ(gs->unlocked_ships, (std::vector<std::string>{"fighter_interceptor",
                                                            "fighter_assault", "fighter_heavy"}));
    EXPECT_EQ(gs->unlocked_weapons,
              (std::vector<std::string>{"pulse_cannon", "mass_driver", "rocket_dumb",
                                        "missile_heat", "heavy_blaster", "torpedo"}));
    // The default loadout with the newest reward of each kind in the first slot.
    EXPECT_EQ(gs->loadout_primaries,
              (std::vector<std::string>{"heavy_blaster", "mass_driver", "pulse_cannon"}));
    EXPECT_EQ(gs->loadout_secondaries, (std::vector<std::string>{"torpedo", "missile_aspect"}));
  }
  {
    SCOPED_TRACE("Instant Action with a save at m04: a side trip that keeps the save's m04");
    ScreenRig rig({}, {SAVE_AT_M04});
    stand_in_screens(rig);
    rig.gs()->current_node = "m03";
    menu_of(rig)->on_instant_action();
    rig.frames(1);
    EXPECT_EQ(rig.scene_path(), MainMenu::LOADING);
    EXPECT_EQ(rig.gs()->current_node, "m01");
    // The mission's end writes the save (a star won); the campaign position stays m04.
    rig.gs()->record_mission_star("m01");
    Dict save = read_save(rig);
    EXPECT_EQ(save.value("current_node", ""), "m04");
  }
  {
    SCOPED_TRACE("Continue loads the save, Intro comes back to the menu");
    ScreenRig rig({}, {SAVE_AT_M04});
    stand_in_screens(rig);
    menu_of(rig)->on_continue();
    rig.frames(1);
    EXPECT_EQ(rig.scene_path(), MainMenu::BRIEFING);
    EXPECT_EQ(rig.gs()->current_node, "m04");
    EXPECT_EQ(rig.gs()->difficulty, "Hard");
    ScreenRig intro;
    menu_of(intro)->on_intro();
    intro.frames(1);
    EXPECT_EQ(intro.scene_path(), MainMenu::INTRO);
    EXPECT_EQ(IntroVideo::next_path, MAIN_SCENE);
    intro.frames(2);
    EXPECT_EQ(intro.scene_path(), MAIN_SCENE);
    EXPECT_NE(menu_of(intro), nullptr);
  }
}

TEST(MainMenu, WaysOutThatCannotBeTakenLeaveTheMenuAsItIs) {
  {
    SCOPED_TRACE("an unreadable save: Continue does nothing");
    ScreenRig rig({}, {{GameState::SAVE_FILE, "{not json"}});
    stand_in_screens(rig);
    MainMenu* menu = menu_of(rig);
    EXPECT_FALSE(menu->entry("Continue")->is_disabled());
    menu->entry("Continue")->pressed.emit();
    rig.frames(2);
    EXPECT_EQ(rig.scene_path(), MAIN_SCENE);
    EXPECT_EQ(rig.gs()->current_node, "m01");
    EXPECT_EQ(rig.sounds->count("ui_click"), 0);
  }
  {
    SCOPED_TRACE("screens and services this build lacks");
    ScreenRig rig;  // no stand-ins: no co-op, benchmark
    MainMenu* menu = menu_of(rig);
    rig.gs()->unlock_ship("cap_corvette");
    for (const char* e : {"Co-op"}) {
      SCOPED_TRACE(e);
      menu->entry(e)->pressed.emit();
      rig.frames(2);
      EXPECT_EQ(rig.scene_path(), MAIN_SCENE);
    }
    menu->open_custom();
    rig.frames(1);
    menu->custom_row("bench")->pressed.emit();
    rig.frames(2);
    EXPECT_EQ(rig.scene_path(), MAIN_SCENE);
    EXPECT_EQ(rig.gs()->current_node, "m01");
    EXPECT_TRUE(rig.gs()->is_ship_unlocked("cap_corvette"));  // nothing was reset
    // The benchmark row and opening the list clicked; the missing ways out did not.
    EXPECT_EQ(rig.sounds->count("ui_click"), 2);
  }
}

TEST(MainMenu, QuitEndsTheRunOrReloadsThePage) {
  ScreenRig rig;
  menu_of(rig)->entry("Quit")->pressed.emit();
  EXPECT_TRUE(rig.tree.quit_requested());
  EXPECT_EQ(rig.tree.exit_code(), 0);
  EXPECT_EQ(rig.sounds->count("ui_click"), 1);

  ScreenRig web;
  web.os.set_feature("web", true);
  auto page = std::make_unique<FakePageBridge>();
  FakePageBridge* seen = page.get();
  web.tree.svc<Platform>()->set_page(std::move(page));
  menu_of(web)->entry("Quit")->pressed.emit();
  EXPECT_FALSE(web.tree.quit_requested());
  ASSERT_EQ(seen->calls.size(), 1u);
  EXPECT_EQ(seen->calls[0].kind, "reload");
}

TEST(MainMenu, CustomListStarsDragsAndFollowsTheFocus) {
  ScreenRig rig({}, {SAVE_AT_M04});
  stand_in_screens(rig);
  ASSERT_TRUE(rig.gs()->load_game());  // the stars are the saved ones
  MainMenu* menu = menu_of(rig);
  settle(rig);
  rig.click(menu->entry("Custom Mission"));
  settle(rig);
  ASSERT_NE(menu->custom_overlay(), nullptr);
  EXPECT_EQ(menu->custom_overlay()->layer(), 200);
  EXPECT_EQ(menu->custom_stars("m01"), "★★★");  // a stored 5 shows three
  EXPECT_EQ(menu->custom_stars("m02"), "★★");
  EXPECT_EQ(menu->custom_stars("m03"), "");
  EXPECT_EQ(menu->custom_stars("m09"), "");
  EXPECT_EQ(rig.focused(), menu->custom_row("m00"));

  // A drag of more than 10 px scrolls the list and launches nothing.
  ScrollView* list = menu->custom_list();
  Vec2 from = ScreenRig::centre(menu->custom_row("m01"));
  rig.drag(from, from - Vec2(0, 80));
  settle(rig);
  EXPECT_TRUE(DragScroll::of(list)->did_drag());
  EXPECT_GT(list->scroll(), 50.0f);
  EXPECT_EQ(rig.scene_path(), MAIN_SCENE);

  // Down the list with the keys: each focused row is brought into view, the last one too.
  list->set_scroll(0);
  rig.stage().set_focus(menu->custom_row("m00"));
  for (int i = 1; i < int(MainMenu::MISSION_LIST.size()); ++i) rig.key(Key::DOWN);
  Button* last = menu->custom_row("massrender");
  ASSERT_EQ(rig.focused(), last);
  float top = last->world_position().y - list->world_position().y;
  EXPECT_GE(top, 0.0f);
  EXPECT_LE(top + last->size().y, list->size().y + 0.5f);
  EXPECT_FLOAT_EQ(list->scroll(), list->max_scroll());
  // The list's Back comes after the last row; it closes the list and gives the console focus.
  rig.key(Key::DOWN);
  EXPECT_EQ(rig.focused()->name(), "Back");
  rig.key(Key::ENTER);
  rig.frames(2);
  EXPECT_EQ(menu->custom_overlay(), nullptr);
  EXPECT_EQ(rig.focused(), menu->entry("Continue"));

  // A tap without movement launches the row.
  rig.click(menu->entry("Custom Mission"));
  settle(rig);
  rig.click(menu->custom_row("m02"));
  rig.frames(1);
  EXPECT_EQ(rig.scene_path(), MainMenu::BRIEFING);
  EXPECT_EQ(rig.gs()->current_node, "m02");
}

// Keys alone, and the pad alone, reach every enabled console entry and every overlay button,
// and never leave an open overlay.
TEST(MainMenu, KeysAloneAndPadAloneReachEveryControl) {
  for (bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "pad" : "keys");
    ScreenRig rig({}, {SAVE_AT_M04});
    settle(rig);
    MainMenu* menu = menu_of(rig);
    auto walk = [&] { return pad ? rig.focus_walk(rig.pad_presses()) : rig.focus_walk(); };
    std::vector<Widget*> reached = walk();
    for (Button* e : menu->entries()) {
      SCOPED_TRACE(e->name());
      EXPECT_NE(std::find(reached.begin(), reached.end(), e), reached.end());
    }
    EXPECT_EQ(reached.size(), menu->entries().size());

    // The difficulty overlay, opened from the pad or keys.
    rig.stage().set_focus(menu->entry("New Campaign"));
    if (pad)
      rig.pad(PadButton::FACE_BOTTOM);
    else
      rig.key(Key::ENTER);
    settle(rig);
    ASSERT_NE(menu->difficulty_overlay(), nullptr);
    reached = walk();
    std::vector<std::string> names;
    for (Widget* w : reached) names.push_back(w->name());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Back", "Easy", "Hard", "Normal"}));
    // Back closes it and the console has the focus again.
    rig.stage().set_focus(menu->overlay_button("Back"));
    if (pad)
      rig.pad(PadButton::FACE_BOTTOM);
    else
      rig.key(Key::ENTER);
    rig.frames(2);
    EXPECT_EQ(menu->difficulty_overlay(), nullptr);
    EXPECT_EQ(rig.focused(), menu->entry("Continue"));

    // The custom list: every row and Back, nothing behind it.
    rig.stage().set_focus(menu->entry("Custom Mission"));
    if (pad)
      rig.pad(PadButton::FACE_BOTTOM);
    else
      rig.key(Key::ENTER);
    settle(rig);
    reached = walk();
    EXPECT_EQ(reached.size(), MainMenu::MISSION_LIST.size() + 1);
    for (Widget* w : reached) {
      SCOPED_TRACE(w->name());
      EXPECT_EQ(w->name() == "Back" || menu->custom_row(w->name()) == w, true);
    }
  }
}

TEST(MainMenu, RebuildsForALanguageAndAfterABurstOfResizes) {
  ScreenRig rig;
  stand_in_screens(rig);
  settle(rig);
  MainMenu* menu = menu_of(rig);
  EXPECT_EQ(menu->builds(), 1);
  menu->open_difficulty();
  rig.frames(1);
  // A language change rebuilds behind the open overlay, which stays open and keeps the focus.
  rig.tree.svc<Settings>()->set_language("ru");
  rig.frames(2);
  EXPECT_EQ(menu->builds(), 2);
  EXPECT_EQ(menu->built_language(), "ru");
  EXPECT_EQ(menu->entry("Instant Action")->text(), "Быстрый бой");
  EXPECT_EQ(menu->chip_texts().front(), "ПИЛОТ ГОТОВ");
  ASSERT_NE(menu->difficulty_overlay(), nullptr);
  EXPECT_NE(menu->overlay_button("Hard"), nullptr);
  EXPECT_EQ(rig.focused()->name(), "Easy");
  // Another setting that leaves the language does not rebuild.
  rig.tree.svc<Settings>()->set_music_volume(0.5f);
  rig.frames(1);
  EXPECT_EQ(menu->builds(), 2);

  // Three size changes in a row: one rebuild, 0.25 s after the first, at the new size.
  for (int i = 0; i < 3; ++i) {
    rig.tree.set_view_size(1600 + 160 * i, 900 + 90 * i);
    rig.frames(2);
  }
  EXPECT_EQ(menu->builds(), 2);
  rig.frames(12);
  EXPECT_EQ(menu->builds(), 3);
  rig.frames(30);
  EXPECT_EQ(menu->builds(), 3);
  EXPECT_EQ(menu->entries()[0]->custom_min_size().y, 46.0f);  // 1080 high
  // In VR the panel holds the menu: size changes are ignored.
  rig.tree.svc<XRMode>()->active = true;
  rig.tree.set_view_size(800, 600);
  rig.frames(30);
  EXPECT_EQ(menu->builds(), 3);
}

// The VR panel's size source, as the VR service will answer.
class PanelSize : public Node, public UiSizeSource {
 public:
  PanelSize() : Node("VRUI") {}
  Vec2 ui_size() const override { return Vec2(1280, 720); }
};

TEST(MainMenu, TheLayoutSizeIsTheVrPanelsWhileThereIsOne) {
  ScreenRig rig;
  rig.tree.set_view_size(1920, 1080);
  rig.provide(std::make_unique<PanelSize>());
  rig.tree.svc<XRMode>()->active = true;
  rig.tree.go_to_scene(MAIN_SCENE);
  rig.frames(3);
  MainMenu* menu = menu_of(rig);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->ui_root()->size(), Vec2(1280, 720));
  EXPECT_EQ(menu->entries()[0]->size().y, 38.0f);  // from 720, not the window's 1080
  auto* frame = dynamic_cast<CockpitFrame*>(menu->ui_root()->find_child("CockpitFrame"));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->size(), Vec2(1280, 720));
  // Without the panel service the window's size is the layout size.
  EXPECT_EQ(ui_layout_size(nullptr), Vec2(0));
  ScreenRig plain;
  plain.tree.set_view_size(1920, 1080);
  EXPECT_EQ(ui_layout_size(&plain.tree), Vec2(1920, 1080));
}

TEST(MainMenu, HeroShipTurnsAndTheCameraLeansTowardThePointer) {
  ScreenRig fresh;
  fresh.gs()->selected_ship_id = "no_such_ship";
  fresh.tree.go_to_scene(MAIN_SCENE);
  fresh.frames(1);
  MainMenu* menu = menu_of(fresh);
  ASSERT_NE(menu, nullptr);
  // An unknown selection shows the assault fighter.
  EXPECT_NE(menu->hero_pivot()->find_child("HeroShip"), nullptr);
  EXPECT_EQ(menu->hero_pivot()->position(), Vec3(0, -1, -15));
  Vec3 nose0 = menu->hero_pivot()->basis() * Vec3(0, 0, -1);
  fresh.frames(60);
  Vec3 nose1 = menu->hero_pivot()->basis() * Vec3(0, 0, -1);
  float turned = std::acos(std::clamp(glm::dot(nose0, nose1), -1.0f, 1.0f));
  EXPECT_NEAR(turned, 0.35f, 0.01f);  // a second of 0.35 rad/s
  // The pointer at the right edge, half-way down: the yaw eases toward -0.035.
  fresh.input().inject(mouse_motion_event(Vec2(1280, 360), Vec2(0)));
  fresh.frames(240);
  EXPECT_NEAR(menu->lean().y, -0.035f, 1e-4f);
  EXPECT_NEAR(menu->lean().x, 0.0f, 1e-4f);
  // Touch devices do not lean.
  fresh.tree.svc<Touch>()->active = true;
  fresh.input().inject(mouse_motion_event(Vec2(0, 720), Vec2(0)));
  fresh.frames(60);
  EXPECT_NEAR(menu->lean().y, -0.035f, 1e-4f);
}

// Every fixed text of the menu has its line in the game's own Russian table (the fixture
// root the other tests run on holds only a few).
TEST(MainMenu, TheRussianTableHoldsEveryFixedText) {
  const char* root = std::getenv("VOXMERION_DATA");
  ASSERT_NE(root, nullptr);
  std::ifstream f(std::string(root) + "/data/loc/ru.json");
  std::stringstream ss;
  ss << f.rdbuf();
  Dict table = Dict::parse(ss.str(), nullptr, false);
  ASSERT_TRUE(table.is_object());
  std::vector<std::string> texts = {"A  S P A C E   C O M B A T   S I M U L A T O R",
                                    "COMMAND CONSOLE",
                                    "OPERATIONS",
                                    "SYSTEMS",
                                    "Continue",
                                    "New Campaign",
                                    "Instant Action",
                                    "Custom Mission",
                                    "Co-op",
                                    "Tech Room",
                                    "Intro",
                                    "Settings",
                                    "Quit",
                                    "PILOT READY",
                                    "CAMPAIGN: %s",
                                    "EASY",
                                    "NORMAL",
                                    "HARD",
                                    "SELECT DIFFICULTY",
                                    "Easy",
                                    "Normal",
                                    "Hard",
                                    "Back",
                                    "CUSTOM MISSION"};
  for (const MainMenu::MissionRow& row : MainMenu::MISSION_LIST) texts.push_back(row.name);
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(table.contains(t));
  }
}

TEST(CockpitFrame, ThePixelsOfItsTwoTextures) {
  Image v = CockpitFrame::make_vignette();
  ASSERT_EQ(v.width, 512);
  ASSERT_EQ(v.height, 512);
  auto alpha = [](const Image& img, int x, int y) { return img.at(x, y)[3] / 255.0f; };
  EXPECT_NEAR(alpha(v, 0, 0), 0.78f, 0.5f / 255);
  EXPECT_NEAR(alpha(v, 256, 256), 0.0f, 0.5f / 255);
  EXPECT_NEAR(alpha(v, 255, 0), 0.78f * std::pow((1.0f - 0.55f) / 0.65f, 2.0f), 1.0f / 255);
  EXPECT_EQ(v.at(0, 0)[2], 3);  // the dark blue tint, 0.012
  Image b = CockpitFrame::make_band();
  ASSERT_EQ(b.width, 256);
  ASSERT_EQ(b.height, 2);
  EXPECT_NEAR(alpha(b, 0, 0), 0.0067f, 0.5f / 255 + 0.001f);
  EXPECT_NEAR(alpha(b, 127, 1), 1.0f, 0.5f / 255);
  EXPECT_EQ(b.at(127, 0)[0], 255);
  // The band: centred on (0.3 w, 0.45 h), 1.6 w long, turned by -0.42 rad.
  auto q = CockpitFrame::band_corners(Vec2(1280, 720));
  Vec2 c = (q[0] + q[1] + q[2] + q[3]) * 0.25f;
  EXPECT_NEAR(c.x, 384.0f, 0.01f);
  EXPECT_NEAR(c.y, 324.0f, 0.01f);
  EXPECT_NEAR(glm::length(q[1] - q[0]), 1.6f * 1280, 0.1f);
  EXPECT_NEAR(std::atan2(q[1].y - q[0].y, q[1].x - q[0].x), -0.42f, 1e-5f);
}

}  // namespace
}  // namespace vx
