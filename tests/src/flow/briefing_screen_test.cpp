// The briefing screen through the screen rig on the "briefing" fixture: what entering does and
// in which order, the chips, the ways out, the co-op roster and launch with the Net stand-in,
// the "auto" launch, keys and pad, and the rebuild after resizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/render/null_renderer.h"
#include "src/core/diag.h"
#include "src/core/net.h"
#include "src/core/settings.h"
#include "src/core/voice.h"
#include "src/core/xr_mode.h"
#include "src/flow/briefing.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

enum class Role { OFFLINE, HOST, CLIENT };

// The rig on the briefing fixture, Net in a role, the briefing of a node opened.
struct BriefingRig {
  explicit BriefingRig(std::string node = "raid", Role role = Role::OFFLINE,
                       std::vector<std::string> args = {})
      : rig(options(std::move(args))) {
    net = rig.tree.svc<Net>();
    net->stand_in_online = role != Role::OFFLINE;
    net->stand_in_host = role == Role::HOST;
    if (role != Role::OFFLINE) net->room = "K7QX2M";
    if (role == Role::HOST) net->self_name = "Vega";
    if (role == Role::CLIENT) net->my_id = 3;
    rig.stand_in(Briefing::LOADOUT);
    open(std::move(node));
  }
  static ScreenRigOptions options(std::vector<std::string> args) {
    ScreenRigOptions o;
    o.fixture = "briefing";
    o.args = std::move(args);
    return o;
  }
  void open(std::string node) {
    rig.gs()->current_node = std::move(node);
    rig.tree.go_to_scene(Briefing::PATH);
    rig.frames(1);
  }
  Briefing* screen() { return rig.scene_as<Briefing>(); }
  std::vector<std::string> briefing_lines() const {
    std::vector<std::string> out;
    for (const std::string& l : rig.tree.svc<Diag>()->lines()) {
      size_t at = l.find("BRIEFING ");
      if (at != std::string::npos) out.push_back(l.substr(at));
    }
    return out;
  }
  int played(const std::string& key, double db) const {
    int n = 0;
    for (const auto& p : rig.sounds->played) n += p.key == key && p.db == db;
    return n;
  }
  std::vector<Dict> sent(const std::string& t) const {
    std::vector<Dict> out;
    for (const Dict& m : net->stand_in_sent)
      if (dict_string(m, "t") == t) out.push_back(m);
    return out;
  }

  ScreenRig rig;
  Net* net = nullptr;
};

