/*
 * Drives a BoltField through whole frames in a small test world and reads its arrays directly. A
 * fired bolt takes the next slot of those parallel arrays. Each frame then moves it, ages it,
 * tests the path it swept against ships, rocks, torpedoes and capital parts, and fills the drawn
 * batch from the bolts still alive. `count` is the number of live slots, so a bolt that hit or
 * expired shows up as a lower count, and setting it to 0 empties the field between parts of a
 * test. The switches in Diag::off and BoltField::skip are global state that turns parts of this
 * work off.
 */
#include "src/combat/bolt_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/os/os.h"
#include "tests/src/combat/bolt_world.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

// Checks the slot data straight after firing, before any step has run, then the batch's growth,
// and only at the end the drawn instances, which are filled in by a step.
TEST(BoltField, AddSizesTheBoltAndGrowsTheBatchInBlocks) {
  BoltWorld w;
  const WeaponData& g = w.gun(700.0f, 0.5f);
  w.fire(g, nullptr, Vec3(1, 2, 3), Vec3(1, 0, 0));
  BoltField* f = w.field;
  ASSERT_EQ(f->count, 1);
  EXPECT_FLOAT_EQ(f->_rad[0], 0.3f);
  EXPECT_FLOAT_EQ(f->_hlen[0], 2.5f);
  // With a null shooter there is no side to copy, and -1 marks that. Such a bolt is no one's
  // friend, so the later cases use null shooters where any target should be hit.
  EXPECT_EQ(f->_faction[0], -1);
  expect_vec(f->_vel[0], Vec3(700, 0, 0));
  EXPECT_EQ(f->_cap, 128);
  EXPECT_EQ(f->batch()->instance_count(), 128);

  // The capsule lies along the flight: columns x * r, d * (hlen * 0.2), z * r.
  const Transform t = BoltField::instance_xform(Vec3(1, 2, 3), Vec3(700, 0, 0), 0.3f, 2.5f);
  // The length column is 2.5 * 0.2 = 0.5 along the flight direction. The speed of 700 must not
  // leak into the scale, as only the direction of the velocity counts.
  expect_vec(t.basis[1], Vec3(0.5f, 0, 0));
  EXPECT_NEAR(glm::length(t.basis[0]), 0.3f, 1e-5f);
  EXPECT_NEAR(glm::length(t.basis[2]), 0.3f, 1e-5f);
  EXPECT_NEAR(glm::dot(t.basis[0], t.basis[1]), 0.0f, 1e-6f);
  expect_vec(t.origin, Vec3(1, 2, 3));
  // Straight up or down takes the other helper axis; at rest it points along -Z.
  expect_vec(BoltField::instance_xform(Vec3(0), Vec3(0, 5, 0), 1, 1).basis[2], Vec3(-1, 0, 0));
  // A half length of 5 gives 5 * 0.2 = 1, so the column is exactly the unit -Z axis. A zero
  // velocity cannot be normalised, hence the fixed direction.
  expect_vec(BoltField::instance_xform(Vec3(0), Vec3(0), 1, 5).basis[1], Vec3(0, 0, -1));

  // A small, slow gun keeps the least radius and 2.2 radii of length.
  const WeaponData& tiny = w.gun(10.0f, 0.05f);
  w.fire(tiny, nullptr, Vec3(0));
  EXPECT_FLOAT_EQ(f->_rad[1], 0.18f);
  // `_hlen` is a half length: 0.18 * 2.2 / 2 = 0.198.
  EXPECT_FLOAT_EQ(f->_hlen[1], 0.198f);

  // Two bolts are already in, so these 126 fill the block of 128 exactly. Capacity must not grow
  // until a bolt really lacks a slot.
  for (int i = 2; i < 128; ++i) w.fire(g, nullptr, Vec3(0));
  EXPECT_EQ(f->_cap, 128);
  w.fire(g, nullptr, Vec3(0));  // the 129th
  EXPECT_EQ(f->_cap, 256);
  EXPECT_EQ(f->batch()->instance_count(), 256);

  // Drawn after the step: one visible instance per live bolt, in its weapon's colour.
  w.frame();
  // Capacity and drawn count differ: 256 instances are allocated, but only the 129 live ones may
  // show, or unused slots would be drawn too.
  EXPECT_EQ(f->batch()->visible_count(), 129);
  EXPECT_EQ(f->batch()->instance_color(0), g.color);
}

