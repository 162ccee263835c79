// The arcade gallery on the mission runner, headless at a fixed step: the block, the player's
// set-up and flight, endless spawning and culling, the wave stages, rails and entry paths,
// and the sector re-roll.
#include "src/mission/arcade_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/core/canvas_layer.h"
#include "engine/render/light.h"
#include "src/ai/ai_pilot.h"
#include "src/combat/weapon_system.h"
#include "src/core/game_data.h"
#include "src/effects/sun_glare.h"
#include "src/game/ship_spawner.h"
#include "src/ship/camera_rig.h"
#include "src/ship/player_controller.h"
#include "src/util/space_scene.h"
#include "tests/support/math_expect.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

// A mission holding only the gallery block (and whatever the case adds).
struct ArcadeWorld : MissionWorld {
  // The record starts as the barest mission, takes the case's extras, then the block, and is
  // opened last. An "arcade" key inside extra would therefore be replaced by block.
  explicit ArcadeWorld(const Dict& block, Dict extra = Dict::object()) {
    Dict record{{"id", "arcade_case"}, {"player_start", Dict::array({0, 0, 0})}, {"asteroids", false},
                {"spawns", Dict::array()}, {"objectives", Dict::array()}, {"events", Dict::array()}};
    // Extras win over the empty defaults: a case that passes its own "spawns" replaces the empty
    // array rather than adding to it.
    for (auto& [k, v] : extra.items()) record[k] = v;
    record["arcade"] = block;
    open_record(record);
    // Null when no runner was made or it holds no gallery, so a case that doubts its set-up should
    // assert on it before use.
    arcade = runner ? runner->find<ArcadeRun>("Arcade") : nullptr;
  }
  CombatShip* player() const { return runner->player.get(); }
  CameraRig* cam() const { return runner->camera.get(); }
  // Frames until fn holds (at most n); whether it did.
  template <class F>
  bool run_until(F fn, int n) {
    // The condition is tested before each step, so a case that already holds costs no frame. After
    // n steps the return below tests it once more, which catches a change made by the last step.
    for (int i = 0; i < n; ++i) {
      if (fn()) return true;
      step(1);
    }
    return fn();
  }
  ArcadeRun* arcade = nullptr;
};

// --- the block ---

TEST(ArcadeBlock, DefaultsWholeNumbersAndValuesOfTheWrongKind) {
  // An empty object supplies no key, so these expectations pin down the full set of defaults.
  // Changing a default in the block has to be matched here, and in the cases below that rely on
  // the defaults.
  const ArcadeBlock d = ArcadeBlock::read(Dict::object());
  EXPECT_DOUBLE_EQ(d.interval, 1.35);
  EXPECT_EQ(d.max_active, 9);
  EXPECT_EQ(d.group_max, 3);
  EXPECT_DOUBLE_EQ(d.speed_min, 32.0);
  EXPECT_DOUBLE_EQ(d.speed_max, 80.0);
  EXPECT_DOUBLE_EQ(d.dist_min, 120.0);
  EXPECT_DOUBLE_EQ(d.dist_max, 420.0);
  EXPECT_DOUBLE_EQ(d.cap_chance, 0.08);
  EXPECT_DOUBLE_EQ(d.cap_dist_min, 520.0);
  EXPECT_DOUBLE_EQ(d.cap_dist_max, 900.0);
  EXPECT_DOUBLE_EQ(d.cruise, 42.0);
  EXPECT_DOUBLE_EQ(d.turn_rate, 0.28);
  EXPECT_DOUBLE_EQ(d.cam_dist, 9.0);
  EXPECT_DOUBLE_EQ(d.cam_height, 5.2);
  EXPECT_DOUBLE_EQ(d.enemy_hull_scale, 0.18);
  EXPECT_DOUBLE_EQ(d.enemy_shield, 8.0);
  EXPECT_DOUBLE_EQ(d.target_lock_px, 240.0);
  EXPECT_EQ(d.kinds, (std::vector<std::string>{"fighter_interceptor", "fighter_assault", "fighter_heavy", "bomber"}));
  EXPECT_EQ(d.cap_kinds, (std::vector<std::string>{"cap_corvette", "cap_destroyer"}));
  EXPECT_FALSE(d.is_static || d.lateral || d.clean_flight || d.no_markers || d.waves);
  EXPECT_DOUBLE_EQ(d.cap_hull_scale, 0.0);
  EXPECT_EQ(d.cap_hits, 0);

  // Each value here is off in its own way. Fractions are cut, not rounded (4.9 gives 4, 12.5 gives
  // 12), while a string, a null or a number used as a flag leaves the default in place.
  const ArcadeBlock b = ArcadeBlock::read(Dict::parse(R"({
    "max_active": 4.9, "group_max": 0, "cap_hits": 12.5, "interval": "fast", "cruise": 10,
    "static": 1, "waves": true, "kinds": "bomber", "cap_kinds": ["cap_corvette", 7],
    "speed_min": null, "lateral": "yes"
  })"));
  EXPECT_EQ(b.max_active, 4);
  EXPECT_EQ(b.group_max, 1) << "0 counts as 1";
  EXPECT_EQ(b.cap_hits, 12);
  EXPECT_DOUBLE_EQ(b.interval, 1.35);
  EXPECT_DOUBLE_EQ(b.cruise, 10.0);
  EXPECT_FALSE(b.is_static) << "a flag is a boolean";
  EXPECT_TRUE(b.waves);
  // A bare string is not taken as a list of one: the whole default list stays. An array is read
  // item by item instead, so below the 7 is dropped and "cap_corvette" is kept.
  EXPECT_EQ(b.kinds, d.kinds);
  EXPECT_EQ(b.cap_kinds, (std::vector<std::string>{"cap_corvette"}));
  EXPECT_DOUBLE_EQ(b.speed_min, 32.0);
  EXPECT_FALSE(b.lateral);
  // The floor of 1 holds for negative sizes as well as for 0.
  EXPECT_EQ(ArcadeBlock::read(Dict::parse(R"({"group_max": -4})")).group_max, 1);
  // A block that is an array rather than an object reads as if it were empty.
  EXPECT_EQ(ArcadeBlock::read(Dict::parse("[1]")).max_active, 9);
}

