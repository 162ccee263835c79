// Ship contacts: fighters against fighters, capital boxes and hulls, and asteroids; the
// single ram of a hazard rock on a capital.
#include <gtest/gtest.h>

#include "src/effects/asteroid.h"
#include "src/effects/asteroid_manager.h"
#include "src/ship/ship_part.h"
#include "tests/support/ship_world.h"

namespace vx {
namespace {

// A rock that records what it is told.
class RockDummy : public AsteroidBody {
 public:
  bool damage(float amount, const Vec3&, const Vec3& dir) override {
    damages.push_back(amount);
    return false;
  }
  void shove(const Vec3& impulse) override { shoves.push_back(impulse); }
  std::vector<float> damages;
  std::vector<Vec3> shoves;
};

struct ColWorld : ShipWorld {
  ColWorld() {
    CombatShip::switches.native_flight = true;  // contacts alone move the ships
    fighter.shield_per_sector = 0.0f;
    cap = fighter;
    cap.id = "cap";
    cap.is_capital = true;
    cap.radius = 200.0f;
    cap.capital_shield = 0.0f;
    cap.armor_sections = {{"bow", 1000.0f, Vec3(0, 0, -100), std::nullopt},
                          {"stern", 1000.0f, Vec3(0, 0, 100), std::nullopt}};
  }
  CombatShip* capital(Vec3 size) {
    CombatShip::visual_maker = box_visual(size);
    CombatShip* c = spawn(Faction::FRIENDLY, Vec3(0), {}, &cap);
    CombatShip::visual_maker = nullptr;
    return c;
  }
  ShipData cap;
};

TEST(Collisions, FightersPartByHalvesInTheirOwnSteps) {
  ColWorld w;
  CombatShip* a = w.spawn(Faction::HOSTILE, Vec3(0, 0, 0));
  CombatShip* b = w.spawn(Faction::HOSTILE, Vec3(6, 0, 0));  // radii 4 + 4: 2 m deep
  w.step();
  EXPECT_NEAR(a->world_position().x, -1.0f, 1e-4f);
  EXPECT_NEAR(b->world_position().x, 6.5f, 1e-4f);  // the 1 m left, halved
  // The native pass takes the fighters' place: nothing here then.
  CombatShip::switches.native_collision = true;
  b->set_position(Vec3(5, 0, 0));
  const Vec3 pa = a->world_position();
  w.step();
  EXPECT_EQ(a->world_position(), pa);
}

TEST(Collisions, ClosingSpeedAboveSixtyHurtsAgainstAnotherFighter) {
  ColWorld w;
  CombatShip* a = w.spawn(Faction::HOSTILE, Vec3(0, 0, 0));
  CombatShip* b = w.spawn(Faction::FRIENDLY, Vec3(7, 0, 0));
  a->velocity = Vec3(90, 0, 0);
  w.step();
  EXPECT_FLOAT_EQ(a->hull, 200.0f - 18.0f);  // (90 - 60) x 0.6
  EXPECT_EQ(a->last_attacker.get(), b);
  EXPECT_FLOAT_EQ(a->velocity.x, 0.0f);
}

TEST(Collisions, CapitalBoxPushAndItsDamage) {
  struct Case {
    float speed, hull;
    bool shielded;
  } cases[] = {{80.0f, 188.0f, false}, {60.0f, 200.0f, false}, {80.0f, 200.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    ColWorld w;
    CombatShip* cap = w.capital(Vec3(100, 60, 400));
    CombatShip* f = w.spawn(Faction::HOSTILE, Vec3(0, 33, 0));  // 1 m into the grown box, on top
    f->invulnerable = c.shielded;
    f->velocity = Vec3(0, -c.speed, 0);
    w.step();
    EXPECT_NEAR(f->world_position().y, 34.0f, 1e-4f);  // out along +Y, the least penetration
    EXPECT_FLOAT_EQ(f->velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(f->hull, c.hull);
    if (c.hull < 200.0f) {
      EXPECT_EQ(f->last_attacker.get(), cap);
    }
  }
}

TEST(Collisions, ThePlayersRaysMeetTheHullNotTheBox) {
  ColWorld w;
  // A round hull in a square box: the box's corners are empty space for the player.
  CombatShip::visual_maker = [](const CombatShip&) {
    auto vis = std::make_unique<WorldNode>("Visual");
    vis->make_child<MeshNode>("Hull", Mesh::from_arrays(make_sphere(100.0f, 200.0f, 32, 16)));
    return vis;
  };
  CombatShip* cap = w.spawn(Faction::FRIENDLY, Vec3(0), {}, &w.cap);
  CombatShip::visual_maker = nullptr;
  ASSERT_FALSE(cap->_hull_tris.empty());
  CombatShip* p = w.spawn_player(Vec3(80, 80, 0));
  CombatShip* other = w.spawn(Faction::HOSTILE, Vec3(-80, -80, 0));
  w.step();
  EXPECT_EQ(p->world_position(), Vec3(80, 80, 0));
  EXPECT_NE(other->world_position(), Vec3(-80, -80, 0));  // the box pushes everyone else
  // Flying into the hull at 100 m/s: stopped a radius off the surface, (100 - 60) x 0.6.
  p->set_position(Vec3(0, 0, -99));
  p->velocity = Vec3(0, 0, 100);
  w.step();
  EXPECT_NEAR(p->world_position().z, -104.0f, 0.6f);
  EXPECT_NEAR(p->velocity.z, 0.0f, 2.0f);
  EXPECT_NEAR(p->hull, 200.0f - 24.0f, 1.0f);
}

TEST(Collisions, AsteroidStruckAt100) {
  ColWorld w;
  auto* rock = w.scene->make_child<RockDummy>();
  rock->radius = 10.0f;
  rock->set_position(Vec3(0, 0, -13));
  w.registry->add_asteroid(rock);
  CombatShip* f = w.spawn(Faction::HOSTILE, Vec3(0));
  f->velocity = Vec3(0, 0, -100);
  w.step();
  EXPECT_FLOAT_EQ(f->hull, 200.0f - 81.25f);
  ASSERT_EQ(rock->damages.size(), 1u);
  EXPECT_FLOAT_EQ(rock->damages[0], 40.0f);
  ASSERT_EQ(rock->shoves.size(), 1u);
  EXPECT_NEAR(rock->shoves[0].z, -120.0f * 4.0f * 0.4f, 1e-3f);
  EXPECT_NEAR(f->world_position().z, 0.7f, 1e-4f);  // 0.7 of the 1 m overlap
  // Not approaching: a light shove only.
  w.step();
  EXPECT_EQ(rock->damages.size(), 1u);
}

TEST(Collisions, AHazardRockRamsACapitalOnce) {
  ColWorld w;
  w.tree.set_max_steps_per_frame(2);
  CombatShip* cap = w.capital(Vec3(100, 60, 400));
  Rng rng(7);
  auto* a = w.scene->make_child<Asteroid>();
  a->setup(20.0f, rgb(0.4f, 0.3f, 0.2f), nullptr, rng);
  a->set_position(Vec3(0, 0, -219));
  a->setup_hazard(cap, 300.0f, 55.0f);
  w.tree.advance(w.tree.physics_dt() * 2.0);
  EXPECT_EQ(w.tree.physics_steps(), 2u);
  // The bow (nearest armour) takes it, with spill: 1000 - 300.
  EXPECT_FLOAT_EQ(cap->section_hp[0].second, 700.0f);
  EXPECT_FLOAT_EQ(cap->hull, 1700.0f);
  ASSERT_EQ(w.effects->explosions.size(), 1u);
  EXPECT_FLOAT_EQ(w.effects->explosions[0].dir.x, 14.0f);
  // Spill: 1200 on the bow runs on into the stern.
  cap->ram_capital_hull(1200.0f, Vec3(0, 0, -200));
  EXPECT_FLOAT_EQ(cap->section_hp[0].second, 0.0f);
  EXPECT_FLOAT_EQ(cap->section_hp[1].second, 500.0f);
  // Invulnerable: nothing; a fighter takes it as hull damage.
  cap->invulnerable = true;
  cap->ram_capital_hull(100.0f, Vec3(0));
  EXPECT_FLOAT_EQ(cap->hull, 500.0f);
  CombatShip* f = w.spawn(Faction::HOSTILE, Vec3(500, 0, 0));
  f->ram_capital_hull(50.0f, Vec3(500, 0, 0));
  EXPECT_FLOAT_EQ(f->hull, 150.0f);
}

}  // namespace
}  // namespace vx