// Removing a bolt while the arrays are being walked can skip a neighbour or step it twice. The
// survivors' z shows either mistake: one step is 60 * dt, so 0 or twice that would fail.
TEST(BoltField, StepsEveryBoltOnceAndExpires) {
  BoltWorld w;
  const float dt = float(w.dt);
  // Slots 0, 2 and 4 run out of life in the first step, so removals hit the start, the middle
  // and the end; each survivor still moves exactly one step.
  const WeaponData& brief = w.gun(60.0f, 0.4f, 0.5f * dt);
  const WeaponData& lasting = w.gun(60.0f, 0.4f, 10.0f);
  for (int i = 0; i < 6; ++i)
    w.fire(i % 2 == 0 ? brief : lasting, nullptr, Vec3(100.0f * float(i), 0, 0));
  w.frame();
  // An ASSERT, because the loop below reads three slots and they must hold live bolts.
  ASSERT_EQ(w.field->count, 3);
  std::vector<float> xs;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(w.field->_pos[size_t(i)].z, -60.0f * dt, 1e-4f);
    xs.push_back(w.field->_pos[size_t(i)].x);
  }
  // Removal may reorder the slots, so the survivors are compared as a set: bolts 1, 3 and 5
  // started at x = 100, 300 and 500.
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, (std::vector<float>{100, 300, 500}));

  // max_range stops a bolt at that distance from its launch point; 0 leaves life alone.
  WeaponData& ranged = w.gun(600.0f, 0.4f, 10.0f);
  ranged.max_range = 25.0f;  // 10 m per step: gone on the third
  // No max_range here, so only life ends it: 3.5 steps of life last through the third step and run
  // out in the fourth, one step after the ranged bolt has gone.
  WeaponData& free_w = w.gun(600.0f, 0.4f, 3.5f * dt);
  w.field->count = 0;
  w.fire(ranged, nullptr, Vec3(0));
  w.fire(free_w, nullptr, Vec3(50, 0, 0));
  w.frame(2);
  EXPECT_EQ(w.field->count, 2);
  w.frame();
  ASSERT_EQ(w.field->count, 1);
  // A bolt keeps a pointer to its weapon data rather than a copy, so the data must stay at the
  // same address for as long as the bolt flies.
  EXPECT_EQ(w.field->_w[0], &free_w);
  w.frame();
  EXPECT_EQ(w.field->count, 0);

  // The step after the last bolt leaves nothing drawn.
  EXPECT_EQ(w.field->batch()->visible_count(), 0);
  // A second step that starts with an empty field, where the count must stay at 0 as well.
  w.frame();
  EXPECT_EQ(w.field->batch()->visible_count(), 0);
}

// The bolts live 0.5 s and the loop runs 60 frames, about 1 s. If ageing went on while the switch
// is set, the early ones would be gone, so 61 = 1 + 60 proves that life stands still along with
// position.
TEST(BoltField, OffSwitchFreezesBoltsAndShotsPileUp) {
  BoltWorld w;
  const WeaponData& g = w.gun(600.0f, 0.4f, 0.5f);
  w.fire(g, nullptr, Vec3(0));
  w.frame();
  const Vec3 at = w.field->_pos[0];
  Diag::off.bolts = true;
  for (int i = 0; i < 60; ++i) {
    w.fire(g, nullptr, Vec3(0));
    w.frame();
  }
  EXPECT_EQ(w.field->count, 61);  // nothing aged, nothing moved
  expect_vec(w.field->_pos[0], at);
  Diag::off.bolts = false;
  w.frame();
  EXPECT_NE(w.field->_pos[0], at);
}

