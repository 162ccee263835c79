// The swarm's batch flight against the ship's own: one scenario of turns, throttle and
// afterburner flown both ways must end in the same place, attitude and speed.
#include <gtest/gtest.h>

#include "engine/ext/extensions.h"
#include "native/native_math.h"
#include "src/core/native_ext.h"
#include "tests/support/math_expect.h"
#include "tests/support/ship_world.h"

namespace vx {
namespace {

TEST(SwarmFlight, TheBatchFliesAsTheShipDoes) {
  Extensions::clear();
  ASSERT_TRUE(Extensions::load(VX_NATIVE_LIB).ok);
  std::unique_ptr<NativeMathApi> nm = make_native_math();
  ASSERT_NE(nm, nullptr);

  ShipWorld w;
  CombatShip* ship = w.spawn(Faction::FRIENDLY, Vec3(5.0f, -3.0f, 40.0f), [](CombatShip& s) {
    s.set_basis(basis_from_euler(Vec3(0.2f, -0.4f, 0.1f)));
  });
  ship->velocity = Vec3(0.0f, 0.0f, -20.0f);
  const ShipData& d = w.fighter;
  const Transform t0 = ship->world_transform();

  // Ship-space arrays for one ship.
  std::vector<float> pos{t0.origin.x, t0.origin.y, t0.origin.z};
  std::vector<float> vel{0.0f, 0.0f, -20.0f};
  std::vector<float> bx{t0.basis[0].x, t0.basis[0].y, t0.basis[0].z};
  std::vector<float> by{t0.basis[1].x, t0.basis[1].y, t0.basis[1].z};
  std::vector<float> bz{t0.basis[2].x, t0.basis[2].y, t0.basis[2].z};
  std::vector<float> ang{0.0f, 0.0f, 0.0f};
  std::vector<float> ab{0.0f, ship->ab_fuel, 0.0f};
  const float rate[3] = {d.turn_rate.x, d.turn_rate.y, d.turn_rate.z};
  std::vector<float> out;
  float fuel_at_60 = 0.0f;

  for (int step = 0; step < 120; ++step) {
    const Vec3 turn(std::sin(0.05f * float(step)), step < 70 ? 0.8f : -0.6f,
                    step % 40 < 20 ? 0.3f : -0.5f);
    const float throttle = step < 30 ? 1.0f : 0.45f;
    const bool burner = step < 60;
    ship->in_turn = turn;
    ship->in_throttle = throttle;
    ship->in_afterburner = burner;
    w.step();

    const float turn_in[3] = {turn.x, turn.y, turn.z};
    const float control[3] = {throttle, burner ? 1.0f : 0.0f, 0.0f};
    nm->integrate_flight(pos.data(), vel.data(), bx.data(), by.data(), bz.data(), ang.data(),
                         ab.data(), turn_in, control, 1, rate, d.max_speed, d.accel,
                         d.afterburner_speed, w.dt(), out);
    ASSERT_EQ(out.size(), 21u);
    pos.assign(out.begin(), out.begin() + 3);
    bx.assign(out.begin() + 3, out.begin() + 6);
    by.assign(out.begin() + 6, out.begin() + 9);
    bz.assign(out.begin() + 9, out.begin() + 12);
    vel.assign(out.begin() + 12, out.begin() + 15);
    ang.assign(out.begin() + 15, out.begin() + 18);
    ab = {out[18], out[19], 0.0f};
    if (step == 59) {
      fuel_at_60 = ab[1];
      // While the burner is held the ship's fuel only drains, as the batch's does.
      EXPECT_NEAR(ship->ab_fuel, fuel_at_60, 1e-3f);
    }
  }

  const Transform t = ship->world_transform();
  expect_vec(t.origin, Vec3(pos[0], pos[1], pos[2]), 2e-3f);
  expect_vec(t.basis[0], Vec3(bx[0], bx[1], bx[2]), 1e-4f);
  expect_vec(t.basis[1], Vec3(by[0], by[1], by[2]), 1e-4f);
  expect_vec(t.basis[2], Vec3(bz[0], bz[1], bz[2]), 1e-4f);
  expect_vec(ship->velocity, Vec3(vel[0], vel[1], vel[2]), 1e-3f);
  expect_vec(ship->angular, Vec3(ang[0], ang[1], ang[2]), 1e-4f);
  EXPECT_NEAR(ship->_ab_level, ab[0], 1e-5f);
  EXPECT_GT(glm::length(t.origin - t0.origin), 50.0f);  // it went somewhere
  Extensions::clear();
}

TEST(SwarmBrains, PursuitOrdersFromPositions) {
  Extensions::clear();
  ASSERT_TRUE(Extensions::load(VX_NATIVE_LIB).ok);
  std::unique_ptr<NativeMathApi> nm = make_native_math();
  ASSERT_NE(nm, nullptr);
  // Ship 0 (side 0) faces -Z with ship 1 (side 1) 300 m dead ahead, and ship 2 (side 1) far
  // off to its right; ship 3 (side 0) sits 100 m behind ship 2, nose on it.
  const float pos[] = {0, 0, 0, 0, 0, -300, 2000, 0, 0, 2000, 0, 100};
  const float vel[12] = {};
  const float bx[] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
  const float by[] = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
  const float bz[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  const int fac[] = {0, 1, 1, 0};
  std::vector<float> out;
  nm->ai_dogfight(pos, vel, bx, by, bz, fac, 4, 320.0f, 360.0f, 0.97f, 1.0f / 60.0f, out);
  ASSERT_EQ(out.size(), 36u);
  // Dead ahead within range: no turn, guns on, full throttle, a missile at ship 1.
  EXPECT_NEAR(out[0], 0.0f, 1e-5f);
  EXPECT_NEAR(out[1], 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(out[3], 1.0f);
  EXPECT_GT(out[5], 0.5f);
  EXPECT_GT(out[6], 0.5f);
  EXPECT_FLOAT_EQ(out[7], 1.0f);
  // Ship 1 has ship 0 behind it (it faces -Z, away): a full turn, no guns.
  EXPECT_FLOAT_EQ(std::fabs(out[9 + 1]), 1.0f);
  EXPECT_LT(out[9 + 5], 0.5f);
  // Ship 2 has an enemy close behind with its nose on it: a flare.
  EXPECT_GT(out[18 + 8], 0.5f);
  EXPECT_LT(out[8], 0.5f);
  Extensions::clear();
}

}  // namespace
}  // namespace vx
