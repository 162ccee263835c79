#include <gtest/gtest.h>

#include "engine/physics/physics_layers.h"
#include "physics_test_util.h"

namespace vx {
namespace {

using test::box_triangles;
using test::World;

TEST(RayQuery, MaskAndKindChooseWhatIsHit) {
  World w;
  // A hull body on layer 32 in front of a capital part on layer 8.
  auto* hull = w.add<StaticBody>(Shape::box({2, 2, 2}), {5, 0, 0}, LAYER_SHIP_HULL, 0);
  auto* part = w.add<TriggerVolume>(Shape::box({2, 2, 2}), {10, 0, 0}, LAYER_CAPITAL_PART, 0);
  part->set_detectable(false);  // rays find volumes by layer alone
  struct Case {
    const char* name;
    uint32_t mask;
    bool bodies, volumes;
    PhysicsObject* expect;
    float x;
  };
  const Case cases[] = {
      {"mask 8, bodies only", MASK_PROJECTILE_PROBE, true, false, nullptr, 0},
      {"mask 8, volumes too", MASK_PROJECTILE_PROBE, true, true, part, 9},
      {"mask 8, volumes only", MASK_PROJECTILE_PROBE, false, true, part, 9},
      {"mask 32, bodies only", LAYER_SHIP_HULL, true, false, hull, 4},
      {"mask 32, volumes only", LAYER_SHIP_HULL, false, true, nullptr, 0},
      {"all layers, both kinds", LAYERS_ALL, true, true, hull, 4},
      {"mask 0", 0, true, true, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RayHit hit = w.space->cast_ray(
        {.from = {0, 0.3f, 0}, .to = {20, 0.3f, 0}, .mask = c.mask, .hit_bodies = c.bodies,
         .hit_volumes = c.volumes});
    EXPECT_EQ(hit.hit, c.expect != nullptr);
    EXPECT_EQ(hit.collider.get(), c.expect);
    if (c.expect) {
      EXPECT_NEAR(hit.point.x, c.x, 1e-3f);
      EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
      EXPECT_NEAR(hit.fraction, c.x / 20.0f, 1e-4f);
    }
  }
}

TEST(RayQuery, ExcludedObjectsArePassedThrough) {
  World w;
  auto* near = w.add<DynamicBody>(Shape::sphere(1.0f), {0, 0, -5});
  auto* far = w.add<StaticBody>(Shape::sphere(1.0f), {0, 0, -10});
  RayQuery q{.from = {0, 0, 0}, .to = {0, 0, -20}};
  EXPECT_EQ(w.space->cast_ray(q).collider.get(), near);
  ObjectId skip[] = {near->id()};
  q.exclude = skip;
  RayHit hit = w.space->cast_ray(q);
  EXPECT_EQ(hit.collider.get(), far);
  EXPECT_NEAR(hit.point.z, -9.0f, 1e-3f);
  ObjectId both[] = {far->id(), near->id()};
  q.exclude = both;
  EXPECT_FALSE(w.space->cast_ray(q));
}

TEST(RayQuery, TriangleMeshBoxFacesGivePointAndFaceNormal) {
  World w;
  const Vec3 centre(10, -3, 4);
  auto* box = w.add<StaticBody>(Shape::triangle_mesh(box_triangles(2.0f)), centre,
                                LAYER_SHIP_HULL, 0);
  const Vec3 axes[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& n : axes) {
    SCOPED_TRACE(testing::Message() << "face " << n.x << "," << n.y << "," << n.z);
    // Off the face's centre, so a wrong triangle or a wrong corner shows.
    Vec3 side = glm::abs(n.x) > 0 ? Vec3(0, 0.5f, -0.7f) : Vec3(0.6f, 0, 0.3f) * glm::abs(n.y) +
                                                               Vec3(-0.4f, 0.9f, 0) * glm::abs(n.z);
    Vec3 from = centre + n * 8.0f + side;
    RayHit hit = w.space->cast_ray({.from = from, .to = centre + side, .mask = LAYER_SHIP_HULL});
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.collider.get(), box);
    Vec3 expect = centre + n * 2.0f + side;
    EXPECT_NEAR(glm::length(hit.point - expect), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(hit.normal, n), 1.0f, 1e-5f);
  }
}

TEST(RayQuery, ShapesMeetRaysWhereTheyAre) {
  World w;
  // A convex hull cube: the margin Bullet pads it with must not move its faces.
  std::vector<Vec3> corners;
  for (int i = 0; i < 8; ++i) corners.emplace_back(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
  auto* hull = w.add<StaticBody>(Shape::convex_hull(corners).shape, {0, 0, 0});
  RayHit h = w.space->cast_ray({.from = {-5, 0.3f, 0.2f}, .to = {5, 0.3f, 0.2f}});
  EXPECT_EQ(h.collider.get(), hull);
  EXPECT_NEAR(h.point.x, -1.0f, 1e-5f);
  EXPECT_NEAR(h.normal.x, -1.0f, 1e-5f);
  // Stretched, its faces move with the scale and its normals stay unit and outward.
  hull->set_scale({2, 1, 1});
  h = w.space->cast_ray({.from = {-5, 0.3f, 0.2f}, .to = {5, 0.3f, 0.2f}});
  EXPECT_NEAR(h.point.x, -2.0f, 1e-5f);
  h = w.space->cast_ray({.from = {0.5f, 5, 0.2f}, .to = {0.5f, -5, 0.2f}});
  EXPECT_NEAR(h.point.y, 1.0f, 1e-5f);
  EXPECT_NEAR(h.normal.y, 1.0f, 1e-5f);
  // A ray that starts inside a convex shape is on its way out and meets nothing.
  EXPECT_FALSE(w.space->cast_ray({.from = {0, 0, 0}, .to = {5, 0, 0}}));
  hull->free_later();
  w.step();

  // A sphere's normal points from its centre to the hit.
  auto* ball = w.add<StaticBody>(Shape::sphere(2.0f), {0, 0, 0});
  h = w.space->cast_ray({.from = {-5, 1, 0}, .to = {5, 1, 0}});
  ASSERT_TRUE(h.hit);
  EXPECT_NEAR(h.point.x, -std::sqrt(3.0f), 1e-5f);
  EXPECT_NEAR(glm::length(h.normal - h.point / 2.0f), 0.0f, 1e-5f);
  ball->free_later();
  w.step();

  // A capsule 6 m tip to tip: its side, a cap and a tip.
  auto* cap = w.add<StaticBody>(Shape::capsule(1.0f, 6.0f), {0, 0, 0});
  struct Probe {
    Vec3 from, to, point, normal;
  };
  const float c = std::sqrt(0.75f);
  const Probe probes[] = {
      {{-5, 1, 0}, {5, 1, 0}, {-1, 1, 0}, {-1, 0, 0}},
      {{-5, 2.5f, 0}, {5, 2.5f, 0}, {-c, 2.5f, 0}, {-c, 0.5f, 0}},
      {{0, 9, 0}, {0, -9, 0}, {0, 3, 0}, {0, 1, 0}},
      {{0, 0, 5}, {0, 0, -5}, {0, 0, 1}, {0, 0, 1}},
  };
  for (const Probe& p : probes) {
    h = w.space->cast_ray({.from = p.from, .to = p.to});
    ASSERT_EQ(h.collider.get(), cap);
    EXPECT_NEAR(glm::length(h.point - p.point), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(h.normal - p.normal), 0.0f, 1e-5f);
  }
  cap->free_later();
  w.step();

  // Scale above the object scales the shape; the shape's own offset moves it.
  auto* holder = w.space->make_child<WorldNode>("Holder");
  holder->set_scale(Vec3(2.0f));
  auto* scaled = w.add<StaticBody>(Shape::box({2, 2, 2}), {5, 0, 0}, 1, 1, holder);
  h = w.space->cast_ray({.from = {20, 0, 0}, .to = {0, 0, 0}});
  EXPECT_EQ(h.collider.get(), scaled);
  EXPECT_NEAR(h.point.x, 12.0f, 1e-5f);
  EXPECT_NEAR(h.normal.x, 1.0f, 1e-5f);
  scaled->set_shape_transform(Transform::at({0, 3, 0}));
  h = w.space->cast_ray({.from = {20, 6, 0}, .to = {0, 6, 0}});
  EXPECT_EQ(h.collider.get(), scaled);
  EXPECT_NEAR(h.point.x, 12.0f, 1e-3f);

  EXPECT_FALSE(w.space->cast_ray({.from = {0, 50, 0}, .to = {1, 50, 0}}));
  EXPECT_FALSE(w.space->cast_ray({.from = {1, 1, 1}, .to = {1, 1, 1}}));
}

TEST(RayQuery, SeesObjectsWhereTheirNodesAreNow) {
  World w;
  auto* ship = w.space->make_child<WorldNode>("Ship");
  auto* hull = w.add<StaticBody>(Shape::box({2, 2, 2}), {0, 0, 0}, LAYER_SHIP_HULL, 0, ship);
  w.step();
  // The ship flies on within the step; a bolt's ray in the same step must find the hull at
  // its new place, not where the last step left it.
  ship->set_position({0, 0, -100});
  RayQuery q{.from = {0, 0, -90}, .to = {0, 0, -110}, .mask = LAYER_SHIP_HULL};
  RayHit h = w.space->cast_ray(q);
  EXPECT_EQ(h.collider.get(), hull);
  EXPECT_NEAR(h.point.z, -99.0f, 1e-3f);
  EXPECT_FALSE(w.space->cast_ray({.from = {0, 5, 0}, .to = {0, -5, 0}}));
}


// Moves that reach a body from above: repeated ones with nothing read in between, through a
// plain node, and after the step has moved the body itself to its simulated pose.
TEST(RayQuery, SeesBodiesMovedFromAboveAfterRepeatedMovesAndSteps) {
  World w;
  auto* ship = w.space->make_child<WorldNode>("Ship");
  auto* plain = ship->make_child<Node>("Parts");
  auto* mount = plain->make_child<WorldNode>("Mount");
  auto* hull = w.add<StaticBody>(Shape::box({2, 2, 2}), {0, 0, 0}, LAYER_SHIP_HULL, 0, mount);
  auto* pod = w.add<DynamicBody>(Shape::box({2, 2, 2}), {0, 0, 50}, LAYER_SHIP_HULL, 0, ship);
  pod->set_linear_velocity({0, 0, 6});  // awake, so every step writes its pose back
  auto hit_at = [&](const Vec3& at) {
    RayQuery q{.from = at + Vec3(0, 10, 0), .to = at - Vec3(0, 10, 0), .mask = LAYER_SHIP_HULL};
    return w.space->cast_ray(q).collider.get();
  };
  struct Case {
    const char* what;
    Vec3 ship_at;
    Vec3 mount_at;
  };
  const Case cases[] = {
      {"the ship moves", {0, 0, -100}, {0, 0, 0}},
      {"the ship moves again, nothing read between", {300, 0, -100}, {0, 0, 0}},
      {"the mount moves under the moved ship", {300, 0, -100}, {20, 0, 0}},
      {"both move", {-300, 0, 40}, {0, 0, 30}},
  };
  Vec3 pod_local(0, 0, 50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.step();  // writes the pod's pose back
    pod_local = pod->transform().origin;
    ship->set_position(c.ship_at);
    ship->set_position(c.ship_at);  // a second write before anyone reads
    mount->set_position(c.mount_at);
    EXPECT_EQ(hit_at(c.ship_at + c.mount_at), hull);
    EXPECT_EQ(hit_at(c.ship_at + pod_local), pod);
    EXPECT_EQ(hit_at(c.ship_at + pod_local + Vec3(0, 0, 40)), nullptr);
  }
}

}  // namespace
}  // namespace vx
