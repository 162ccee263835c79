#include "engine/physics/trigger_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/physics/physics_layers.h"
#include "physics_test_util.h"

namespace vx {
namespace {

using test::box_triangles;
using test::World;

// Every signal of a volume, as a log of "+name" / "-name" lines.
struct Watch {
  std::vector<std::string> log;
  explicit Watch(TriggerVolume* v) {
    v->body_entered.connect([this](PhysicsBody* b) { log.push_back("+" + b->name()); });
    v->body_exited.connect([this](PhysicsBody* b) { log.push_back("-" + b->name()); });
    v->volume_entered.connect([this](TriggerVolume* o) { log.push_back("+" + o->name()); });
    v->volume_exited.connect([this](TriggerVolume* o) { log.push_back("-" + o->name()); });
  }
};

TEST(TriggerVolume, EntersOnceListsOverlapsAndExitsWhenTheBodyLeaves) {
  World w;
  auto* zone = w.add<TriggerVolume>(Shape::box({4, 4, 4}), {0, 0, 0});
  auto* rock = w.add<DynamicBody>(Shape::sphere(0.5f), {-6, 0, 0});
  rock->set_name("rock");
  rock->set_linear_velocity({6, 0, 0});  // 0.1 m a step: about 50 steps inside
  Watch watch(zone);
  int steps_inside = 0;
  for (int i = 0; i < 200; ++i) {
    w.step();
    if (zone->overlaps(rock)) {
      ++steps_inside;
      ASSERT_EQ(zone->overlapping_bodies().size(), 1u);
      EXPECT_EQ(zone->overlapping_bodies()[0].get(), rock);
    }
  }
  EXPECT_EQ(watch.log, (std::vector<std::string>{"+rock", "-rock"}));
  EXPECT_NEAR(steps_inside, 50, 2);
  EXPECT_TRUE(zone->overlapping_bodies().empty());
  EXPECT_GT(rock->position().x, 2.5f);  // a volume pushes nothing
}

TEST(TriggerVolume, WhoDetectsWhom) {
  World w;
  // A projectile (layer 4, probing 8) next to a capital part (layer 8, mask 0) and a hull body.
  auto* shot = w.add<TriggerVolume>(Shape::sphere(1), {0, 0, 0}, LAYER_PROJECTILE,
                                    MASK_PROJECTILE_PROBE);
  auto* part = w.add<TriggerVolume>(Shape::box({2, 2, 2}), {1, 0, 0}, LAYER_CAPITAL_PART, 0);
  auto* hull = w.add<StaticBody>(Shape::box({2, 2, 2}), {-1, 0, 0}, LAYER_SHIP_HULL, 0);
  w.step();
  EXPECT_TRUE(shot->overlaps(part));
  EXPECT_FALSE(shot->overlaps(hull));  // its layer is not probed
  EXPECT_TRUE(part->overlapping_volumes().empty());  // mask 0 finds nothing
  EXPECT_TRUE(part->overlapping_bodies().empty());

  struct Case {
    const char* name;
    bool shot_detects, part_detectable;
    uint32_t shot_mask;
    bool expect;
  };
  const Case cases[] = {
      {"the default", true, true, MASK_PROJECTILE_PROBE, true},
      {"part no longer detectable", true, false, MASK_PROJECTILE_PROBE, false},
      {"shot stops detecting", false, true, MASK_PROJECTILE_PROBE, false},
      {"shot probes the hull layer instead", true, true, LAYER_SHIP_HULL, false},
      {"shot probes both", true, true, MASK_PROJECTILE_PROBE | LAYER_SHIP_HULL, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shot->set_detects_others(c.shot_detects);
    part->set_detectable(c.part_detectable);
    shot->set_mask(c.shot_mask);
    w.step();
    EXPECT_EQ(shot->overlaps(part), c.expect);
  }
  EXPECT_TRUE(shot->overlaps(hull));  // the last case probes layer 32 too
}

TEST(TriggerVolume, ShapesResizeAtRunTime) {
  World w;
  auto* zone = w.add<TriggerVolume>(Shape::sphere(1), {0, 0, 0});
  auto* post = w.add<StaticBody>(Shape::box({1, 1, 1}), {5, 0, 0});
  post->set_name("post");
  Watch watch(zone);
  struct Case {
    Shape shape;
    bool inside;
  };
  const Case cases[] = {
      {Shape::sphere(4.6f), true},        {Shape::sphere(4.4f), false},
      {Shape::box({10, 1, 1}), true},     {Shape::box({8.8f, 1, 1}), false},
      {Shape::capsule(0.5f, 2), false},   {Shape::capsule(4.7f, 10), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.shape.kind()));
    zone->set_shape(c.shape);
    w.step();
    EXPECT_EQ(zone->overlaps(post), c.inside);
  }
  // Turning on its side, the capsule's length reaches along X.
  zone->set_shape(Shape::capsule(0.5f, 10.2f));
  w.step();
  EXPECT_FALSE(zone->overlaps(post));
  zone->set_shape_transform(Transform(basis_from_axis_angle({0, 0, 1}, PI / 2), Vec3(0)));
  w.step();
  EXPECT_TRUE(zone->overlaps(post));
  EXPECT_EQ(watch.log,
            (std::vector<std::string>{"+post", "-post", "+post", "-post", "+post", "-post",
                                      "+post"}));
}

TEST(TriggerVolume, LeavingAndFreeingEndOverlaps) {
  World w;
  auto* zone = w.add<TriggerVolume>(Shape::box({10, 10, 10}), {0, 0, 0});
  auto* a = w.add<StaticBody>(Shape::sphere(1), {0, 0, 0});
  auto* b = w.add<StaticBody>(Shape::sphere(1), {2, 0, 0});
  auto* c = w.add<TriggerVolume>(Shape::sphere(1), {-2, 0, 0});
  a->set_name("a");
  b->set_name("b");
  c->set_name("c");
  Watch watch(zone);
  w.step();
  std::sort(watch.log.begin(), watch.log.end());  // in object id order, which is no order
  EXPECT_EQ(watch.log, (std::vector<std::string>{"+a", "+b", "+c"}));
  watch.log.clear();

  // Taken out of the tree: gone from the list at once, its exit signalled after the next step.
  std::unique_ptr<Node> kept = w.space->remove_child(a);
  EXPECT_FALSE(zone->overlaps(a));
  EXPECT_EQ(zone->overlapping_bodies().size(), 1u);
  EXPECT_TRUE(watch.log.empty());
  w.step();
  EXPECT_EQ(watch.log, (std::vector<std::string>{"-a"}));
  watch.log.clear();

  // Freed: gone from the list, and nothing is signalled about an object that no longer is.
  b->free_later();
  c->free_later();
  w.step();  // the frees happen at the end of this frame
  EXPECT_TRUE(zone->overlapping_bodies().empty());
  EXPECT_TRUE(zone->overlapping_volumes().empty());
  w.step();
  EXPECT_TRUE(watch.log.empty());

  // Back in the tree, it is found again.
  w.space->add_child(std::move(kept));
  w.step();
  EXPECT_EQ(watch.log, (std::vector<std::string>{"+a"}));
}

TEST(TriggerVolume, ListenersMayFreeOrRemoveWhatTheySee) {
  World w;
  // A shot that ends itself on its first hit and takes the part it hit out of the tree.
  auto* shot = w.add<TriggerVolume>(Shape::sphere(2), {0, 0, 0}, LAYER_PROJECTILE,
                                    MASK_PROJECTILE_PROBE);
  auto* p1 = w.add<TriggerVolume>(Shape::box({1, 1, 1}), {1, 0, 0}, LAYER_CAPITAL_PART, 0);
  auto* p2 = w.add<TriggerVolume>(Shape::box({1, 1, 1}), {-1, 0, 0}, LAYER_CAPITAL_PART, 0);
  std::unique_ptr<Node> removed;
  std::vector<size_t> listed;
  shot->volume_entered.connect([&](TriggerVolume* part) {
    listed.push_back(shot->overlapping_volumes().size());
    if (!removed) removed = w.space->remove_child(part);
    shot->free_later();
  });
  Weak<TriggerVolume> shot_alive(shot);
  w.step();
  // The part taken away during the first signal left the list at once; the other part's
  // enter still arrived.
  EXPECT_EQ(listed, (std::vector<size_t>{2, 1}));
  EXPECT_FALSE(shot_alive);
  TriggerVolume* out = removed.get() == p1 ? p1 : p2;
  TriggerVolume* in = out == p1 ? p2 : p1;
  EXPECT_EQ(out->space(), nullptr);
  EXPECT_EQ(in->space(), w.space);
  w.step();
  EXPECT_EQ(w.space->object_count(), 1u);
}

// Hull bodies that only rays look for, and shots with no capital part about, have nothing to
// pair with; the space spares them the search for partners as they move. Once a partner comes,
// the two must still meet exactly where their shapes do, after any time spent alone.
TEST(TriggerVolume, AnObjectAloneMeetsAPartnerThatComesLater) {
  for (bool hull : {true, false}) {
    SCOPED_TRACE(hull ? "a hull mesh flies into a sensor" : "a shot flies into a capital part");
    World w;
    float x = -40.0f;
    PhysicsObject* mover;
    if (hull)
      mover = w.add<StaticBody>(Shape::triangle_mesh(box_triangles(1.0f)), {x, 0, 0},
                                LAYER_SHIP_HULL, 0);
    else
      mover = w.add<TriggerVolume>(Shape::box({2, 2, 2}), {x, 0, 0}, LAYER_PROJECTILE,
                                   MASK_PROJECTILE_PROBE);
    mover->set_name("mover");
    auto fly = [&] {
      x += 0.5f;
      mover->set_position({x, 0, 0});
      w.step();
    };
    for (int i = 0; i < 30; ++i) fly();

    // A thin wide slab ahead: it touches the mover while their centres are within 1.25 m.
    const float gap = 10.1f;
    TriggerVolume* partner =
        hull ? w.add<TriggerVolume>(Shape::box({0.5f, 6, 6}), {x + gap, 0, 0}, 1, LAYER_SHIP_HULL)
             : w.add<TriggerVolume>(Shape::box({0.5f, 6, 6}), {x + gap, 0, 0},
                                    LAYER_CAPITAL_PART, 0);
    partner->set_name("partner");
    TriggerVolume* watcher = hull ? partner : static_cast<TriggerVolume*>(mover);
    Watch watch(watcher);
    std::vector<int> at;  // the step of each signal
    for (int i = 1; i <= 40; ++i) {
      fly();
      while (at.size() < watch.log.size()) at.push_back(i);
    }
    const std::string who = hull ? "mover" : "partner";
    EXPECT_EQ(watch.log, (std::vector<std::string>{"+" + who, "-" + who}));
    // Centres 1.1 m apart after 18 steps, 1.4 m past after 23.
    EXPECT_EQ(at, (std::vector<int>{18, 23}));
  }
}

}  // namespace
}  // namespace vx