// --- set-up ---

TEST(ArcadeRun, SetUpTakesOverThePlayersShipAndHidesTheMissionHud) {
  ArcadeWorld w(Dict{{"cam_dist", 11.0}, {"cam_height", 3.0}});
  ASSERT_NE(w.arcade, nullptr);
  ASSERT_NE(w.player(), nullptr);
  EXPECT_TRUE(w.arcade->is_set_up());
  EXPECT_EQ(w.runner->_arcade.get(), w.arcade);
  EXPECT_TRUE(w.runner->_running) << "the gallery begins at once, without an intro";
  CombatShip* ship = w.player();
  EXPECT_TRUE(ship->invulnerable);
  EXPECT_FLOAT_EQ(ship->in_throttle, 0.7f);
  // The gallery's own physics step writes the ship's transform and velocity, so the body's physics
  // and the player's controller are both off; either one left on would move the ship a second
  // time.
  EXPECT_FALSE(ship->is_physics_enabled());
  auto* pc = ship->find<PlayerController>("PlayerController");
  ASSERT_NE(pc, nullptr);
  EXPECT_FALSE(pc->enabled);
  auto* ws = ship->find<WeaponSystem>("WeaponSystem");
  ASSERT_NE(ws, nullptr);
  ASSERT_NE(ws->active_primary(), nullptr);
  EXPECT_EQ(ws->active_primary()->id, "arcade_pulse");
  EXPECT_FLOAT_EQ(w.cam()->chase_distance, 11.0f);
  EXPECT_FLOAT_EQ(w.cam()->chase_height, 3.0f);
  EXPECT_DOUBLE_EQ(w.arcade->_bolt_speed, 360.0);
  // The runner's HUD layers come after the gallery; the deferred step hides them.
  w.step(1);
  for (const char* name : {"HUDLayer", "TouchLayer"}) {
    auto* layer = w.runner->find<CanvasLayer>(name);
    ASSERT_NE(layer, nullptr) << name;
    EXPECT_FALSE(layer->is_visible()) << name;
  }
}

// --- the player's flight ---

TEST(ArcadeRun, PointsOfInterest) {
  ArcadeWorld w(Dict::object(), Dict{{"space", {{"planet", {{"pos", {300, -100, -2000}}}}}}});
  ArcadeRun* a = w.arcade;
  ASSERT_TRUE(a->_planet_pos.has_value());
  expect_vec(*a->_planet_pos, Vec3(300.0f, -100.0f, -2000.0f), 1e-4f);
  // Chosen at the first physics step, the next one 7 to 12 s later.
  w.step(1);
  // The timer was drawn and then may have run for one step of 1/60 s, about 0.017 s, hence the
  // slack of 0.02 under the lower bound.
  EXPECT_GT(a->_poi_t, 7.0 - 0.02);
  EXPECT_LT(a->_poi_t, 12.0);

  CombatShip* ship = w.player();
  // Just over 1600 from the origin the choice is no longer random: it is the origin itself,
  // compared with no tolerance, which brings a ship that has strayed back to the middle.
  ship->set_world_position(Vec3(1601.0f, 0.0f, 0.0f));
  expect_vec(a->choose_poi(), Vec3(0.0f), 0.0f);

  ship->set_world_transform(Transform(Mat3(1.0f), Vec3(100.0f, 0.0f, 0.0f)));
  // The sun's point is 6000 out from the ship, not from the origin. Placing the ship at x = 100
  // makes the two differ, so the 0.01 match below would fail for a point measured from the origin.
  const Vec3 sun_point = Vec3(100.0f, 0.0f, 0.0f) + SpaceScene::scene.active_sun * 6000.0f;
  int sun = 0, planet = 0, ahead = 0;
  for (int i = 0; i < 600; ++i) {
    const Vec3 p = a->choose_poi();
    if (glm::length(p - sun_point) < 0.01f) {
      ++sun;
    } else if (glm::length(p - *a->_planet_pos) < 0.01f) {
      ++planet;
    } else {
      const Vec3 d = p - Vec3(100.0f, 0.0f, 0.0f);
      // The third kind of point lies 4000 from the ship in a direction scattered about FORWARD.
      // The dot product stays under 1, so it is not dead ahead, and over 0.3, so it is within
      // about 72 degrees.
      EXPECT_NEAR(glm::length(d), 4000.0f, 0.5f);
      EXPECT_LT(glm::dot(normalized(d), FORWARD), 1.0f);
      EXPECT_GT(glm::dot(normalized(d), FORWARD), 0.3f) << "mostly ahead";
      ++ahead;
    }
  }
  // Three equally likely choices over 600 draws give 200 each, with a standard deviation of about
  // 11.5. The tolerance of 45 is nearly four of those, so an uneven split shows while ordinary
  // scatter passes.
  for (int n : {sun, planet, ahead}) EXPECT_NEAR(n, 200, 45);
}

