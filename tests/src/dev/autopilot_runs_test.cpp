// The autopilot's flying: the steering law, the throttle of each run, gun discipline, the gun
// and missile choice, the stand-off distance and its throttle bands, torpedo salvos and the
// missile cooldowns, the extend away from a capital, the fading approach offset, cruising
// by an escort, and the planet correction.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "src/data/weapon_data.h"
#include "src/util/lead_calc.h"
#include "src/util/space_scene.h"
#include "tests/src/dev/autopilot_world.h"

namespace vx {
namespace {

constexpr float EPS = 1e-4f;

// --- steering ---

TEST(AutopilotSteer, PitchYawRollFromThePointInTheShipsFrame) {
  ApWorld w;  // the ship at the origin, nose along -Z
  struct Case {
    const char* name;
    Vec3 point;
    float gain;
    Vec3 turn;
  } cases[] = {
      {"ahead", {0, 0, -100}, 2.2f, {0, 0, 0}},
      // (0.6, 0, -0.8) x 1: yaw -0.6, roll 0.36.
      {"right", {60, 0, -80}, 1.0f, {0, -0.6f, 0.36f}},
      {"up and left", {-30, 40, -0}, 1.0f, {0.8f, 0.6f, -0.36f}},
      {"clamped", {60, 0, -80}, 2.2f, {0, -1.0f, 0.792f}},
      // Dead astern and level: a full turn to one side, not a pitch or a stall.
      {"astern", {0, 0, 100}, 2.2f, {0, 1.0f, 0}},
      {"astern, weak gain", {2, 1, 100}, 0.5f, {0.005f, 0.5f, 0.006f}},
      {"on the ship", {0.001f, 0, 0}, 2.2f, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.player->in_turn = Vec3(0.7f);
    w.ap->_steer_to(c.point, c.gain);
    EXPECT_NEAR(w.player->in_turn.x, c.turn.x, 2e-3f);
    EXPECT_NEAR(w.player->in_turn.y, c.turn.y, 2e-3f);
    EXPECT_NEAR(w.player->in_turn.z, c.turn.z, 2e-3f);
  }
}

// --- the attack on a ship ---

TEST(AutopilotAttack, ThrottleByDistanceFromTheHoldPoint) {
  struct Case {
    const char* name;
    bool capital;
    float beyond;  // metres beyond the hold distance
    float throttle;
    bool burner;
  } cases[] = {
      {"fighter 150 m out", false, 150.0f, 0.75f, false},
      {"fighter 161 m out", false, 161.0f, 1.0f, false},
      {"fighter far", false, 700.0f, 1.0f, true},  // 886 m: beyond 650
      {"fighter 20 m out", false, 20.0f, 0.2f, false},
      {"fighter at hold", false, 0.0f, 0.0f, false},
      {"fighter inside", false, -30.0f, 0.0f, false},
      {"capital close", true, 60.0f, 0.55f, false},
      {"capital 200 m out", true, 200.0f, 200.0f / 220.0f, false},
      {"capital far", true, 500.0f, 1.0f, true},  // 670 m: beyond 600
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApWorld w;
    const ShipData* rec = c.capital ? &w.capital : nullptr;
    const float hold = (c.capital ? 60.0f + 110.0f : 6.0f + 180.0f);
    CombatShip* t = w.hostile(Vec3(0, 0, -(hold + c.beyond)), Vec3(0.0f), rec);
    w.ap->_attack(t);
    EXPECT_NEAR(w.player->in_throttle, c.throttle, EPS);
    EXPECT_EQ(w.player->in_afterburner, c.burner);
  }
}

TEST(AutopilotAttack, GunsOnlyInTheConeAndInRange) {
  struct Case {
    const char* name;
    Vec3 at;
    bool rock;
    bool fires;
  } cases[] = {
      {"ahead at 530 m", {0, 0, -530}, false, true},
      {"ahead at 545 m", {0, 0, -545}, false, false},
      // cos = 0.98 < 0.985
      {"off the nose", {0.2f * 400.0f / 0.98f, 0, -400}, false, false},
      {"rock at 640 m", {0, 0, -640}, true, true},
      {"rock at 655 m", {0, 0, -655}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApWorld w;
    WeaponSystem* ws = CombatWorld::weapons(w.player);
    if (c.rock) {
      CombatShip* mule = w.spawn(Faction::FRIENDLY, Vec3(0, 0, -5000), {}, {});
      Asteroid* r = w.rock(c.at, mule, Vec3(0.0f));
      w.ap->_attack_hazard(r);
      EXPECT_NEAR(w.player->in_throttle, std::clamp(glm::length(c.at) / 300.0f, 0.4f, 1.0f), EPS);
      EXPECT_TRUE(w.player->in_afterburner);
    } else {
      w.ap->_attack(w.hostile(c.at));
    }
    EXPECT_EQ(ws->firing_primary, c.fires);
  }
}

TEST(AutopilotAttack, TheLeadSweepsWithTheClock) {
  ApWorld w;
  CombatShip* t = w.hostile(Vec3(0, 0, -400));
  t->velocity = Vec3(50, 0, 0);
  w.ap->_dt = 0.0f;
  // At the sweep's zero and at its peak (0.625 s at 0.4 Hz): 0.13 s and 0.17 s of lead.
  w.clock.set(0.0);
  w.ap->_attack(t);
  const float yaw0 = w.player->in_turn.y;
  w.clock.set(0.625);
  w.ap->_attack(t);
  const float yaw1 = w.player->in_turn.y;
  EXPECT_LT(yaw0, 0.0f);  // led to the right
  EXPECT_LT(yaw1, yaw0);  // further right at the peak
  // The intercept of the lead point at the pulse cannon's 320 m/s, steered at gain 2.2.
  auto yaw_for = [&](float lead) {
    const Vec3 p = Vec3(0, 0, -400) + t->velocity * lead;
    const Vec3 aim = LeadCalc::intercept_point(Vec3(0.0f), p, t->velocity, 320.0f, Vec3(0.0f));
    return std::clamp(-glm::normalize(aim).x * 2.2f, -1.0f, 1.0f);
  };
  EXPECT_NEAR(yaw0, yaw_for(0.13f), 1e-4f);
  EXPECT_NEAR(yaw1, yaw_for(0.17f), 1e-4f);
}

TEST(AutopilotAttack, TheApproachOffsetFadesOverTheLast400m) {
  ApWorld w;
  w.ap->_approach_side = 0.5f;
  w.ap->_approach_vert = 0.0f;
  const float h = 186.0f;
  struct Case {
    float d, size;
  } cases[] = {{h + 800.0f, (h + 800.0f) * 0.22f * 0.5f},
               {h + 200.0f, (h + 200.0f) * 0.22f * 0.5f * 0.5f},
               {h, 0.0f},
               {h - 50.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    const Vec3 off = w.ap->_approach_offset(Vec3(0, 0, -c.d), c.d, h);
    EXPECT_NEAR(glm::length(off), c.size, 1e-3f);
    if (c.size > 0.0f) {
      EXPECT_GT(off.x, 0.0f);  // along f x up: the world's right here
    }
  }
  // High or low: along up = right x f.
  w.ap->_approach_side = 0.0f;
  w.ap->_approach_vert = -0.4f;
  EXPECT_LT(w.ap->_approach_offset(Vec3(0, 0, -1000), 1000.0f, h).y, 0.0f);
  // Straight approaches and a target on top of the ship: none.
  w.ap->_approach_vert = 0.005f;
  EXPECT_EQ(w.ap->_approach_offset(Vec3(0, 0, -1000), 1000.0f, h), Vec3(0.0f));
  w.ap->_approach_vert = 0.4f;
  EXPECT_EQ(w.ap->_approach_offset(Vec3(0, 0, -0.5f), 1000.0f, h), Vec3(0.0f));
}

// --- weapon choice ---

TEST(AutopilotWeapons, GunBankForShieldsThenHull) {
  // Pulse cannon 8/5, heavy blaster 14/18, mass driver 4/22, flux lance 26/4.
  struct Case {
    const char* name;
    std::vector<std::string> guns;
    float shields;  // fraction
    int bank;
  } cases[] = {
      {"shields up", {"pulse_cannon", "mass_driver", "flux_beam"}, 0.5f, 2},
      {"shields down", {"pulse_cannon", "mass_driver", "flux_beam"}, 0.05f, 1},
      {"shields nearly down", {"pulse_cannon", "heavy_blaster"}, 0.07f, 1},
      {"shields up, blaster", {"heavy_blaster", "pulse_cannon"}, 0.5f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApWorld w(c.guns);
    CombatShip* t = w.hostile(Vec3(0, 0, -300));
    for (float& s : t->shields) s = t->shield_max * c.shields;
    w.ap->_select_primary_for(t);
    EXPECT_EQ(CombatWorld::weapons(w.player)->active_primary_bank, c.bank);
  }
  // Ties go to the lower index; rocks always by hull damage.
  ApWorld w({"mass_driver", "flux_beam"});
  WeaponSystem* ws = CombatWorld::weapons(w.player);
  ws->select_primary(1);
  w.ap->_select_primary_for_hull();
  EXPECT_EQ(ws->active_primary_bank, 0);
  WeaponData twin = *w.weapon("mass_driver");
  ws->primary_banks[1].weapon = &twin;
  ws->select_primary(1);
  w.ap->_select_primary_for_hull();
  EXPECT_EQ(ws->active_primary_bank, 0);
}

TEST(AutopilotWeapons, StandoffDistanceAndThrottleBands) {
  // Torpedo 900 m of reach: 0.65 x 900 = 585, + the capital's 60 m.
  ApWorld w({"pulse_cannon"}, {"torpedo", "rocket_dumb"});
  CombatShip* cap = w.hostile(Vec3(0, 0, -2000), Vec3(0.0f), &w.capital);
  EXPECT_TRUE(w.ap->_has_standoff_weapon());
  EXPECT_TRUE(Autopilot::_torpedo_worthy(cap));
  const float s = 585.0f + 60.0f;
  EXPECT_NEAR(w.ap->_standoff_dist(cap), s, EPS);
  struct Band {
    float d, throttle;
    bool burner;
  } bands[] = {{s + 600.0f, 1.0f, true}, {1.3f * s, 1.0f, false}, {1.1f * s, 0.35f, false},
               {0.8f * s, 0.35f, false}, {0.6f * s, 0.0f, false}};
  for (const Band& b : bands) {
    SCOPED_TRACE(b.d);
    cap->set_position(Vec3(0, 0, -b.d));
    w.ap->_attack(cap);
    EXPECT_NEAR(w.player->in_throttle, b.throttle, EPS);
    EXPECT_EQ(w.player->in_afterburner, b.burner);
    EXPECT_FLOAT_EQ(w.ap->_extend_t, 0.0f);  // no extend on a stand-off run
  }
  // Without ammunition the stand-off weapon is gone: the floor of 250 m, and no stand-off.
  CombatWorld::weapons(w.player)->banks[0].ammo = 0;
  EXPECT_FALSE(w.ap->_has_standoff_weapon());
  EXPECT_NEAR(w.ap->_standoff_dist(cap), 250.0f + 60.0f, EPS);
  // Who is worth a torpedo.
  ShipData rec = w.fighter;
  for (const char* cls : {"station", "transport", "cargo", "freighter", "hauler", "capital"}) {
    rec.ship_class = cls;
    EXPECT_TRUE(Autopilot::_torpedo_worthy(w.hostile(Vec3(0, 0, 900), Vec3(0.0f), &rec))) << cls;
  }
  rec.ship_class = "interceptor";
  EXPECT_FALSE(Autopilot::_torpedo_worthy(w.hostile(Vec3(0, 0, 900), Vec3(0.0f), &rec)));
}

// A completed lock on t, as the lock system leaves it.
void lock_on(ApWorld& w, CombatShip* t) {
  LockSystem* ls = CombatWorld::lock(w.player);
  ls->locked = true;
  ls->locked_target = t;
}

TEST(AutopilotWeapons, TorpedoSalvosOfTwoThenTheirFlightTime) {
  ApWorld w({"pulse_cannon"}, {"missile_heat", "torpedo"});
  WeaponSystem* ws = CombatWorld::weapons(w.player);
  ws->setup({"pulse_cannon"}, {"missile_heat", "torpedo"}, Dict{{"torpedo", 6}, {"missile_heat", 10}});
  CombatShip* cap = w.hostile(Vec3(0, 0, -700), Vec3(0.0f), &w.capital);
  const float d = 700.0f;
  auto ready = [&] {
    for (auto& b : ws->banks) b.cd = 0.0;
  };
  // No lock: the torpedo rule holds the step, and no other missile goes either.
  w.ap->_try_missile(cap, d);
  EXPECT_EQ(ws->banks[1].ammo, 6);
  EXPECT_EQ(ws->banks[0].ammo, 10);
  EXPECT_EQ(ws->active_bank, 1);
  lock_on(w, cap);
  w.ap->_try_missile(cap, d);
  EXPECT_EQ(ws->banks[1].ammo, 5);
  EXPECT_FLOAT_EQ(w.ap->_salvo_gap, 0.6f);
  // The gap holds the second one.
  ready();
  w.ap->_try_missile(cap, d);
  EXPECT_EQ(ws->banks[1].ammo, 5);
  w.ap->_salvo_gap = 0.0f;
  w.ap->_try_missile(cap, d);
  EXPECT_EQ(ws->banks[1].ammo, 4);
  // Then the pair's flight time plus 2 s (the torpedo's 27 m/s counted as at least 50), in
  // which the other missiles are free.
  EXPECT_NEAR(w.ap->_salvo_wait, d / 50.0f + 2.0f, 1e-3f);
  EXPECT_EQ(w.ap->_salvo_left, 0);
  ready();
  w.ap->_try_missile(cap, d);
  EXPECT_EQ(ws->banks[0].ammo, 9);
  EXPECT_FLOAT_EQ(w.ap->_missile_cd, Autopilot::MISSILE_CD);
  EXPECT_EQ(ws->banks[1].ammo, 4);
  // Over: the next pair.
  w.ap->_salvo_wait = 0.0f;
  ready();
  w.ap->_try_missile(cap, d);
  EXPECT_EQ(ws->banks[1].ammo, 3);
  // A new target starts its own salvo at once.
  CombatShip* other = w.hostile(Vec3(0, 0, 700), Vec3(0.0f), &w.capital);
  lock_on(w, other);
  w.ap->_salvo_gap = 0.3f;
  ready();
  w.ap->_try_missile(other, d);
  EXPECT_EQ(ws->banks[1].ammo, 2);
  EXPECT_EQ(w.ap->_salvo_target.get(), other);
}

TEST(AutopilotWeapons, MissileCooldownsAndNoneAtRocks) {
  {
    // A lock-on missile only on a lock on this very target; 2.5 s after it.
    ApWorld w({"pulse_cannon"}, {"missile_heat"});
    WeaponSystem* ws = CombatWorld::weapons(w.player);
    CombatShip* t = w.hostile(Vec3(0, 0, -400));
    CombatShip* other = w.hostile(Vec3(0, 0, 400));
    const int ammo = ws->banks[0].ammo;
    w.ap->_try_missile(t, 400.0f);
    lock_on(w, other);
    w.ap->_try_missile(t, 400.0f);
    EXPECT_EQ(ws->banks[0].ammo, ammo);
    lock_on(w, t);
    w.ap->_try_missile(t, 400.0f);
    EXPECT_EQ(ws->banks[0].ammo, ammo - 1);
    EXPECT_FLOAT_EQ(w.ap->_missile_cd, 2.5f);
    ws->banks[0].cd = 0.0;
    w.ap->_try_missile(t, 400.0f);
    EXPECT_EQ(ws->banks[0].ammo, ammo - 1);  // the cooldown holds it
  }
  // An unguided rocket (600 m/s for 4 s: 2.4 km, so 2160 m at most) in the tight cone only;
  // 1.5 s after it.
  struct Case {
    const char* name;
    Vec3 at;
    bool fires;
  } cases[] = {{"dead ahead", {0, 0, -500}, true},
               {"just off", {500.0f * 0.11f, 0, -500}, false},
               {"beyond its reach", {0, 0, -2200}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApWorld w({"pulse_cannon"}, {"rocket_dumb"});
    WeaponSystem* ws = CombatWorld::weapons(w.player);
    CombatShip* t = w.hostile(c.at);
    const int ammo = ws->banks[0].ammo;
    w.ap->_try_missile(t, glm::length(c.at));
    EXPECT_EQ(ws->banks[0].ammo, c.fires ? ammo - 1 : ammo);
    EXPECT_FLOAT_EQ(w.ap->_missile_cd, c.fires ? 1.5f : 0.0f);
  }
  // Rocks get guns only.
  ApWorld w({"pulse_cannon"}, {"rocket_dumb"});
  WeaponSystem* ws = CombatWorld::weapons(w.player);
  CombatShip* mule = w.spawn(Faction::FRIENDLY, Vec3(0, 0, -5000), {}, {});
  const int ammo = ws->banks[0].ammo;
  w.ap->_attack_hazard(w.rock(Vec3(0, 0, -300), mule, Vec3(0.0f)));
  EXPECT_EQ(ws->banks[0].ammo, ammo);
  EXPECT_TRUE(ws->firing_primary);
}

// --- manoeuvres ---

TEST(AutopilotManoeuvres, AnExtendAwayFromACapitalThenBackIn) {
  // Guns and rockets only: no stand-off weapon, so the run goes in to radius + 110.
  ApWorld w({"pulse_cannon"}, {"rocket_dumb"});
  CombatShip* cap = w.hostile(Vec3(0, 0, -300), Vec3(0.0f), &w.capital);
  w.ap->set_mode(Autopilot::Mode::AUTO);
  w.step();
  ASSERT_EQ(w.ap->_ap_target.get(), cap);
  EXPECT_FLOAT_EQ(w.ap->_extend_t, 0.0f);
  // Inside 170 m the extend starts: 1.6 to 2.2 s, away from the capital.
  cap->set_position(Vec3(0, 0, -160));
  w.step();
  const float len = w.ap->_extend_t;
  EXPECT_GE(len, 1.6f - 1.0f / 60.0f);
  EXPECT_LE(len, 2.2f);
  const Vec3 dir = w.ap->_extend_dir;
  EXPECT_GT(dir.z, 0.8f);  // mostly away from the capital, which lies ahead
  // Nose still on the capital: no thrust until it points away.
  w.step();
  EXPECT_EQ(w.player->in_throttle, 0.0f);
  EXPECT_FALSE(w.player->in_afterburner);
  EXPECT_FALSE(CombatWorld::weapons(w.player)->firing_primary);
  // Turning hard at gain 2.8 toward the point behind.
  EXPECT_NEAR(std::max(std::abs(w.player->in_turn.x), std::abs(w.player->in_turn.y)), 1.0f, EPS);
  w.player->set_basis(facing(dir));
  w.step();
  EXPECT_EQ(w.player->in_throttle, 1.0f);
  EXPECT_TRUE(w.player->in_afterburner);
  // When it runs out, back in at the capital.
  int steps = 0;
  while (w.ap->_extend_t > 0.0f && steps < 300) {
    w.step();
    ++steps;
  }
  EXPECT_LE(steps, int(len * 60.0f) + 1);
  cap->set_position(w.player->world_position() + w.player->forward_dir() * 400.0f);
  w.step();
  EXPECT_FLOAT_EQ(w.ap->_extend_t, 0.0f);
  EXPECT_GT(w.player->in_throttle, 0.5f);
}

TEST(AutopilotManoeuvres, CruiseToTheEscortThenWander) {
  ApWorld w;
  CombatShip* escort = w.spawn(Faction::FRIENDLY, Vec3(500, 0, 0), {}, {});
  w.host->escort_list = {nullptr, escort};
  WeaponSystem* ws = CombatWorld::weapons(w.player);
  ws->firing_primary = true;
  w.ap->_cruise();
  EXPECT_FLOAT_EQ(w.player->in_throttle, 1.0f);  // clamp(500 / 400)
  EXPECT_LT(w.player->in_turn.y, 0.0f);           // toward the right
  EXPECT_FALSE(ws->firing_primary);
  escort->set_position(Vec3(300, 0, 0));
  w.ap->_cruise();
  EXPECT_FLOAT_EQ(w.player->in_throttle, 0.75f);
  // Within 220 m: the slow wander ahead, by the clock.
  escort->set_position(Vec3(200, 0, 0));
  w.clock.set(0.0);
  w.ap->_cruise();
  EXPECT_FLOAT_EQ(w.player->in_throttle, 0.28f);
  // t = 0: drift = up x 0.25 sin(1.3); the point 150 m ahead, 55 x that above.
  const Vec3 p(0.0f, 55.0f * 0.25f * std::sin(1.3f), -150.0f);
  EXPECT_NEAR(w.player->in_turn.x, glm::normalize(p).y * 0.8f, 1e-4f);
  EXPECT_NEAR(w.player->in_turn.y, 0.0f, 1e-4f);
  w.clock.set(10.0);
  w.ap->_cruise();
  EXPECT_LT(w.player->in_turn.y, 0.0f);  // 0.6 sin(1.6) of the right axis
}

// The atmosphere zone is class-wide: put it back however the test ends.
struct ZoneGuard {
  ~ZoneGuard() { SpaceScene::zone = {}; }
};

TEST(AutopilotManoeuvres, TurnsAwayFromThePlanet) {
  ApWorld w;
  ZoneGuard guard;
  const float top = 1000.0f;
  SpaceScene::zone.active = true;
  SpaceScene::zone.top = top;
  SpaceScene::zone.center = Vec3(0, 0, -2000);
  struct Case {
    float d;
    float weight;
    bool capped;
  } cases[] = {{1.6f * top, 0.0f, false}, {1.4f * top, 0.25f, false}, {1.2f * top, 0.75f, true},
               {1.0f * top, 1.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    // Nose straight at the centre: the tangent has no length, so the escape point is outward,
    // dead astern, where yaw and pitch read 0 (a turn the planet makes by the blend alone).
    w.player->set_position(Vec3(0, 0, -2000 + c.d));
    w.player->in_turn = Vec3(0.5f, 0.5f, 0.3f);
    w.player->in_throttle = 0.9f;
    w.ap->_avoid_planet();
    EXPECT_NEAR(w.player->in_turn.x, 0.5f * (1.0f - c.weight), 1e-4f);
    EXPECT_NEAR(w.player->in_turn.y, 0.5f * (1.0f - c.weight), 1e-4f);
    EXPECT_FLOAT_EQ(w.player->in_turn.z, 0.3f);  // roll untouched
    EXPECT_FLOAT_EQ(w.player->in_throttle, c.capped ? 0.4f : 0.9f);
  }
  // Flying past the planet rather than at it: the nose bends outward, no throttle cap.
  w.player->set_position(Vec3(0, 0, -2000 + 1.2f * top));
  w.player->set_basis(facing(Vec3(1, 0, 0)));
  w.player->in_turn = Vec3(0.0f);
  w.player->in_throttle = 0.9f;
  w.ap->_avoid_planet();
  EXPECT_FLOAT_EQ(w.player->in_throttle, 0.9f);
  EXPECT_GT(glm::length(w.player->in_turn), 0.1f);
}

}  // namespace
}  // namespace vx
