// Rock bodies: set-up, hits and pushes, the shatter and its children, the homing hazard, the
// registry lists, and the rule that a shattered rock takes no more hits.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/physics_layers.h"
#include "engine/render/mesh_node.h"
#include "tests/src/effects/rock_world.h"

namespace vx {
namespace {

// A target that takes rams, as the ship side will.
class RamDummy : public WorldNode, public RamTarget {
 public:
  RamDummy() : WorldNode("RamDummy") {}
  // Only records the ram, so a test can count entries to tell one ram from two and read back the
  // amount and the point passed in.
  void ram_capital_hull(float amount, const Vec3& at) override { rams.push_back({amount, at}); }
  struct Ram {
    float amount;
    Vec3 at;
  };
  std::vector<Ram> rams;
};

// Compares the length of the difference, not each axis, so eps is a distance in the units of the
// vectors.
bool near_vec(const Vec3& a, const Vec3& b, float eps = 1e-3f) {
  return glm::length(a - b) <= eps;
}

TEST(Asteroid, BodySettingsHitPointsAndShape) {
  RockWorld w;
  // Hit points are 4 x radius. The masses fit 2 x (radius / 10)^3 with a floor of 0.5: radius 20
  // gives 2 x 8 = 16, while radius 5 would give 0.25 and radius 2 only 0.016, so both expect 0.5.
  struct Case {
    float radius, hp, mass;
  } cases[] = {{10.0f, 40.0f, 2.0f}, {5.0f, 20.0f, 0.5f}, {20.0f, 80.0f, 16.0f}, {2.0f, 8.0f, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    Asteroid* a = w.rock(c.radius);
    EXPECT_FLOAT_EQ(a->hp, c.hp);
    EXPECT_FLOAT_EQ(a->mass(), c.mass);
    EXPECT_EQ(a->gravity_scale(), 0.0f);
    EXPECT_FLOAT_EQ(a->linear_damping(), 0.25f);
    EXPECT_FLOAT_EQ(a->angular_damping(), 0.1f);
    EXPECT_EQ(a->layer(), LAYER_ASTEROID);
    EXPECT_EQ(a->mask(), LAYER_ASTEROID);
    EXPECT_TRUE(a->can_sleep());
    EXPECT_FALSE(a->is_physics_enabled());  // only hazards step
    // The drawn rock: the lumpy mesh scaled by the radius, no shadow, the rock colours.
    MeshNode* m = a->mesh_node();
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->transform().scale().x, c.radius);
    EXPECT_FALSE(m->casts_shadow());
    EXPECT_TRUE(near_vec(Vec3(a->rock_color()), Vec3(0.4f, 0.3f, 0.2f)));
    const UniformValue* crater = m->instance_param("crater_color");
    ASSERT_NE(crater, nullptr);
    // The crater colour is the rock colour x 0.6: 0.4, 0.3, 0.2 becomes 0.24, 0.18, 0.12.
    EXPECT_TRUE(near_vec(Vec3(std::get<Vec4>(*crater)), Vec3(0.24f, 0.18f, 0.12f)));
    // A convex shape of the mesh's distinct corners, at the rock's size.
    ASSERT_EQ(a->shape().kind(), ShapeKind::CONVEX_HULL);
    const Bounds b = a->shape().bounds();
    // A smooth sphere would be 2 radii wide. The band from 1.2 to 2.6 leaves room for the lumps
    // but still fails if the hull is left at unit size or scaled twice.
    EXPECT_GT(b.size.x, c.radius * 1.2f);
    EXPECT_LT(b.size.x, c.radius * 2.6f);
    // A tumble and a drift of the drawn sizes.
    EXPECT_LT(glm::length(a->angular_velocity()), 0.09f * 6.0f);
    const float drift = glm::length(a->linear_velocity());
    EXPECT_GT(drift, 0.0f);
    EXPECT_LT(drift, 3.0f * 6.0f);
  }
}

TEST(Asteroid, HullPointsDropCornersThatRepeatAtAnEighth) {
  auto mesh = AsteroidManager::make_lumpy_mesh(5);
  const std::vector<Vec3> pts = Asteroid::hull_points(*mesh, 10.0f);
  const MeshArrays& arr = mesh->surface_arrays(0);
  EXPECT_LE(pts.size(), arr.positions.size());
  // Guards the other way: merging too eagerly would also leave no repeats, but too few corners to
  // form a rock.
  EXPECT_GT(pts.size(), 20u);
  for (size_t i = 0; i < pts.size(); ++i)
    for (size_t j = i + 1; j < pts.size(); ++j) {
      // Divides the radius out again and rounds to eighths, the grid on which corners count as
      // equal. Corners at 3.0 and 3.1 on one axis give 2.4 and 2.48, both 2, so a pair that agrees
      // like this on all three axes must have been merged.
      const Vec3 a = glm::round(pts[i] / 10.0f * 8.0f), b = glm::round(pts[j] / 10.0f * 8.0f);
      EXPECT_NE(a, b) << i << " and " << j;
    }
}

TEST(Asteroid, JoinsAndLeavesTheRegistryLists) {
  RockWorld w;
  Asteroid* a = w.rock(10.0f);
  EXPECT_EQ(w.registry->asteroids().count(), 1u);
  RamDummy* target = w.scene->make_child<RamDummy>();
  target->set_position(Vec3(0, 0, -1000));
  a->setup_hazard(target);
  // Set up twice on purpose: the second call must not list the rock again.
  a->setup_hazard(target);
  EXPECT_EQ(w.registry->hazards().count(), 1u);
  // The returned pointer keeps the rock alive to the end of the test, so the lists must empty
  // because it left the tree, not because it was destroyed.
  std::unique_ptr<Node> out = w.scene->remove_child(a);
  EXPECT_TRUE(w.registry->asteroids().empty());
  EXPECT_TRUE(w.registry->hazards().empty());
}

TEST(Asteroid, DamagePushesAlongTheShotThenShatters) {
  RockWorld w;
  AsteroidManager* field = w.scene->make_child<AsteroidManager>();
  w.place_player(Vec3(0, 0, 300));
  Asteroid* a = w.rock(10.0f, Vec3(0), field, field);
  // The rock already drifts when it is made, so the push is measured as a change from this
  // velocity.
  const Vec3 v0 = a->linear_velocity();
  const Vec3 dir(0, 0, -4);  // any length: the push is along the unit direction
  EXPECT_FALSE(a->damage(25.0f, Vec3(0, 0, 10), dir));
  EXPECT_FLOAT_EQ(a->hp, 15.0f);
  // 25 x 0.15 = 3.75 N s on 2 kg.
  EXPECT_TRUE(near_vec(a->linear_velocity() - v0, Vec3(0, 0, -1.875f)));
  ASSERT_EQ(w.effects->sparks.size(), 1u);
  EXPECT_TRUE(near_vec(w.effects->sparks[0].pos, Vec3(0, 0, 10)));
  // Sparks get the direction as it was passed, with its length of 4; just the push uses the unit
  // direction.
  EXPECT_TRUE(near_vec(w.effects->sparks[0].dir, dir));

  // Read after the first push and before the killing hit. Debris and children are compared with
  // this value, so the last hit may add no push of its own: 15 x 0.15 / 2 = 1.125 m/s would fail
  // the check.
  const Vec3 vel = a->linear_velocity();
  EXPECT_TRUE(a->damage(15.0f, Vec3(0, 0, 10), dir));
  EXPECT_TRUE(a->is_shattered());
  ASSERT_EQ(w.effects->debris.size(), 1u);
  const RockEffects::Debris& d = w.effects->debris[0];
  EXPECT_EQ(d.count, 9);            // int(10 x 0.9)
  EXPECT_FLOAT_EQ(d.chunk, 1.2f);   // 10 x 0.12
  EXPECT_TRUE(near_vec(Vec3(d.color), Vec3(0.4f, 0.3f, 0.2f)));
  EXPECT_TRUE(near_vec(d.vel, vel));
  ASSERT_EQ(w.audio->count("asteroid_crack"), 1);
  EXPECT_GE(w.audio->played.back().pitch, 0.85);
  EXPECT_LE(w.audio->played.back().pitch, 1.1);
  EXPECT_EQ(w.audio->played.back().db, -6.0);

  std::vector<Asteroid*> kids = RockWorld::rocks_under(field);
  // The shattered rock stays under the field until the frame ends, so it is taken out before the
  // children are counted.
  std::erase(kids, a);
  ASSERT_GE(kids.size(), 2u);
  ASSERT_LE(kids.size(), 3u);
  for (Asteroid* k : kids) {
    // Children are 0.5 to 0.62 of the parent's radius, here 5.0 to 6.2.
    EXPECT_GE(k->radius, 5.0f);
    EXPECT_LE(k->radius, 6.2f);
    EXPECT_EQ(k->field(), field);
    EXPECT_EQ(k->field_index, -1);
    EXPECT_NEAR(glm::length(k->world_position()), 5.0f, 1e-3f);  // half the radius out
    // Children inherit the parent's velocity, so the burst speed is what remains after subtracting
    // it.
    const float away = glm::length(k->linear_velocity() - vel);
    EXPECT_GE(away, 12.0f - 1e-3f);
    EXPECT_LE(away, 26.0f + 1e-3f);
    EXPECT_TRUE(near_vec(Vec3(k->rock_color()), Vec3(0.4f, 0.3f, 0.2f)));
  }
  w.frame();  // freed at the end of the frame; the children stay
  EXPECT_EQ(RockWorld::rocks_under(field).size(), kids.size());
  EXPECT_EQ(w.registry->asteroids().count(), kids.size());
}

TEST(Asteroid, WhichRocksSplit) {
  // The parent's own radius decides, with the limit at 7. A rock of 5 could yield a child of 5 x
  // 0.62 = 3.1 and still must not split. The last row shows that size is not enough: without a
  // field even a rock of 30 leaves no children.
  struct Case {
    float radius;
    bool with_field;
    bool splits;
  } cases[] = {{4.5f, true, false}, {5.0f, true, false}, {6.99f, true, false}, {7.0f, true, true},
               {8.0f, true, true},  {30.0f, true, true}, {30.0f, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.radius << (c.with_field ? " with field" : " alone"));
    // Many rolls: a rock of 8 splits whatever its factor (8 x 0.5 = 4.0 is still >= 3).
    for (int roll = 0; roll < 12; ++roll) {
      RockWorld w;
      // Seeded before the rock is made, so each roll repeats exactly from run to run.
      w.tree.rng().seed_with(uint64_t(roll) + 1);
      AsteroidManager* field = w.scene->make_child<AsteroidManager>();
      Asteroid* a = w.rock(c.radius, Vec3(0), c.with_field ? field : nullptr, field);
      EXPECT_TRUE(a->damage(1000.0f, Vec3(0), Vec3(1, 0, 0)));
      // Less one for the shattered rock, which is under the field in both kinds of case and is not
      // freed until the frame ends.
      const size_t kids = RockWorld::rocks_under(field).size() - 1;
      if (c.splits) {
        EXPECT_GE(kids, 2u);
        EXPECT_LE(kids, 3u);
      } else {
        EXPECT_EQ(kids, 0u);
      }
      EXPECT_EQ(w.effects->debris.size(), 1u);
    }
  }
}

TEST(Asteroid, DebrisSizesAreClamped) {
  // Count is int(radius x 0.9) held to 8..40 and chunk is radius x 0.12 held to 0.6..4.0. Radius 4
  // gives 3 and 0.48, both raised; 20 gives 18 and 2.4, unchanged; 60 gives 54 and 7.2, both
  // lowered.
  struct Case {
    float radius;
    int count;
    float chunk;
  } cases[] = {{4.0f, 8, 0.6f}, {20.0f, 18, 2.4f}, {60.0f, 40, 4.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    RockWorld w;
    Asteroid* a = w.rock(c.radius);
    a->shatter();
    ASSERT_EQ(w.effects->debris.size(), 1u);
    EXPECT_EQ(w.effects->debris[0].count, c.count);
    EXPECT_FLOAT_EQ(w.effects->debris[0].chunk, c.chunk);
  }
}

TEST(Asteroid, SparksOnlyNearThePlayerButEveryHitCounts) {
  RockWorld w;
  Asteroid* a = w.rock(30.0f);
  a->damage(5.0f, Vec3(0, 0, 20), Vec3(0, 0, -1));  // no player: no sparks
  w.place_player(Vec3(0, 0, 720));
  a->damage(5.0f, Vec3(0, 0, 20), Vec3(0, 0, -1));  // 700 m from the hit: still sparks
  a->damage(5.0f, Vec3(0, 0, 19), Vec3(0, 0, -1));  // 701 m: none
  EXPECT_EQ(w.effects->sparks.size(), 1u);
  // The three hits count alike, with or without sparks: 30 x 4 = 120, less 3 x 5.
  EXPECT_FLOAT_EQ(a->hp, 120.0f - 15.0f);
}

TEST(Asteroid, AShatteredRockTakesNoMoreHitsPushesOrRams) {
  RockWorld w;
  AsteroidManager* field = w.scene->make_child<AsteroidManager>();
  Asteroid* a = w.rock(10.0f, Vec3(0), field, field);
  // Two bolts in one step: the second finds the rock still there until the frame ends.
  EXPECT_TRUE(a->damage(40.0f, Vec3(0), Vec3(1, 0, 0)));
  // Taken after the shatter, so the later hit and the shove must leave it unchanged.
  const Vec3 v = a->linear_velocity();
  EXPECT_FALSE(a->damage(40.0f, Vec3(0), Vec3(1, 0, 0)));
  a->shove(Vec3(100, 0, 0));
  a->shatter();
  EXPECT_TRUE(near_vec(a->linear_velocity(), v));
  EXPECT_EQ(w.effects->debris.size(), 1u);
  EXPECT_EQ(w.audio->count("asteroid_crack"), 1);
  const size_t kids = RockWorld::rocks_under(field).size() - 1;
  EXPECT_GE(kids, 2u);
  EXPECT_LE(kids, 3u);
}

TEST(Asteroid, AHazardStepsTwiceInAFrameAndRamsOnce) {
  RockWorld w;
  w.tree.set_max_steps_per_frame(2);
  RamDummy* target = w.scene->make_child<RamDummy>();
  // Contact is at 60 + 20 = 80 m, so 79 m rams on the first step and the second step meets a rock
  // already shattered.
  target->set_position(Vec3(0, 0, -79));
  Asteroid* a = w.rock(20.0f);
  a->setup_hazard(target, 300.0f, 55.0f);
  // Two steps' worth of time in one call, within the limit of two set above, puts both steps in
  // the same frame, before the rock is freed.
  w.tree.advance(w.tree.physics_dt() * 2.0);
  EXPECT_EQ(w.tree.physics_steps(), 2u);
  ASSERT_EQ(target->rams.size(), 1u);
  EXPECT_FLOAT_EQ(target->rams[0].amount, 300.0f);
  EXPECT_EQ(w.effects->debris.size(), 1u);
  EXPECT_TRUE(w.registry->hazards().empty());  // gone with the frame
}

TEST(Asteroid, HazardHomesAndRamsWithinContactDistance) {
  RockWorld w;
  RamDummy* dummy = w.scene->make_child<RamDummy>();
  auto ship = std::make_unique<CombatShip>("Target");
  ship->data = &w.record;  // class radius 30
  struct Case {
    const char* name;
    WorldNode* target;
    float distance;
    bool rams;
  } cases[] = {
      {"plain node, 81 m", dummy, 81.0f, false},  // 60 + 20
      {"plain node, 79 m", dummy, 79.0f, true},
      {"ship, 51 m", ship.get(), 51.0f, false},  // 30 + 20
      {"ship, 49 m", ship.get(), 49.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.target->set_position(Vec3(0, 0, -c.distance));
    Asteroid* a = w.rock(20.0f);
    a->setup_hazard(c.target, 400.0f, 55.0f);
    EXPECT_FLOAT_EQ(a->hp, 120.0f);  // 20 x 4 x 1.5
    // One step called by hand, so the rock is judged at exactly the distance set above.
    a->on_physics_step(w.tree.physics_dt());
    EXPECT_EQ(a->is_shattered(), c.rams);
    EXPECT_TRUE(near_vec(a->linear_velocity(), Vec3(0, 0, -55.0f)));
    // Clears the rock before the next case; a hazard left over would go on homing and could add a
    // ram to the dummy's count.
    a->free_later();
    w.frame();
  }
  ASSERT_EQ(dummy->rams.size(), 1u);
  EXPECT_FLOAT_EQ(dummy->rams[0].amount, 400.0f);
  EXPECT_TRUE(near_vec(dummy->rams[0].at, Vec3(0)));
}

TEST(Asteroid, AFreedTargetEndsTheHazard) {
  RockWorld w;
  RamDummy* target = w.scene->make_child<RamDummy>();
  target->set_position(Vec3(0, 0, -500));
  Asteroid* a = w.rock(10.0f);
  a->setup_hazard(target);
  w.frame();
  EXPECT_TRUE(near_vec(a->linear_velocity(), Vec3(0, 0, -55.0f), 0.5f));
  target->free_later();
  // The target goes at the end of the first frame; the second gives the hazard a step in which to
  // find it gone.
  w.frame();
  w.frame();
  EXPECT_FALSE(a->hazard);
  EXPECT_FALSE(a->is_shattered());
  EXPECT_FALSE(a->is_physics_enabled());
  EXPECT_TRUE(w.registry->hazards().empty());
  EXPECT_EQ(w.registry->asteroids().count(), 1u);  // drifts on as a plain rock
}

}  // namespace
}  // namespace vx