// Drives on_physics_step directly with chosen steps instead of stepping the world, so the turn and
// the move can be worked out by hand.
TEST(ArcadeRun, SteeringTurnsByTheRateAndCruises) {
  ArcadeWorld w(Dict{{"turn_rate", 0.5}, {"cruise", 30.0}});
  ArcadeRun* a = w.arcade;
  CombatShip* ship = w.player();
  ship->set_world_transform(Transform(Mat3(1.0f), Vec3(0.0f)));
  a->_poi = Vec3(1000.0f, 0.0f, 0.0f);  // a right angle to the right
  // A long time left on the timer keeps the first step from choosing another point in place of the
  // one set above.
  a->_poi_t = 100.0;
  const double dt = 0.1;
  a->on_physics_step(dt);
  // turn_rate is the share of the remaining angle turned per second, not an angle per second: 0.5
  // x 0.1 s is 5 percent of the right angle, so 4.5 degrees or 0.0785 rad.
  const float turned = 0.5f * 0.1f * PI * 0.5f;
  const Vec3 fwd(std::sin(turned), 0.0f, -std::cos(turned));
  expect_vec(ship->forward_dir(), fwd, 1e-4f);
  // The move of 30 x 0.1 s = 3 units runs along the new heading, so the ship turns first and then
  // advances. Swapping the two would put it on the old heading and fail here.
  expect_vec(ship->world_position(), fwd * 3.0f, 1e-4f);
  expect_vec(ship->velocity, fwd * 30.0f, 1e-4f);
  expect_vec(normalized(ship->world_transform().basis[1]), UP, 1e-4f);
  // A huge step turns all the way, never past.
  a->on_physics_step(100.0);
  // The share would be 0.5 x 100 = 50 and has to be held at 1. The aim is measured from where the
  // ship stood before this step, and _poi is read back afterwards because 100 s outlasts the 99.9
  // s left on its timer.
  EXPECT_GT(glm::dot(ship->forward_dir(), normalized(a->_poi - fwd * 3.0f)), 0.9999f);
}

TEST(ArcadeRun, StaticShipNeverMovesAndIsHiddenWhileTheCameraChasesIt) {
  ArcadeWorld w(Dict{{"static", true}});
  CombatShip* ship = w.player();
  const Vec3 at = ship->world_position();
  w.step(240);
  // Four seconds of stepping with zero tolerance: a static ship is not moved by even a rounding
  // error.
  expect_vec(ship->world_position(), at, 0.0f);
  expect_vec(ship->velocity, Vec3(0.0f), 0.0f);
  int glows = 0;
  for (const auto& c : ship->children()) glows += c->name().find("Glow") != std::string::npos;
  EXPECT_EQ(glows, 0) << "nor its engine glows";
  if (WorldNode* v = ship->visual()) {
    EXPECT_FALSE(v->is_visible());
  }
  // Hiding the visual leaves the ship itself in place as the camera's target, so the chase view
  // still has something to follow.
  EXPECT_EQ(w.cam()->target.get(), ship);
  EXPECT_LT(glm::length(w.cam()->world_position() - at), 30.0f);
}

// --- endless mode ---

TEST(ArcadeEndless, GroupSizesAtGroupMaxThree) {
  ArcadeWorld w(Dict::object());
  ArcadeRun* a = w.arcade;
  // Seeding after set-up drops whatever the generator had already used, so the 60000 draws are the
  // same on each run.
  a->_rng.seed_with(99);
  // Indexed by group size, 0 to the group_max of 3. Slot 0 is there to show that an empty group is
  // not drawn.
  int counts[4] = {0, 0, 0, 0};
  constexpr int N = 60000;
  for (int i = 0; i < N; ++i) ++counts[a->draw_group_size()];
  EXPECT_EQ(counts[0], 0);
  // With 60000 draws the standard deviation of a share is at most about 0.002, so 0.01 tells these
  // thirds, halves and sixths from an even split.
  EXPECT_NEAR(counts[1] / double(N), 1.0 / 3.0, 0.01);
  EXPECT_NEAR(counts[2] / double(N), 1.0 / 2.0, 0.01);
  EXPECT_NEAR(counts[3] / double(N), 1.0 / 6.0, 0.01);
  // A group of one never becomes none.
  a->_block.group_max = 1;
  for (int i = 0; i < 200; ++i) ASSERT_EQ(a->draw_group_size(), 1);
}

