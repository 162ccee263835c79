// The touch controls at 1280 x 720 over a small scene: the player's ship from the ship factory
// with its components, the game's input actions, touch mode on, a manual clock, and the
// controls in their "TouchLayer". Fingers go in as touch and drag events through InputState,
// the road real ones take; frames are fixed steps.
#include "src/hud/touch_controls.h"

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "engine/canvas/canvas.h"
#include "engine/core/canvas_layer.h"
#include "engine/input/input_state.h"
#include "src/core/dbg.h"
#include "src/core/game_data.h"
#include "src/core/input_setup.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/core/xr_mode.h"
#include "src/game/ship_spawner.h"
#include "src/hud/autopilot_switch.h"
#include "src/ship/support_manager.h"
#include "src/ship/target_manager.h"
#include "tests/support/ship_world.h"

namespace vx {
namespace {

// Every action the controls press, to list which are held.
const std::vector<std::string> ACTIONS = {
    "fire_primary", "afterburner",  "fire_secondary",  "countermeasure", "cycle_camera",
    "pause",        "match_speed",  "cycle_secondary", "glide",          "ets_cycle"};

// Counts the events that reach the game's handlers past the controls.
struct Listener : Node {
  Listener() : Node("Listener") { set_pause_mode(PauseMode::ALWAYS); }
  void on_input(InputEvent& e) override {
    if (e.kind == InputKind::ACTION && e.action == "pause" && e.pressed) ++pause_events;
    if (e.kind == InputKind::TOUCH || e.kind == InputKind::DRAG) ++touches;
  }
  int pause_events = 0;
  int touches = 0;
};

struct FakeAutopilot : Node, AutopilotSwitch {
  FakeAutopilot() : Node("Autopilot") {}
  void toggle() override { on = !on, ++toggles; }
  bool is_auto() const override { return on; }
  bool on = false;
  int toggles = 0;
};

struct TouchWorld : ShipWorld {
  explicit TouchWorld(bool touch_mode = true) {
    dir = std::filesystem::temp_directory_path() /
          ("vx_touch_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    use_manual_clock(10.0);
    tree.set_view_size(1280, 720);
    input = provide(std::make_unique<InputState>());
    auto setup = std::make_unique<InputSetup>();
    setup->set_user_folder(dir.string());
    provide(std::move(setup));
    touch = add<Touch>();
    auto s = std::make_unique<Settings>();
    s->set_user_folder(dir.string());
    provide(std::move(s));
    add<XRMode>();
    add<GameData>();
    touch->active = touch_mode;
    player = Spawner::spawn(scene, "fighter_assault", Faction::FRIENDLY, Vec3(0.0f),
                            Dict{{"player", true}});
    listener = scene->make_child<Listener>();
    layer = scene->make_child<CanvasLayer>("TouchLayer", 10);
    tc = layer->make_child<TouchControls>();
    frame();
  }
  ~TouchWorld() { std::filesystem::remove_all(dir); }

  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) tree.advance(1.0 / 60.0);
  }
  void down(int f, Vec2 p) { deliver(touch_event(f, p, true)); }
  void drag(int f, Vec2 p) { deliver(drag_event(f, p, Vec2(0.0f))); }
  void up(int f, Vec2 p = Vec2(0.0f)) { deliver(touch_event(f, p, false)); }
  // Delivers one event at once.
  void deliver(InputEvent e) {
    const int before = listener->touches;
    input->inject(e);
    input->flush_events();
    passed = listener->touches != before;
  }
  std::set<std::string> held() const {
    std::set<std::string> out;
    for (const std::string& a : ACTIONS)
      if (input->is_held(a)) out.insert(a);
    return out;
  }
  std::map<int, std::string> roles() const { return tc->_fingers; }
  const std::vector<CanvasCall>& redraw() {
    canvas.clear();
    canvas.set_recording(true);
    tc->draw(canvas);
    return canvas.calls();
  }
  const CanvasCall* string_call(const std::string& s) {
    for (const CanvasCall& c : canvas.calls())
      if (c.kind == CanvasCallKind::STRING && c.text == s) return &c;
    return nullptr;
  }
  // The filled disc drawn at a button's centre with that radius.
  const CanvasCall* disc_at(Vec2 centre, float radius) {
    for (const CanvasCall& c : canvas.calls())
      if (c.kind == CanvasCallKind::CIRCLE && std::fabs(c.radius - radius) < 1e-3f &&
          glm::distance(c.points.empty() ? Vec2(-1e9f) : c.points[0], centre) < 1e-3f)
        return &c;
    return nullptr;
  }
  void set_ms(int64_t ms) { clock.set(10.0 + double(ms) / 1000.0); }

