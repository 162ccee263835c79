// Pooled projectiles: hits on fighters, rocks, torpedoes and capital parts, damage, impacts,
// fizzles, expiry and the return to the pool.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/physics/shape.h"
#include "engine/render/particles.h"
#include "src/combat/projectile.h"
#include "src/core/asteroid_body.h"
#include "src/ship/ship_part.h"
#include "tests/support/combat_world.h"

namespace vx {
namespace {

Transform at(Vec3 p) { return Transform::at(p); }

struct Boom {
  Vec3 pos, dir;
  float scale;
};

// The bus's explosions and the puff seam, recorded.
struct Watch {
  explicit Watch(CombatWorld& w) {
    w.bus->explosion.connect([this](Vec3 p, float s, Vec3 d, Vec3) { booms.push_back({p, d, s}); });
    Projectile::puff_maker = [this](const Vec3& p) { puffs.push_back(p); };
  }
  ~Watch() { Projectile::puff_maker = Projectile::default_puff_maker(); }
  std::vector<Boom> booms;
  std::vector<Vec3> puffs;
};

class RecordingPart : public ShipPart {
 public:
  struct Hit {
    Weak<Projectile> proj;
    bool with_surface;
  };
  void on_projectile_hit(Projectile* proj, const Vec3* at, const Vec3*) override {
    hits.push_back({proj, at != nullptr});
  }
  std::vector<Hit> hits;
};

class RecordingRock : public AsteroidBody {
 public:
  bool damage(float amount, const Vec3& point, const Vec3& dir) override {
    amounts.push_back(amount);
    points.push_back(point);
    (void)dir;
    return false;
  }
  std::vector<float> amounts;
  std::vector<Vec3> points;
};

int free_count(const CombatWorld& w, const Projectile* p) {
  int n = 0;
  for (const auto& e : w.bullets->free_list()) n += e.get() == p;
  return n;
}

TEST(ProjectileHits, HomingBoltShootsDownAHostileTorpedoAMissileDoesNot) {
  CombatWorld w;
  Watch watch(w);
  CombatShip* player = w.spawn(Faction::FRIENDLY, Vec3(0, 0, 400), {}, {}, true);
  CombatShip* enemy = w.target(Vec3(0, 0, -3000));
  // A hostile torpedo drifting across the bolt's path 3 m to the side (2.6 + 0.4 margin).
  Projectile* torp = w.bullets->spawn(w.weapon("torpedo"), enemy, at(Vec3(3, 0, -100)), Vec3(0),
                                      player);
  ASSERT_EQ(w.bullets->torpedoes.size(), 1u);
  // A missile crossing the same spot first: missiles never meet torpedoes.
  Projectile* missile = w.bullets->spawn(w.weapon("rocket_dumb"), player, at(Vec3(3, 0, -80)),
                                         Vec3(0));
  w.frame(3);
  EXPECT_TRUE(torp->active);
  EXPECT_TRUE(missile->active);
  torp->set_world_position(Vec3(2.95f, 0, -100));
  torp->velocity = Vec3(0.0f);
  const int played = int(w.audio->played.size());
  // 320 m/s: this step runs from z = -97 to -102.3, passing 2.95 m from the torpedo.
  Projectile* bolt = w.bullets->spawn(w.weapon("pulse_cannon"), player, at(Vec3(0, 0, -97)),
                                      Vec3(0), enemy);
  ASSERT_NE(bolt, nullptr);
  w.frame();
  EXPECT_FALSE(torp->active);
  EXPECT_FALSE(bolt->active);
  ASSERT_EQ(watch.puffs.size(), 1u);
  EXPECT_LT(glm::length(watch.puffs[0] - Vec3(2.95f, 0, -100)), 1e-3f);
  EXPECT_TRUE(watch.booms.empty());  // neither explodes
  ASSERT_EQ(int(w.audio->played.size()), played + 1);
  const auto& s = w.audio->played.back();
  EXPECT_EQ(s.key, "explosion");
  EXPECT_GE(s.pitch, 1.5);
  EXPECT_LE(s.pitch, 1.7);
  EXPECT_DOUBLE_EQ(s.db, -16.0);
  EXPECT_EQ(w.state->stats.shots_hit, 1);
  EXPECT_TRUE(w.bullets->torpedoes.empty());
  EXPECT_EQ(free_count(w, bolt), 1);  // a bolt joins the free list at once
  // Shot down a second time: nothing.
  torp->fizzle();
  EXPECT_EQ(watch.puffs.size(), 1u);
}

TEST(ProjectileHits, MissileHitsAFighterAtTheSweptContactWithoutAHullBody) {
  CombatWorld w;
  Watch watch(w);
  CombatShip* player = w.spawn(Faction::FRIENDLY, Vec3(0, 0, 300), {}, {}, true);
  CombatShip* enemy = w.target(Vec3(0, 0, -200));
  ASSERT_EQ(enemy->hull_body(), nullptr);
  const float shields0 = enemy->shields[0] + enemy->shields[1] + enemy->shields[2] +
                         enemy->shields[3];
  Projectile* p = w.bullets->spawn(w.weapon("rocket_dumb"), player, at(Vec3(0)), Vec3(0));
  w.frame(30);
  EXPECT_FALSE(p->active);
  ASSERT_EQ(watch.booms.size(), 1u);
  // On the face of the hit box grown by the margin, where the path enters it.
  ASSERT_NE(enemy->hit_half, Vec3(0.0f));
  const float reach = enemy->hit_center.z + enemy->hit_half.z + 0.4f;
  EXPECT_NEAR(watch.booms[0].pos.z, -200.0f + reach, 1e-2f);
  EXPECT_NEAR(watch.booms[0].pos.x, 0.0f, 1e-3f);
  EXPECT_NEAR(watch.booms[0].scale, 2.2f + 1.8f * 0.4f, 1e-4f);
  const float shields1 = enemy->shields[0] + enemy->shields[1] + enemy->shields[2] +
                         enemy->shields[3];
  EXPECT_LT(shields1 + (enemy->hull_max - enemy->hull), shields0 + 1e-3f);
  EXPECT_LT(shields1, shields0);
  EXPECT_EQ(w.state->stats.shots_hit, 1);
  EXPECT_EQ(enemy->last_attacker.get(), player);
}

TEST(ProjectileHits, OwnSideShooterAndArrivingShipsAreNeverHit) {
  CombatWorld w;
  Watch watch(w);
  CombatShip* shooter = w.spawn(Faction::HOSTILE, Vec3(0), {}, {});
  CombatShip* wing = w.target(Vec3(0, 0, -60));  // hostile like the shooter
  CombatShip* arriving = w.target(Vec3(0, 0, -150), Faction::FRIENDLY);
  arriving->warping_in = true;
  WeaponData w1 = *w.weapon("rocket_dumb");
  w1.projectile_life = 0.4f;
  w.bullets->spawn(&w1, shooter, at(Vec3(0)), Vec3(0));
  w.frame(30);
  ASSERT_EQ(watch.booms.size(), 1u);  // out of life, in empty space
  EXPECT_LT(watch.booms[0].pos.z, -200.0f);
  EXPECT_EQ(wing->hull, wing->hull_max);
  EXPECT_EQ(arriving->hull, arriving->hull_max);
}

TEST(ProjectileHits, BlastFallsOffOverEveryOtherSideShipAndCountsOneHit) {
  CombatWorld w;
  w.fighter.shield_per_sector = 0.0f;  // the hull shows the damage as it is dealt
  w.fighter.hull_hp = 5000.0f;
  w.capital.shield_per_sector = 0.0f;
  w.capital.hull_hp = 5000.0f;
  Watch watch(w);
  CombatShip* player = w.spawn(Faction::FRIENDLY, Vec3(0, 0, 100), {}, {}, true);
  CombatShip* hit = w.target(Vec3(0, 0, -100));
  CombatShip* near = w.target(Vec3(30, 0, -100));
  CombatShip* far = w.target(Vec3(0, 0, -180));  // beyond the radius
  CombatShip* cap = w.spawn(Faction::HOSTILE, Vec3(0, 40, -100), {}, {}, false, &w.capital);
  // Clear of the struck ship (radii 6 + 6), so the contact pass moves neither before the blast.
  CombatShip* friend_ = w.target(Vec3(-15, 0, -100), Faction::FRIENDLY);
  WeaponData blast = *w.weapon("rocket_dumb");
  blast.blast_radius = 60.0f;
  const float h_hit = hit->hull, h_near = near->hull, h_far = far->hull, h_cap = cap->hull,
              h_friend = friend_->hull;
  // Where each centre stood at the blast (the hits push the ships afterwards).
  std::map<CombatShip*, Vec3> centre;
  for (CombatShip* s : {hit, near, cap}) centre[s] = s->world_position();
  w.bullets->spawn(&blast, player, at(Vec3(0)), Vec3(0));
  w.frame(20);
  ASSERT_EQ(watch.booms.size(), 1u);
  const Vec3 point = watch.booms[0].pos;
  EXPECT_FLOAT_EQ(watch.booms[0].scale, 60.0f);  // the blast radius
  auto expect_share = [&](CombatShip* s, float before) {
    const float f = 1.0f - glm::length(centre[s] - point) / 60.0f;
    EXPECT_NEAR(before - s->hull, blast.damage_hull * f, 0.05f) << s->pilot_name;
  };
  expect_share(hit, h_hit);
  expect_share(near, h_near);
  expect_share(cap, h_cap);
  EXPECT_EQ(far->hull, h_far);
  EXPECT_EQ(friend_->hull, h_friend);
  EXPECT_EQ(player->hull, player->hull_max);
  EXPECT_EQ(w.state->stats.shots_hit, 1);
  ASSERT_FALSE(w.audio->played.empty());
  EXPECT_DOUBLE_EQ(w.audio->played.back().db, -6.0);
}

// How each kind of end sounds and looks.
TEST(ProjectileHits, ExplosionScaleByEnding) {
  // A heat missile out of life in empty space.
  {
    CombatWorld w;
    Watch watch(w);
    WeaponData heat = *w.weapon("missile_heat");
    heat.projectile_life = 1.0f;
    w.bullets->spawn(&heat, nullptr, at(Vec3(0)), Vec3(0));
    w.frame(70);
    ASSERT_EQ(watch.booms.size(), 1u);
    EXPECT_NEAR(watch.booms[0].scale, 3.46f, 1e-4f);
    EXPECT_DOUBLE_EQ(w.audio->played.back().db, -9.0);
    EXPECT_GE(w.audio->played.back().pitch, 0.8);
    EXPECT_LE(w.audio->played.back().pitch, 1.0);
  }
  // A torpedo bursting at 900 m wherever it is.
  {
    CombatWorld w;
    Watch watch(w);
    Projectile* t = w.bullets->spawn(w.weapon("torpedo"), nullptr, at(Vec3(0)), Vec3(0));
    w.frame(60);
    ASSERT_TRUE(t->is_lit());
    const Vec3 dir = normalized(t->velocity);
    t->set_world_position(dir * 899.8f);
    w.frame(10);
    ASSERT_EQ(watch.booms.size(), 1u);
    EXPECT_FLOAT_EQ(watch.booms[0].scale, 6.5f);
    EXPECT_GE(glm::length(watch.booms[0].pos), 900.0f);
    EXPECT_LT(glm::length(watch.booms[0].pos), 901.0f);
  }
  // A homing gun bolt out of life: gone without a sound, straight back to the pool.
  {
    CombatWorld w;
    Watch watch(w);
    CombatShip* far = w.target(Vec3(0, 0, -5000));
    Projectile* b = w.bullets->spawn(w.weapon("pulse_cannon"), nullptr, at(Vec3(0)), Vec3(0), far);
    const size_t played = w.audio->played.size();
    w.frame(140);
    EXPECT_FALSE(b->active);
    EXPECT_TRUE(watch.booms.empty());
    EXPECT_EQ(w.audio->played.size(), played);
    EXPECT_EQ(free_count(w, b), 1);
  }
}

TEST(ProjectileHits, LitMissileSmokeLingersBeforeThePoolSwarmAndBoltsDoNot) {
  struct Case {
    const char* weapon;
    bool homing;
    bool lingers;
  };
  const Case cases[] = {{"rocket_dumb", false, true},
                        {"missile_heat", true, true},
                        {"swarm_pod", true, false},
                        {"pulse_cannon", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weapon);
    CombatWorld w;
    CombatShip* far = w.target(Vec3(0, 0, -5000));
    Projectile* p = w.bullets->spawn(w.weapon(c.weapon), nullptr, at(Vec3(0)), Vec3(0),
                                     c.homing ? far : nullptr);
    w.frame(40);
    ASSERT_TRUE(p->active);
    p->end_flight();
    EXPECT_FALSE(p->active);
    EXPECT_FALSE(p->is_physics_enabled());
    EXPECT_EQ(p->is_lingering(), c.lingers);
    if (c.lingers) {
      EXPECT_TRUE(p->is_visible());  // its smoke stays where it is
      EXPECT_FALSE(p->body()->is_visible());
      EXPECT_FALSE(p->flame_glow()->is_visible());
      EXPECT_FALSE(p->smoke()->is_emitting());
      EXPECT_EQ(free_count(w, p), 0);
      w.frame(128);  // 2.133 s
      EXPECT_EQ(free_count(w, p), 0);
      w.frame(2);
    }
    EXPECT_EQ(free_count(w, p), 1);
    EXPECT_FALSE(p->is_visible());
    p->end_flight();  // a second end changes nothing
    EXPECT_EQ(free_count(w, p), 1);
  }
}

// Every launch ends once: a hit in the step its life runs out makes one explosion.
TEST(ProjectileHits, AHitOnTheLastStepOfLifeEndsOnce) {
  CombatWorld w;
  Watch watch(w);
  CombatShip* enemy = w.target(Vec3(0, 0, -20));
  WeaponData rocket = *w.weapon("rocket_dumb");  // 600 m/s: 10 m per step
  rocket.projectile_life = 2.0f / 60.0f;
  w.bullets->spawn(&rocket, nullptr, at(Vec3(0)), Vec3(0));
  w.frame(5);
  ASSERT_EQ(watch.booms.size(), 1u);
  EXPECT_LT(enemy->shields[0] + enemy->shields[1] + enemy->shields[2] + enemy->shields[3],
            4.0f * w.fighter.shield_per_sector);
}

TEST(ProjectileHits, LiveRockTakesTheHitAndCountsForThePlayer) {
  CombatWorld w;
  Watch watch(w);
  CombatShip* player = w.spawn(Faction::FRIENDLY, Vec3(0, 0, 300), {}, {}, true);
  RecordingRock* rock = w.scene->make_child<RecordingRock>();
  rock->radius = 5.0f;
  rock->set_world_position(Vec3(1, 0, -100));
  w.registry->add_asteroid(rock);
  const WeaponData* rocket = w.weapon("rocket_dumb");
  w.bullets->spawn(rocket, player, at(Vec3(0)), Vec3(0));
  w.frame(20);
  ASSERT_EQ(rock->amounts.size(), 1u);
  EXPECT_FLOAT_EQ(rock->amounts[0], rocket->damage_hull + rocket->damage_shield);
  ASSERT_EQ(watch.booms.size(), 1u);
  EXPECT_LT(glm::length(watch.booms[0].pos - rock->points[0]), 1e-4f);
  EXPECT_EQ(w.state->stats.shots_hit, 1);
}

// A capital with an armour section nearer the missile and a live turret on its flight line:
// the missile takes the turret, the torpedo the armour.
TEST(ProjectileHits, CapitalPartChoiceTurretForMissilesArmourForTorpedoes) {
  struct Case {
    const char* weapon;
    bool turret;
  };
  for (const Case& c : {Case{"missile_heat", true}, Case{"torpedo", false}}) {
    SCOPED_TRACE(c.weapon);
    CombatWorld w;
    Watch watch(w);
    CombatShip* cap = w.spawn(Faction::HOSTILE, Vec3(0, 0, -30), {}, {}, false, &w.capital);
    auto* armour = cap->make_child<RecordingPart>();
    armour->ship = cap;
    armour->is_armor = true;
    armour->sub_type = "armor";
    armour->set_shape(Shape::box(Vec3(4.0f)));
    armour->set_world_position(Vec3(0, 0, 1.5f));
    auto* turret = cap->make_child<RecordingPart>();
    turret->ship = cap;
    turret->sub_type = "turret";
    turret->hit_radius = 1.0f;
    turret->set_shape(Shape::sphere(1.0f));
    turret->set_world_position(Vec3(0, 0, 4.5f));
    cap->_parts = {armour, turret};
    // An own-side part in the same place is skipped.
    auto* own = w.scene->make_child<RecordingPart>();
    CombatShip* mine = w.spawn(Faction::FRIENDLY, Vec3(300, 0, 0), {}, {});
    own->ship = mine;
    own->is_armor = true;
    own->set_shape(Shape::box(Vec3(3.0f)));
    own->set_world_position(Vec3(0, 0, 1.0f));
    // Carried forward at 50 m/s, the drop's flight line passes 1.2 m from the turret.
    Projectile* p = w.bullets->spawn(w.weapon(c.weapon), mine, at(Vec3(0)), Vec3(0, 0, -50));
    w.frame();
    EXPECT_FALSE(p->active);
    EXPECT_EQ(turret->hits.size(), c.turret ? 1u : 0u);
    EXPECT_EQ(armour->hits.size(), c.turret ? 0u : 1u);
    EXPECT_TRUE(own->hits.empty());
    if (!c.turret) {
      EXPECT_FALSE(armour->hits[0].with_surface);  // no hull body to find
    }
    ASSERT_EQ(watch.booms.size(), 1u);
    EXPECT_FLOAT_EQ(watch.booms[0].scale, c.turret ? 3.46f : 6.5f);
  }
}

// An armour section is told where the hull surface is when the surface ray meets that ship's
// own hull body, with the normal facing against the flight.
TEST(ProjectileHits, ArmourHitCarriesTheHullSurfacePoint) {
  CombatWorld w;
  // Capitals get their hull body from the capital build, which is not here yet: a fighter
  // with a box hull carries the section instead, marked dead so that the swept fighter test
  // leaves it to the part.
  CombatShip::visual_maker = box_visual(Vec3(20, 10, 40));
  CombatShip* cap = w.target(Vec3(0, 0, -30));
  CombatShip::visual_maker = nullptr;
  ASSERT_NE(cap->hull_body(), nullptr);
  cap->is_dead = true;
  struct SurfacePart : ShipPart {
    void on_projectile_hit(Projectile*, const Vec3* at, const Vec3* nrm) override {
      found = at && nrm;
      if (at) point = *at;
      if (nrm) normal = *nrm;
      ++calls;
    }
    bool found = false;
    Vec3 point{0.0f}, normal{0.0f};
    int calls = 0;
  };
  auto* armour = cap->make_child<SurfacePart>();
  armour->ship = cap;
  armour->is_armor = true;
  armour->set_shape(Shape::box(Vec3(4.0f)));
  armour->set_world_position(Vec3(0, 0, -6));
  cap->_parts = {armour};
  // The hull's near face is at z = -10; the missile enters the section 2 m before it.
  w.bullets->spawn(w.weapon("rocket_dumb"), nullptr, at(Vec3(0, 0, -8)), Vec3(0));
  w.frame();
  ASSERT_EQ(armour->calls, 1);
  ASSERT_TRUE(armour->found);
  EXPECT_NEAR(armour->point.z, -10.0f, 1e-3f);
  EXPECT_NEAR(armour->normal.z, 1.0f, 1e-3f);  // against the flight along -Z
}

TEST(ProjectileHits, PartsOfTheShootersSideOrOfArrivingShipsAreIgnored) {
  CombatWorld w;
  Watch watch(w);
  CombatShip* cap = w.spawn(Faction::HOSTILE, Vec3(0, 0, -30), {}, {}, false, &w.capital);
  cap->warping_in = true;
  auto* armour = cap->make_child<RecordingPart>();
  armour->ship = cap;
  armour->is_armor = true;
  armour->set_shape(Shape::box(Vec3(4.0f)));
  armour->set_world_position(Vec3(0, 0, 1.5f));
  cap->_parts = {armour};
  Projectile* p = w.bullets->spawn(w.weapon("missile_heat"), nullptr, at(Vec3(0)), Vec3(0));
  w.frame(3);
  EXPECT_TRUE(p->active);  // flies on
  EXPECT_TRUE(armour->hits.empty());
  EXPECT_TRUE(watch.booms.empty());
}

// The real part forwards to its ship's _part_hit with the weapon's damage and spill.
TEST(ProjectileHits, PartFactionFollowsItsShip) {
  CombatWorld w;
  CombatShip* cap = w.spawn(Faction::HOSTILE, Vec3(0), {}, {}, false, &w.capital);
  auto* part = cap->make_child<ShipPart>();
  EXPECT_EQ(part->layer(), LAYER_CAPITAL_PART);
  EXPECT_EQ(part->mask(), LAYERS_NONE);
  EXPECT_FALSE(part->detects_others());
  EXPECT_EQ(part->part_faction(), -1);
  part->ship = cap;
  EXPECT_EQ(part->part_faction(), int(Faction::HOSTILE));
}

}  // namespace
}  // namespace vx
