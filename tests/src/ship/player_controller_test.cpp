// The player's flight controls: entering the tree, pointer modes, the four steering sources,
// aim assist, VR, throttle, glide, and a scripted flight through injected events.
#include "src/ship/player_controller.h"

#include <algorithm>
#include <cmath>

#include "controls_world.h"
#include "tests/support/fake_xr.h"

namespace vx {
namespace {

constexpr float K_REL = PlayerController::MOUSE_FACTOR * PlayerController::REL_GAIN;

TEST(PlayerController, EnteringTheTreeTakesTheShipAndResetsItsInputs) {
  ShipWorld w;
  auto* input = w.tree.services().provide(w.tree, std::make_unique<InputState>());
  auto* touch = w.tree.services().provide(w.tree, std::make_unique<Touch>());
  touch->move = Vec2(0.5f, 0.5f);
  touch->throttle = 0.7f;
  CombatShip* s = w.spawn(Faction::FRIENDLY);
  s->bank_assist = true;
  s->in_throttle = 0.6f;
  s->in_afterburner = s->in_overburner = true;
  s->in_turn = Vec3(1.0f);
  auto* c = s->make_child<PlayerController>();
  EXPECT_EQ(c->ship.get(), s);
  EXPECT_TRUE(s->is_player);
  EXPECT_FALSE(s->bank_assist);
  EXPECT_EQ(w.registry->player(), s);
  EXPECT_EQ(s->in_throttle, 0.0f);
  EXPECT_FALSE(s->in_afterburner || s->in_overburner);
  EXPECT_EQ(s->in_turn, Vec3(0.0f));
  EXPECT_EQ(touch->move, Vec2(0.0f));
  EXPECT_EQ(touch->throttle, 0.0f);
  // No settings: relative aim, so the pointer is captured.
  EXPECT_EQ(input->cursor_mode(), CursorMode::CAPTURED);
}

TEST(PlayerController, PointerModes) {
  ControlsWorld w;
  EXPECT_EQ(w.input->cursor_mode(), CursorMode::CAPTURED);
  w.settings->absolute_aim = true;
  w.input->move_pointer_to(Vec2(5.0f, 5.0f));
  w.controls->apply_mouse_mode();
  EXPECT_EQ(w.input->cursor_mode(), CursorMode::CONFINED);
  EXPECT_EQ(w.input->pointer_position(), Vec2(640.0f, 360.0f));
  EXPECT_EQ(w.controls->aim_pos, Vec2(640.0f, 360.0f));
  w.touch->active = true;
  w.controls->apply_mouse_mode();
  EXPECT_EQ(w.input->cursor_mode(), CursorMode::VISIBLE);

  // "toggle_aim_mode" flips and stores the option.
  w.touch->active = false;
  w.tap(Key::F9);
  EXPECT_FALSE(w.settings->absolute_aim);
  EXPECT_EQ(w.input->cursor_mode(), CursorMode::CAPTURED);
}

TEST(PlayerController, SetActiveStopsTheShipAndAClickRecapturesOnlyWhileEnabled) {
  ControlsWorld w;
  w.player->angular = Vec3(0.5f, 0.2f, 0.1f);
  w.player->in_turn = Vec3(0.3f);
  w.controls->set_active(false);
  EXPECT_EQ(w.player->angular, Vec3(0.0f));
  EXPECT_EQ(w.player->in_turn, Vec3(0.0f));
  EXPECT_EQ(w.input->cursor_mode(), CursorMode::VISIBLE);
  w.input->inject(mouse_button_event(MouseButton::LEFT, true));
  w.step();
  EXPECT_EQ(w.input->cursor_mode(), CursorMode::VISIBLE);  // disabled: the click is not ours

  w.controls->enabled = true;  // as the autopilot hands back
  w.input->inject(mouse_button_event(MouseButton::LEFT, false));
  w.input->inject(mouse_button_event(MouseButton::LEFT, true));
  w.step();
  EXPECT_EQ(w.input->cursor_mode(), CursorMode::CAPTURED);

  // Paused, a click does not take the pointer (the pause menu has it).
  w.controls->set_active(false);
  w.controls->enabled = true;
  w.tree.set_paused(true);
  w.input->inject(mouse_button_event(MouseButton::LEFT, false));
  w.input->inject(mouse_button_event(MouseButton::LEFT, true));
  w.step();
  EXPECT_EQ(w.input->cursor_mode(), CursorMode::VISIBLE);
  w.tree.set_paused(false);

  w.controls->set_active(true);
  EXPECT_EQ(w.input->cursor_mode(), CursorMode::CAPTURED);
}

TEST(PlayerController, RelativeAimAddsMotionThenRecentresAtRateSix) {
  ControlsWorld w;
  const float dt = w.dt();
  w.motion(Vec2(-100.0f, 50.0f));
  w.step();
  const Vec2 added(100.0f * K_REL, -50.0f * K_REL);
  const Vec2 after_one = added * (1.0f - PlayerController::RECENTER * dt);
  EXPECT_NEAR(w.controls->stick().x, after_one.x, 1e-5f);
  EXPECT_NEAR(w.controls->stick().y, after_one.y, 1e-5f);
  EXPECT_EQ(w.player->in_turn, Vec3(w.controls->stick().y, w.controls->stick().x, 0.0f));
  w.step();
  EXPECT_NEAR(w.controls->stick().x, after_one.x * (1.0f - 6.0f * dt), 1e-5f);

  // Inverted pitch flips only the vertical motion; the stick never exceeds length 1.
  w.settings->invert_pitch = true;
  w.controls->set_active(true);
  w.motion(Vec2(0.0f, 50.0f));
  w.step();
  EXPECT_GT(w.controls->stick().y, 0.0f);
  w.motion(Vec2(-5000.0f, 0.0f));
  w.step();
  EXPECT_LE(glm::length(w.controls->stick()), 1.0f + 1e-5f);
}

TEST(PlayerController, AbsoluteAimHoldsTheCursorCommandAndKeepsTheCursorOnScreen) {
  ControlsWorld w;
  w.settings->absolute_aim = true;
  w.controls->apply_mouse_mode();
  w.player->flight_external = true;  // the nose stays put, so the command stays the same
  w.input->move_pointer_to(Vec2(1270.0f, 360.0f));
  w.step(40);
  const Vec2 held = w.controls->stick();
  EXPECT_LT(held.x, -0.9f);  // far right of the nose: full right yaw
  w.step(30);
  EXPECT_NEAR(w.controls->stick().x, held.x, 1e-4f);  // no recentring in absolute aim
  EXPECT_EQ(w.controls->aim_pos, Vec2(1260.0f, 360.0f));

  w.input->move_pointer_to(Vec2(-300.0f, 5000.0f));
  w.step();
  EXPECT_EQ(w.controls->aim_pos, Vec2(20.0f, 700.0f));

  // Straight through the nose: within the dead zone nothing steers.
  Camera* cam = w.rig;
  const Vec3 gun = w.player->world_position() + w.player->forward_dir() * w.fighter.radius;
  w.input->move_pointer_to(cam->to_screen(gun + w.player->forward_dir() * 1500.0f));
  w.step(60);
  EXPECT_NEAR(glm::length(w.controls->stick()), 0.0f, 1e-3f);
}

TEST(PlayerController, PadDeadZoneRampsDownUntilTheMouseTakesOver) {
  ControlsWorld w;
  const float dt = w.dt();
  const int pad = w.input->connect_pad("Test Pad");
  w.input->inject(pad_axis_event(pad, PadAxis::LEFT_X, 0.9f));
  w.step();
  EXPECT_STREQ(w.controls->aim_source(), "pad");
  EXPECT_LT(w.controls->stick().x, 0.0f);  // stick right turns right (negative yaw)
  w.step(60);
  const float full = w.controls->stick().x;

  w.input->inject(pad_axis_event(pad, PadAxis::LEFT_X, 0.1f));  // inside the 0.12 zone
  w.step();
  EXPECT_STREQ(w.controls->aim_source(), "pad");
  EXPECT_NEAR(w.controls->stick().x, full * (1.0f - 20.0f * dt), 1e-5f);

  w.motion(Vec2(10.0f, 0.0f));
  w.step();
  EXPECT_STREQ(w.controls->aim_source(), "mouse");
}

TEST(PlayerController, TouchSteersFromMoveThroughTheResponseCurve) {
  ControlsWorld w;
  w.touch->active = true;
  w.touch->move = Vec2(0.5f, -0.5f);
  w.step(120);
  const float m = std::sqrt(0.5f);
  const float scale = std::pow(m, 2.0f) / m;  // aim_expo 2
  EXPECT_NEAR(w.controls->stick().x, 0.5f * scale, 1e-4f);
  EXPECT_NEAR(w.controls->stick().y, -0.5f * scale, 1e-4f);
  w.settings->invert_pitch = true;
  w.step(120);
  EXPECT_NEAR(w.controls->stick().y, 0.5f * scale, 1e-4f);

  w.touch->throttle = 0.4f;
  w.step();
  EXPECT_FLOAT_EQ(w.player->in_throttle, 0.4f);
}

TEST(PlayerController, VrStickGunAimAndOverburner) {
  ControlsWorld w;
  // Outside VR both throttle keys cancel and light nothing.
  w.player->in_throttle = 0.5f;
  w.key(Key::A, true);
  w.key(Key::Z, true);
  w.step(10);
  EXPECT_FLOAT_EQ(w.player->in_throttle, 0.5f);
  EXPECT_FALSE(w.player->in_overburner);
  EXPECT_FALSE(w.player->in_afterburner);

  w.xr->active = true;
  w.step();
  EXPECT_TRUE(w.player->in_overburner);
  EXPECT_TRUE(w.player->in_afterburner);
  w.key(Key::Z, false);
  w.step();
  EXPECT_FALSE(w.player->in_overburner);
  w.key(Key::A, false);

  // On a fake headset's rig: the left stick steers (pushed forward it reads negative y, which
  // raises the nose), smoothed at rate 20.
  FakeXrRuntime* fake = provide_fake_xr(w.tree);
  w.xr->attach(w.player);
  fake->set_hand_tracked(LEFT_HAND, true);
  fake->set_input_vec2(LEFT_HAND, "primary", Vec2(0.0f, 1.0f));
  w.step(60);
  EXPECT_STREQ(w.controls->aim_source(), "pad");
  EXPECT_NEAR(w.controls->stick().y, 1.0f, 1e-4f);
  EXPECT_NEAR(w.player->in_turn.x, 1.0f, 1e-4f);

  // The gun follows the right controller, in the ship's frame; a lost hand points straight
  // ahead.
  w.player->set_basis(basis_from_axis_angle(UP, glm::radians(90.0f)));  // nose towards -X
  fake->set_hand_tracked(RIGHT_HAND, true);
  // Pointing along the ship's right (+X in the seat's frame), which is world -Z now.
  fake->set_aim_pose(RIGHT_HAND, Transform(facing(RIGHT), Vec3(0.2f, -0.3f, -0.3f)));
  w.step();
  EXPECT_NEAR(w.player->gun_aim_local.x, 1.0f, 1e-3f);
  fake->set_hand_tracked(RIGHT_HAND, false);
  w.step();
  EXPECT_EQ(w.player->gun_aim_local, Vec3(0.0f, 0.0f, -1.0f));
}

// The assist is added into the stick; comparing runs with and without a target isolates it.
TEST(PlayerController, AimAssistCasesAndWeights) {
  ShipData capital_rec;
  struct Case {
    const char* name;
    Faction side;
    float degrees;  // off the nose, to the right
    float steering;  // touch move length
    bool capital;
    float weight;    // expected assist weight, 0 for none
    float yaw_spin = 0.0f;  // the ship's own yaw rate (rad/s), damping the assist
  };
  const Case cases[] = {
      {"full weight at 0.26", Faction::HOSTILE, 5.0f, 0.26f, false, 1.0f},
      {"half weight at 0.15", Faction::HOSTILE, 5.0f, 0.15f, false, 0.5f},
      {"not steering", Faction::HOSTILE, 5.0f, 0.04f, false, 0.0f},
      {"beyond the cone", Faction::HOSTILE, 14.5f, 0.26f, false, 0.0f},
      {"own side", Faction::FRIENDLY, 5.0f, 0.26f, false, 0.0f},
      {"capital", Faction::HOSTILE, 5.0f, 0.26f, true, 0.0f},
      {"already turning right", Faction::HOSTILE, 5.0f, 0.26f, false, 1.0f, -0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = [&](bool with_target) {
      ControlsWorld w;
      w.touch->active = true;
      w.player->flight_external = true;
      capital_rec = w.fighter;
      capital_rec.is_capital = true;
      const float a = glm::radians(c.degrees);
      CombatShip* t = w.spawn(c.side, Vec3(std::sin(a), 0.0f, -std::cos(a)) * 300.0f, {},
                              c.capital ? &capital_rec : nullptr);
      if (with_target) w.tm->set_target(t);
      w.player->angular = Vec3(0.0f, c.yaw_spin, 0.0f);
      w.touch->move = Vec2(0.0f, c.steering);  // pitch only, so yaw shows the assist alone
      w.step();
      return w.controls->stick().x;
    };
    const float assist = run(true) - run(false);
    // At 5 degrees: wanted rate -0.3054 less 0.9 x the own yaw rate, over the yaw rate 1.5 x 1.45 x 0.72, times the fade
    // 1 - 5/14 and the strength 0.35 x agility (1.75 / 1.85).
    const float full = (-0.30543f - c.yaw_spin * 0.9f) / (1.5f * 1.45f * 0.72f) * (1.0f - 5.0f / 14.0f) * 0.35f *
                       (1.75f / 1.85f);
    EXPECT_NEAR(assist, full * c.weight, 2e-4f);
  }
}

TEST(PlayerController, ThrottleKeysGlideAndThePadStick) {
  ControlsWorld w;
  const float dt = w.dt();
  w.key(Key::A, true);
  w.step(30);
  EXPECT_NEAR(w.player->in_throttle, 30 * 0.32f * dt, 1e-5f);
  w.key(Key::A, false);

  // Zero and full in one frame: full wins.
  w.key(Key::BACKSPACE, true);
  w.key(Key::SLASH, true);
  w.step();
  EXPECT_FLOAT_EQ(w.player->in_throttle, 1.0f);
  w.key(Key::BACKSPACE, false);
  w.key(Key::SLASH, false);
  w.step();

  w.tap(Key::G);
  EXPECT_TRUE(w.player->glide);
  EXPECT_EQ(w.player->in_throttle, 0.0f);
  w.tap(Key::G);
  EXPECT_FALSE(w.player->glide);
  EXPECT_EQ(w.player->in_throttle, 0.0f);

  // The pad's right stick: forward is faster.
  const int pad = w.input->connect_pad("Test Pad");
  w.input->inject(pad_axis_event(pad, PadAxis::RIGHT_Y, -1.0f));
  const float before = w.player->in_throttle;
  w.step(10);
  EXPECT_NEAR(w.player->in_throttle, before + 10 * 0.3f * dt, 1e-4f);
}

// Match speed sets the throttle whose settled speed is the target's: full throttle flies
// max_speed x 0.7 x the energy split x engine damage (70 m/s on record: 49 m/s), so 35 m/s is
// 35/49 of the throttle, not 35/70. The ship then flies itself there.
TEST(PlayerController, MatchSpeedSettlesAtTheTargetsSpeed) {
  struct Case {
    const char* name;
    float target_speed, engine_factor, ets_engine, throttle;
  } cases[] = {
      {"35 m/s", 35.0f, 1.0f, 1.0f, 35.0f / 49.0f},
      {"one engine out (x 0.4)", 15.0f, 0.4f, 1.0f, 15.0f / 19.6f},
      {"energy to the engines", 35.0f, 1.0f, 1.5f, 35.0f / 73.5f},
      {"faster than the engines reach", 35.0f, 0.4f, 1.0f, 1.0f},
      {"a stopped target", 0.0f, 1.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControlsWorld w;
    w.player->_engine_factor = c.engine_factor;
    w.player->ets_engine = c.ets_engine;
    // Held to one side, out of the way of the player's run (its velocity is all that counts).
    CombatShip* t = w.spawn(Faction::HOSTILE, Vec3(400, 0, 0));
    t->flight_external = true;
    t->velocity = Vec3(0.0f, 0.0f, -c.target_speed);
    w.tm->set_target(t);
    w.tap(Key::M);
    EXPECT_NEAR(w.player->in_throttle, c.throttle, 1e-5f);
    w.step(int(20.0f / w.dt()));
    const float reach = std::min(c.target_speed, w.player->top_speed());
    EXPECT_NEAR(w.player->current_speed(), reach, 0.01f);
  }
}

// A scripted flight: the mouse swings the nose left, the throttle key opens to a third, W
// rolls, all as injected events through the real bindings and the ship's own flight.
TEST(PlayerController, ScriptedInputFliesTheShipThroughATurnAndAThrottleChange) {
  ControlsWorld w;
  const float dt = w.dt();
  w.key(Key::A, true);
  for (int i = 0; i < 20; ++i) {
    w.motion(Vec2(-12.0f, 0.0f));
    w.step();
  }
  w.key(Key::A, false);
  // 20 frames of throttle up, then held there.
  EXPECT_NEAR(w.player->in_throttle, 20 * 0.32f * dt, 1e-5f);
  // Each frame adds 12 px of motion, then the stick recentres by 6 x dt.
  float stick = 0.0f;
  for (int i = 0; i < 20; ++i) stick = (stick + 12.0f * K_REL) * (1.0f - 6.0f * dt);
  EXPECT_NEAR(w.player->in_turn.y, stick, 1e-5f);  // yawing left
  w.key(Key::W, true);
  w.step();
  EXPECT_FLOAT_EQ(w.player->in_turn.z, 1.0f);
  w.key(Key::W, false);
  w.step(60);

  const Vec3 fwd = w.player->forward_dir();
  const float heading = glm::degrees(std::atan2(-fwd.x, -fwd.z));
  // About 8.5 degrees to the left, still level.
  EXPECT_GT(heading, 7.0f);
  EXPECT_LT(heading, 10.0f);
  EXPECT_LT(std::fabs(fwd.y), 0.02f);
  // The throttle stayed where the key left it, and the ship has reached that share of its
  // top speed (70 x 0.7).
  EXPECT_NEAR(w.player->in_throttle, 20 * 0.32f * dt, 1e-5f);
  EXPECT_NEAR(w.player->current_speed(), 49.0f * w.player->in_throttle, 0.05f);
  // The stick has recentred: the turn input is nearly spent.
  EXPECT_LT(std::fabs(w.player->in_turn.y), 0.01f);
  EXPECT_EQ(w.player->in_turn.z, 0.0f);
}

}  // namespace
}  // namespace vx