TEST(BriefingScreen, EnteringInOrderAndWhatItShows) {
  BriefingRig b;
  Briefing* s = b.screen();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(b.briefing_lines(),
            (std::vector<std::string>{"BRIEFING ready raid ui=1280x720 raw=1280x720",
                                      "BRIEFING tts begin", "BRIEFING tts done"}));
  GameState* gs = b.rig.gs();
  // The campaign's rewards before the node (the heavy fighter), then the granted weapons, then
  // the suggested fit: its missiles are fitted only because the grant came first.
  EXPECT_TRUE(gs->is_ship_unlocked("fighter_heavy"));
  EXPECT_TRUE(gs->is_weapon_unlocked("missile_aspect"));
  EXPECT_TRUE(gs->is_weapon_unlocked("guided_missile"));
  EXPECT_TRUE(gs->is_weapon_unlocked("no_such_gun"));  // unknown ids are still unlocked
  EXPECT_EQ(gs->selected_ship_id, "fighter_heavy");
  EXPECT_EQ(gs->loadout_secondaries,
            (std::vector<std::string>{"guided_missile", "guided_missile", "guided_missile"}));
  const std::string text = dict_string(s->mission(), "briefing");
  EXPECT_EQ(b.rig.tree.svc<Voice>()->last_id(), Voice::id_of(text));

  EXPECT_EQ(s->title_label()->text(), "Raid on Kelvo Yard");
  EXPECT_EQ(s->chip_texts(),
            (std::vector<std::string>{"ACT 2", "BRIEFING", "EASY", "NORMAL", "HARD"}));
  EXPECT_EQ(s->briefing_label()->text(), text);
  EXPECT_EQ(s->objective_rows(), (Rows{{"■", "Destroy the raiders"},
                                       {"□", "Keep Alpha flight alive"},
                                       {"■", "Hold the yard"}}));
  EXPECT_EQ(s->loadout_heading(), "LOADOUT — F-90 Maul");
  EXPECT_EQ(s->missile_texts(), (std::vector<std::string>{"• 12 × Wasp (Manual-Guided)"}));
  ASSERT_NE(s->map(), nullptr);
  EXPECT_EQ(s->map()->stage_count(), 3);  // the area, the raiders, the strike group
  EXPECT_EQ(s->coop_panel(), nullptr);
  b.rig.frames(2);
  EXPECT_EQ(b.rig.focused(), s->loadout_button());

  // The layout (once the entrance is over): the map beside the column, to 40 px off the right.
  b.rig.frames(60);
  Widget* map = s->map();
  EXPECT_NEAR(map->world_position().x, 1280.0f * 0.36f + 24.0f, 1.0f);
  EXPECT_NEAR(map->world_position().x + map->size().x, 1240.0f, 1.0f);
  EXPECT_NEAR(map->world_position().y, 96.0f, 1.0f);
  EXPECT_NEAR(map->size().y, 720.0f - 192.0f, 1.0f);
  Button* launch = s->launch_button();
  EXPECT_EQ(launch->text(), "▶  LAUNCH");
  EXPECT_NEAR(launch->world_position().x + launch->size().x, 1240.0f, 1.0f);

  // The text scrolls by itself after 3.2 s, at 16 px/s.
  ScrollView* sc = s->briefing_scroll();
  ASSERT_GT(sc->max_scroll(), 20.0f) << "the fixture's text should outgrow the area";
  EXPECT_EQ(sc->scroll(), 0.0f);
  b.rig.frames(60 * 3);  // about 4 s since entering: some 0.8 s of scrolling
  EXPECT_GT(sc->scroll(), 8.0f);
  EXPECT_LT(sc->scroll(), 20.0f);

  // A second visit keeps the player's own fit: the mission's suggestion is taken once a node.
  gs->loadout_secondaries.clear();
  b.open("raid");
  EXPECT_EQ(b.screen()->missile_texts(), (std::vector<std::string>{"• No missiles loaded"}));
}

TEST(BriefingScreen, InRussian) {
  BriefingRig b;
  b.rig.tree.svc<Settings>()->set_language("ru");
  b.open("raid");
  Briefing* s = b.screen();
  EXPECT_EQ(s->title_label()->text(), "Налёт на верфь Кельво");
  EXPECT_EQ(s->chip_texts(),
            (std::vector<std::string>{"АКТ 2", "БРИФИНГ", "ЛЁГКИЙ", "ОБЫЧНЫЙ", "СЛОЖНЫЙ"}));
  // The contact captions are made in code in the language of the moment.
  EXPECT_EQ(s->map()->captions()[1], "Raiders — 3 на подходе.");
  EXPECT_EQ(s->map()->captions()[2], "Strike group выходит из прыжка — 2 на подходе.");
}