  std::filesystem::path dir;
  InputState* input = nullptr;
  Touch* touch = nullptr;
  CombatShip* player = nullptr;
  Listener* listener = nullptr;
  CanvasLayer* layer = nullptr;
  TouchControls* tc = nullptr;
  Canvas canvas;
  bool passed = false;  // the last event reached the game's handlers
};

constexpr float R = 122.4f;  // the stick radius at 1280 x 720

// --- layout ---

TEST(TouchControlsLayout, At1280x720) {
  const TouchControls::Layout l = TouchControls::layout(1280, 720);
  EXPECT_FLOAT_EQ(l.stick_r, R);
  EXPECT_FLOAT_EQ(l.stick_idle.x, 256.0f);
  EXPECT_FLOAT_EQ(l.stick_idle.y, 518.4f);
  EXPECT_EQ(l.slider.pos, Vec2(1224.0f, 115.2f));
  EXPECT_FLOAT_EQ(l.slider.size.x, 40.0f);
  EXPECT_FLOAT_EQ(l.slider.size.y, 432.0f);
  EXPECT_EQ(l.slider_zone.pos, l.slider.pos - Vec2(10.0f));
  EXPECT_EQ(l.slider_zone.size, l.slider.size + Vec2(20.0f));
  EXPECT_EQ(l.ets.pos, Vec2(718.0f, 592.0f));
  EXPECT_EQ(l.ets.size, Vec2(106.0f, 118.0f));
  EXPECT_STREQ(l.buttons[0].name, "fire");
  EXPECT_EQ(l.buttons[0].centre, Vec2(1130.0f, 605.0f));
  EXPECT_FLOAT_EQ(l.buttons[0].radius * TouchControls::HIT_SCALE, 73.6f);
  const float top_x[] = {488, 564, 640, 716, 792};
  const char* top_names[] = {"auto", "match", "debug", "view", "pause"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(top_names[i]);
    EXPECT_STREQ(l.buttons[size_t(8 + i)].name, top_names[i]);
    EXPECT_EQ(l.buttons[size_t(8 + i)].centre, Vec2(top_x[i], 46.0f));
  }
  EXPECT_EQ(l.menu_option(0).pos, Vec2(12.0f, 96.0f));
  EXPECT_EQ(l.menu_option(0).size, Vec2(210.0f, 46.0f));
  EXPECT_EQ(l.menu_option(1).pos, Vec2(12.0f, 152.0f));
  // The clamp of the stick radius at both ends.
  EXPECT_FLOAT_EQ(TouchControls::layout(640, 360).stick_r, 80.0f);
  EXPECT_FLOAT_EQ(TouchControls::layout(2560, 1440).stick_r, 150.0f);
  // The power zone over the HUD panel, from the same anchor.
  const HudLayout hud = hud_layout(1280, 720);
  EXPECT_EQ(l.ets.pos, hud.power_anchor - Vec2(12.0f, 18.0f));
}

// Hit testing through real touches: a touch exactly 1.15 radii out still hits, one beyond
// does not; where two grown circles overlap (a narrow view), the earlier button wins.
TEST(TouchControlsLayout, HitTesting) {
  struct Case {
    const char* name;
    int w, h;
    Vec2 at;
    const char* role;  // "" for none
  };
  const Case cases[] = {
      {"fire rim", 1280, 720, {1130.0f + 73.6f, 605.0f}, "fire"},
      {"fire rim below", 1280, 720, {1130.0f, 605.0f + 73.6f}, "fire"},
      {"past the fire rim", 1280, 720, {1130.0f + 73.7f, 605.0f}, ""},
      {"target", 1280, 720, {990.0f, 480.0f}, "target"},
      {"slider zone edge", 1280, 720, {1215.0f, 300.0f}, "throttle"},
      {"ets", 1280, 720, {760.0f, 650.0f}, "ets"},
      {"left half", 1280, 720, {639.0f, 650.0f}, "stick"},
      {"right half, nothing", 1280, 720, {700.0f, 300.0f}, ""},
      // At 480 x 320 "auto" (88, 46) stands 30 from "tools" (58, 46), and "glide" (88, 8)
      // reaches down over both: the earlier button in the order takes a shared point.
      {"tools over auto", 480, 320, {60.0f, 50.0f}, "tools"},
      {"glide over tools and auto", 480, 320, {73.0f, 46.0f}, "glide"},
      {"auto alone", 480, 320, {100.0f, 60.0f}, "auto"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TouchWorld w;
    w.tree.set_view_size(k.w, k.h);
    w.frame();
    w.down(0, k.at);
    auto roles = w.roles();
    EXPECT_EQ(roles.count(0) ? roles[0] : "", k.role);
    EXPECT_EQ(w.passed, std::string(k.role).empty()) << "only a finger without a role passes";
  }
}

// --- finger sequences ---

struct Ev {
  enum Kind { DOWN, DRAG, UP } kind;
  int finger;
  Vec2 at{0.0f};
};

TEST(TouchControls, FingerSequences) {
  struct Case {
    const char* name;
    std::vector<Ev> events;
    std::map<int, std::string> roles;
    std::set<std::string> held;
    Vec2 move{0.0f};
    float throttle = 0.0f;
    float zoom = 0.0f;
    bool menu = false;
  };
  const Vec2 s0(300.0f, 600.0f);  // a stick finger outside the central area
  const Vec2 fire(1130.0f, 605.0f);
  const Vec2 tools(58.0f, 46.0f);
  const float top = 115.2f, height = 432.0f;
  const Case cases[] = {
      {"stick r right", {{Ev::DOWN, 0, s0}, {Ev::DRAG, 0, s0 + Vec2(R, 0)}}, {{0, "stick"}}, {},
       {-1.0f, 0.0f}},
      {"stick r/2 up", {{Ev::DOWN, 0, s0}, {Ev::DRAG, 0, s0 - Vec2(0, R / 2)}}, {{0, "stick"}},
       {}, {0.0f, 0.5f}},
      {"stick 2r right is full", {{Ev::DOWN, 0, s0}, {Ev::DRAG, 0, s0 + Vec2(2 * R, 0)}},
       {{0, "stick"}}, {}, {-1.0f, 0.0f}},
      {"stick lift recentres",
       {{Ev::DOWN, 0, s0}, {Ev::DRAG, 0, s0 + Vec2(R, R)}, {Ev::UP, 0}}, {}, {}, {0, 0}},
      {"throttle is absolute and stays",
       {{Ev::DOWN, 0, {1244, top - 8}}, {Ev::DRAG, 0, {1244, top + 0.25f * height}}, {Ev::UP, 0}},
       {}, {}, {0, 0}, 0.75f},
      {"throttle clamps at the bottom",
       {{Ev::DOWN, 0, {1244, 300}}, {Ev::DRAG, 0, {1244, 715}}}, {{0, "throttle"}}, {}, {0, 0},
       0.0f},
      {"fire holds", {{Ev::DOWN, 0, fire}}, {{0, "fire"}}, {"fire_primary"}},
      {"fire lets go", {{Ev::DOWN, 0, fire}, {Ev::UP, 0}}, {}, {}},
      // Two fingers on one action: the first lift keeps it held for the other.
      {"two on fire, one lifts",
       {{Ev::DOWN, 0, fire}, {Ev::DOWN, 1, fire + Vec2(10, 0)}, {Ev::UP, 0}}, {{1, "fire"}},
       {"fire_primary"}},
      {"two on fire, both lift",
       {{Ev::DOWN, 0, fire}, {Ev::DOWN, 1, fire + Vec2(10, 0)}, {Ev::UP, 0}, {Ev::UP, 1}}, {},
       {}},
      {"ets zone", {{Ev::DOWN, 0, {760, 650}}}, {{0, "ets"}}, {"ets_cycle"}},
      {"match", {{Ev::DOWN, 0, {564, 46}}}, {{0, "match"}}, {"match_speed"}},
      {"afterburner", {{Ev::DOWN, 0, {1130, 458}}}, {{0, "ab"}}, {"afterburner"}},
      // A right-half finger with no role pairs with a later central one; spreading a third of
      // the width zooms all the way in.
      {"pinch spread",
       {{Ev::DOWN, 0, {700, 300}}, {Ev::DOWN, 1, {800, 300}}, {Ev::DRAG, 1, {800 + 426.7f, 300}}},
       {{0, "pinch"}, {1, "pinch"}}, {}, {0, 0}, 0.0f, 1.0f},
      {"pinch partial",
       {{Ev::DOWN, 0, {700, 300}}, {Ev::DOWN, 1, {800, 300}}, {Ev::DRAG, 1, {800 + 128, 300}}},
       {{0, "pinch"}, {1, "pinch"}}, {}, {0, 0}, 0.0f, 0.3f},
      // A central stick finger and a second central finger: the stick drops to zero at once.
      {"stick joins a pinch",
       {{Ev::DOWN, 0, {400, 300}}, {Ev::DRAG, 0, {450, 300}}, {Ev::DOWN, 1, {700, 300}}},
       {{0, "pinch"}, {1, "pinch"}}, {}, {0, 0}},
      {"a third central finger takes its own zone",
       {{Ev::DOWN, 0, {700, 300}}, {Ev::DOWN, 1, {800, 300}}, {Ev::DOWN, 2, {500, 200}}},
       {{0, "pinch"}, {1, "pinch"}, {2, "stick"}}, {}, {0, 0}},
      {"the partner of a lifted pinch finger idles and zooms no more",
       {{Ev::DOWN, 0, {700, 300}}, {Ev::DOWN, 1, {800, 300}}, {Ev::UP, 1},
        {Ev::DRAG, 0, {1200, 300}}},
       {{0, "pinch_idle"}}, {}, {0, 0}},
      {"an idle pinch finger pairs again",
       {{Ev::DOWN, 0, {700, 300}}, {Ev::DOWN, 1, {800, 300}}, {Ev::UP, 1},
        {Ev::DOWN, 2, {900, 300}}, {Ev::DRAG, 2, {1000, 300}}},
       {{0, "pinch"}, {2, "pinch"}}, {}, {0, 0}, 0.0f, 100.0f / 640.0f * 1.5f},
      // A finger on an action becomes a pinch partner: its action lets go.
      {"GLIDE pairs and lets go",
       {{Ev::DOWN, 0, {888, 408}}, {Ev::DOWN, 1, {700, 300}}}, {{0, "pinch"}, {1, "pinch"}}, {},
       {0, 0}},
      {"GLIDE held", {{Ev::DOWN, 0, {888, 408}}}, {{0, "glide"}}, {"glide"}},
      {"menu opens", {{Ev::DOWN, 0, tools}, {Ev::UP, 0}}, {}, {}, {0, 0}, 0, 0, true},
      {"menu: fire fires and the menu stays",
       {{Ev::DOWN, 0, tools}, {Ev::UP, 0}, {Ev::DOWN, 1, fire}}, {{1, "fire"}}, {"fire_primary"},
       {0, 0}, 0, 0, true},
      {"menu: empty space closes it and does not steer",
       {{Ev::DOWN, 0, tools}, {Ev::UP, 0}, {Ev::DOWN, 1, s0}, {Ev::DRAG, 1, s0 + Vec2(R, 0)}},
       {{1, "menu_close"}}, {}, {0, 0}, 0, 0, false},
      {"menu: SYS again closes it",
       {{Ev::DOWN, 0, tools}, {Ev::UP, 0}, {Ev::DOWN, 1, tools}}, {{1, "tools"}}, {}, {0, 0}, 0,
       0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TouchWorld w;
    for (const Ev& e : k.events) {
      if (e.kind == Ev::DOWN) w.down(e.finger, e.at);
      if (e.kind == Ev::DRAG) w.drag(e.finger, e.at);
      if (e.kind == Ev::UP) w.up(e.finger, e.at);
    }
    EXPECT_EQ(w.roles(), k.roles);
    EXPECT_EQ(w.held(), k.held);
    EXPECT_NEAR(w.touch->move.x, k.move.x, 1e-5f);
    EXPECT_NEAR(w.touch->move.y, k.move.y, 1e-5f);
    EXPECT_NEAR(w.touch->throttle, k.throttle, 1e-5f);
    EXPECT_NEAR(w.touch->zoom, k.zoom, 1e-3f);
    EXPECT_EQ(w.tc->_menu_open, k.menu);
    EXPECT_LE(glm::length(w.tc->_stick_knob), R + 1e-3f);
  }
}

// --- target taps ---

TEST(TouchControls, TargetTapsCycleWithinTheWindow) {
  TouchWorld w;
  const Dict inert{{"inert", true}};
  CombatShip* friend80 =
      Spawner::spawn(w.scene, "fighter_assault", Faction::FRIENDLY, Vec3(0, 0, -80), inert);
  CombatShip* hostile100 =
      Spawner::spawn(w.scene, "fighter_assault", Faction::HOSTILE, Vec3(0, 0, -100), inert);
  Spawner::spawn(w.scene, "fighter_assault", Faction::HOSTILE, Vec3(0, 0, -200), inert);
  w.frame();
  auto* tm = w.player->find<TargetManager>("TargetManager");
  ASSERT_NE(tm, nullptr);
  const Vec2 tgt(990.0f, 480.0f);
  struct Tap {
    int64_t ms;
    const CombatShip* expect;
    int idx;
  };
  const Tap taps[] = {
      {1000, hostile100, -1},  // the nearest enemy
      {4000, friend80, 0},     // exactly 3000 later: the nearest ship of any side
      {7000, hostile100, 1},   // then the second nearest
      {10001, hostile100, -1},  // 3001 later: the nearest enemy again
      {10002, friend80, 0},
  };
  int i = 0;
  for (const Tap& t : taps) {
    SCOPED_TRACE(i++);
    w.set_ms(t.ms);
    w.down(0, tgt);
    w.up(0, tgt);
    EXPECT_EQ(tm->target.get(), t.expect);
    EXPECT_EQ(w.tc->_tgt_cycle_idx, t.idx);
  }
}

TEST(TouchControls, TargetTapWithoutAShipDoesNothing) {
  TouchWorld w;
  w.registry->set_player(nullptr);
  w.down(0, {990.0f, 480.0f});
  EXPECT_EQ(w.tc->_last_tgt_ms, -100000) << "no tap was counted";
}

// --- pause, hiding and touch mode ---

TEST(TouchControls, PauseButtonSendsTheEventAndThePauseReleasesIt) {
  TouchWorld w;
  w.down(1, {1244.0f, 115.2f + 0.25f * 432.0f});  // throttle 0.75, left down
  w.up(1);
  w.down(0, {792.0f, 46.0f});
  EXPECT_TRUE(w.input->is_held("pause"));
  EXPECT_EQ(w.listener->pause_events, 1) << "the press travels as Escape's would";
  // The pause menu pauses the game on that event; the next step hides the controls.
  w.tree.set_paused(true);
  w.frame();
  EXPECT_FALSE(w.tc->is_visible());
  EXPECT_FALSE(w.input->is_held("pause"));
  EXPECT_TRUE(w.roles().empty());
  EXPECT_TRUE(w.tc->_pos.empty());
  w.up(0, {792.0f, 46.0f});
  EXPECT_TRUE(w.passed) << "the lift behind the pause menu is the menu's";
  w.down(2, {1130.0f, 605.0f});
  EXPECT_FALSE(w.input->is_held("fire_primary"));
  EXPECT_TRUE(w.passed);
  w.up(2);
  w.tree.set_paused(false);
  w.frame();
  EXPECT_TRUE(w.tc->is_visible());
  EXPECT_NEAR(w.touch->throttle, 0.75f, 1e-5f) << "the throttle outlives the pause";
}

TEST(TouchControls, HiddenControlsTakeNoTouch) {
  struct Case {
    const char* name;
    std::function<void(TouchWorld&, bool)> set;
  };
  const Case cases[] = {
      {"phone pad steers", [](TouchWorld& w, bool on) { w.touch->remote = on; }},
      {"layer hidden", [](TouchWorld& w, bool on) { w.layer->set_visible(!on); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TouchWorld w;
    w.down(0, {300.0f, 600.0f});
    w.drag(0, {300.0f + R, 600.0f});
    w.down(1, {1130.0f, 605.0f});
    k.set(w, true);
    w.frame();
    EXPECT_FALSE(w.tc->is_visible());
    EXPECT_EQ(w.touch->move, Vec2(0.0f)) << "the stick recentres";
    EXPECT_TRUE(w.held().empty());
    w.down(2, {1130.0f, 605.0f});
    EXPECT_TRUE(w.passed);
    EXPECT_TRUE(w.held().empty());
    EXPECT_FALSE(w.tc->is_shown()) << "nothing of it is drawn";
    k.set(w, false);
    w.frame();
    EXPECT_TRUE(w.tc->is_visible());
    w.down(3, {1130.0f, 605.0f});
    EXPECT_FALSE(w.passed);
    EXPECT_EQ(w.held(), std::set<std::string>{"fire_primary"});
  }
}

TEST(TouchControls, TheTouchThatTurnsTouchModeOnIsNotActedOn) {
  TouchWorld w(false);
  EXPECT_FALSE(w.tc->is_visible());
  w.down(0, {1130.0f, 605.0f});
  EXPECT_TRUE(w.touch->active);
  EXPECT_TRUE(w.passed);
  EXPECT_TRUE(w.held().empty());
  EXPECT_FALSE(w.touch->fullscreen_requested());
  w.up(0);
  w.frame();
  EXPECT_TRUE(w.tc->is_visible());
  w.down(1, {1130.0f, 605.0f});
  EXPECT_EQ(w.held(), std::set<std::string>{"fire_primary"});
  EXPECT_TRUE(w.touch->fullscreen_requested());
}

// A finger that lifts while the controls are hidden, or that a hide let go of, is forgotten:
// after the next show it cannot pair a new central finger into a pinch.
TEST(TouchControls, ForgottenFingersDoNotPinch) {
  for (bool lift_while_hidden : {true, false}) {
    SCOPED_TRACE(lift_while_hidden ? "lifted while hidden" : "released by the hide");
    TouchWorld w;
    w.down(0, {700.0f, 300.0f});  // central, no role
    w.layer->set_visible(false);
    w.frame();
    if (lift_while_hidden) w.up(0, {700.0f, 300.0f});
    w.layer->set_visible(true);
    w.frame();
    w.down(1, {800.0f, 300.0f});
    EXPECT_TRUE(w.roles().empty());
    w.drag(1, {1200.0f, 300.0f});
    EXPECT_EQ(w.touch->zoom, 0.0f);
  }
}

// --- the direct calls ---

TEST(TouchControls, AutoDebugAndResupply) {
  TouchWorld w;
  const Vec2 autob(488.0f, 46.0f), dbg(640.0f, 46.0f);
  // No autopilot yet: nothing happens and the button stays dark.
  w.down(0, autob);
  w.up(0);
  w.redraw();
  const CanvasCall* disc = w.disc_at(autob, 30.0f);
  ASSERT_NE(disc, nullptr);
  EXPECT_NEAR(disc->color.a, 0.12f, 1e-5f);
  // A node of that name that is no switch counts as none.
  w.scene->make_child<Node>("Autopilot");
  w.down(0, autob);
  w.up(0);
  // The real one, found anywhere under the scene.
  w.scene->find_child("Autopilot")->set_name("NotTheAutopilot");
  auto* ap = w.player->make_child<Node>("Deep")->make_child<FakeAutopilot>();
  w.down(0, autob);
  w.up(0);
  EXPECT_EQ(ap->toggles, 1);
  w.redraw();
  EXPECT_NEAR(w.disc_at(autob, 30.0f)->color.a, 0.28f, 1e-5f);

  w.down(0, dbg);
  w.up(0);
  EXPECT_TRUE(w.dbg->enabled);
  w.redraw();
  EXPECT_NEAR(w.disc_at(dbg, 30.0f)->color.a, 0.28f, 1e-5f) << "lit by the switch, not a finger";

  auto* support = w.player->find<SupportManager>("SupportManager");
  ASSERT_NE(support, nullptr);
  w.down(0, {58.0f, 46.0f});
  w.up(0);
  w.redraw();
  EXPECT_NE(w.string_call("RESUPPLY"), nullptr);
  w.down(0, {100.0f, 120.0f});
  EXPECT_EQ(w.roles().at(0), "menu:resupply");
  EXPECT_NE(support->state(), SupportManager::St::IDLE);
  EXPECT_FALSE(w.tc->_menu_open);
}

// --- drawing ---

TEST(TouchControls, Drawing) {
  TouchWorld w;
  w.touch->throttle = 0.756f;
  w.redraw();
  // Captions: 16 for a radius of 44 or more, else 13.
  struct Caption {
    const char* text;
    int size;
  };
  for (const Caption& c : {Caption{"FIRE", 16}, Caption{"TGT", 16}, Caption{"FLR", 13},
                           Caption{"II", 13}, Caption{"STEER", 13}, Caption{"THR", 13},
                           Caption{"75%", 13}}) {
    SCOPED_TRACE(c.text);
    const CanvasCall* s = w.string_call(c.text);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size, c.size);
  }
  EXPECT_EQ(w.string_call("RESUPPLY"), nullptr);
  // The stick, idle: a faint ring at the idle centre; steering: a filled disc at the rest point
  // and the knob at rest + offset.
  w.down(0, {300.0f, 600.0f});
  w.drag(0, {300.0f + 2 * R, 600.0f});
  w.redraw();
  EXPECT_EQ(w.string_call("STEER"), nullptr);
  EXPECT_NE(w.disc_at({300.0f, 600.0f}, R), nullptr);
  EXPECT_NE(w.disc_at({300.0f + R, 600.0f}, 0.3f * R), nullptr);
  // A held button is lit, GLIDE by the ship's flag.
  w.down(1, {1130.0f, 605.0f});
  w.player->glide = true;
  w.redraw();
  EXPECT_NEAR(w.disc_at({1130.0f, 605.0f}, 64.0f)->color.a, 0.28f, 1e-5f);
  EXPECT_NEAR(w.disc_at({888.0f, 408.0f}, 38.0f)->color.a, 0.28f, 1e-5f);
  EXPECT_NEAR(w.disc_at({990.0f, 615.0f}, 46.0f)->color.a, 0.12f, 1e-5f);
}

// --- the whole road: touches steer and throttle the ship ---

TEST(TouchControls, TouchesSteerAndThrottleTheShip) {
  TouchWorld w;
  const Vec3 fwd0 = w.player->forward_dir();
  w.down(0, {1244.0f, 110.0f});  // the slider's top: full throttle
  w.up(0);
  w.down(1, {300.0f, 600.0f});
  w.drag(1, {300.0f + R, 600.0f});  // full right
  w.frame(60);
  EXPECT_FLOAT_EQ(w.player->in_throttle, 1.0f);
  EXPECT_LT(w.player->in_turn.y, -0.5f) << "yaw to the right";
  const Vec3 fwd = w.player->forward_dir();
  EXPECT_GT(fwd.x, fwd0.x + 0.2f) << "the nose swung right";
  EXPECT_GT(glm::length(w.player->velocity), 1.0f);
  w.up(1);
  w.frame(30);
  EXPECT_NEAR(w.player->in_turn.y, 0.0f, 0.05f);
}

}  // namespace
}  // namespace vx