TEST(BoltField, HitsAFighterInThePredictedStepWithItsWeaponsDamage) {
  BoltWorld w;
  CombatShip* me = w.player();
  CombatShip* foe = w.still(Vec3(0, 0, -200));
  const WeaponData& g = w.gun(700.0f, 0.5f);
  const float shields = w.shield_sum(foe);
  const float hull = foe->hull;
  // Fired from the origin, so the distance flown equals the depth of the target face. 193.5 /
  // 11.67 = 16.6, rounded up to step 17.
  w.fire(g, me, Vec3(0));
  // The widened box's front face is at -193.5 m; 11.67 m per step reaches it in step 17.
  const int expect = int(std::ceil(193.5 / (700.0 * w.dt)));
  // Holds the first step after which the field is empty, or 0 if the bolt never went. The damage
  // check below tells a hit from a bolt that merely ran out of life.
  int hit_at = 0;
  for (int i = 1; i <= 30 && !hit_at; ++i) {
    w.frame();
    if (w.field->count == 0) hit_at = i;
  }
  EXPECT_EQ(hit_at, expect);
  // Shield and hull losses are added together, so damage that got through to the hull would be
  // counted too and could not hide.
  EXPECT_NEAR(shields - w.shield_sum(foe) + (hull - foe->hull), g.damage_shield, 1e-4f);
  EXPECT_EQ(w.state->stats.shots_hit, 1);

  // A blast weapon splashes every ship of another side within reach, scaled by distance,
  // and counts one hit.
  WeaponData& blast = w.gun(700.0f, 0.5f);
  blast.blast_radius = 50.0f;
  blast.damage_shield = 10.0f;
  CombatShip* a = w.still(Vec3(300, 0, -20));
  CombatShip* b = w.still(Vec3(300, 0, -45));  // farther from the impact: less damage
  CombatShip* mate = w.still(Vec3(300, 0, -30), Faction::FRIENDLY);
  const float sa = w.shield_sum(a), sb = w.shield_sum(b), sm = w.shield_sum(mate);
  w.fire(blast, me, Vec3(300, 0, 0));
  // Three steps cover 35 m, enough to reach the ship at 20 m. The first foe, 300 m to the side, is
  // far outside the 50 m blast.
  w.frame(3);
  EXPECT_EQ(w.field->count, 0);
  EXPECT_LT(w.shield_sum(a), sa);
  EXPECT_LT(w.shield_sum(b), sb);
  // The full 10 is the ceiling, reached only with no falloff; the small margin is for float
  // rounding.
  EXPECT_LT(sa - w.shield_sum(a), 10.0f + 1e-3f);
  EXPECT_GT(sa - w.shield_sum(a), sb - w.shield_sum(b));
  EXPECT_FLOAT_EQ(w.shield_sum(mate), sm);
  // The blast hurt two ships, yet the count rises only from 1 to 2, because hits are counted per
  // bolt and not per victim.
  EXPECT_EQ(w.state->stats.shots_hit, 2);
}

TEST(BoltField, SweptShapes) {
  // Box: half extents 1 widened by m 0.5 around the origin; segment p + v t.
  struct BoxCase {
    // Both sweeps return the fraction of the step at which they meet the shape, or a negative
    // number for a miss. Head on, the widened face is at 1 + 0.5 = 1.5, so t = (5 - 1.5) / 10 =
    // 0.35. The short one ends at z = 2, still outside.
    const char* name;
    Vec3 p, v;
    float want;  // negative: miss
  };
  const BoxCase boxes[] = {
      {"head on", Vec3(0, 0, 5), Vec3(0, 0, -10), 0.35f},
      {"starts inside", Vec3(0.2f, 0, 0), Vec3(0, 0, -10), 0.0f},
      {"parallel, outside the slab", Vec3(2, 0, 5), Vec3(0, 0, -10), -1.0f},
      {"parallel, inside the margin", Vec3(1.4f, 0, 5), Vec3(0, 0, -10), 0.35f},
      {"stops short", Vec3(0, 0, 5), Vec3(0, 0, -3), -1.0f},
      {"passes beside", Vec3(-5, 0, 5), Vec3(10, 0, -1), -1.0f},
  };
  for (const BoxCase& c : boxes) {
    SCOPED_TRACE(c.name);
    const float t = bolt_sweep_box(c.p, c.v, Vec3(0), Vec3(1), 0.5f);
    if (c.want < 0.0f)
      EXPECT_LT(t, 0.0f);
    else
      EXPECT_NEAR(t, c.want, 1e-5f);
  }
  // Sphere: closest approach along the segment, clamped to it.
  EXPECT_NEAR(bolt_sweep_sphere(Vec3(0, 1, 5), Vec3(0, 0, -10), 2.0f), 0.5f, 1e-5f);
  // The closest approach is 3 m from the centre, more than the radius of 2. The hit above passes
  // at 1 m and returns t = 0.5, the nearest point to the centre, not the point of entry into the
  // sphere.
  EXPECT_LT(bolt_sweep_sphere(Vec3(0, 3, 5), Vec3(0, 0, -10), 2.0f), 0.0f);
  EXPECT_NEAR(bolt_sweep_sphere(Vec3(0, 0, 1), Vec3(0), 2.0f), 0.0f, 1e-6f);  // at rest
  // Starts 1.5 m from the centre and flies away, so the closest point clamps back to the start,
  // which is inside the sphere and counts as a hit at 0.
  EXPECT_NEAR(bolt_sweep_sphere(Vec3(0, 0, 1.5f), Vec3(0, 0, 10), 2.0f), 0.0f, 1e-6f);
}

