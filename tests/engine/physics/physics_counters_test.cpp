/*
 * Checks the counters a physics space reports after a step: awake bodies, touching pairs and
 * islands, the groups of bodies joined by contact. Each case fills a fresh world without gravity,
 * steps it and compares all three numbers, so nothing carries over between cases.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/physics/physics_layers.h"
#include "physics_test_util.h"

namespace vx {
namespace {

using test::World;

DynamicBody* rock(World& w, const Vec3& at) {
  return w.add<DynamicBody>(Shape::sphere(1), at, LAYER_ASTEROID, LAYER_ASTEROID);
}

TEST(PhysicsCounters, CountTheLastStep) {
  struct Case {
    const char* name;
    std::function<void(World&)> setup;
    int steps;
    PhysicsCounters expect;
  };
  // Expected values run active, pairs, islands. Unit spheres 1.98 apart overlap by 0.02, enough to
  // touch; 150 steps outlast the two seconds of rest before sleep.
  const Case cases[] = {
      {"two awake rocks apart", [](World& w) { rock(w, {0, 0, 0}), rock(w, {5, 0, 0}); }, 1,
       {2, 0, 2}},
      {"the same two touching", [](World& w) { rock(w, {0, 0, 0}), rock(w, {1.98f, 0, 0}); }, 1,
       {2, 1, 1}},
      {"both asleep", [](World& w) { rock(w, {0, 0, 0}), rock(w, {1.98f, 0, 0}); }, 150,
       {0, 0, 0}},
      {"a chain of three touching", [](World& w) {
         // The outer two are 3.96 apart and don't touch: two pairs, yet one island through the
         // middle rock.
         rock(w, {0, 0, 0}), rock(w, {1.98f, 0, 0}), rock(w, {3.96f, 0, 0});
       }, 1, {3, 2, 1}},
      {"overlapping but on layers that do not meet", [](World& w) {
         rock(w, {0, 0, 0});
         w.add<DynamicBody>(Shape::sphere(1), {0.5f, 0, 0}, LAYER_SHIP_HULL, 0);
       }, 1, {2, 0, 2}},
      {"static bodies and volumes never count as active", [](World& w) {
         w.add<StaticBody>(Shape::box({10, 1, 10}), {0, 0, 0}, LAYER_ASTEROID, LAYER_ASTEROID);
         w.add<StaticBody>(Shape::box({10, 1, 10}), {0, 0.5f, 0}, LAYER_ASTEROID, LAYER_ASTEROID);
         w.add<TriggerVolume>(Shape::sphere(20), {0, 0, 0}, LAYER_ASTEROID, LAYER_ASTEROID);
       }, 1, {0, 0, 0}},
      {"two rocks resting on one static floor", [](World& w) {
         // The floor's top is at y = 0 and the rocks reach down to -0.01. Sharing a static floor
         // doesn't merge them, so two islands remain.
         w.add<StaticBody>(Shape::box({20, 1, 20}), {0, -0.5f, 0}, LAYER_ASTEROID,
                           LAYER_ASTEROID);
         rock(w, {-5, 0.99f, 0}), rock(w, {5, 0.99f, 0});
         w.add<TriggerVolume>(Shape::sphere(20), {0, 0, 0}, LAYER_ASTEROID, LAYER_ASTEROID);
       }, 1, {2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    c.setup(w);
    w.step(c.steps);
    const PhysicsCounters& got = w.space->counters();
    EXPECT_EQ(got.active_objects, c.expect.active_objects);
    EXPECT_EQ(got.collision_pairs, c.expect.collision_pairs);
    EXPECT_EQ(got.islands, c.expect.islands);
  }
}

}  // namespace
}  // namespace vx