TEST(ArcadeEndless, FightersComeInGroupsInFrontAndACapitalAlone) {
  {
    SCOPED_TRACE("fighters");
    // One ship kind, no capitals and a long interval leave a single group to look at: the next is
    // at least 75 s off, far beyond the 60 frames waited.
    ArcadeWorld w(Dict{{"kinds", {"fighter_heavy"}}, {"cap_chance", 0.0}, {"interval", 100.0}});
    ArcadeRun* a = w.arcade;
    ASSERT_TRUE(w.run_until([&] { return !a->_foes.empty(); }, 60));
    EXPECT_GE(a->_foes.size(), 1u);
    EXPECT_LE(a->_foes.size(), 3u);
    EXPECT_GT(a->_spawn_t, 100.0 * 0.75 - 0.1);
    const Vec3 c = w.cam()->world_position(), f = w.cam()->forward();
    for (const auto& wk : a->_foes) {
      const CombatShip* s = wk.get();
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->ship_kind, "fighter_heavy");
      EXPECT_EQ(s->faction, Faction::HOSTILE);
      EXPECT_FLOAT_EQ(s->hull_scale, 0.18f);
      EXPECT_FLOAT_EQ(s->shield_max, 8.0f);
      // The shield_max of 8 is spread over the entries, each starting at a quarter of it.
      for (float sh : s->shields) EXPECT_FLOAT_EQ(sh, 2.0f);
      EXPECT_EQ(s->find_child("AIPilot"), nullptr) << "inert";
      const float depth = glm::dot(s->world_position() - c, f);
      // Depth is measured along the camera's forward axis. The bounds are 0.7 x dist_min and 1.3 x
      // dist_max with 60 units more on either side, so 24 to 606.
      EXPECT_GT(depth, 120.0f * 0.7f - 60.0f);
      EXPECT_LT(depth, 420.0f * 1.3f + 60.0f);
      const float speed = glm::length(s->velocity);
      // The drawn speed is held to the ship's own max_speed, so a kind slower than 32 would sit
      // below speed_min; both bounds take the smaller value.
      EXPECT_GE(speed, std::min(32.0f, s->data->max_speed) - 0.01f);
      EXPECT_LE(speed, std::min(80.0f, s->data->max_speed) + 0.01f);
    }
  }
  {
    SCOPED_TRACE("capital");
    // Equal speed limits take the chance out of the speed: 0.4 x 50 = 20 for a capital, or the
    // ship's max_speed if that is lower.
    ArcadeWorld w(Dict{{"cap_chance", 1.0}, {"speed_min", 50.0}, {"speed_max", 50.0}, {"cap_kinds", {"cap_corvette"}},
                       {"cap_hits", 10}});
    ArcadeRun* a = w.arcade;
    ASSERT_TRUE(w.run_until([&] { return !a->_foes.empty(); }, 60));
    ASSERT_EQ(a->_foes.size(), 1u);
    const CombatShip* s = a->_foes[0].get();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->is_capital());
    EXPECT_FLOAT_EQ(glm::length(s->velocity), std::min(20.0f, s->data->max_speed)) << "0.4 x speed";
    // cap_hits reaches the ship as a hull scale worked out by hull_factor_for_hits. This checks
    // that the two agree, not the factor itself.
    EXPECT_NEAR(s->hull_scale, a->hull_factor_for_hits("cap_corvette", 10), 1e-6);
    EXPECT_FLOAT_EQ(s->sub_hp_scale, 0.02f);
    // The same 0.7 and 1.3 factors now apply to the cap_dist pair, with 1 unit of slack: 363 to
    // 1171.
    const float depth = glm::dot(s->world_position() - w.cam()->world_position(), w.cam()->forward());
    EXPECT_GT(depth, 520.0f * 0.7f - 1.0f);
    EXPECT_LT(depth, 900.0f * 1.3f + 1.0f);
  }
}

TEST(ArcadeEndless, LateralFoesCrossSidewaysAndCleanFlightKeepsThemLevel) {
  ArcadeWorld w(Dict{{"lateral", true}, {"clean_flight", true}, {"cap_chance", 0.0}, {"group_max", 1}});
  ArcadeRun* a = w.arcade;
  // A timer this far off stops the step from spawning, so the foes counted below are just those
  // made by the loop.
  a->_spawn_t = 1e9;
  w.step(2);
  const Vec3 r = normalized(w.cam()->world_transform().basis[0]);
  // Forty calls give forty foes although max_active is 9 by default: the limit is kept by the
  // timer's step and not by spawn_endless. No step follows, so nothing is culled before the
  // checks.
  for (int i = 0; i < 40; ++i) a->spawn_endless();
  ASSERT_EQ(a->_foes.size(), 40u);
  for (const auto& wk : a->_foes) {
    const CombatShip* s = wk.get();
    ASSERT_NE(s, nullptr);
    // The lane within 0.12 rad of the camera's right, the crossing's ends within 0.3 depth of
    // the lane's plane on a span of at least 2.2 depths.
    EXPECT_GT(std::fabs(glm::dot(s->forward_dir(), r)), 0.9f);
    const Vec3 up = normalized(s->world_transform().basis[1]);
    EXPECT_GT(glm::dot(up, UP), std::cos(0.18f) - 0.02f) << "nearly level";
  }
}

TEST(ArcadeEndless, TheTimerRunsBelowZeroWhileFullAndSpawnsInTheFirstFreeFrame) {
  ArcadeWorld w(Dict{{"max_active", 1}, {"group_max", 1}, {"cap_chance", 0.0}, {"interval", 50.0}});
  ArcadeRun* a = w.arcade;
  ASSERT_TRUE(w.run_until([&] { return !a->_foes.empty(); }, 60));
  // Nudged below zero: the next spawn is due but the one place is taken.
  a->_spawn_t = 0.0;
  // Sixty steps are one second, taking the timer from 0 to -1. It keeps counting while the gallery
  // is full, which is why the replacement comes in the next frame and not after another wait.
  w.step(60);
  EXPECT_NEAR(a->_spawn_t, -1.0, 0.02);
  ASSERT_EQ(a->_foes.size(), 1u);
  CombatShip* first = a->_foes[0].get();
  first->force_destroy();
  // No step lies between the kill and this check, so the list is cleared by the death itself
  // rather than by a later sweep. That frees the place for the very next step.
  EXPECT_TRUE(a->_foes.empty()) << "a kill is forgotten at once";
  w.step(1);
  ASSERT_EQ(a->_foes.size(), 1u);
  EXPECT_NE(a->_foes[0].get(), first);
  EXPECT_GT(a->_spawn_t, 50.0 * 0.75 - 0.1);
}

