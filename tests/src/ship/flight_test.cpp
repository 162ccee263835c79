// CombatShip's flight model: speed, afterburner and glide, turning and the bank assist, the
// planet assist of the player's ship, regeneration. The test record: top speed 70 x 0.7 = 49,
// afterburner cap 120 x 0.7 = 84, acceleration 40 x 0.55 = 22 m/s².
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/ship_world.h"

namespace vx {
namespace {

constexpr float ACCEL = 22.0f;
constexpr float TOP = 49.0f;
constexpr float CAP = 84.0f;

TEST(Flight, SpeedTable) {
  struct Case {
    const char* name;
    std::function<void(CombatShip&)> set;
    int steps;
    float want_speed;
    float want_ab_level, want_fuel;
  } cases[] = {
      // Throttle 0: slows at 1.5 x acceleration, then stays stopped.
      {"coast to a stop, half a second", [](CombatShip& s) { s.velocity = Vec3(0, 0, -40); },
       30, 40.0f - 1.5f * ACCEL * 0.5f, 0.0f, 100.0f},
      {"coast to a stop", [](CombatShip& s) { s.velocity = Vec3(0, 0, -40); }, 120, 0.0f, 0.0f,
       100.0f},
      {"half throttle", [](CombatShip& s) { s.in_throttle = 0.5f; }, 300, 0.5f * TOP, 0.0f,
       100.0f},
      // Afterburner: spools at 1.6/s toward the cap, fuel at 35/s.
      {"afterburner", [](CombatShip& s) { s.in_afterburner = true; s.ab_fuel = 1000.0f; }, 300,
       CAP, 1.0f, 1000.0f - 35.0f * 5.0f},
      {"overburner", [](CombatShip& s) {
         s.in_afterburner = s.in_overburner = true;
         s.ab_fuel = 1000.0f;
       }, 300, CAP * 1.45f, 1.0f, 1000.0f - 70.0f * 5.0f},
      // Empty fuel: no spool and no drain, and what spool there was falls at 1.1/s.
      {"afterburner on empty", [](CombatShip& s) {
         s.in_afterburner = true;
         s.ab_fuel = 0.0f;
         s._ab_level = 0.5f;
       }, 15, -1.0f, 0.5f - 1.1f * 0.25f, 0.0f},
      {"over the cap", [](CombatShip& s) { s.velocity = Vec3(0, 0, -200); s.in_throttle = 1; },
       1, CAP, 0.0f, 100.0f},
      // Glide keeps a speed below the top one and bleeds one above it at 1.5 x acceleration.
      {"glide below top speed", [](CombatShip& s) {
         s.glide = true;
         s.velocity = Vec3(0, 0, -40);
         s.in_turn = Vec3(0.4f, 1.0f, 0.0f);
       }, 120, 40.0f, 0.0f, 100.0f},
      {"glide above top speed", [](CombatShip& s) {
         s.glide = true;
         s.velocity = Vec3(60, 0, 0);
       }, 15, 60.0f - 1.5f * ACCEL * 0.25f, 0.0f, 100.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShipWorld w;
    CombatShip* s = w.spawn();
    c.set(*s);
    w.step(c.steps);
    if (c.want_speed >= 0.0f) {
      EXPECT_NEAR(s->current_speed(), c.want_speed, 1e-2f);
    }
    EXPECT_NEAR(s->_ab_level, c.want_ab_level, 1e-4f);
    if (!s->in_afterburner) continue;
    EXPECT_NEAR(s->ab_fuel, c.want_fuel, 1e-2f);
  }
}

TEST(Flight, GlideKeepsTheVelocityWhileTurningAndFlightFollowsTheNose) {
  ShipWorld w;
  CombatShip* glider = w.spawn();
  glider->glide = true;
  glider->velocity = Vec3(0, 0, -40);
  glider->in_turn = Vec3(0, 1, 0);
  CombatShip* flier = w.spawn(Faction::HOSTILE, Vec3(500, 0, 0));
  flier->velocity = Vec3(0, 0, -40);
  flier->in_turn = Vec3(0, 1, 0);
  flier->in_throttle = 40.0f / TOP;
  w.step(90);
  EXPECT_EQ(glider->velocity, Vec3(0, 0, -40));
  EXPECT_GT(glm::dot(glider->forward_dir(), Vec3(-1, 0, 0)), 0.5f);  // turned well left
  EXPECT_NEAR(glider->world_position().z, -40.0f * 1.5f, 1e-3f);
  // Without glide the velocity swings round toward the nose.
  EXPECT_GT(glm::dot(normalized(flier->velocity), flier->forward_dir()), 0.9f);
}

TEST(Flight, TurnRatesAndDirections) {
  struct Case {
    const char* name;
    Vec3 input;
    bool player, advance;
    Vec3 want_rate;  // settled angular velocity
  } cases[] = {
      {"pitch", Vec3(1, 0, 0), false, false, Vec3(2.0f * 0.72f, 0, 0)},
      {"yaw", Vec3(0, -1, 0), false, false, Vec3(0, -1.5f * 0.72f, 0)},
      {"roll", Vec3(0, 0, 0.5f), false, false, Vec3(0, 0, 0.5f * 3.0f * 0.72f)},
      {"player yaw", Vec3(0, 1, 0), true, false, Vec3(0, 1.5f * 1.45f * 0.72f, 0)},
      {"advancing yaw", Vec3(0, 1, 0), false, true, Vec3(0, 1.5f * 3.5f * 0.72f, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShipWorld w;
    CombatShip* s = w.spawn();
    s->is_player = c.player;
    s->advance = c.advance;
    s->in_turn = c.input;
    // With combat on, the advance mode would write the turn itself.
    AIPilot::all.combat_active = false;
    w.step(1);
    // The first step eases by ease x dt of the way: ease = base x record pitch rate / 2.
    const float base = c.player ? 6.0f * 2.2f : (c.advance ? 12.0f : 6.0f);
    const float first = std::min(std::max(base * 2.0f / 2.0f, 3.0f), 16.0f) / 60.0f;
    EXPECT_NEAR(glm::length(s->angular - c.want_rate * first), 0.0f, 1e-5f);
    w.step(120);
    EXPECT_NEAR(glm::length(s->angular - c.want_rate), 0.0f, 1e-4f);
  }
  // Positive pitch raises the nose, positive yaw turns it left, positive roll leans the up
  // vector toward the left wing.
  ShipWorld w;
  CombatShip* p = w.spawn(Faction::HOSTILE, Vec3(0));
  CombatShip* y = w.spawn(Faction::HOSTILE, Vec3(100, 0, 0));
  CombatShip* r = w.spawn(Faction::HOSTILE, Vec3(200, 0, 0));
  p->in_turn = Vec3(0.3f, 0, 0);
  y->in_turn = Vec3(0, 0.3f, 0);
  r->in_turn = Vec3(0, 0, 0.3f);
  w.step(20);
  EXPECT_GT(p->forward_dir().y, 0.05f);
  EXPECT_LT(y->forward_dir().x, -0.05f);
  EXPECT_LT(r->world_transform().up().x, -0.05f);
}

// World up as seen from the ship: leans toward the ship's right wing when the ship banks left.
float bank_left(const CombatShip& s) {
  const Transform& g = s.world_transform();
  return std::atan2(glm::dot(UP, normalized(g.right())), glm::dot(UP, normalized(g.up())));
}

TEST(Flight, BankAssistRollsIntoTheTurnAndHolds) {
  // The assist only rolls: with no pitch from the pilot a banked yaw lets the nose sink, so
  // the turns here are gentle enough to stay near level for the few seconds measured.
  for (float yaw : {0.3f, -0.5f}) {
    SCOPED_TRACE(yaw);
    ShipWorld w;
    CombatShip* s = w.spawn();
    s->bank_assist = true;
    s->in_throttle = 0.6f;
    s->in_turn = Vec3(0, yaw, 0);
    w.step(90);
    const float want = yaw * glm::radians(45.0f);
    EXPECT_NEAR(bank_left(*s), want, glm::radians(4.0f));
    w.step(60);  // and it stays there rather than rolling on
    EXPECT_NEAR(bank_left(*s), want, glm::radians(4.0f));
    // The pilot's own roll overrides it.
    s->in_turn = Vec3(0, yaw, 0.5f);
    w.step(60);
    EXPECT_GT(std::fabs(bank_left(*s) - want), glm::radians(20.0f));
  }
}

// A planet of sea level 1000 at the origin: floor 1040, top 1300. The player's ship is level
// (nose along -Z, up along +Y) above its north pole unless a case says otherwise.
struct PlanetWorld : ShipWorld {
  explicit PlanetWorld(float altitude = 100.0f, Vec3 axis = Vec3(0.0f), float spin = 0.0f,
                       bool lava = false) {
    SpaceScene::PlanetRecord p;
    p.surface = 1000.0f;
    p.floor = 1040.0f;
    p.top = 1300.0f;
    p.axis = axis;
    p.spin = spin;
    p.lava = lava;
    SpaceScene::register_planet(p, true);  // the zone waits for the player's ship
    player = spawn_player(Vec3(0, 1000.0f + altitude, 0));
  }
  CombatShip* player = nullptr;
};

TEST(FlightPlanet, TheZoneFollowsThePlayer) {
  PlanetWorld w;
  EXPECT_FALSE(SpaceScene::zone.active);
  w.step();
  EXPECT_TRUE(SpaceScene::zone.active);
  w.player->set_position(Vec3(0, 1400, 0));
  w.step();
  EXPECT_FALSE(SpaceScene::zone.active);
}

TEST(FlightPlanet, LevelsRollAndPitch) {
  // Hanging still 5 m over the ground, rolled 40 degrees and nose 0.3 rad up: the assist
  // brings both back to level.
  PlanetWorld w(5.0f);
  w.player->set_basis(basis_from_axis_angle(Vec3(0, 0, 1), glm::radians(40.0f)) *
                      basis_from_axis_angle(RIGHT, 0.3f));
  w.player->glide = true;
  w.step(600);
  const Transform& g = w.player->world_transform();
  const Vec3 out = normalized(g.origin);
  EXPECT_GT(glm::dot(normalized(g.up()), out), 0.98f);
  EXPECT_LT(std::fabs(glm::dot(normalized(g.forward()), out)), 0.08f);
}

TEST(FlightPlanet, APitchOfHalfEndsLevellingAndHold) {
  // Nose 0.3 rad up, climbing away at 10 m/s in glide: with no pitch input the assist pulls
  // the nose down and bleeds the climb; at pitch 0.5 neither happens, exactly as in open space.
  auto fly = [](bool in_zone, float pitch_input, Vec3* vel, float* pitch_rate) {
    std::unique_ptr<PlanetWorld> w = std::make_unique<PlanetWorld>(100.0f);
    if (!in_zone) SpaceScene::clear_planets();
    CombatShip* s = w->player;
    s->set_basis(basis_from_axis_angle(RIGHT, 0.3f));
    s->glide = true;
    s->velocity = Vec3(0, 10, -40);
    s->in_turn = Vec3(pitch_input, 0, 0);
    w->step();
    *vel = s->velocity;
    *pitch_rate = s->angular.x;
  };
  Vec3 v_free, v_hold, v_released;
  float p_free, p_hold, p_released;
  fly(false, 0.5f, &v_free, &p_free);
  fly(true, 0.0f, &v_hold, &p_hold);
  fly(true, 0.5f, &v_released, &p_released);
  EXPECT_LT(v_hold.y, 10.0f - 1e-3f);
  EXPECT_LT(p_hold, 0.0f);
  EXPECT_EQ(v_released, Vec3(0, 10, -40));
  EXPECT_FLOAT_EQ(p_released, p_free);
}

TEST(FlightPlanet, GroundImpactsLandingAndTakeOff) {
  struct Case {
    const char* name;
    float sink;  // m/s toward the planet
    bool want_landed;
  } cases[] = {
      {"hard impact", 60.0f, false},
      {"scrape", 20.0f, false},
      {"touch down", 3.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The impact speed after the step's braking at throttle 0 and the altitude hold (full this
    // near the ground: 0.95 of the radial speed per second); the reference is 0.7 x the
    // record's top speed, 49: above 0.22 of it the ground hurts, up to 1.4 x hull_max.
    const float impact = (c.sink - 1.5f * ACCEL / 60.0f) * (1.0f - 0.95f / 60.0f);
    const float want_damage =
        impact > 0.22f * 49.0f
            ? std::min((impact - 0.22f * 49.0f) / (0.78f * 49.0f), 1.0f) * 200.0f * 1.4f
            : 0.0f;
    PlanetWorld w(1.0f);  // below the floor: ground 1000 + belly 2
    std::vector<std::pair<float, int>> dealt;
    w.bus->damage_dealt.connect([&](Weak<CombatShip>, float a, int s) { dealt.push_back({a, s}); });
    w.player->velocity = Vec3(0, -c.sink, 0);
    w.step();
    EXPECT_NEAR(glm::length(w.player->world_position()), 1002.0f, 1e-3f);
    EXPECT_GE(w.player->velocity.y, 0.0f);  // the inward speed is gone
    EXPECT_EQ(w.player->landed, c.want_landed);
    if (want_damage > 0.0f) {
      // Booked at the ship's centre, which falls in the rear sector; pierce 1.0 on a full
      // sector lets nothing through.
      ASSERT_EQ(dealt.size(), 1u);
      EXPECT_NEAR(dealt[0].first, std::min(want_damage, 150.0f), 1e-2f);
      EXPECT_EQ(dealt[0].second, int(CombatShip::Sector::REAR));
      EXPECT_FLOAT_EQ(w.player->hull, 200.0f);
    } else {
      EXPECT_TRUE(dealt.empty());
    }
  }
  // Landed, the ship settles; lifting off above floor + half the belly ends it.
  PlanetWorld w(1.0f);
  w.player->velocity = Vec3(0, -1, 0);
  w.step(30);
  EXPECT_TRUE(w.player->landed);
  EXPECT_LT(w.player->current_speed(), 0.01f);
  w.player->set_position(Vec3(0, 1003.1f, 0));
  w.step();
  EXPECT_FALSE(w.player->landed);
}

TEST(FlightPlanet, MotionScaleAndCoRotationEndAtTheTop) {
  // Spinning at 0.5 rad/s about +Y; the ship hangs still in glide on the equator.
  PlanetWorld w(250.0f, Vec3(0, 1, 0), 0.5f);
  CombatShip* s = w.player;
  s->set_position(Vec3(1250, 0, 0));
  s->glide = true;
  w.step();
  // Carried along -Z (the spin's direction at +X) by depth (1300 - 1250) / 260.
  const float depth = 50.0f / 260.0f;
  EXPECT_NEAR(s->world_position().z, -0.5f * 1250.0f * depth / 60.0f, 1e-2f);
  // Outward across the top: no carrying once outside.
  s->velocity = Vec3(60, 0, 0);
  w.step(120);
  ASSERT_GT(s->world_position().x, 1300.0f);
  EXPECT_FALSE(SpaceScene::zone.active);
  const Vec3 before = s->world_position();
  w.step();
  // Outside, the ship moves by its own velocity alone.
  EXPECT_NEAR(glm::length(s->world_position() - (before + s->velocity / 60.0f)), 0.0f, 1e-4f);

  // Near the floor the motion is scaled down to 0.06.
  PlanetWorld slow(20.0f);
  slow.player->glide = true;
  slow.player->velocity = Vec3(0, 0, -30);
  slow.step();
  EXPECT_NEAR(slow.player->world_position().z, -30.0f * 0.06f / 60.0f, 1e-4f);
}

TEST(FlightPlanet, LavaWorldsThrowPlumesDeepInTheZone) {
  for (float altitude : {100.0f, 280.0f}) {  // proximity 0.77 and 0.077
    SCOPED_TRACE(altitude);
    PlanetWorld w(altitude, Vec3(0.0f), 0.0f, true);
    w.player->glide = true;
    w.step(180);
    if (altitude > 200.0f) {
      EXPECT_TRUE(w.effects->plumes.empty());
      continue;
    }
    ASSERT_GE(w.effects->plumes.size(), 2u);
    for (const RecordingEffects::Call& p : w.effects->plumes) {
      EXPECT_NEAR(glm::length(p.pos), 1000.0f, 1e-2f);  // on the ground
      EXPECT_NEAR(glm::length(p.dir), 1.0f, 1e-5f);
      EXPECT_GT(glm::dot(p.dir, Vec3(0, 1, 0)), 0.7f);  // under the ship, jittered
    }
  }
}

TEST(FlightEnergy, RegenerationAndSpending) {
  ShipWorld w;
  CombatShip* s = w.spawn();
  s->weapon_energy = 10.0f;
  s->ab_fuel = 0.0f;
  s->ets_weapon = 2.0f;
  w.step(60);
  EXPECT_NEAR(s->weapon_energy, 60.0f, 1e-3f);
  EXPECT_NEAR(s->ab_fuel, 10.0f, 1e-3f);
  // Holding the afterburner keeps the fuel from regenerating even when there is none to burn.
  s->ab_fuel = 0.0f;
  s->in_afterburner = true;
  w.step(60);
  EXPECT_FLOAT_EQ(s->ab_fuel, 0.0f);
  w.step(60);
  EXPECT_FLOAT_EQ(s->weapon_energy, 100.0f);  // up to the maximum

  EXPECT_TRUE(s->spend_weapon_energy(100.0f));
  EXPECT_FLOAT_EQ(s->weapon_energy, 0.0f);
  s->weapon_energy = 5.0f;
  EXPECT_FALSE(s->spend_weapon_energy(5.5f));
  EXPECT_FLOAT_EQ(s->weapon_energy, 5.0f);
}

}  // namespace
}  // namespace vx
