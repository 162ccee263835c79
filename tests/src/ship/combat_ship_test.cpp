// CombatShip: creation from the record, sizes from the visual, the debug display, the order
// of work in the physics step, the queries and countermeasures.
#include "src/ship/combat_ship.h"

#include <gtest/gtest.h>

#include "engine/physics/physics_body.h"
#include "src/combat/flare.h"
#include "src/mission/mission_reset.h"
#include "tests/support/ship_world.h"

namespace vx {
namespace {

TEST(ShipCreation, TakesItsRecordAndRegisters) {
  ShipWorld w;
  int spawned = 0;
  w.bus->ship_spawned.connect([&](Weak<CombatShip>) { ++spawned; });
  EXPECT_EQ(CombatShip::create(nullptr, Faction::HOSTILE), nullptr);

  std::unique_ptr<CombatShip> made = CombatShip::create(&w.fighter, Faction::FRIENDLY);
  EXPECT_EQ(made->pilot_name, "Test Fighter");
  EXPECT_FALSE(made->is_built());  // nothing happens before it enters the scene
  EXPECT_EQ(CombatShip::create(&w.fighter, Faction::FRIENDLY, "Alpha 2")->pilot_name, "Alpha 2");

  w.fighter.scannable = true;
  w.fighter.cargo_label = "Medical supplies";
  CombatShip* s = w.scene->add_child(std::move(made));
  EXPECT_TRUE(s->is_built());
  EXPECT_FLOAT_EQ(s->hull_max, 200.0f);
  EXPECT_FLOAT_EQ(s->hull, 200.0f);
  EXPECT_FLOAT_EQ(s->shield_max, 150.0f);
  for (float sector : s->shields) EXPECT_FLOAT_EQ(sector, 150.0f);
  EXPECT_FLOAT_EQ(s->weapon_energy, 100.0f);
  EXPECT_FLOAT_EQ(s->ab_fuel, 100.0f);
  EXPECT_EQ(s->cm_count, 3);
  EXPECT_TRUE(s->scannable);
  EXPECT_EQ(s->cargo_label, "Medical supplies");
  EXPECT_TRUE(w.registry->is_registered(s));
  EXPECT_EQ(spawned, 1);

  // A ship that enters without a record (tests and tools make such) is never built.
  CombatShip* bare = w.scene->make_child<CombatShip>();
  EXPECT_FALSE(bare->is_built());
  EXPECT_FALSE(w.registry->is_registered(bare));
}

TEST(ShipCreation, DifficultyScalesHostilesOnly) {
  struct Case {
    const char* difficulty;
    Faction faction;
    float want_hull_max, want_speed_mul;
  } cases[] = {
      {"Easy", Faction::HOSTILE, 100.0f, 0.75f},   // set, not multiplied
      {"Normal", Faction::HOSTILE, 200.0f, 1.3f},
      {"Hard", Faction::HOSTILE, 300.0f, 1.3f},
      {"Easy", Faction::FRIENDLY, 200.0f, 1.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.difficulty) + (c.faction == Faction::HOSTILE ? " hostile" : " friend"));
    ShipWorld w;
    w.set_difficulty(c.difficulty);
    CombatShip* s = w.spawn(c.faction, Vec3(0), [](CombatShip& s) { s.speed_mul = 1.3f; });
    EXPECT_FLOAT_EQ(s->hull_max, c.want_hull_max);
    EXPECT_FLOAT_EQ(s->speed_mul, c.want_speed_mul);
    // And it flies at that: full throttle settles at the record speed x 0.7 x speed_mul.
    s->in_throttle = 1.0f;
    w.step(600);
    EXPECT_NEAR(s->current_speed(), 70.0f * 0.7f * c.want_speed_mul, 1e-3f);
  }
}

TEST(ShipCreation, NoVisualIsACapsuleAndACube) {
  ShipWorld w;
  CombatShip::switches.no_visual = true;
  CombatShip::visual_maker = box_visual(Vec3(10.0f));  // not asked
  w.dbg->enabled = true;  // on at creation: the no-visual path shows nothing yet
  CombatShip* s = w.spawn();
  EXPECT_EQ(s->visual(), nullptr);
  EXPECT_EQ(s->hull_body(), nullptr);
  EXPECT_EQ(s->size_half, Vec3(4.0f));
  EXPECT_EQ(s->hit_half, Vec3(4.0f));
  EXPECT_EQ(s->hit_center, Vec3(0.0f));
  ASSERT_EQ(s->collision_shapes().size(), 1u);
  const Shape& cap = s->collision_shapes()[0].shape;
  EXPECT_EQ(cap.kind(), ShapeKind::CAPSULE);
  EXPECT_FLOAT_EQ(cap.radius(), 2.4f);   // 0.6 r
  EXPECT_FLOAT_EQ(cap.height(), 7.2f);   // 1.8 r
  // The capsule lies along the ship's Z axis.
  EXPECT_NEAR(glm::length(s->collision_shapes()[0].at.basis * UP - Vec3(0, 0, 1)), 0.0f, 1e-6f);
  EXPECT_EQ(s->stand_in.engine_fx_builds, 0);
  EXPECT_TRUE(w.registry->is_registered(s));
  EXPECT_EQ(s->child_count(), 0u);
  w.dbg->toggle();  // off
  w.dbg->toggle();  // on: now the outline and the hit sphere appear
  EXPECT_EQ(s->child_count(), 2u);

  // A small record still gets a whole capsule.
  w.fighter.radius = 0.5f;
  CombatShip* tiny = w.spawn();
  EXPECT_FLOAT_EQ(tiny->collision_shapes()[0].shape.radius(), 0.5f);
  EXPECT_FLOAT_EQ(tiny->collision_shapes()[0].shape.height(), 1.1f);
}

TEST(ShipCreation, SizesHitBoxCapsuleAndHullBodyFromABoxVisual) {
  ShipWorld w;
  // A 4 x 2 x 12 box shifted 1 m forward and 0.5 m up, the visual scaled by 1.5.
  CombatShip::visual_maker = box_visual(Vec3(4, 2, 12), Vec3(0, 0.5f, -1), 1.5f);
  w.dbg->enabled = true;  // on at creation: shown at once
  CombatShip* s = w.spawn();
  ASSERT_NE(s->visual(), nullptr);
  EXPECT_EQ(s->visual()->parent(), s);
  const float eps = 1e-5f;
  EXPECT_NEAR(glm::length(s->size_half - Vec3(3.0f, 1.5f, 9.0f)), 0.0f, eps);
  EXPECT_NEAR(glm::length(s->hit_center - Vec3(0.0f, 0.75f, -1.5f)), 0.0f, eps);
  // Each axis raised to at least 0.85 r = 3.4.
  EXPECT_NEAR(glm::length(s->hit_half - Vec3(3.4f, 3.4f, 9.0f)), 0.0f, eps);

  ASSERT_EQ(s->collision_shapes().size(), 1u);
  const CombatShip::ShipShape& body = s->collision_shapes()[0];
  EXPECT_NEAR(body.shape.radius(), 6.0f * 0.5f * 0.85f, eps);  // the larger of x and y: 6
  EXPECT_NEAR(body.shape.height(), 18.0f, eps);
  EXPECT_NEAR(glm::length(body.at.origin - Vec3(0, 0.75f, -1.5f)), 0.0f, eps);

  StaticBody* hull = s->hull_body();
  ASSERT_NE(hull, nullptr);
  EXPECT_EQ(hull->layer(), 32u);
  EXPECT_EQ(hull->mask(), 0u);
  ASSERT_EQ(hull->shape().kind(), ShapeKind::TRIANGLE_MESH);
  EXPECT_EQ(hull->shape().triangle_count(), 12u);
  // In ship space: the scaled box.
  const Bounds hb = hull->shape().bounds();
  EXPECT_NEAR(glm::length(hb.size - Vec3(6, 3, 18)), 0.0f, eps);
  EXPECT_NEAR(glm::length(hb.center() - Vec3(0, 0.75f, -1.5f)), 0.0f, eps);

  EXPECT_EQ(s->stand_in.engine_fx_builds, 1);
  EXPECT_EQ(s->stand_in.shield_bubble_builds, 1);

  // Debug meshes: the capsule's outline and the orange hit sphere, shown at once; each toggle
  // then hides or shows them all.
  std::vector<MeshNode*> debug;
  for (const auto& c : s->children())
    if (auto* m = dynamic_cast<MeshNode*>(c.get()); m && m->name().rfind("Debug", 0) == 0)
      debug.push_back(m);
  ASSERT_EQ(debug.size(), 2u);
  for (MeshNode* m : debug) EXPECT_TRUE(m->is_visible());
  w.dbg->toggle();
  for (MeshNode* m : debug) EXPECT_FALSE(m->is_visible());
  w.dbg->toggle();
  for (MeshNode* m : debug) EXPECT_TRUE(m->is_visible());
  // Visual, hull body, two engine glows, shield bubble, two debug meshes: built once.
  EXPECT_EQ(s->child_count(), 7u);
}

TEST(ShipCreation, FallbacksWithoutMeasurableGeometry) {
  ShipWorld w;
  w.fighter.shield_per_sector = 0.0f;
  // A visual with no mesh: no bounds, no hull body, no shield bubble.
  CombatShip::visual_maker = [](const CombatShip&) { return std::make_unique<WorldNode>("Visual"); };
  CombatShip* empty = w.spawn();
  EXPECT_EQ(empty->size_half, Vec3(0.0f));
  EXPECT_EQ(empty->hit_half, Vec3(4.0f));
  EXPECT_EQ(empty->hull_body(), nullptr);
  EXPECT_EQ(empty->stand_in.shield_bubble_builds, 0);
  // The body capsule of an empty visual: a cube of side r about the origin.
  EXPECT_NEAR(empty->collision_shapes()[0].shape.radius(), 4.0f * 0.5f * 0.85f, 1e-5f);

  // One quad is two triangles: six corners, fewer than a hull body needs.
  CombatShip::visual_maker = [](const CombatShip&) {
    auto vis = std::make_unique<WorldNode>("Visual");
    vis->make_child<MeshNode>("Quad", Mesh::from_arrays(make_quad(Vec2(4, 4))));
    return std::unique_ptr<WorldNode>(std::move(vis));
  };
  EXPECT_EQ(w.spawn()->hull_body(), nullptr);
}

TEST(ShipQueries, FractionsPortalRadiusAndDoom) {
  ShipWorld w;
  CombatShip* s = w.spawn();
  s->hull = 250.0f;
  EXPECT_FLOAT_EQ(s->hull_fraction(), 1.0f);
  s->hull = -5.0f;
  EXPECT_FLOAT_EQ(s->hull_fraction(), 0.0f);
  s->hull_max = 0.0f;
  EXPECT_FLOAT_EQ(s->hull_fraction(), 0.0f);
  s->shields = {150.0f, 75.0f, 0.0f, 75.0f};
  EXPECT_FLOAT_EQ(s->shield_fraction(), 0.5f);
  s->shield_max = 0.0f;
  EXPECT_FLOAT_EQ(s->shield_fraction(), 0.0f);
  EXPECT_FALSE(s->is_doomed());
  s->_cap_dying = true;
  EXPECT_TRUE(s->is_doomed());

  ShipData capital = w.fighter;
  capital.is_capital = true;
  CombatShip* cap = w.spawn(Faction::HOSTILE, Vec3(0), {}, &capital);
  cap->cap_shield_max = 600.0f;
  cap->cap_shield = 150.0f;
  EXPECT_FLOAT_EQ(cap->shield_fraction(), 0.25f);
  EXPECT_EQ(cap->stand_in.capital_builds, 1);
  EXPECT_EQ(cap->stand_in.engine_fx_builds, 0);  // capitals get their own engines

  // Without measured bounds: 1.4 x half the radius, at least 6.
  struct Case {
    float radius;
    Vec3 size_half;
    float want;
  } cases[] = {
      {4.0f, Vec3(0.0f), 6.0f}, {20.0f, Vec3(0.0f), 14.0f}, {20.0f, Vec3(0.01f), 14.0f},
      {20.0f, Vec3(3.0f, 10.0f, 40.0f), 14.0f}, {20.0f, Vec3(12.0f, 2.0f, 40.0f), 16.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    ShipData rec = w.fighter;
    rec.radius = c.radius;
    CombatShip* p = w.spawn(Faction::HOSTILE, Vec3(0), {}, &rec);
    p->size_half = c.size_half;
    EXPECT_NEAR(p->portal_radius(), c.want, 1e-5f);
  }
}

TEST(ShipCountermeasures, OneFlareEvery0_4Seconds) {
  ShipWorld w;
  CombatShip* s = w.spawn(Faction::FRIENDLY, Vec3(10, 20, 30));
  s->velocity = Vec3(0, 0, -50);
  s->cm_count = 2;
  ASSERT_TRUE(s->launch_countermeasure());
  EXPECT_FALSE(s->launch_countermeasure());  // within 0.4 s
  EXPECT_EQ(s->cm_count, 1);
  std::vector<Flare*> flares;
  for (const auto& c : w.scene->children())
    if (auto* f = dynamic_cast<Flare*>(c.get())) flares.push_back(f);
  ASSERT_EQ(flares.size(), 1u);
  Flare* f = flares[0];
  EXPECT_EQ(f->faction, Faction::FRIENDLY);
  // Behind the ship (its +Z) by 0.9 r; 0.4 of the ship's velocity plus 25 m/s backwards, with
  // up to 6 m/s of scatter on world x and y.
  EXPECT_NEAR(glm::length(f->world_position() - Vec3(10, 20, 30 + 3.6f)), 0.0f, 1e-4f);
  EXPECT_NEAR(f->vel.z, -20.0f + 25.0f, 1e-4f);
  EXPECT_LE(std::fabs(f->vel.x), 6.0f);
  EXPECT_LE(std::fabs(f->vel.y), 6.0f);
  EXPECT_EQ(w.registry->flares().count(), 1u);
  ASSERT_EQ(w.audio->count("lock_tick"), 1);
  EXPECT_DOUBLE_EQ(w.audio->played[0].pitch, 0.6);
  EXPECT_DOUBLE_EQ(w.audio->played[0].db, -12.0);

  w.step(23);  // 0.383 s
  EXPECT_FALSE(s->launch_countermeasure());
  w.step(2);
  EXPECT_TRUE(s->launch_countermeasure());
  EXPECT_EQ(s->cm_count, 0);
  w.step(30);
  EXPECT_FALSE(s->launch_countermeasure());  // none left

  CombatShip* dead = w.spawn();
  dead->is_dead = true;
  EXPECT_FALSE(dead->launch_countermeasure());
  // Out of the scene tree there is no current scene to drop a flare into.
  std::unique_ptr<CombatShip> loose = CombatShip::create(&w.fighter, Faction::HOSTILE);
  loose->cm_count = 3;
  EXPECT_FALSE(loose->launch_countermeasure());
}

// Each case sets one state and steps once; "flies" is whether the ship moved.
TEST(ShipStep, OrderOfWork) {
  struct Case {
    const char* name;
    std::function<void(CombatShip&)> set;
    bool flies, regenerates;
    int CombatShip::StandInCalls::*counter;  // the stand-in that should have run, or null
  } cases[] = {
      {"normal", [](CombatShip&) {}, true, true, &CombatShip::StandInCalls::collision_steps},
      {"off_ship", [](CombatShip&) { Diag::off.ships = true; }, false, false, nullptr},
      // A break-up drifts with the ship's velocity and runs nothing else.
      {"breaking up", [](CombatShip& s) { s.begin_capital_breakup(false); }, true, false,
       &CombatShip::StandInCalls::breakup_steps},
      {"dead", [](CombatShip& s) { s.is_dead = true; }, false, false,
       &CombatShip::StandInCalls::death_steps},
      {"warping in", [](CombatShip& s) { s.warping_in = true; }, false, false,
       &CombatShip::StandInCalls::warp_grid_steps},
      {"replica", [](CombatShip& s) { s.net_ghost = true; }, false, false,
       &CombatShip::StandInCalls::replica_steps},
      {"native flight", [](CombatShip&) { CombatShip::switches.native_flight = true; }, false, true,
       &CombatShip::StandInCalls::collision_steps},
      {"flight external", [](CombatShip& s) { s.flight_external = true; }, false, true,
       &CombatShip::StandInCalls::fx_steps},
      {"drifting", [](CombatShip& s) { s.drift_active = true; }, true, true,
       &CombatShip::StandInCalls::manoeuvre_steps},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShipWorld w;
    CombatShip* s = w.spawn();
    s->velocity = Vec3(0, 0, -30);
    s->in_throttle = 0.5f;
    s->weapon_energy = 50.0f;
    s->launch_countermeasure();
    c.set(*s);
    const Vec3 before = s->world_position();
    w.step(3);
    EXPECT_EQ(s->world_position() != before, c.flies);
    EXPECT_EQ(s->weapon_energy > 50.0f, c.regenerates);
    if (c.counter) {
      EXPECT_EQ(s->stand_in.*c.counter, 3);
    }
    // The countermeasure cool-down runs only in a normal step.
    w.step(24);
    EXPECT_EQ(s->launch_countermeasure(), c.regenerates);
  }
}

TEST(ShipStep, ManoeuvresWaitForCombatAndFlightExternalSkipsCollisions) {
  ShipWorld w;
  AIPilot::all.combat_active = false;
  CombatShip* s = w.spawn();
  s->cruise = true;
  w.step();
  EXPECT_EQ(s->stand_in.manoeuvre_steps, 0);
  AIPilot::all.combat_active = true;
  w.step();
  EXPECT_EQ(s->stand_in.manoeuvre_steps, 1);
  s->flight_external = true;
  const int col = s->stand_in.collision_steps;
  w.step();
  EXPECT_EQ(s->stand_in.collision_steps, col);
}

TEST(ShipStep, DrumStationsSpin) {
  ShipWorld w;
  ShipData drum = w.fighter;
  drum.mesh_kind = "drumstation";
  CombatShip* s = w.spawn(Faction::NEUTRAL, Vec3(0), {}, &drum);
  w.step(60);
  // 0.1 rad/s about its own Z for one second.
  const Vec3 right = s->world_transform().basis[0];
  EXPECT_NEAR(std::atan2(right.y, right.x), 0.1f, 1e-4f);
}

TEST(ShipStep, ProfilesItsSections) {
  ShipWorld w;
  Diag* diag = w.tree.services().provide(w.tree, std::make_unique<Diag>());
  CombatShip* s = w.spawn();
  s->in_throttle = 1.0f;
  w.step();
  for (const char* tag : {"ship", "s_fly", "s_col", "s_rest", "s_trail"})
    EXPECT_EQ(diag->section_ms(tag), 0.0) << tag;  // profiling off: nothing timed
  Diag::PROFILING = true;
  w.step(20);
  const double whole = diag->section_ms("ship");
  EXPECT_GT(whole, 0.0);
  double parts = 0.0;
  for (const char* tag : {"s_fly", "s_col", "s_rest", "s_trail"}) {
    EXPECT_GE(diag->section_ms(tag), 0.0) << tag;
    parts += diag->section_ms(tag);
  }
  EXPECT_GT(diag->section_ms("s_fly"), 0.0);
  EXPECT_LE(parts, whole + 1e-9);
}

TEST(ShipSwitches, TheMissionStartResetsThem) {
  CombatShip::switches.no_visual = true;
  CombatShip::switches.native_collision = true;
  CombatShip::switches.native_flight = true;
  CombatShip::switches.debug_invincible = true;
  CombatShip::switches.all_invincible = true;
  reset_mission_switches();
  EXPECT_FALSE(CombatShip::switches.no_visual);
  EXPECT_FALSE(CombatShip::switches.native_collision);
  EXPECT_FALSE(CombatShip::switches.native_flight);
  EXPECT_FALSE(CombatShip::switches.trail_field.is_alive());
  // Invincibility is the mission start's later step, which a benchmark run may keep.
  EXPECT_TRUE(CombatShip::switches.debug_invincible);
  EXPECT_TRUE(CombatShip::switches.all_invincible);
  reset_class_switches();
}

}  // namespace
}  // namespace vx