TEST(ArcadeEndless, CullingFarAndBehindButNeverTheMissionsOwnShips) {
  // These distances put the limits at 3 x 300 = 900 overall and 1.4 x 100 = 140 behind the camera,
  // and the cases below sit 10 to 50 units either side of them.
  ArcadeWorld w(Dict{{"dist_min", 100.0}, {"dist_max", 300.0}});
  ArcadeRun* a = w.arcade;
  a->_spawn_t = 1e9;
  w.step(2);
  const Vec3 c = w.cam()->world_position(), f = w.cam()->forward();
  const Vec3 side = normalized(w.cam()->world_transform().basis[0]);
  struct Case {
    const char* name;
    Vec3 at;
    bool kept;
  };
  const Case cases[] = {
      {"ahead, beyond 3 x dist_max", c + f * 910.0f, false},
      {"ahead, within 3 x dist_max", c + f * 880.0f, true},
      {"behind, beyond 1.4 x dist_min", c - f * 150.0f, false},
      {"behind, within 1.4 x dist_min", c - f * 130.0f, true},
      {"to the side, far but within range", c + side * 850.0f + f * 20.0f, true},
  };
  std::vector<Weak<CombatShip>> made;
  // Speed 0 holds each foe where it was put. The camera still flies on with the player, but at the
  // default cruise of 42 that is 0.7 units a step, well inside the cases' margins.
  for (const Case& k : cases) made.emplace_back(a->make_endless_foe("fighter_assault", k.at, f, 0.0, false));
  // Spawned past the gallery, at 5000, far beyond the limit of 900: distance alone would cull it,
  // so what spares it is that the gallery does not track it.
  CombatShip* own = Spawner::spawn(w.runner, "fighter_assault", Faction::HOSTILE, c + f * 5000.0f, Dict{{"inert", true}});
  ASSERT_NE(own, nullptr);
  // A culled foe leaves the tracking list in this step. That its object is gone too is checked
  // after one more.
  w.step(1);
  for (size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    bool tracked = false;
    for (const auto& t : a->_foes) tracked |= t.get() == made[i].get();
    EXPECT_EQ(tracked, cases[i].kept);
  }
  w.step(1);
  for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i].get() != nullptr, cases[i].kept) << cases[i].name;
  EXPECT_NE(Weak<CombatShip>(own).get(), nullptr) << "a ship of the mission is never culled";
}

// --- wave mode ---

// Every ship of the stage destroyed now.
void kill_stage(ArcadeRun* a) {
  // Ships already gone are skipped. This suits waves of fighters: on a big ship force_destroy
  // starts a break-up, so the stage would not be free at once.
  for (auto& sf : a->_stage_foes)
    if (CombatShip* s = sf.ship.get()) s->force_destroy();
}