TEST(BriefingScreen, WhichFileANodeBriefs) {
  struct Case {
    const char* node;
    const char* title;
    size_t objectives;
    std::vector<std::string> captions;
  };
  const std::string FIRST = "Mission area — your wing and the objective.";
  const Case cases[] = {
      // The node's "mission" names another file.
      {"m02", "The Other File", 0, {FIRST, "Engage and clear the area."}},
      // A "mission" that is no content id: a missing file, never opened.
      {"sneaky", "Skirmish", 0, {FIRST, "Engage and clear the area."}},
      {"no_file", "Skirmish", 0, {FIRST, "Engage and clear the area."}},
      // Keys of the wrong type take their defaults.
      {"typed", "Mission", 0, {FIRST, "Engage and clear the area."}},
      {"list", "Mission", 0, {FIRST, "Engage and clear the area."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    BriefingRig b(c.node);
    Briefing* s = b.screen();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->title_label()->text(), c.title);
    EXPECT_EQ(s->objective_rows().size(), c.objectives);
    EXPECT_EQ(s->map()->captions(), c.captions);
    EXPECT_TRUE(s->map()->blips().empty());
    if (std::string(c.node) == "typed") {
      EXPECT_EQ(s->chip_texts()[0], "ACT 1");
      EXPECT_EQ(s->briefing_label()->text(), "No briefing available.");
    }
  }
}

TEST(BriefingScreen, TheDifficultyChips) {
  BriefingRig b;
  Briefing* s = b.screen();
  GameState* gs = b.rig.gs();
  ASSERT_EQ(gs->difficulty, "Normal");
  b.rig.frames(40);
  const Color normal_bg = s->chip("Normal")->style(Button::NORMAL).bg;
  EXPECT_NEAR(normal_bg.a, 0.30f, 1e-5f);
  EXPECT_NEAR(s->chip("Hard")->style(Button::NORMAL).bg.a, 0.06f, 1e-5f);
  // The current one: no sound, no save.
  b.rig.click(s->chip("Normal"));
  EXPECT_EQ(b.rig.sounds->count("ui_click"), 0);
  EXPECT_FALSE(b.rig.user_file_exists(GameState::SAVE_FILE));
  // Another: set and saved, one click at -12 dB, the chips restyled.
  b.rig.click(s->chip("Hard"));
  EXPECT_EQ(gs->difficulty, "Hard");
  EXPECT_DOUBLE_EQ(gs->enemy_scale, 1.5);
  EXPECT_TRUE(b.rig.user_file_exists(GameState::SAVE_FILE));
  EXPECT_EQ(b.played("ui_click", -12.0), 1);
  EXPECT_EQ(b.rig.sounds->count("ui_click"), 1);
  EXPECT_NEAR(s->chip("Hard")->style(Button::NORMAL).bg.a, 0.30f, 1e-5f);
  EXPECT_NEAR(s->chip("Normal")->style(Button::NORMAL).bg.a, 0.06f, 1e-5f);
  EXPECT_EQ(b.rig.scene_path(), Briefing::PATH);
}

TEST(BriefingScreen, TheWaysOut) {
  {
    SCOPED_TRACE("launch");
    BriefingRig b;
    b.rig.frames(30);
    b.rig.click(b.screen()->launch_button());
    EXPECT_EQ(b.briefing_lines().back(), "BRIEFING launch -> loading");
    EXPECT_EQ(b.played("ui_click", -10.0), 1);
    b.rig.frames(1);
    EXPECT_EQ(b.rig.scene_path(), Briefing::LOADING);
    EXPECT_FALSE(b.rig.user_file_exists(GameState::SAVE_FILE));
  }
  {
    SCOPED_TRACE("loadout");
    BriefingRig b;
    b.rig.frames(30);
    b.rig.click(b.screen()->loadout_button());
    b.rig.frames(1);
    EXPECT_EQ(b.rig.scene_path(), Briefing::LOADOUT);
    EXPECT_EQ(b.played("ui_click", -10.0), 1);
  }
  {
    SCOPED_TRACE("loadout, in a build without that screen: nothing happens");
    BriefingRig b;
    SceneRegistry::instance().remove(Briefing::LOADOUT);
    b.rig.frames(30);
    b.rig.click(b.screen()->loadout_button());
    b.rig.frames(1);
    EXPECT_EQ(b.rig.scene_path(), Briefing::PATH);
    EXPECT_EQ(b.rig.sounds->count("ui_click"), 0);
  }
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "back" : "ui_cancel");
    BriefingRig b;
    b.rig.frames(30);
    if (way == 0)
      b.rig.click(b.screen()->back_button());
    else
      b.rig.action("ui_cancel");
    b.rig.frames(1);
    EXPECT_EQ(b.rig.scene_path(), MAIN_SCENE);
  }
}

