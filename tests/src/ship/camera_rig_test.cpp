// The camera rig: chase and cockpit placement, zoom gating and rates, the field of view,
// shake from both signals, the speed dust and the snap behind the ship.
#include "src/ship/camera_rig.h"

#include <cmath>

#include "controls_world.h"
#include "engine/render/particles.h"
#include "src/hud/zoom_scope.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

// The player's ship at rest at the origin, nose along -Z, with its rig.
struct RigWorld : ControlsWorld {
  // The controls stay off so that the tests own the ship's afterburner input.
  RigWorld() {
    player->flight_external = true;
    controls->enabled = false;
  }
  Vec3 eye_offset() const { return rig->world_position() - player->world_position(); }
  Vec3 look_point(float distance) const {
    return rig->world_position() + rig->forward() * distance;
  }
};

TEST(CameraRig, EnteringMakesItTheCurrentCameraWithItsScopeAndDust) {
  RigWorld w;
  EXPECT_TRUE(w.rig->is_current());
  EXPECT_FLOAT_EQ(w.rig->far_plane(), 20000.0f);
  ASSERT_NE(w.rig->scope(), nullptr);
  ASSERT_NE(w.rig->dust(), nullptr);
  EXPECT_EQ(w.rig->dust()->amount, 130);
  expect_vec(w.rig->dust()->position(), Vec3(0, 0, -70), 1e-5f);
  // Snapped behind on the first step: 14 m back, 4 m up, looking 30 m ahead of the ship.
  expect_vec(w.eye_offset(), Vec3(0, 4, 14), 1e-3f);
  const Vec3 to_look = normalized(Vec3(0, 0, -30) - w.rig->world_position());
  expect_vec(w.rig->forward(), to_look, 1e-4f);
}

TEST(CameraRig, FullZoomChaseSits76BackAnd12UpLookingFourHundredAhead) {
  RigWorld w;
  w.key(Key::SHIFT, true);
  w.step(400);
  EXPECT_NEAR(w.rig->zoom, 1.0f, 1e-5f);
  expect_vec(w.eye_offset(), Vec3(0, 12, 76), 1e-2f);
  const Vec3 to_look = normalized(Vec3(0, 0, -400) - w.rig->world_position());
  expect_vec(w.rig->forward(), to_look, 1e-4f);
  // The field of view is the zoom's: 28 at depth 0 to 9 at depth 1 (0.55 by default).
  EXPECT_NEAR(w.rig->fov(), lerpf(28.0f, 9.0f, 0.55f), 1e-2f);
  EXPECT_TRUE(w.rig->scope()->is_visible());
  EXPECT_NEAR(w.rig->scope()->magnification(), 60.0f / lerpf(28.0f, 9.0f, 0.55f), 1e-4f);

  // The wheel picks the depth only while zoomed.
  w.input->inject(mouse_wheel_event(Vec2(0.0f, 1.0f)));
  w.step();
  EXPECT_NEAR(w.rig->_zoom_depth, 0.67f, 1e-5f);
}

TEST(CameraRig, ZoomOpensOnlyForTheLivePlayerAndClosesFasterThanItOpens) {
  const float dt = 1.0f / 60.0f;
  {
    RigWorld w;
    w.key(Key::SHIFT, true);
    w.step();
    EXPECT_NEAR(w.rig->zoom, 5.0f * dt, 1e-6f);
    w.step(400);
    w.key(Key::SHIFT, false);
    w.step();
    EXPECT_NEAR(w.rig->zoom, 1.0f - 8.0f * dt, 1e-4f);
    // Not zoomed, the wheel is left alone.
    w.step(100);
    EXPECT_EQ(w.rig->zoom, 0.0f);
    w.input->inject(mouse_wheel_event(Vec2(0.0f, 1.0f)));
    w.step();
    EXPECT_FLOAT_EQ(w.rig->_zoom_depth, 0.55f);
  }
  struct Case {
    const char* name;
    void (*setup)(RigWorld& w);
  };
  const Case closed[] = {
      {"cinematic", [](RigWorld& w) { w.rig->cinematic_side(); }},
      {"not the player", [](RigWorld& w) { w.player->is_player = false; }},
      {"dead", [](RigWorld& w) { w.player->is_dead = true; }},
      {"no target", [](RigWorld& w) { w.rig->target = nullptr; }},
  };
  for (const Case& c : closed) {
    SCOPED_TRACE(c.name);
    RigWorld w;
    c.setup(w);
    w.key(Key::SHIFT, true);
    w.step(10);
    EXPECT_EQ(w.rig->zoom, 0.0f);
  }
  // Paused (a rig that runs through the pause, as a menu might keep it) stays wide too.
  RigWorld w;
  w.rig->set_pause_mode(PauseMode::ALWAYS);
  w.tree.set_paused(true);
  w.key(Key::SHIFT, true);
  w.step(10);
  EXPECT_EQ(w.rig->zoom, 0.0f);
}

