#include "engine/physics/physics_body.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/physics_layers.h"
#include "physics_test_util.h"

namespace vx {
namespace {

using test::World;

TEST(DynamicBody, RocksCollideWithRocksAndNotWithShips) {
  struct Case {
    const char* name;
    uint32_t layer, mask;
    bool collides;
  };
  const Case cases[] = {
      {"another rock", LAYER_ASTEROID, LAYER_ASTEROID, true},
      {"a ship hull body", LAYER_SHIP_HULL, 0, false},
      {"a ship hull that looks for rocks", LAYER_SHIP_HULL, LAYER_ASTEROID, false},
      {"a ship with no layer", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    auto* rock = w.add<DynamicBody>(Shape::sphere(1), {-3, 0, 0}, LAYER_ASTEROID, LAYER_ASTEROID);
    auto* other = w.add<DynamicBody>(Shape::sphere(1), {3, 0, 0}, c.layer, c.mask);
    rock->set_linear_velocity({5, 0, 0});
    other->set_linear_velocity({-5, 0, 0});
    w.step(90);
    if (c.collides) {
      // Head-on: both bounce back, and they never pass through each other.
      EXPECT_LT(rock->linear_velocity().x, 0.0f);
      EXPECT_GT(other->linear_velocity().x, 0.0f);
      EXPECT_LT(rock->position().x, other->position().x);
    } else {
      EXPECT_FLOAT_EQ(rock->linear_velocity().x, 5.0f);
      EXPECT_NEAR(rock->position().x, -3.0f + 5.0f * 1.5f, 1e-3f);
      EXPECT_GT(rock->position().x, other->position().x);
    }
  }
}

TEST(DynamicBody, GravityDampingAndImpulses) {
  World w(Vec3(0, -10, 0));
  auto* falls = w.add<DynamicBody>(Shape::box({1, 1, 1}), {0, 0, 0});
  auto* floats = w.add<DynamicBody>(Shape::box({1, 1, 1}), {5, 0, 0});
  floats->set_gravity_scale(0.0f);
  auto* half = w.add<DynamicBody>(Shape::box({1, 1, 1}), {10, 0, 0});
  half->set_gravity_scale(0.5f);
  w.step(60);
  EXPECT_NEAR(falls->linear_velocity().y, -10.0f, 1e-3f);
  EXPECT_NEAR(falls->position().y, -5.0f, 0.1f);  // g t^2 / 2 after one second
  EXPECT_EQ(floats->position(), Vec3(5, 0, 0));
  EXPECT_NEAR(half->linear_velocity().y, -5.0f, 1e-3f);

  // An impulse of J changes the velocity by J / m, and damping takes its share per second.
  World space;
  auto* rock = space.add<DynamicBody>(Shape::sphere(1), {0, 0, 0});
  rock->set_mass(4.0f);
  rock->set_mass(0.0f);  // refused
  EXPECT_FLOAT_EQ(rock->mass(), 4.0f);
  rock->apply_central_impulse({8, 0, 0});
  EXPECT_NEAR(rock->linear_velocity().x, 2.0f, 1e-5f);
  rock->set_linear_damping(0.25f);
  rock->set_angular_velocity({0, 3, 0});
  rock->set_angular_damping(0.5f);
  space.step(60);
  EXPECT_NEAR(rock->linear_velocity().x, 2.0f * 0.75f, 0.01f);
  EXPECT_NEAR(rock->angular_velocity().y, 3.0f * 0.5f, 0.02f);
}

TEST(DynamicBody, SleepsAtRestAndWakesOnAnImpulse) {
  World w;
  auto* rock = w.add<DynamicBody>(Shape::sphere(1), {0, 0, 0}, LAYER_ASTEROID, LAYER_ASTEROID);
  auto* restless = w.add<DynamicBody>(Shape::sphere(1), {10, 0, 0});
  restless->set_can_sleep(false);
  rock->set_linear_velocity({0.3f, 0, 0});  // below the sleep speed
  w.step(100);
  EXPECT_FALSE(rock->is_sleeping());
  w.step(40);  // past two seconds of rest
  EXPECT_TRUE(rock->is_sleeping());
  EXPECT_EQ(rock->linear_velocity(), Vec3(0.0f));
  Vec3 rest = rock->position();
  w.step(10);
  EXPECT_EQ(rock->position(), rest);
  EXPECT_FALSE(restless->is_sleeping());

  rock->apply_central_impulse({2, 0, 0});
  EXPECT_FALSE(rock->is_sleeping());
  w.step(30);
  EXPECT_NEAR(rock->position().x, rest.x + 1.0f, 0.02f);
}

TEST(DynamicBody, NodeFollowsTheSimulationAndKeepsItsSettings) {
  World w;
  // Settings made before the body is in a tree hold once it is.
  auto body = std::make_unique<DynamicBody>("probe");
  body->set_shape(Shape::capsule(0.5f, 3.0f));
  body->set_shape_transform(Transform::at({0, 0, -2}));
  body->set_linear_velocity({0, 0, -6});
  body->set_angular_velocity({0, 0.5f, 0});
  EXPECT_FALSE(body->set_shape(Shape::triangle_mesh(std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})));
  EXPECT_EQ(body->shape().kind(), ShapeKind::CAPSULE);
  auto* holder = w.space->make_child<WorldNode>("A");
  auto* probe = holder->add_child(std::move(body));
  auto centre = [&] { return probe->world_transform().xform(probe->shape_transform().origin); };
  w.step(30);
  // The body turns about its own centre, the shape's, and the node goes round with it: the
  // shape stays where the node puts it.
  EXPECT_NEAR(centre().z, -5.0f, 1e-3f);
  EXPECT_NEAR(probe->position().z, -5.0f + 2.0f * std::cos(0.25f), 1e-3f);
  RayHit hit = w.space->cast_ray({.from = {0, 5, -5}, .to = {0, -5, -5}});
  ASSERT_TRUE(hit.hit);
  EXPECT_EQ(hit.collider.get(), probe);

  // Moving it to another parent keeps its velocity.
  auto* other = w.space->make_child<WorldNode>("B");
  other->set_position({100, 0, 0});
  probe->move_to(other);
  EXPECT_NEAR(probe->linear_velocity().z, -6.0f, 1e-4f);
  EXPECT_NEAR(probe->angular_velocity().y, 0.5f, 1e-4f);
  Vec3 before = centre();
  w.step(10);
  EXPECT_NEAR(centre().z, before.z - 1.0f, 1e-3f);
  EXPECT_NEAR(centre().x, 0.0f, 1e-3f);  // it kept its place in the world
}

}  // namespace
}  // namespace vx