TEST(ArcadeWaves, StagesBannersAndShipsOverASector) {
  // A hostile of the mission's own far away: it neither holds up a stage nor is tracked.
  ArcadeWorld w(Dict{{"waves", true}},
                Dict{{"spawns", {{{"group", "own"}, {"ship", "fighter_assault"}, {"faction", "hostile"},
                                  {"pos", {0, 0, -3000}}, {"passive", true}}}}});
  ArcadeRun* a = w.arcade;
  EXPECT_TRUE(AIPilot::all.combat_active);
  EXPECT_EQ(a->_stage, ArcadeRun::ST_WARMUP);
  // 89 steps of 1/60 s are 1.483 s, just short of the warm-up's 1.5 s; the three frames allowed
  // next cover the change and any rounding.
  w.step(89);
  EXPECT_EQ(a->_stage, ArcadeRun::ST_WARMUP) << "1.5 s of warm-up";
  ASSERT_TRUE(w.run_until([&] { return a->_stage == ArcadeRun::ST_WAVE; }, 3));

  // Each pass starts in the frame its wave began, because the run_until that ends the previous
  // pass stops at the change. Steps added between passes would upset the timing below.
  for (int wave = 1; wave <= 3; ++wave) {
    SCOPED_TRACE("wave " + std::to_string(wave));
    ASSERT_EQ(a->_stage, ArcadeRun::ST_WAVE);
    EXPECT_EQ(a->_wave_num, wave);
    EXPECT_EQ(a->_banner_text, "SECTOR 1 — WAVE " + std::to_string(wave));
    // Two ships plus the wave's number, and one bomber more from the second wave on: 3, 5 and 6
    // ships for waves 1 to 3.
    const size_t want = size_t(2 + wave + (wave >= 2 ? 1 : 0));
    ASSERT_EQ(a->_stage_foes.size(), want);
    int bombers = 0;
    for (const auto& sf : a->_stage_foes) {
      const CombatShip* s = sf.ship.get();
      ASSERT_NE(s, nullptr);
      EXPECT_TRUE(sf.rail.has_value());
      EXPECT_TRUE(s->flight_external);
      EXPECT_FLOAT_EQ(s->hull_scale, ArcadeRun::WAVE_HULL_SCALE);
      if (s->ship_kind == "bomber") ++bombers;
      if (wave == 1) {
        EXPECT_NE(s->ship_kind, "fighter_heavy");
      }
    }
    EXPECT_EQ(bombers, wave >= 2 ? 1 : 0);
    // Alive for 2 s, then shot down: the stage holds 1.0 s after the last death.
    w.step(120);
    ASSERT_EQ(a->_wave_num, wave);
    kill_stage(a);
    // 58 steps are 0.967 s, so the hold of 1.0 s is not over yet. Up to four more are then allowed
    // for it to end.
    w.step(58);
    EXPECT_EQ(a->_wave_num, wave);
    EXPECT_EQ(a->_stage, ArcadeRun::ST_WAVE);
    // Waves 1 and 2 end by raising the wave number, wave 3 by changing the stage, so either counts
    // as the end.
    ASSERT_TRUE(w.run_until([&] { return a->_stage != ArcadeRun::ST_WAVE || a->_wave_num != wave; }, 4));
  }

  ASSERT_EQ(a->_stage, ArcadeRun::ST_PREBOSS);
  EXPECT_EQ(a->_banner_text, "HEAVY CONTACT INBOUND");
  ASSERT_EQ(a->_stage_foes.size(), 1u);
  CombatShip* corvette = a->_stage_foes[0].ship.get();
  ASSERT_NE(corvette, nullptr);
  EXPECT_EQ(corvette->ship_kind, "cap_corvette");
  EXPECT_TRUE(a->_stage_foes[0].entry.has_value());
  EXPECT_NEAR(corvette->hull_scale, a->hull_factor_for_hits("cap_corvette", 20), 1e-6);
  EXPECT_FLOAT_EQ(corvette->sub_hp_scale, 0.05f);

  // Each big ship ends its stage 1.2 s after its break-up is over.
  for (int big = 0; big < 2; ++big) {
    SCOPED_TRACE(big == 0 ? "pre-boss" : "boss");
    CombatShip* s = a->_stage_foes.at(0).ship.get();
    ASSERT_NE(s, nullptr);
    const int stage = a->_stage;
    w.step(30);
    s->force_destroy();
    // force_destroy only begins a capital's break-up: the ship is dying but not yet dead, and the
    // stage's hold must not start here.
    EXPECT_TRUE(s->_cap_dying);
    const Weak<CombatShip> ws(s);
    // The ship may be marked dead or already freed when the break-up ends, so the weak handle is
    // asked again each frame and null counts as over.
    ASSERT_TRUE(w.run_until([&] { return !ws.get() || ws.get()->is_dead; }, 400));
    // 68 steps are 1.133 s, just inside the 1.2 s hold, which 72 steps would complete.
    w.step(68);
    EXPECT_EQ(a->_stage, stage) << "within 1.2 s of the break-up's end";
    ASSERT_TRUE(w.run_until([&] { return a->_stage != stage; }, 5));
    if (big == 0) {
      ASSERT_EQ(a->_stage, ArcadeRun::ST_BOSS);
      EXPECT_EQ(a->_banner_text, "★ CAPITAL BOSS ★");
      ASSERT_EQ(a->_stage_foes.size(), 1u);
      EXPECT_EQ(a->_stage_foes[0].ship.get()->ship_kind, "cap_destroyer");
    }
  }

  ASSERT_EQ(a->_stage, ArcadeRun::ST_REROLL);
  EXPECT_EQ(a->_banner_text, "JUMPING TO A NEW SECTOR…");
  // 130 steps are 2.167 s of the 2.2 s jump, which ends near step 132, within the four frames
  // allowed next.
  w.step(130);
  EXPECT_EQ(a->_stage, ArcadeRun::ST_REROLL) << "2.2 s";
  ASSERT_TRUE(w.run_until([&] { return a->_stage == ArcadeRun::ST_WAVE; }, 4));
  EXPECT_EQ(a->_sector, 2);
  EXPECT_EQ(a->_wave_num, 1);
  EXPECT_EQ(a->_banner_text, "SECTOR 2 — WAVE 1");
  const ShipGroup* own = w.runner->_groups.find("own");
  ASSERT_NE(own, nullptr);
  ASSERT_EQ(own->ships.size(), 1u);
  EXPECT_NE(own->ships[0].get(), nullptr) << "never culled, never waited for";
}

TEST(ArcadeWaves, AStageWhoseSpawnsAllFailEndsAfterItsMinimumTime) {
  ArcadeWorld w(Dict{{"waves", true}});
  ArcadeRun* a = w.arcade;
  // Past the 1.5 s of warm-up, so the next step begins wave 1. The camera has to be dropped before
  // that step, or the ships would be placed.
  a->_stage_t = 2.0;
  a->_cam.reset();  // no camera: nothing is placed
  w.step(1);
  ASSERT_EQ(a->_stage, ArcadeRun::ST_WAVE);
  EXPECT_TRUE(a->_stage_foes.empty());
  // With no ships to wait for, the stage still lasts its 1.0 s. Without that minimum, failing
  // spawns would race through the waves at one per frame.
  w.step(58);
  EXPECT_EQ(a->_wave_num, 1);
  ASSERT_TRUE(w.run_until([&] { return a->_wave_num == 2; }, 4));
}

