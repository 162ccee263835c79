// CombatShip's hull rays against its hull body (a box of triangles on layer 32) in the tree's
// headless physics space: where a shot meets the hull, and the hull point toward a contact.
#include <gtest/gtest.h>

#include "engine/physics/physics_body.h"
#include "tests/support/ship_world.h"

namespace vx {
namespace {

// A 4 x 2 x 12 box hull (half extents 2, 1, 6), record radius 4: the hit box is
// (3.4, 3.4, 6) and a 400 m/s bolt starts its ray 400 / 60 + 4 m behind itself.
struct HullWorld : ShipWorld {
  HullWorld() { CombatShip::visual_maker = box_visual(Vec3(4, 2, 12)); }
  // A plain static box on a layer, standing in for another ship's hull or a rock.
  StaticBody* wall(Vec3 at, Vec3 size, uint32_t layer = LAYER_SHIP_HULL) {
    StaticBody* b = scene->make_child<StaticBody>("Wall");
    b->set_layer(layer);
    b->set_mask(0);
    b->set_shape(Shape::box(size));
    b->set_position(at);
    return b;
  }
};

void expect_point(const HullPoint& h, Vec3 pos, Vec3 normal) {
  ASSERT_TRUE(h.found);
  EXPECT_NEAR(glm::length(h.pos - pos), 0.0f, 1e-3f) << h.pos.x << " " << h.pos.y << " " << h.pos.z;
  EXPECT_NEAR(glm::length(h.normal - normal), 0.0f, 1e-4f)
      << h.normal.x << " " << h.normal.y << " " << h.normal.z;
}

TEST(HullImpact, WhereAShotMeetsTheHull) {
  HullWorld w;
  CombatShip* s = w.spawn();
  ASSERT_NE(s->hull_body(), nullptr);
  // Entering the hit box from ahead, and from behind: the face it crossed, normal against it.
  expect_point(s->hull_impact(Vec3(0, 0, -10), Vec3(0, 0, -3), 400), Vec3(0, 0, -6), Vec3(0, 0, -1));
  expect_point(s->hull_impact(Vec3(0.5f, 0, 10), Vec3(0.5f, 0, 3), 400), Vec3(0.5f, 0, 6),
               Vec3(0, 0, 1));
  // A fast bolt already inside this step is traced back to where it came in.
  expect_point(s->hull_impact(Vec3(0, 0.2f, -4), Vec3(0, 0.2f, 2), 400), Vec3(0, 0.2f, -6),
               Vec3(0, 0, -1));
  // Passing beside the hull, and not moving at all: nothing.
  EXPECT_FALSE(s->hull_impact(Vec3(10, 0, -10), Vec3(10, 0, -3), 400));
  EXPECT_FALSE(s->hull_impact(Vec3(0, 0, -3), Vec3(0, 0, -3), 400));
  EXPECT_FALSE(s->hull_impact(Vec3(0, 0, -3), Vec3(0, 0, -3.00005f), 400));
}

TEST(HullImpact, FollowsTheShipAndStopsAtOtherBodies) {
  HullWorld w;
  CombatShip* s = w.spawn(Faction::HOSTILE, Vec3(100, 0, 0));
  s->set_basis(facing(Vec3(-1, 0, 0)));  // nose along world -X
  // Moved since the last physics step: the ray sees the hull where the ship is now.
  expect_point(s->hull_impact(Vec3(90, 0, 0), Vec3(96, 0, 0), 300), Vec3(94, 0, 0),
               Vec3(-1, 0, 0));
  // Something else on the hull layer in the way: not this ship's hull, so no point.
  w.wall(Vec3(89, 0, 0), Vec3(1, 6, 6));
  EXPECT_FALSE(s->hull_impact(Vec3(90, 0, 0), Vec3(96, 0, 0), 300));
  // A body on another layer is not seen.
  HullWorld v;
  CombatShip* t = v.spawn();
  v.wall(Vec3(0, 0, -8), Vec3(6, 6, 1), LAYER_ASTEROID);
  expect_point(t->hull_impact(Vec3(0, 0, -10), Vec3(0, 0, -3), 400), Vec3(0, 0, -6),
               Vec3(0, 0, -1));
}

TEST(HullImpact, NoHullBodyNoSpaceNoPoint) {
  HullWorld w;
  CombatShip::switches.no_visual = true;
  CombatShip* bare = w.spawn();
  EXPECT_FALSE(bare->hull_impact(Vec3(0, 0, -10), Vec3(0, 0, -3), 400));
  EXPECT_FALSE(bare->hull_surface_near(Vec3(0, 0, -10), Vec3(0.0f)));
  CombatShip::switches.no_visual = false;
  CombatShip* s = w.spawn();
  std::unique_ptr<Node> out = w.scene->remove_child(s);  // out of the tree: no space
  EXPECT_FALSE(s->hull_impact(Vec3(0, 0, -10), Vec3(0, 0, -3), 400));
  EXPECT_FALSE(s->hull_surface_near(Vec3(0, 0, -10), Vec3(0.0f)));
}

TEST(HullSurfaceNear, TheHullPointTowardAContact) {
  HullWorld w;
  CombatShip* s = w.spawn();
  struct Case {
    const char* name;
    Vec3 contact, fallback;
    Vec3 want_pos, want_normal;
  } cases[] = {
      {"ahead", Vec3(0, 0, -20), Vec3(0.0f), Vec3(0, 0, -6), Vec3(0, 0, -1)},
      {"above", Vec3(0, 30, 0), Vec3(0.0f), Vec3(0, 1, 0), Vec3(0, 1, 0)},
      {"right, close in", Vec3(1, 0, 0), Vec3(0.0f), Vec3(2, 0, 0), Vec3(1, 0, 0)},
      {"at the centre, fallback right", Vec3(0.0f), Vec3(0.5f, 0, 0), Vec3(2, 0, 0),
       Vec3(1, 0, 0)},
      {"at the centre, fallback too short", Vec3(0.0f), Vec3(0.05f, 0, 0), Vec3(0, 1, 0),
       Vec3(0, 1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_point(s->hull_surface_near(c.contact, c.fallback), c.want_pos, c.want_normal);
  }
  // Another body between the probe's start and the hull: no point.
  w.wall(Vec3(0, 0, -7.2f), Vec3(3, 3, 0.4f));
  EXPECT_FALSE(s->hull_surface_near(Vec3(0, 0, -20), Vec3(0.0f)));
}

TEST(HullSurfaceNear, MeasuresFromTheHitBoxCentreInTheWorld) {
  HullWorld w;
  // The box sits 1 m forward and 0.5 m up in the visual: the hit-box centre does too.
  CombatShip::visual_maker = box_visual(Vec3(4, 2, 12), Vec3(0, 0.5f, -1));
  CombatShip* s = w.spawn(Faction::HOSTILE, Vec3(100, 0, 0));
  s->set_basis(facing(Vec3(-1, 0, 0)));  // ship -Z is world -X
  EXPECT_NEAR(glm::length(s->hit_center - Vec3(0, 0.5f, -1)), 0.0f, 1e-5f);
  // Straight above the centre (world (99, 0.5, 0)): the top face, 1 m above the centre.
  expect_point(s->hull_surface_near(Vec3(99, 40, 0), Vec3(0.0f)), Vec3(99, 1.5f, 0),
               Vec3(0, 1, 0));
  // Toward the nose: the front face, 6 m ahead of the centre.
  expect_point(s->hull_surface_near(Vec3(50, 0.5f, 0), Vec3(0.0f)), Vec3(93, 0.5f, 0),
               Vec3(-1, 0, 0));
}

}  // namespace
}  // namespace vx