TEST(BriefingScreen, KeysAlonePadAloneAndTheMouseReachEveryControl) {
  BriefingRig b;
  b.rig.frames(40);
  Briefing* s = b.screen();
  BriefingMap* map = s->map();
  const std::vector<Widget*> all = {s->chip("Easy"),      s->chip("Normal"),
                                    s->chip("Hard"),      map->prev_button(),
                                    map->replay_button(), map->next_button(),
                                    s->loadout_button(),  s->back_button(),
                                    s->launch_button()};
  for (int pad = 0; pad < 2; ++pad) {
    SCOPED_TRACE(pad ? "pad" : "keys");
    ASSERT_EQ(b.rig.focused(), s->loadout_button());
    std::vector<Widget*> seen = pad ? b.rig.focus_walk(b.rig.pad_presses()) : b.rig.focus_walk();
    for (Widget* w : all)
      EXPECT_NE(std::find(seen.begin(), seen.end(), w), seen.end())
          << dynamic_cast<Button*>(w)->text();
    EXPECT_EQ(b.rig.scene_path(), Briefing::PATH);
  }
  // The pulse runs while the launch button holds the focus, once however often it gains it.
  b.rig.stage().set_focus(s->launch_button());
  b.rig.frames(1);
  EXPECT_TRUE(s->is_pulsing());
  b.rig.frames(40);
  EXPECT_NE(s->launch_button()->tint().r, 1.0f);
  b.rig.stage().set_focus(s->back_button());
  b.rig.frames(1);
  EXPECT_FALSE(s->is_pulsing());
  EXPECT_EQ(s->launch_button()->tint().r, 1.0f);
  // A click on "Next >" moves the map on.
  ASSERT_EQ(map->stage(), 0);
  b.rig.click(map->next_button());
  EXPECT_EQ(map->stage(), 1);
  EXPECT_EQ(map->caption_label()->text().rfind("2/3   ", 0), 0u);
}

// The map as the null back end receives it: its hostile blips are in the frame's 2D triangles,
// and they move from one frame to the next while their stage plays.
TEST(BriefingScreen, TheMapReachesTheFrameRedrawnEveryFrame) {
  BriefingRig b;
  b.rig.frames(60);
  b.screen()->map()->next_button()->pressed.emit();  // the raiders' stage
  b.rig.frames(60);
  NullRenderer r({1280, 720});
  // The mean place of the opaque hostile-coloured vertices (the blips' discs).
  auto hostile = [&r](int* count) {
    Vec2 sum(0.0f);
    *count = 0;
    for (const CanvasVertex& v : r.last_frame().canvas.vertices) {
      const Color c = v.color, h = BriefingMap::C_HOST;
      if (std::abs(c.r - h.r) < 0.02f && std::abs(c.g - h.g) < 0.02f &&
          std::abs(c.b - h.b) < 0.02f && c.a > 0.8f) {
        sum += v.position;
        ++*count;
      }
    }
    return *count ? sum / float(*count) : sum;
  };
  ASSERT_TRUE(r.draw(b.rig.tree));
  int n1 = 0, n2 = 0;
  const Vec2 first = hostile(&n1);
  b.rig.frames(30);
  ASSERT_TRUE(r.draw(b.rig.tree));
  const Vec2 later = hostile(&n2);
  ASSERT_GT(n1, 0);
  ASSERT_GT(n2, 0);
  Widget* map = b.screen()->map();
  EXPECT_GT(first.x, map->world_position().x);
  EXPECT_LT(first.x, map->world_position().x + map->size().x);
  EXPECT_GT(later.y, first.y + 10.0f);  // on their way in, down the screen
}