TEST(ArcadeWaves, ARailAtAFixedClock) {
  ArcadeWorld w(Dict{{"waves", true}});
  ArcadeRun* a = w.arcade;
  a->_stage = ArcadeRun::ST_WAVE;  // held: the stage machine places nothing more
  a->_stage_foes.clear();
  // With the stage's clock this far below zero its time limits are not reached, even by the long
  // steps taken by hand here.
  a->_stage_t = -1e9;
  CombatShip* s = a->place_attacker("fighter_assault");
  ASSERT_NE(s, nullptr);
  // A reference into the stage's own entry: what is written through r is what on_physics_step
  // reads next.
  ArcadeRun::Rail& r = *a->_stage_foes.back().rail;
  const Vec3 cam_f = w.cam()->forward();
  // The rail's centre is measured from the player, but along the camera's forward axis. Its half
  // length follows from that depth: at 100 ahead the rail runs 95 to each side.
  const float depth = glm::dot(r.center - w.player()->world_position(), cam_f);
  EXPECT_GE(depth, 70.0f - 0.01f);
  EXPECT_LE(depth, 130.0f + 0.01f);
  EXPECT_NEAR(r.half, 0.95 * depth, 1e-3);
  EXPECT_TRUE(r.pos == 1.0 || r.pos == -1.0);
  // An attacker starts at one end of its rail and heads inward: from pos 1 the direction is -1.
  EXPECT_DOUBLE_EQ(r.dir, -r.pos);
  expect_vec(s->world_position(), r.center + r.axis * float(r.pos * r.half), 1e-3f);

  // A hand-set rail: axis x, perp y, fwd -z.
  r = ArcadeRun::Rail{};
  r.center = Vec3(0.0f, 0.0f, -100.0f);
  r.half = 95.0;
  r.pos = 0.99;
  r.dir = 1.0;
  r.speed = 0.1;
  r.weave_amp = 20.0;
  r.weave_freq = 0.5;
  r.depth_amp = 10.0;
  r.depth_freq = 0.4;
  r.t = 2.0;
  r.fire_cd = 5.0;
  const double dt = 0.2;
  // pos is a fraction of the half length and speed is in such fractions per second: 0.99 + 0.1 x
  // 0.2 = 1.01, which passes the end and is clamped.
  a->on_physics_step(dt);
  // It turns at +1: pos clamped, direction reversed.
  EXPECT_DOUBLE_EQ(r.pos, 1.0);
  EXPECT_DOUBLE_EQ(r.dir, -1.0);
  // The rail's clock advances before the position is taken, so both sines use 2.0 + 0.2. The depth
  // swing is subtracted from z because fwd is -z.
  const double t = 2.2;
  const Vec3 want_pos(95.0f, float(std::sin(t * 0.5) * 20.0), -100.0f - float(std::sin(t * 0.4) * 10.0));
  expect_vec(s->world_position(), want_pos, 1e-3f);
  // The velocity already has the reversed direction, -0.1 x 95 = -9.5 along the axis. The other
  // two parts are the derivatives of the weave and the depth swing, and the nose follows the sum.
  const Vec3 want_vel(float(-1.0 * 0.1 * 95.0), float(std::cos(t * 0.5) * 20.0 * 0.5),
                      -float(std::cos(t * 0.4) * 10.0 * 0.4));
  expect_vec(s->velocity, want_vel, 1e-3f);
  expect_vec(s->forward_dir(), normalized(want_vel), 1e-4f);
  EXPECT_NEAR(r.fire_cd, 4.8, 1e-9);

  // A flinch is shown, then shrunk by clamp(6 dt, 0, 1).
  s->meta()["flinch"] = Dict::array({2.0, 0.0, 0.0});
  a->on_physics_step(0.1);
  const Dict& fl = s->meta()["flinch"];
  // 6 x 0.1 = 0.6 of the flinch goes in this step, leaving 2.0 x 0.4 = 0.8. The position checked
  // below still has the full 2.0, so the offset is applied before it shrinks.
  EXPECT_NEAR(fl[0].get<double>(), 2.0 * 0.4, 1e-6);
  const Vec3 base = r.center + r.axis * float(r.pos * r.half) + r.perp * float(std::sin(r.t * 0.5) * 20.0) +
                    r.fwd * float(std::sin(r.t * 0.4) * 10.0);
  expect_vec(s->world_position(), base + Vec3(2.0f, 0.0f, 0.0f), 1e-3f);

  // Fire comes when the countdown runs out, then every 1.8 to 3.6 s.
  r.fire_cd = 0.05;
  a->on_physics_step(0.1);
  EXPECT_GE(r.fire_cd, 1.8);
  EXPECT_LT(r.fire_cd, 3.6);
}

TEST(ArcadeWaves, ABigShipsEntryPath) {
  ArcadeWorld w(Dict{{"waves", true}});
  ArcadeRun* a = w.arcade;
  a->_stage = ArcadeRun::ST_BOSS;
  a->_stage_foes.clear();
  a->_stage_t = -1e9;
  CombatShip* s = a->place_big_ship("cap_destroyer", 40);
  ASSERT_NE(s, nullptr);
  ArcadeRun::Entry& e = *a->_stage_foes.back().entry;
  const float radius = s->data->radius;
  // Depth is 3.2 radii kept between 180 and 220: a radius of 60 gives 192, while 50 would give 160
  // and be raised to 180. The creep limit and the length of the entry both scale with it.
  const float depth = std::clamp(radius * 3.2f, 180.0f, 220.0f);
  EXPECT_NEAR(e.max_creep, 0.3 * depth, 1e-3);
  EXPECT_NEAR(glm::length(e.start - e.center), depth * 1.3f, 0.01f);
  EXPECT_DOUBLE_EQ(e.enter, 4.5);
  expect_vec(s->world_position(), e.start, 1e-3f);
  EXPECT_TRUE(s->flight_external);

  // Halfway through the entry: the smoothstep's middle.
  CombatShip* player = w.player();
  a->_block.is_static = true;  // the player holds still: the creep's direction is fixed
  // The step adds its dt before placing the ship, so the clock is set 0.01 short to land on 2.25,
  // half of the 4.5 s entry. No sway shows yet: the ship is right on the line from start to
  // centre.
  e.t = 2.25 - 0.01;
  a->on_physics_step(0.01);
  expect_vec(s->world_position(), e.start + (e.center - e.start) * 0.5f, 1e-2f);
  // Long after: crept the most toward the player, swaying along the right.
  e.t = 100.0 - 0.01;
  a->on_physics_step(0.01);
  const Vec3 toward = normalized(player->world_position() - e.center);
  // 95.5 s past the entry at 3 m/s would be 286 m, far over the limit of at most 66, so the creep
  // sits at max_creep. The sway is sin(0.25 t) x 22, hence sin(25) at t = 100.
  const Vec3 want = e.center + toward * float(e.max_creep) + e.right * float(std::sin(25.0) * 22.0);
  expect_vec(s->world_position(), want, 1e-2f);
  // At 3 m/s, at most.
  e.t = 4.5 + 1.0 - 0.01;
  a->on_physics_step(0.01);
  // One second after the entry gives 3 m of creep. The sway runs on the whole clock, 5.5 s, and
  // not on the time since arrival.
  const Vec3 want_early = e.center + toward * 3.0f + e.right * float(std::sin(0.25 * 5.5) * 22.0);
  expect_vec(s->world_position(), want_early, 1e-2f);
}

