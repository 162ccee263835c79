// The walker's motion over analytic grounds and the flat world: standing, snapping and
// falling, the jump, rising ground, speeds, the heading rule, co-rotation, mouse look, and the
// held keys that drive it, injected as the device layer sends them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "engine/render/camera.h"
#include "src/surface/terrain_gen.h"
#include "tests/src/control/walk_world.h"

namespace vx {
namespace {

constexpr double LIFT = OnFootController::FOOT_LIFT;

TEST(OnFootMotion, StandingStillKeepsTheOriginHalfAMetreUpAndGrounded) {
  WalkWorld w;
  for (int i = 0; i < 120; ++i) {
    w.step();
    ASSERT_TRUE(w.walker->_grounded) << "step " << i;
    ASSERT_NEAR(w.height(), LIFT, 1e-9) << "step " << i;
  }
  EXPECT_NEAR(glm::length(w.walker->vel), 0.0, 1e-9);
}

// 200 km from the centre a float steps by 1.6 cm: the walker's own sums are in double, so
// only the ground query's rounding is left.
TEST(OnFootMotion, OnTheFlatWorldTheOriginStaysWithinTwoCentimetres) {
  WalkWorld w;
  auto gen = std::make_shared<TerrainGen>(7, "earth");
  SpaceScene::begin_flat_surface(gen);
  w.walker->set_ground(nullptr);
  w.C = DVec3(SpaceScene::zone.center);
  const double x = 130.0, z = -45.0;
  w.walker->setup(w.C, DVec3(x, gen->ground_height(float(x), float(z)) + LIFT, z), DVec3(0, 0, -1));
  w.key(Key::W, true);
  double worst = 0.0;
  for (int i = 0; i < 180; ++i) {
    w.step();
    const DVec3 p = w.walker->feet();
    const double h = p.y - double(gen->ground_height(float(p.x), float(p.z)));
    ASSERT_TRUE(w.walker->_grounded) << "step " << i;
    worst = std::max(worst, std::fabs(h - LIFT));
  }
  EXPECT_LT(worst, 0.02);
  std::printf("flat world: worst standing error %.2g m\n", worst);
  // It walked: 3 s at 8 m/s over gently sloping ground.
  EXPECT_NEAR(glm::length(w.walker->feet() - DVec3(x, w.walker->feet().y, z)), 24.0, 1.0);
  SpaceScene::end_flat_surface();
}

TEST(OnFootMotion, ASmallDropIsSnappedDownALargerOneIsFallen) {
  struct Case {
    double drop;
    bool snapped;
  } cases[] = {{0.7, true}, {0.9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "drop " << c.drop);
    WalkWorld w;
    // A ledge 1 m ahead: beyond it the ground is `drop` lower.
    w.ground = [&](const DVec3& p) { return w.R - (p.z < -1.0 ? c.drop : 0.0); };
    w.key(Key::W, true);
    int crossed_at = -1;
    for (int i = 0; i < 60 && crossed_at < 0; ++i) {
      w.step();
      if (w.walker->feet().z < -1.0) crossed_at = i;
    }
    ASSERT_GE(crossed_at, 0);
    EXPECT_EQ(w.walker->_grounded, c.snapped);
    if (c.snapped) {
      EXPECT_NEAR(w.height(), LIFT, 1e-9);
    } else {
      EXPECT_GT(w.height(), LIFT + OnFootController::SNAP_BAND);
      // It falls under gravity, then stands again below.
      int landed = 0;
      for (int i = 0; i < 30 && !w.walker->_grounded; ++i) w.step(), ++landed;
      EXPECT_TRUE(w.walker->_grounded);
      EXPECT_GT(landed, 1);
      EXPECT_NEAR(w.height(), LIFT, 1e-9);
    }
  }
}

TEST(OnFootMotion, AJumpLeavesAtEightMetresASecondAndOnlyFromTheGround) {
  WalkWorld w;
  w.step();
  w.key(Key::SPACE, true);
  w.step();
  EXPECT_FALSE(w.walker->_grounded);
  EXPECT_NEAR(w.radial_speed(), OnFootController::JUMP, 1e-6);
  // Held on, Space lifts nothing more in the air: gravity takes 22 m/s² off.
  w.step();
  EXPECT_NEAR(w.radial_speed(), OnFootController::JUMP - OnFootController::GRAV / 60.0, 1e-6);

  // High up and not grounded, Space does nothing.
  WalkWorld air;
  air.stand_at(air.C + DVec3(0.0, air.R + 10.0, 0.0));
  air.key(Key::SPACE, true);
  air.step();
  EXPECT_LT(air.radial_speed(), 0.0);
}

// Inside the snap band, a walker still rising faster than 1 m/s after the step's gravity is
// left to rise; slower, it is put on the ground.
TEST(OnFootMotion, RisingFasterThanOneMetreASecondIsNotSnapped) {
  struct Case {
    double rise;  // m/s before the step; gravity takes 0.367 off
    bool snapped;
  } cases[] = {{1.6, false}, {1.2, true}, {-3.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rising at " << c.rise);
    WalkWorld w;
    w.stand_at(w.C + DVec3(0.0, w.R + LIFT + 0.3, 0.0));
    w.walker->vel = DVec3(0.0, c.rise, 0.0);
    w.step();
    EXPECT_EQ(w.walker->_grounded, c.snapped);
    if (c.snapped) {
      EXPECT_NEAR(w.height(), LIFT, 1e-9);
      // Nothing of the speed is left pointing into the ground.
      EXPECT_GE(w.radial_speed(), -1e-9);
    }
  }
}

TEST(OnFootMotion, RisingGroundLiftsTheWalkerAtOnceFromAnyDepth) {
  for (double rise : {0.3, 50.0, 900.0}) {
    SCOPED_TRACE(testing::Message() << "ground rises " << rise << " m");
    WalkWorld w;
    w.step();
    double lift = 0.0;
    w.ground = [&](const DVec3&) { return w.R + lift; };
    lift = rise;
    w.step();
    EXPECT_TRUE(w.walker->_grounded);
    EXPECT_NEAR(w.height(), LIFT, 1e-9);
  }
}

TEST(OnFootMotion, KeysSetTheSpeedWithoutInertiaOrADiagonalBonus) {
  struct Case {
    const char* keys;
    std::vector<Key> held;
    double speed;
  } cases[] = {
      {"W", {Key::W}, 8.0},
      {"W+D", {Key::W, Key::D}, 8.0},
      {"A", {Key::A}, 8.0},
      {"W+S cancel", {Key::W, Key::S}, 0.0},
      {"Shift+W", {Key::SHIFT, Key::W}, 16.0},
      {"right Shift+S+A", {Key::RIGHT_SHIFT, Key::S, Key::A}, 16.0},
      {"Shift alone", {Key::SHIFT}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    WalkWorld w(1e6, DVec3(0.0, -1e6, 0.0));
    for (Key k : c.held) w.key(k, true);
    w.step();
    EXPECT_NEAR(glm::length(w.horizontal_velocity()), c.speed, 1e-6);
  }
  // W+D runs halfway between the heading (-Z) and the right (+X).
  WalkWorld w(1e6, DVec3(0.0, -1e6, 0.0));
  w.key(Key::W, true), w.key(Key::D, true);
  w.step();
  const DVec3 h = glm::normalize(w.horizontal_velocity());
  EXPECT_NEAR(h.x, std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(h.z, -std::sqrt(0.5), 1e-6);
}

TEST(OnFootMotion, HeldWMovesEightMetresASecondAndReleasingStopsAtOnce) {
  WalkWorld w(1e6, DVec3(0.0, -1e6, 0.0));
  const DVec3 start = w.walker->feet();
  w.key(Key::W, true);
  w.step(60);
  EXPECT_NEAR(glm::length(w.walker->feet() - start), 8.0, 1e-3);
  const DVec3 held = w.walker->feet();
  w.key(Key::W, false);
  w.step();
  EXPECT_NEAR(glm::length(w.walker->feet() - held), 0.0, 1e-6);
  EXPECT_NEAR(glm::length(w.horizontal_velocity()), 0.0, 1e-9);
}

// A heading along the local up has no tangent part: it becomes up x (1, 0, 0), at setup and
// in a step alike.
TEST(OnFootMotion, AHeadingAlongUpBecomesUpCrossX) {
  WalkWorld w(1000.0, DVec3(0.0));
  const DVec3 feet(0.0, 0.0, 1000.5);  // up is +Z here, so up x X is +Y
  w.stand_at(feet, DVec3(0.0, 0.0, 1.0));
  EXPECT_NEAR(glm::length(w.walker->_fwd - DVec3(0, 1, 0)), 0.0, 1e-12);
  w.stand_at(feet, DVec3(0.0, 1.0, 0.0));
  w.walker->_fwd = DVec3(0.0, 0.0, -1.0);  // straight down
  w.step();
  EXPECT_NEAR(glm::length(w.walker->_fwd - DVec3(0, 1, 0)), 0.0, 1e-12);
  // A slanted heading only loses its part along up.
  w.stand_at(feet, DVec3(3.0, 0.0, 4.0));
  EXPECT_NEAR(glm::length(w.walker->_fwd - DVec3(1, 0, 0)), 0.0, 1e-12);
}

TEST(OnFootMotion, ASpinningZoneCarriesPositionAndHeadingAndNoZoneTurnsNothing) {
  struct Case {
    const char* what;
    bool active;
    Vec3 axis;
    float spin;
    bool turns;
  } cases[] = {
      {"spinning zone", true, Vec3(0, 2, 0), 0.2f, true},
      {"no zone", false, Vec3(0, 1, 0), 0.2f, false},
      {"zone without an axis", true, Vec3(0), 0.2f, false},
      {"zone without spin", true, Vec3(0, 1, 0), 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WalkWorld w(1000.0, DVec3(0.0));
    SpaceScene::zone.active = c.active;
    SpaceScene::zone.spin_axis = c.axis;
    SpaceScene::zone.spin = c.spin;
    w.stand_at(DVec3(1000.5, 0.0, 0.0), DVec3(0.0, 0.0, -1.0));
    w.step(60);
    const double turned = c.turns ? double(c.spin) : 0.0;  // rad in one second, about +Y
    const DVec3 want_pos = glm::angleAxis(turned, DVec3(0, 1, 0)) * DVec3(1000.5, 0.0, 0.0);
    const DVec3 want_fwd = glm::angleAxis(turned, DVec3(0, 1, 0)) * DVec3(0.0, 0.0, -1.0);
    EXPECT_NEAR(glm::length(w.walker->feet() - want_pos), 0.0, 1e-6);
    EXPECT_NEAR(glm::length(w.walker->_fwd - want_fwd), 0.0, 1e-9);
    EXPECT_TRUE(w.walker->_grounded);
  }
}

TEST(OnFootMotion, TheMouseLooksOnlyWhileCapturedAndPitchStopsAtTheLimit) {
  WalkWorld w;
  w.step();
  // Free pointer: nothing turns.
  w.mouse(Vec2(200.0f, -300.0f));
  w.step();
  EXPECT_NEAR(glm::length(w.walker->_fwd - DVec3(0, 0, -1)), 0.0, 1e-12);
  EXPECT_EQ(w.walker->_pitch, 0.0);

  w.input->set_cursor_mode(CursorMode::CAPTURED);
  // Right turns right; up looks up, as far as the limit.
  w.mouse(Vec2(100.0f, -100.0f));
  w.step();
  const double yaw = 100.0 * OnFootController::MOUSE_SENS;
  EXPECT_NEAR(w.walker->_fwd.x, std::sin(yaw), 1e-6);
  EXPECT_NEAR(w.walker->_fwd.z, -std::cos(yaw), 1e-6);
  EXPECT_NEAR(w.walker->_pitch, 0.22, 1e-6);
  struct Case {
    float dy;
    double pitch;
  } cases[] = {{-5000.0f, 1.45}, {5000.0f, -1.45}};
  for (const Case& c : cases) {
    w.mouse(Vec2(0.0f, c.dy));
    w.step();
    EXPECT_NEAR(w.walker->_pitch, c.pitch, 1e-6);
  }
  // The camera looks along the pitched heading, 1.8 m over the origin.
  EXPECT_NEAR(glm::dot(w.walker->look(), w.up()), -std::sin(1.45), 1e-6);
  EXPECT_NEAR(glm::length(w.walker->eye() - (w.walker->feet() + w.up() * double(OnFootController::EYE))), 0.0, 1e-9);
  const Vec3 cam_fwd = w.walker->camera()->forward();
  EXPECT_NEAR(glm::length(DVec3(cam_fwd) - w.walker->look()), 0.0, 1e-5);
}

}  // namespace
}  // namespace vx