TEST(BriefingScreen, AutoLaunchesAfterOneAndAHalfSeconds) {
  {
    SCOPED_TRACE("offline: launched");
    BriefingRig b("raid", Role::OFFLINE, {"auto"});
    b.rig.frames(80);
    EXPECT_EQ(b.rig.scene_path(), Briefing::PATH);
    b.rig.frames(15);
    EXPECT_EQ(b.rig.scene_path(), Briefing::LOADING);
  }
  {
    SCOPED_TRACE("left before the timer: it does nothing");
    BriefingRig b("raid", Role::OFFLINE, {"auto"});
    b.rig.frames(10);
    b.screen()->on_back();
    b.rig.frames(120);
    EXPECT_EQ(b.rig.scene_path(), MAIN_SCENE);
  }
  {
    SCOPED_TRACE("a client: its ready flag");
    BriefingRig b("raid", Role::CLIENT, {"auto"});
    b.rig.frames(100);
    EXPECT_EQ(b.rig.scene_path(), Briefing::PATH);
    EXPECT_TRUE(b.net->ready_self);
  }
  {
    SCOPED_TRACE("a host with an unready pilot: denied, and no second try");
    BriefingRig b("raid", Role::HOST, {"auto"});
    b.net->players = {{2, "Wolf", ""}};
    b.net->peers_changed.emit();
    b.rig.frames(200);
    EXPECT_EQ(b.rig.scene_path(), Briefing::PATH);
    EXPECT_EQ(b.played("ui_denied", -6.0), 1);
  }
}

TEST(BriefingScreen, CoopHostWaitsForItsPilots) {
  BriefingRig b("raid", Role::HOST);
  Briefing* s = b.screen();
  // Entering cleared and handed on the host's own flag.
  EXPECT_FALSE(b.net->ready_self);
  ASSERT_EQ(b.sent("ready_state").size(), 1u);
  EXPECT_EQ(s->coop_hint(), "All pilots ready → press LAUNCH.");
  EXPECT_EQ(s->roster_rows(), (Rows{{"Vega (host)", "LAUNCHER"}}));

  b.net->players = {{2, "Wolf", ""}, {4, "", ""}};
  b.net->ready_map[4] = true;
  b.net->peers_changed.emit();
  EXPECT_EQ(s->roster_rows(),
            (Rows{{"Vega (host)", "LAUNCHER"}, {"Wolf", "…"}, {"Pilot", "READY ✓"}}));
  Button* launch = s->launch_button();
  EXPECT_EQ(launch->text(), "▶  LAUNCH (WAIT)");
  EXPECT_TRUE(launch->is_disabled());
  EXPECT_FLOAT_EQ(launch->tint().r, 0.55f);
  b.rig.click(launch);  // a disabled button does nothing
  s->launch();          // the auto timer's way in
  EXPECT_EQ(b.played("ui_denied", -6.0), 1);
  EXPECT_TRUE(b.sent("go").empty());
  b.rig.frames(2);
  EXPECT_EQ(b.rig.scene_path(), Briefing::PATH);

  b.net->ready_map[2] = true;
  b.net->peers_changed.emit();
  EXPECT_EQ(launch->text(), "▶  LAUNCH");
  EXPECT_FALSE(launch->is_disabled());
  EXPECT_FLOAT_EQ(launch->tint().r, 1.0f);
  b.rig.frames(30);
  b.rig.click(launch);
  ASSERT_EQ(b.sent("go").size(), 1u);
  EXPECT_EQ(b.sent("go")[0], (Dict{{"t", "go"}}));
  b.rig.frames(1);
  EXPECT_EQ(b.rig.scene_path(), Briefing::LOADING);
}

TEST(BriefingScreen, AHostAloneLaunchesAtOnce) {
  BriefingRig b("raid", Role::HOST);
  b.rig.frames(30);
  b.rig.click(b.screen()->launch_button());
  EXPECT_EQ(b.sent("go").size(), 1u);
  b.rig.frames(1);
  EXPECT_EQ(b.rig.scene_path(), Briefing::LOADING);
}