TEST(CameraRig, ShakeCapsAndRange) {
  RigWorld w;
  Registry* reg = w.registry;
  ASSERT_EQ(reg->player(), w.player);
  const Vec3 cam = w.rig->world_position();
  // An explosion's kick: scale x 2.2 / distance (at least 6), at most 1.3.
  w.rig->on_explosion(cam + Vec3(0, 0, 100), 10.0f);
  EXPECT_NEAR(w.rig->shake, 0.22f, 1e-5f);
  w.rig->shake = 0.0f;
  w.rig->on_explosion(cam + Vec3(0, 0, 1000), 10.0f);  // kick 0.022: below 0.04
  EXPECT_EQ(w.rig->shake, 0.0f);
  for (int i = 0; i < 5; ++i) w.rig->on_explosion(cam, 10.0f);
  EXPECT_FLOAT_EQ(w.rig->shake, 1.8f);
  // Blasts stack to 2.2; an explosion then brings that down to 1.8.
  for (int i = 0; i < 5; ++i) w.rig->on_blast_shake(Vec3(0, 0, -50), 1.0f, 100.0f);
  EXPECT_FLOAT_EQ(w.rig->shake, 2.2f);
  w.rig->on_explosion(cam, 10.0f);
  EXPECT_FLOAT_EQ(w.rig->shake, 1.8f);
  // The range is measured from the player's ship, not the camera.
  w.rig->shake = 0.0f;
  w.rig->on_blast_shake(Vec3(0, 0, -101), 1.0f, 100.0f);
  EXPECT_EQ(w.rig->shake, 0.0f);
  // Through the bus, and it decays.
  w.bus->blast_shake.emit(Vec3(0.0f), 1.0f, 10.0f);
  EXPECT_FLOAT_EQ(w.rig->shake, 1.0f);
  w.step();
  EXPECT_NEAR(w.rig->shake, std::exp(-4.5f / 60.0f), 1e-5f);
}

TEST(CameraRig, CameraShakeOffStopsBothSignalsAndTheAfterburnerJitter) {
  RigWorld w;
  w.settings->camera_shake = false;
  w.bus->emit_explosion(w.rig->world_position(), 10.0f, Vec3(0.0f));
  w.bus->blast_shake.emit(Vec3(0.0f), 1.0f, 10.0f);
  EXPECT_EQ(w.rig->shake, 0.0f);
  // Boosting: the eye stays exactly on its chase offset.
  w.player->in_afterburner = true;
  w.player->ab_fuel = 50.0f;
  w.step(5);
  expect_vec(w.eye_offset(), Vec3(0, 4, 14), 1e-4f);
  w.settings->camera_shake = true;
  w.step();
  EXPECT_GT(glm::length(w.eye_offset() - Vec3(0, 4, 14)), 1e-3f);
  EXPECT_LE(glm::length(w.eye_offset() - Vec3(0, 4, 14)), 0.5f * std::sqrt(3.0f) + 1e-3f);
}

TEST(CameraRig, FieldOfViewFollowsSpeedAndBoost) {
  RigWorld w;
  w.player->velocity = Vec3(0, 0, -120);  // full speed widening
  w.step(200);
  EXPECT_NEAR(w.rig->fov(), 64.0f, 1e-3f);
  w.player->in_afterburner = true;
  w.player->ab_fuel = 0.0f;  // no fuel: no boost
  w.step(200);
  EXPECT_NEAR(w.rig->fov(), 64.0f, 1e-3f);
  w.player->ab_fuel = 50.0f;
  w.step(200);
  EXPECT_NEAR(w.rig->fov(), 70.0f, 1e-3f);
}

TEST(CameraRig, DustNeverEmitsBelowTwoMetresPerSecond) {
  RigWorld w;
  w.player->velocity = Vec3(0, 0, -1.9f);
  w.player->in_afterburner = true;
  w.player->ab_fuel = 50.0f;  // boosting would otherwise add 0.45 to the duty
  bool emitted = false;
  for (int i = 0; i < 200; ++i) {
    w.step();
    emitted |= w.rig->dust()->is_emitting();
  }
  EXPECT_FALSE(emitted);
  w.player->velocity = Vec3(0, 0, -110);
  int on = 0;
  for (int i = 0; i < 200; ++i) {
    w.step();
    on += w.rig->dust()->is_emitting();
  }
  EXPECT_GT(on, 120);  // duty 0.95
  EXPECT_FLOAT_EQ(w.rig->dust()->velocity_min, 15.0f + 110.0f * 0.5f);
  EXPECT_FLOAT_EQ(w.rig->dust()->velocity_max, 40.0f + 110.0f * 1.2f);
}

TEST(CameraRig, CinematicEasesToTheSideAndSnapsBehindWhenItEnds) {
  RigWorld w;
  // The offset is taken in the ship's frame once: turned 90 degrees, local +X is world -Z.
  w.player->set_basis(basis_from_axis_angle(UP, glm::radians(90.0f)));
  w.rig->cinematic_side(Vec3(10, 0, 0), 60.0f);  // rate x step = 1: there in one step
  EXPECT_TRUE(w.rig->cinematic);
  w.step();
  expect_vec(w.eye_offset(), Vec3(0, 0, -10), 1e-3f);
  expect_vec(w.rig->forward(), Vec3(0, 0, 1), 1e-4f);  // looking at the ship

  w.rig->cinematic_off();
  w.step();
  // Exactly behind the turned ship: its back axis is world +X.
  expect_vec(w.eye_offset(), Vec3(14, 4, 0), 1e-3f);
}

TEST(CameraRig, CockpitViewSitsAtTheNoseAndHidesTheHull) {
  RigWorld w;
  w.tap(Key::BACKSLASH);
  EXPECT_EQ(w.rig->mode, CameraRig::Mode::COCKPIT);
  expect_vec(w.eye_offset(), Vec3(0, 0.6f, -2.0f), 1e-4f);  // half the 4 m radius ahead
  expect_vec(w.rig->forward(), Vec3(0, 0, -1), 1e-5f);
  w.tap(Key::BACKSLASH);
  EXPECT_EQ(w.rig->mode, CameraRig::Mode::CHASE);
  // While external the rig neither places itself nor reads the key.
  w.rig->external = true;
  const Vec3 before = w.rig->world_position();
  w.tap(Key::BACKSLASH);
  EXPECT_EQ(w.rig->mode, CameraRig::Mode::CHASE);
  EXPECT_EQ(w.rig->world_position(), before);
}

}  // namespace
}  // namespace vx
