// The scene passes that run on the native extension: the fighter collision pass and the
// missile field, on ships of the ship tests' world with the library the build made.
#include <gtest/gtest.h>

#include "engine/ext/extensions.h"
#include "engine/render/mesh_node.h"
#include "src/combat/combat_director.h"
#include "src/combat/missile_field.h"
#include "src/core/game_data.h"
#include "src/core/native_ext.h"
#include "src/data/weapon_data.h"
#include "tests/src/ship/ship_world.h"

namespace vx {
namespace {

struct NativeWorld : ShipWorld {
  explicit NativeWorld(bool with_library = true) {
    Extensions::clear();
    if (with_library) Extensions::load(VX_NATIVE_LIB);
    data = tree.services().provide(tree, std::make_unique<GameData>());
  }
  ~NativeWorld() { Extensions::clear(); }
  const GameData* data = nullptr;
};

TEST(CombatDirectorPass, RamsHurtAboveSixtyWithTheOtherShipAsAttacker) {
  struct Case {
    float closing;
    float damage;
  } cases[] = {{60.0f, 0.0f}, {70.0f, 6.0f}};
  for (const Case& c : cases) {
    NativeWorld w;
    auto* dir = w.scene->make_child<CombatDirector>();
    ASSERT_TRUE(dir->has_native());
    EXPECT_TRUE(CombatShip::native_collision);
    EXPECT_EQ(dir->physics_priority(), 100);
    // Head-on, overlapping; each ship's own flight is held still by the test.
    CombatShip* a = w.spawn(Faction::FRIENDLY, Vec3(0, 0, 0));
    CombatShip* b = w.spawn(Faction::HOSTILE, Vec3(6, 0, 0));
    for (CombatShip* s : {a, b}) {
      s->flight_external = true;
      s->shield_max = 0.0f;
      for (float& q : s->shields) q = 0.0f;
    }
    a->velocity = Vec3(c.closing, 0, 0);
    b->velocity = Vec3(0.0f);
    const float hull_a = a->hull;
    w.step();
    EXPECT_NEAR(hull_a - a->hull, c.damage, 1e-3f) << c.closing;
    EXPECT_EQ(b->hull, b->hull_max);  // b did not move into a
    EXPECT_GT(glm::distance(a->global_position(), b->global_position()), 6.0f);
    if (c.damage > 0.0f) {
      EXPECT_EQ(a->last_attacker.get(), b);
    }
  }
}

TEST(CombatDirectorPass, WhatItLeavesAlone) {
  {  // one small ship: nothing to resolve; a ship warping in is neither moved nor hurt
    NativeWorld w;
    w.scene->make_child<CombatDirector>();
    CombatShip* a = w.spawn(Faction::FRIENDLY, Vec3(0.0f));
    CombatShip* b = w.spawn(Faction::HOSTILE, Vec3(2, 0, 0));
    b->warping_in = true;
    a->flight_external = b->flight_external = true;
    a->velocity = Vec3(100, 0, 0);
    w.step();
    EXPECT_EQ(b->global_position(), Vec3(2, 0, 0));
    EXPECT_EQ(b->hull, b->hull_max);
    EXPECT_EQ(a->hull, a->hull_max);
  }
  {  // brains_off: nothing is separated
    NativeWorld w;
    w.scene->make_child<CombatDirector>();
    CombatShip* a = w.spawn(Faction::FRIENDLY, Vec3(0.0f));
    CombatShip* b = w.spawn(Faction::HOSTILE, Vec3(2, 0, 0));
    a->flight_external = b->flight_external = true;
    AIPilot::brains_off = true;
    w.step();
    AIPilot::brains_off = false;
    EXPECT_EQ(a->global_position(), Vec3(0.0f));
    EXPECT_EQ(b->global_position(), Vec3(2, 0, 0));
  }
  {  // without the library the pass stays idle and the ships push themselves
    NativeWorld w(false);
    auto* dir = w.scene->make_child<CombatDirector>();
    EXPECT_FALSE(dir->has_native());
    EXPECT_FALSE(CombatShip::native_collision);
  }
}

TEST(MissileFieldPass, CapacityFieldWideFiguresAndTheBodyLayout) {
  NativeWorld w;
  auto* field = w.scene->make_child<MissileField>();
  ASSERT_TRUE(field->has_native());
  const WeaponData* heat = w.data->get_weapon("missile_heat");
  const WeaponData* aspect = w.data->get_weapon("missile_aspect");
  field->add(heat, nullptr, Transform::at(Vec3(0.0f)), Vec3(0.0f), nullptr);
  w.step();
  EXPECT_EQ(field->capacity(), 64);
  field->add(aspect, nullptr, Transform::at(Vec3(10, 0, 0)), Vec3(0.0f), nullptr);
  EXPECT_FLOAT_EQ(field->_max_speed, aspect->projectile_speed);
  EXPECT_FLOAT_EQ(field->_accel, aspect->projectile_speed / 1.4f);
  EXPECT_FLOAT_EQ(field->_homing_rate, aspect->turn_rate);
  w.step();
  EXPECT_EQ(field->bodies()->visible_count(), 2);
  const Transform t = field->bodies()->instance_transform(0);
  EXPECT_NEAR(glm::length(t.basis[0]), 0.18f, 1e-5f);
  EXPECT_NEAR(glm::length(t.basis[1]), 0.42f, 1e-5f);
  EXPECT_NEAR(glm::length(t.basis[2]), 0.18f, 1e-5f);
  // The glow stays dark until the motor lights after 0.5 s.
  EXPECT_EQ(field->glows()->instance_transform(0).basis[0], Vec3(0.0f));
  w.step(40);
  EXPECT_GT(glm::length(field->glows()->instance_transform(0).basis[0]), 0.8f);
}

TEST(MissileFieldPass, SmokePuffsAlongAStep) {
  EXPECT_EQ(MissileField::smoke_puffs(4.0f), 5);
  EXPECT_EQ(MissileField::smoke_puffs(0.5f), 3);
  EXPECT_EQ(MissileField::smoke_puffs(20.0f), 16);
}

TEST(MissileFieldPass, HitsExpiryAndDecoys) {
  NativeWorld w;
  auto* field = w.scene->make_child<MissileField>();
  const WeaponData* heat = w.data->get_weapon("missile_heat");
  CombatShip* shooter = w.spawn(Faction::FRIENDLY, Vec3(0, 0, 300));
  CombatShip* target = w.spawn(Faction::HOSTILE, Vec3(0, 0, -150));
  target->flight_external = true;
  shooter->flight_external = true;
  int explosions = 0;
  w.bus->explosion.connect([&](Vec3, float, Vec3, Vec3) { ++explosions; });
  field->add(heat, shooter, Transform::at(Vec3(0.0f)), Vec3(0, 0, -60), target);
  const float hull = target->hull + target->shields[0] + target->shields[1] + target->shields[2] +
                     target->shields[3];
  for (int i = 0; i < 600 && field->count > 0; ++i) w.step();
  EXPECT_EQ(field->count, 0);
  EXPECT_EQ(explosions, 1);
  EXPECT_LT(target->hull + target->shields[0] + target->shields[1] + target->shields[2] +
                target->shields[3],
            hull);
  EXPECT_EQ(field->bodies()->visible_count(), 0);

  // A missile that runs out of life explodes where it is and harms nobody.
  const float before = target->hull;
  target->set_position(Vec3(0, 0, -5000));
  WeaponData short_life = *heat;
  short_life.projectile_life = 0.2f;
  field->add(&short_life, shooter, Transform::at(Vec3(0.0f)), Vec3(0.0f), nullptr);
  w.step(20);
  EXPECT_EQ(field->count, 0);
  EXPECT_EQ(explosions, 2);
  EXPECT_EQ(target->hull, before);
}

TEST(MissileFieldPass, InertWithoutTheLibrary) {
  NativeWorld w(false);
  auto* field = w.scene->make_child<MissileField>();
  const WeaponData* heat = w.data->get_weapon("missile_heat");
  field->add(heat, nullptr, Transform::at(Vec3(0.0f)), Vec3(0, 0, -50), nullptr);
  w.step(30);
  EXPECT_EQ(field->count, 1);
  EXPECT_EQ(field->_pos[0], Vec3(0.0f));
}

}  // namespace
}  // namespace vx