TEST(BriefingScreen, CoopClientTogglesReadyAndFollowsOnlyItsHost) {
  BriefingRig b("raid", Role::CLIENT);
  Briefing* s = b.screen();
  b.net->players = {{2, "Wolf", ""}, {3, "Nyx", ""}};
  b.net->peers_changed.emit();
  EXPECT_EQ(s->coop_hint(), "Equip your ship (Loadout), then press READY.");
  EXPECT_EQ(s->roster_rows(), (Rows{{"Host (host)", "LAUNCHER"}, {"Wolf", "…"}, {"Nyx", "…"}}));
  Button* launch = s->launch_button();
  EXPECT_EQ(launch->text(), "▶  READY");
  b.rig.frames(30);
  b.rig.click(launch);
  EXPECT_TRUE(b.net->ready_self);
  EXPECT_EQ(launch->text(), "▶  READY ✓");
  EXPECT_EQ(b.played("ui_click", -10.0), 1);
  b.rig.click(launch);
  EXPECT_FALSE(b.net->ready_self);
  EXPECT_EQ(launch->text(), "▶  READY");
  // Entering sent "not ready", then the two presses.
  auto ready = b.sent("ready");
  ASSERT_EQ(ready.size(), 3u);
  EXPECT_EQ(ready[1], (Dict{{"t", "ready"}, {"value", true}}));
  b.rig.frames(1);
  EXPECT_EQ(b.rig.scene_path(), Briefing::PATH);

  // The chips change only this player's difficulty: nothing goes to the room.
  const size_t sent = b.net->stand_in_sent.size();
  b.rig.click(s->chip("Easy"));
  EXPECT_EQ(b.rig.gs()->difficulty, "Easy");
  EXPECT_EQ(b.net->stand_in_sent.size(), sent);

  // A "go" from a pilot who is not the host is ignored; the host's is followed.
  b.net->message.emit(Dict{{"t", "go"}, {"from", 2}});
  b.net->message.emit(Dict{{"t", "go"}, {"from", "1"}});
  b.rig.frames(2);
  EXPECT_EQ(b.rig.scene_path(), Briefing::PATH);
  b.net->message.emit(Dict{{"t", "go"}, {"from", 1}});
  b.rig.frames(1);
  EXPECT_EQ(b.rig.scene_path(), Briefing::LOADING);
}

TEST(BriefingScreen, TheRoomClosingLeadsToTheMenu) {
  BriefingRig b("raid", Role::CLIENT);
  b.net->room_closed.emit("host_left");
  b.rig.frames(1);
  EXPECT_EQ(b.rig.scene_path(), MAIN_SCENE);
}

TEST(BriefingScreen, ABurstOfResizesRebuildsOnceAndVrNever) {
  BriefingRig b;
  b.rig.frames(5);
  Briefing* s = b.screen();
  ASSERT_EQ(s->builds(), 1);
  s->map()->next_button()->pressed.emit();
  for (int w : {1000, 1100, 1200}) {
    b.rig.tree.set_view_size(w, 700);
    b.rig.frames(3);
  }
  EXPECT_TRUE(s->rebuild_pending());
  EXPECT_EQ(s->builds(), 1);
  b.rig.frames(20);
  EXPECT_EQ(s->builds(), 2);
  EXPECT_FALSE(s->rebuild_pending());
  EXPECT_EQ(s->map()->stage(), 0);  // a new map from its first stage
  EXPECT_NEAR(s->map()->size().x, 1200.0f * 0.64f - 64.0f, 1.0f);
  // Nothing reloaded, replayed or stored: the log has its one ready line.
  EXPECT_EQ(b.briefing_lines().size(), 3u);
  EXPECT_EQ(b.rig.sounds->count("ui_click"), 0);

  b.rig.tree.svc<XRMode>()->active = true;
  b.rig.tree.set_view_size(900, 600);
  b.rig.frames(30);
  EXPECT_EQ(s->builds(), 2);
  b.rig.tree.svc<XRMode>()->active = false;
}

}  // namespace
}  // namespace vx
