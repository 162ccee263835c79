#include "engine/physics/physics_space.h"

#include <gtest/gtest.h>

#include "physics_test_util.h"

namespace vx {
namespace {

TEST(PhysicsSpace, ObjectsJoinTheNearestSpaceElseTheTreesOwn) {
  SceneTree tree;
  auto* loose = tree.root()->make_child<StaticBody>("Loose");
  loose->set_shape(Shape::sphere(1));
  PhysicsSpace* own = tree.svc<PhysicsSpace>();
  ASSERT_NE(own, nullptr);  // made on first need, as a service under the root
  EXPECT_EQ(loose->space(), own);
  EXPECT_EQ(PhysicsSpace::find_for(tree.root()), own);

  // A preview world of its own: its objects meet nothing of the main world.
  auto* preview = tree.root()->make_child<PhysicsSpace>("Preview");
  auto* mine = preview->make_child<WorldNode>("Holder")->make_child<StaticBody>("Mine");
  mine->set_shape(Shape::sphere(1));
  EXPECT_EQ(mine->space(), preview);
  EXPECT_EQ(own->cast_ray({.from = {0, 5, 0}, .to = {0, -5, 0}}).collider.get(), loose);
  ObjectId skip[] = {loose->id()};
  EXPECT_FALSE(own->cast_ray({.from = {0, 5, 0}, .to = {0, -5, 0}, .exclude = skip}));
  EXPECT_EQ(preview->cast_ray({.from = {0, 5, 0}, .to = {0, -5, 0}}).collider.get(), mine);

  // Moving between worlds changes the space.
  mine->move_to(tree.root());
  EXPECT_EQ(mine->space(), own);
  EXPECT_EQ(preview->object_count(), 0u);
  EXPECT_EQ(own->object_count(), 2u);

  // Outside a tree there is no space.
  StaticBody alone;
  EXPECT_EQ(alone.space(), nullptr);
  EXPECT_EQ(PhysicsSpace::find_for(&alone), nullptr);
}

TEST(PhysicsSpace, StepsAfterTheNodesThatMoveThings) {
  test::World w;
  // A ship that flies at the default priority, and a volume it carries into a rock's way:
  // the volume must see the rock in the very step it arrives.
  struct Mover : WorldNode {
    using WorldNode::WorldNode;
    void on_physics_step(double) override { translate({0, 0, -1}); }
  };
  auto* ship = w.space->make_child<Mover>("Ship");
  auto* sensor = w.add<TriggerVolume>(Shape::sphere(0.4f), {0, 0, 0}, 1, 1, ship);
  w.add<StaticBody>(Shape::sphere(0.4f), {0, 0, -3});
  int seen_at = -1;
  sensor->body_entered.connect([&](PhysicsBody*) { seen_at = int(w.tree.physics_steps()); });
  w.step(5);
  EXPECT_EQ(seen_at, 3);
  EXPECT_GT(w.space->physics_priority(), ship->physics_priority());

  // Paused, nothing moves or is signalled.
  auto* rock = w.add<DynamicBody>(Shape::sphere(1), {50, 0, 0});
  rock->set_linear_velocity({1, 0, 0});
  w.tree.set_paused(true);
  w.step(10);
  EXPECT_EQ(rock->position(), Vec3(50, 0, 0));
}

TEST(PhysicsSpace, TearingDownTheTreeSignalsNothing) {
  // Game objects are half gone while the tree tears down: no overlap signal may reach them.
  auto tree = std::make_unique<SceneTree>();
  auto* space = tree->root()->make_child<PhysicsSpace>("Space");
  auto* zone = space->make_child<TriggerVolume>("Zone");
  zone->set_shape(Shape::sphere(3));
  auto* rock = space->make_child<DynamicBody>("Rock");
  rock->set_shape(Shape::sphere(1));
  auto* other = tree->root()->make_child<TriggerVolume>("InTheTreesOwnSpace");
  other->set_shape(Shape::sphere(1));
  tree->advance(tree->physics_dt());
  EXPECT_TRUE(zone->overlaps(rock));
  int signals = 0;
  zone->body_exited.connect([&](PhysicsBody*) { ++signals; });
  tree.reset();
  EXPECT_EQ(signals, 0);

  // The tree's own space is a service and may go before the objects that use it.
  SceneTree t2;
  auto* body = t2.root()->make_child<DynamicBody>("Body");
  body->set_shape(Shape::sphere(1));
  body->set_linear_velocity({1, 0, 0});
  ASSERT_NE(body->space(), nullptr);
  t2.services().destroy_all(t2);
  EXPECT_EQ(body->space(), nullptr);
  EXPECT_FALSE(body->is_sleeping());
  t2.advance(t2.physics_dt());
  body->free_later();
  t2.advance(t2.physics_dt());
}

}  // namespace
}  // namespace vx