// --- the re-roll ---

TEST(ArcadeReroll, OneSeedGivesOneSectorAndThePresetsAreTheBuildersNames) {
  EXPECT_EQ(ArcadeRun::reroll_space(1234), ArcadeRun::reroll_space(1234));
  EXPECT_NE(ArcadeRun::reroll_space(1234), ArcadeRun::reroll_space(1235));
  std::set<std::string> presets;
  // 199 seeds check the ranges and also give each of the five presets a chance to turn up for the
  // set compared at the end.
  for (uint32_t seed = 1; seed < 200; ++seed) {
    const Dict space = ArcadeRun::reroll_space(seed);
    const std::string p = space["planet"]["preset"];
    EXPECT_TRUE(SpaceScene::has_planet_preset(p)) << p;
    presets.insert(p);
    const Dict& pos = space["planet"]["pos"];
    EXPECT_GE(pos[0].get<double>(), -2200.0);
    EXPECT_LE(pos[0].get<double>(), 2200.0);
    EXPECT_GE(pos[1].get<double>(), -900.0);
    EXPECT_LE(pos[1].get<double>(), 300.0);
    EXPECT_GE(pos[2].get<double>(), -2800.0);
    EXPECT_LE(pos[2].get<double>(), -1400.0);
    const double ns = space["nebula_strength"];
    EXPECT_GE(ns, 1.0);
    EXPECT_LT(ns, 1.4);
  }
  EXPECT_EQ(presets, (std::set<std::string>{"earth", "mars", "ice_world", "jupiter", "molten"}));
  EXPECT_EQ(ArcadeRun::reroll_space(7)["tint"], Dict::parse("[0.02, 0.03, 0.06]"));
  EXPECT_EQ(ArcadeRun::reroll_space(7)["nebula_volume"], true);
}

TEST(ArcadeReroll, NothingOfTheOldSectorStays) {
  ArcadeWorld w(Dict{{"waves", true}});
  ArcadeRun* a = w.arcade;
  MissionRunner* r = w.runner;
  // Weak handles let the case see both moments: the nodes taken off the runner and, a step later,
  // freed. The environment is found by its type, the rest by the builder's names.
  std::vector<Weak<Node>> old;
  for (const auto& c : r->children())
    if (dynamic_cast<SceneEnvironment*>(c.get())) old.emplace_back(c.get());
  for (const char* name : SpaceScene::BUILT_NAMES)
    if (Node* n = r->find_child(name)) old.emplace_back(n);
  // Guards against an empty list, with which the loops below would pass without checking anything.
  ASSERT_GE(old.size(), 3u);
  a->reroll_sector();
  for (const auto& o : old) {
    ASSERT_NE(o.get(), nullptr) << "freed with the frame, not at once";
    // The old nodes must leave the runner at once although they live until the frame ends; the new
    // ones use the same names, and a lookup such as find_child("Planet") could otherwise return an
    // old one.
    EXPECT_NE(o.get()->parent(), r);
  }
  w.step(1);
  for (const auto& o : old) EXPECT_EQ(o.get(), nullptr);
  // The seed is kept by the re-roll, so the case can build the same sector again and compare the
  // sun and the planet with it.
  const uint32_t seed = a->_last_reroll_seed;
  expect_vec(SpaceScene::scene.active_sun, SpaceScene::sun_for_seed(int64_t(seed)), 1e-5f);
  expect_vec(r->_sun_dir, SpaceScene::scene.active_sun, 1e-6f);
  int envs = 0;
  for (const auto& c : r->children()) envs += dynamic_cast<SceneEnvironment*>(c.get()) != nullptr;
  // A second environment left behind would mean the old sector still has a part in the new one.
  EXPECT_EQ(envs, 1);
  ASSERT_NE(r->find_child("Planet"), nullptr);
  const Dict space = ArcadeRun::reroll_space(seed);
  const Dict& pos = space["planet"]["pos"];
  expect_vec(r->find<WorldNode>("Planet")->world_position(),
             Vec3(pos[0].get<float>(), pos[1].get<float>(), pos[2].get<float>()), 1e-2f);
  EXPECT_FALSE(a->_planet_pos.has_value()) << "the mission had none; a re-roll adds none";
  // The glare kept from the first build looks at the new sun.
  Node* hud = r->find_child("HUDLayer");
  ASSERT_NE(hud, nullptr);
  auto* glare = dynamic_cast<SunGlare*>(hud->find_child("SunGlare"));
  ASSERT_NE(glare, nullptr);
  // The glare sits under the HUD layer and outlives the re-roll, so it holds its own copy of the
  // direction, which has to be brought up to date.
  expect_vec(glare->sun_dir, SpaceScene::scene.active_sun, 1e-6f);
}

}  // namespace
}  // namespace vx