// One step's hit tests, each case set in a fresh world.
TEST(BoltField, HitTests) {
  // Each case builds its own targets. An ASSERT that fails inside `run` leaves only that lambda,
  // so the cases after it still run.
  struct Case {
    const char* name;
    std::function<void(BoltWorld&)> run;
  };
  const Case cases[] = {
      {"a fighter behind a rock is hit, not the rock",
       [](BoltWorld& w) {
         CombatShip* foe = w.still(Vec3(0, 0, -30));
         RecordingRock* r = w.rock(Vec3(0, 0, -8), 2.0f);
         const float s = w.shield_sum(foe);
         // The step passes the rock at 8 m and the ship at 30 m alike. The kind of target decides,
         // not the distance: ships come before rocks.
         w.fire(w.gun(3000.0f), nullptr, Vec3(0));  // 50 m in one step
         w.frame();
         EXPECT_EQ(w.field->count, 0);
         EXPECT_LT(w.shield_sum(foe), s);
         EXPECT_TRUE(r->hits.empty());
       }},
      {"the fighter's own motion brings it into the path",
       [](BoltWorld& w) {
         // 20 m beside a 10 m step: still it misses, at 1200 m/s across it meets.
         CombatShip* foe = w.still(Vec3(20, 0, -5), Faction::HOSTILE, true);
         // Zero half extents mean the ship has no hit box and is tested by its sphere.
         ASSERT_EQ(foe->hit_half, Vec3(0.0f));
         const WeaponData& g = w.gun(600.0f);
         w.fire(g, nullptr, Vec3(0));
         w.frame();
         EXPECT_EQ(w.field->count, 1);
         w.field->count = 0;
         // At 1200 m/s the ship crosses 20 m in one step, the whole gap. The sweep has to use the
         // motion of the bolt relative to the ship, or fast crossing targets would be missed.
         foe->velocity = Vec3(-1200.0f, 0, 0);
         w.fire(g, nullptr, Vec3(0));
         w.frame();
         EXPECT_EQ(w.field->count, 0);
       }},
      {"of two at the same place the first listed takes it",
       [](BoltWorld& w) {
         CombatShip* a = w.still(Vec3(0, 0, -10));
         CombatShip* b = w.still(Vec3(0, 0, -10));
         const float sa = w.shield_sum(a), sb = w.shield_sum(b);
         w.fire(w.gun(1200.0f), nullptr, Vec3(0));
         w.frame();
         EXPECT_EQ(w.field->count, 0);
         EXPECT_LT(w.shield_sum(a), sa);
         EXPECT_FLOAT_EQ(w.shield_sum(b), sb);
       }},
      {"the player's bolt on a friend is spent, harmless and not counted",
       [](BoltWorld& w) {
         CombatShip* me = w.player();
         CombatShip* mate = w.still(Vec3(0, 0, -10), Faction::FRIENDLY);
         const float s = w.shield_sum(mate);
         w.fire(w.gun(1200.0f), me, Vec3(0));
         w.frame();
         // The bolt is used up although it does no harm. Compare the next case, where a bolt not
         // fired by the player flies on through its own side.
         EXPECT_EQ(w.field->count, 0);
         EXPECT_FLOAT_EQ(w.shield_sum(mate), s);
         EXPECT_EQ(w.state->stats.shots_hit, 0);
       }},
      {"another ship's bolts pass its own side",
       [](BoltWorld& w) {
         CombatShip* gunner = w.still(Vec3(0, 300, 0));
         CombatShip* mate = w.still(Vec3(0, 0, -10));
         const float s = w.shield_sum(mate);
         w.fire(w.gun(1200.0f), gunner, Vec3(0));
         w.frame();
         EXPECT_EQ(w.field->count, 1);
         EXPECT_FLOAT_EQ(w.shield_sum(mate), s);
       }},
      {"the shooter never hits itself; a freed shooter's bolt keeps its side",
       [](BoltWorld& w) {
         CombatShip* gunner = w.still(Vec3(0, 0, -10));
         CombatShip* mate = w.still(Vec3(0, 0, -200));
         w.fire(w.gun(1200.0f), gunner, Vec3(0));
         w.frame();
         EXPECT_EQ(w.field->count, 1);
         gunner->free_later();
         w.frame();
         // The shooter handle is weak and now empty, so the side has to come from the faction
         // stored at launch. Otherwise the bolt would hit the ship at 200 m, which it passes
         // during the next 12 steps of 20 m.
         EXPECT_FALSE(w.field->_shooter[0].is_alive());
         const float s = w.shield_sum(mate);
         w.frame(12);
         EXPECT_EQ(w.field->count, 1);
         EXPECT_FLOAT_EQ(w.shield_sum(mate), s);
       }},
      {"a live rock takes both damages along the flight and counts",
       [](BoltWorld& w) {
         CombatShip* me = w.player();
         RecordingRock* r = w.rock(Vec3(0, 0, -8), 2.0f);
         const WeaponData& g = w.gun(1200.0f);
         w.fire(g, me, Vec3(0));
         w.frame();
         EXPECT_EQ(w.field->count, 0);
         ASSERT_EQ(r->hits.size(), 1u);
         EXPECT_FLOAT_EQ(r->hits[0].amount, 3.0f);
         expect_vec(r->hits[0].dir, Vec3(0, 0, -1));
         // The reported point is the closest approach to the rock's centre at 8 m, not its surface
         // at 6 m: t = 0.4 of a 20 m step.
         EXPECT_NEAR(r->hits[0].point.z, -8.0f, 1e-3f);
         EXPECT_EQ(w.state->stats.shots_hit, 1);
       }},
      {"a dormant rock is met only while some live rock is listed",
       [](BoltWorld& w) {
         AsteroidManager* belt = w.belt();
         const Vec3 at = belt->rock_position(0);
         const Vec3 from = at + Vec3(0, 0, 12);
         const float hp = belt->rock_hp(0);
         w.fire(w.gun(1200.0f), nullptr, from);
         w.frame();
         EXPECT_EQ(w.field->count, 1);
         EXPECT_FALSE(belt->is_active(0));
         w.field->count = 0;
         // This live rock is 3 km away and cannot be hit itself. Its presence in the list is
         // enough to turn on the test against dormant rocks, so the same shot now lands.
         w.rock(Vec3(0, -3000, 0), 1.0f);
         w.fire(w.gun(1200.0f), nullptr, from);
         w.frame();
         EXPECT_EQ(w.field->count, 0);
         // A hit may wake the rock, wear it down or destroy it, and any of these shows that it was
         // struck.
         EXPECT_TRUE(belt->is_active(0) || belt->rock_hp(0) < hp || !belt->is_alive(0));
       }},
      {"boltskip=dormant keeps the live rocks",
       [](BoltWorld& w) {
         BoltField::skip.dormant = true;
         AsteroidManager* belt = w.belt();
         RecordingRock* r = w.rock(Vec3(0, 0, -8), 2.0f);
         w.fire(w.gun(1200.0f), nullptr, Vec3(0));
         w.fire(w.gun(1200.0f), nullptr, belt->rock_position(0) + Vec3(0, 0, 12));
         w.frame();
         EXPECT_EQ(r->hits.size(), 1u);
         EXPECT_EQ(w.field->count, 1);  // the dormant rock let its bolt pass
         EXPECT_FALSE(belt->is_active(0));
       }},
      {"of two torpedoes on the path the earlier listed is shot down",
       [](BoltWorld& w) {
         CombatShip* me = w.player();
         CombatShip* foe = w.still(Vec3(0, 400, 0));
         // Created first, so listed first, though it is farther along the path. Torpedoes go by
         // list order, not by distance.
         Projectile* far = w.torpedo(foe, Vec3(0, 0, -15));
         Projectile* near = w.torpedo(foe, Vec3(0, 0, -5));
         ASSERT_TRUE(far && near);
         w.fire(w.gun(1200.0f), me, Vec3(0));
         w.frame();
         EXPECT_EQ(w.field->count, 0);
         EXPECT_FALSE(far->active);
         EXPECT_TRUE(near->active);
         EXPECT_EQ(w.state->stats.shots_hit, 1);
       }},
      {"a torpedo of the bolt's own side is passed",
       [](BoltWorld& w) {
         CombatShip* me = w.player();
         Projectile* own = w.torpedo(me, Vec3(0, 0, -5));
         w.fire(w.gun(1200.0f), me, Vec3(0));
         w.frame();
         // Unlike friendly ships, a friendly torpedo does not stop even the player's bolt.
         EXPECT_EQ(w.field->count, 1);
         EXPECT_TRUE(own->active);
       }},
      {"boltskip=all keeps the torpedo and the player's friendly tests",
       [](BoltWorld& w) {
         BoltField::skip.fighters = BoltField::skip.rocks = BoltField::skip.capitals = true;
         CombatShip* me = w.player();
         CombatShip* foe = w.still(Vec3(0, 400, 0));
         CombatShip* enemy = w.still(Vec3(100, 0, -10));
         w.still(Vec3(200, 0, -10), Faction::FRIENDLY);
         w.rock(Vec3(300, 0, -8), 2.0f);
         Projectile* t = w.torpedo(foe, Vec3(400, 0, -5));
         const float s = w.shield_sum(enemy);
         // One bolt per lane, 100 m apart, so each meets only its own target: enemy, friend, rock,
         // torpedo.
         for (float x : {100.0f, 200.0f, 300.0f, 400.0f}) w.fire(w.gun(1200.0f), me, Vec3(x, 0, 0));
         w.frame();
         EXPECT_EQ(w.field->count, 2);  // the enemy's and the rock's bolts flew on
         EXPECT_FLOAT_EQ(w.shield_sum(enemy), s);
         EXPECT_FALSE(t->active);
       }},
      {"collisions off leaves only the player's friendly test",
       [](BoltWorld& w) {
         w.ablate->bolt_collide_off = true;
         CombatShip* me = w.player();
         w.still(Vec3(100, 0, -10));
         w.still(Vec3(200, 0, -10), Faction::FRIENDLY);
         w.fire(w.gun(1200.0f), me, Vec3(100, 0, 0));
         w.fire(w.gun(1200.0f), me, Vec3(200, 0, 0));
         w.frame();
         ASSERT_EQ(w.field->count, 1);
         // The bolt left over is the one in the enemy's lane; the one aimed at the friend was
         // spent.
         EXPECT_NEAR(w.field->_pos[0].x, 100.0f, 1e-3f);
       }},
      {"capital parts: other ships pass their own side's, the player stops at friendly ones",
       [](BoltWorld& w) {
         CombatShip* me = w.player();
         CombatShip* foe = w.still(Vec3(0, 400, 0));
         w.capital_part(Vec3(0, 0, -40), Vec3(0, 0, -10), Faction::FRIENDLY);
         // The ray against capital parts goes through the physics space, so without this frame the
         // new areas would not be found.
         w.frame();  // the areas join the physics space
         w.fire(w.gun(1200.0f), foe, Vec3(0, 0, 0));
         // Bolts are set 2 m apart so that all four cross the same part. Hostile, sideless and
         // player bolts stop there; the friendly wingman's goes on.
         w.fire(w.gun(1200.0f), nullptr, Vec3(0, 2, 0));
         w.fire(w.gun(1200.0f), me, Vec3(0, -2, 0));
         w.fire(w.gun(1200.0f), w.still(Vec3(0, 450, 0), Faction::FRIENDLY), Vec3(2, 0, 0));
         w.frame();
         // Only the bolt of the capital's own side, not the player's, flew on.
         ASSERT_EQ(w.field->count, 1);
         const CombatShip* s = w.field->_shooter[0].get();
         ASSERT_NE(s, nullptr);
         EXPECT_FALSE(s->is_player);
         EXPECT_EQ(s->faction, Faction::FRIENDLY);
       }},
      {"dead or lone parts let bolts through",
       [](BoltWorld& w) {
         ShipPart* dead = w.capital_part(Vec3(0, 0, -40), Vec3(0, 0, -10));
         dead->alive = false;
         w.frame();
         w.fire(w.gun(1200.0f), nullptr, Vec3(0));
         w.frame();
         EXPECT_EQ(w.field->count, 1);
       }},
      {"the capital ray only within radius + |s| + 8 m of a capital",
       [](BoltWorld& w) {
         // Capital radius 60, a 20 m step: parts more than 88 m from the centre are not cast
         // for (a real capital's parts never are).
         w.capital_part(Vec3(0, 0, -100), Vec3(0, 0, -10));
         // The two lanes differ only in the capital's distance, 100 m against 80 m, on either side
         // of the limit 60 + 20 + 8 = 88. The parts are equally close, so only the range check can
         // separate them.
         w.capital_part(Vec3(300, 0, -80), Vec3(300, 0, -10));
         w.frame();
         w.fire(w.gun(1200.0f), nullptr, Vec3(0));
         w.fire(w.gun(1200.0f), nullptr, Vec3(300, 0, 0));
         w.frame();
         ASSERT_EQ(w.field->count, 1);
         EXPECT_NEAR(w.field->_pos[0].x, 0.0f, 1e-3f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world per case, so no ships, rocks or bolts carry over from the one before.
    BoltWorld w;
    c.run(w);
  }
}

TEST(BoltField, ReadsTheSkipSwitchesOncePerRun) {
  // Expected switches for each argument list. Several arguments add up, "all" leaves the dormant
  // switch alone, and unknown words are ignored.
  struct Row {
    std::vector<std::string> args;
    bool fight, ast, cap, dorm;
  };
  const Row rows[] = {
      {{"boltskip=all"}, true, true, true, false},
      {{"boltskip=fight"}, true, false, false, false},
      {{"boltskip=ast", "boltskip=cap"}, false, true, true, false},
      {{"boltskip=dormant"}, false, false, false, true},
      {{"boltskip=nothing", "demo"}, false, false, false, false},
  };
  for (const Row& r : rows) {
    BoltWorld w;
    // The world's own field came first, so the once-only read is reset here to let the next field
    // read this row's arguments.
    reset_bolt_switches();
    Os os;
    os.set_user_args(r.args);
    w.tree.set_os(&os);
    w.scene->make_child<BoltField>("Another");
    EXPECT_EQ(BoltField::skip.fighters, r.fight);
    EXPECT_EQ(BoltField::skip.rocks, r.ast);
    EXPECT_EQ(BoltField::skip.capitals, r.cap);
    EXPECT_EQ(BoltField::skip.dormant, r.dorm);
    // Read once: a later field changes nothing.
    os.set_user_args({"boltskip=all"});
    w.scene->make_child<BoltField>("Third");
    EXPECT_EQ(BoltField::skip.dormant, r.dorm);
    EXPECT_EQ(BoltField::skip.rocks, r.ast);
    // The tree holds a plain pointer to `os`, which is declared after the world and so destroyed
    // before it. Clearing it keeps the tree from being left with a dangling pointer.
    w.tree.set_os(nullptr);
  }
}

}  // namespace
}  // namespace vx
