#include <gtest/gtest.h>

#include "engine/render/decal.h"
#include "src/ship/hardpoints.h"
#include "src/util/proc_mesh.h"
#include "tests/src/ship/model_fixture.h"
#include "tests/support/ship_world.h"

namespace vx {
namespace {

size_t trail_points(const CombatShip* s) {
  size_t n = 0;
  for (const CombatShip::Trail& t : s->_trails) n = std::max(n, t.pts.size());
  return n;
}

TEST(ShipVisuals, EnginesFromRaysOrTheRig) {
  ShipWorld w;
  CombatShip::visual_maker = box_visual({4, 2, 10});
  CombatShip* s = w.spawn(Faction::HOSTILE);
  // No rig: two engines on the rear face of the box (z = 5), 0.3 behind it, at x = -+0.22 r.
  ASSERT_EQ(s->engine_glows().size(), 2u);
  ASSERT_EQ(s->_trails.size(), 2u);
  const float r = w.fighter.radius;
  EXPECT_NEAR(glm::length(s->_trails[0].emit - Vec3(-0.22f * r, 0, 5.3f)), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::length(s->_trails[1].emit - Vec3(0.22f * r, 0, 5.3f)), 0.0f, 1e-4f);
  // The glow follows the throttle and the afterburner.
  s->in_throttle = 1.0f;
  w.step();
  EXPECT_NEAR(s->engine_glows()[0].get()->transform().scale().x, 0.35f + 0.7f + 1.6f * s->_ab_level, 1e-4f);

  // Too few triangles to cast at (one quad): the built-in layout, x -+0.22 r, z 0.55 r.
  CombatShip::visual_maker = [](const CombatShip&) {
    auto vis = std::make_unique<WorldNode>("Visual");
    vis->make_child<MeshNode>("Card", Mesh::from_arrays(make_quad({4, 4})));
    return vis;
  };
  CombatShip* flat = w.spawn(Faction::HOSTILE);
  ASSERT_EQ(flat->_trails.size(), 2u);
  EXPECT_EQ(flat->_trails[0].emit, Vec3(-0.22f * r, 0, 0.55f * r));
  EXPECT_EQ(flat->_trails[1].emit, Vec3(0.22f * r, 0, 0.55f * r));

  DataDir dir;
  dir.write_text("scenes/ships/interceptor.json", R"({"nodes": [
    {"name": "nozzle0", "type": "Marker", "position": [0, 0.1, 0.5]}]})");
  Hardpoints::reset();
  Hardpoints::set_files(PackedFiles(dir.root));
  w.fighter.mesh_kind = "interceptor";
  CombatShip* rigged = w.spawn(Faction::HOSTILE);
  ASSERT_EQ(rigged->_trails.size(), 1u);
  const float e = std::max(r / 4.5f, 1.0f);
  EXPECT_NEAR(glm::length(rigged->_trails[0].emit - Vec3(0, 0.1f * r, 0.5f * r - 0.4f * e)), 0.0f, 1e-4f);
  Hardpoints::reset();
}

TEST(ShipVisuals, RibbonStopsFarFromThePlayerAndRegrowsNear) {
  ShipWorld w;
  CombatShip::visual_maker = box_visual({4, 2, 10});
  CombatShip* player = w.spawn_player();
  CombatShip* hostile = w.spawn(Faction::HOSTILE, {1200, 0, 0});
  CombatShip::switches.native_flight = true;  // they hold still: only the ribbons are under test
  hostile->in_throttle = 1.0f;
  w.step(60);
  EXPECT_EQ(trail_points(hostile), 0u);
  hostile->set_position({1000, 0, 0});
  const int steps_per_second = int(std::lround(1.0 / w.tree.physics_dt()));
  w.step(steps_per_second);
  EXPECT_NEAR(double(trail_points(hostile)), 20.0, 1.0);  // 20 points a second
  w.step(steps_per_second * 2);
  EXPECT_EQ(trail_points(hostile), size_t(CombatShip::MAX_TRAIL_PTS));
  // The self-drawn strip: two vertices a point, in world space beside the ship.
  MeshNode* ribbon = hostile->_trails[0].node.get();
  ASSERT_TRUE(ribbon);
  EXPECT_EQ(ribbon->parent(), w.scene);
  EXPECT_EQ(ribbon->mesh()->surface_arrays(0).positions.size(), 60u);
  EXPECT_EQ(hostile->_trail_tint, Vec3(0.5f, 2.2f, 1.0f));
  // Oldest point transparent and narrow, the newest opaque; every vertex carries the
  // afterburner level and the ship's seed.
  const MeshArrays& a = ribbon->mesh()->surface_arrays(0);
  EXPECT_FLOAT_EQ(a.colors.front().a, 0.0f);
  EXPECT_FLOAT_EQ(a.colors.back().a, 1.0f);
  EXPECT_EQ(a.uv2s.back(), Vec2(hostile->_ab_level, hostile->_trail_seed));
  const float w0 = glm::length(a.positions[0] - a.positions[1]);
  const float w1 = glm::length(a.positions[58] - a.positions[59]);
  EXPECT_NEAR(w1 / w0, 4.0f, 1e-3f);  // 0.25 at the tail, 1.0 at the nozzle
  EXPECT_NEAR(w1, 2.0f * w.fighter.radius * 0.13f, 1e-3f);
  // Back beyond the range: hidden and cleared.
  hostile->set_position({1200, 0, 0});
  w.step();
  EXPECT_EQ(trail_points(hostile), 0u);
  EXPECT_FALSE(ribbon->is_visible());
  (void)player;
}

TEST(ShipVisuals, ShieldBubbleKeepsTheLastEightHitsAndFades) {
  ShipWorld w;
  CombatShip::visual_maker = box_visual({4, 2, 10});
  CombatShip* s = w.spawn(Faction::HOSTILE);
  MeshNode* bubble = s->shield_bubble();
  ASSERT_TRUE(bubble);
  EXPECT_FALSE(bubble->is_visible());
  for (int i = 0; i < 9; ++i)
    s->_register_shield_hit(s->world_position() + Vec3(0, 0, -100), 0.1f * float(i + 2));
  ASSERT_EQ(s->shield_hits().size(), 8u);
  EXPECT_NEAR(s->shield_hits()[0].s, 0.3f, 1e-5f);  // the first (0.2) went
  EXPECT_NEAR(s->shield_hits()[7].s, 1.0f, 1e-5f);
  // Projected onto the capsule: radius 2 x 0.5 x 1.15 + 0.6 = 2.9 ... its front cap.
  const float radius = 4.0f * 0.5f * 1.15f + 0.6f, height = std::max(11.0f, 2 * radius + 0.1f);
  const Vec3 p = s->shield_hits()[0].p;
  EXPECT_NEAR(glm::length(p - Vec3(0, -(height / 2 - radius) - radius, 0)), 0.0f, 1e-3f);
  w.step();
  EXPECT_TRUE(bubble->is_visible());
  w.step(int(1.0 / (2.2 * w.tree.physics_dt())) + 2);
  EXPECT_TRUE(s->shield_hits().empty());
  EXPECT_FALSE(bubble->is_visible());
  // A collapse shows the bubble for its 0.7 s on its own.
  s->shields.fill(1.0f);
  w.spawn_player({0, 0, 30});
  s->take_damage(50.0f, 0.0f, s->world_position() + Vec3(0, 0, -20));
  ASSERT_FALSE(s->stand_in.collapses.empty());
  w.step();
  EXPECT_TRUE(bubble->is_visible());
  w.step(int(0.75 / w.tree.physics_dt()));
  EXPECT_FALSE(bubble->is_visible());
}

TEST(ShipVisuals, TwentyFifthScorchMarkFadesTheFirst) {
  ShipWorld w;
  w.effects->cinematic = true;
  CombatShip::visual_maker = box_visual({4, 2, 10});
  CombatShip* s = w.spawn(Faction::HOSTILE);
  w.spawn_player({0, 0, 50});
  s->take_damage(0.0f, 0.0f, Vec3(0.0f));
  std::vector<Decal*> marks;
  for (int i = 0; i < 25; ++i) {
    s->shields.fill(0.0f);
    s->hull = s->hull_max;
    s->take_damage(0.0f, 56.0f, s->world_position() + Vec3(0, 0, -5));
  }
  ASSERT_EQ(w.effects->scorch_scales.size(), 25u);
  EXPECT_FLOAT_EQ(w.effects->scorch_scales[0], 4.0f);  // sqrt(56 / 14) x 2
  EXPECT_EQ(s->scorch_count(), CombatShip::MAX_SCORCH);
  for (const auto& c : s->children())
    if (auto* d = dynamic_cast<Decal*>(c.get())) marks.push_back(d);
  ASSERT_EQ(marks.size(), 25u);
  const Weak<Decal> first(marks[0]), second(marks[1]);
  w.step(int(0.55 / w.tree.physics_dt()));
  ASSERT_TRUE(first.get());
  EXPECT_LT(first.get()->modulate.a, 1.0f);
  EXPECT_GT(first.get()->modulate.a, 0.5f);  // cubic ease-in: slow at first
  EXPECT_FLOAT_EQ(second.get()->modulate.a, 1.0f);
  w.step(int(0.6 / w.tree.physics_dt()) + 2);
  EXPECT_EQ(first.get(), nullptr);
  EXPECT_TRUE(second.get());
}

TEST(ShipVisuals, NoScorchWithoutRichEffects) {
  ShipWorld w;
  CombatShip::visual_maker = box_visual({4, 2, 10});
  CombatShip* s = w.spawn(Faction::HOSTILE);
  w.spawn_player({0, 0, 50});
  s->shields.fill(0.0f);
  s->take_damage(0.0f, 20.0f, s->world_position());
  EXPECT_TRUE(w.effects->scorch_scales.empty());
}

TEST(ShipVisuals, WarpGridSwapsMaterialsAndShimmerFollows) {
  ShipWorld w;
  CombatShip::visual_maker = box_visual({4, 2, 10});
  CombatShip* s = w.spawn(Faction::FRIENDLY);
  MeshNode* hull = dynamic_cast<MeshNode*>(s->visual()->children()[0].get());
  auto own = SurfaceMaterial::make();
  hull->set_material_override(own);
  s->warping_in = true;
  s->begin_warp_grid({0, 0, 0}, {0, 0, 2});
  w.step();
  auto warp = std::dynamic_pointer_cast<GlslMaterial>(hull->material_override());
  ASSERT_TRUE(warp);
  EXPECT_EQ(std::get<Vec3>(*warp->param("clip_normal")), Vec3(0, 0, 1));
  // A mesh added during the warp gets the grid too.
  auto* late = s->make_child<MeshNode>("Late", Mesh::from_arrays(make_box({1, 1, 1})));
  w.step();
  EXPECT_EQ(late->material_override(), warp);
  s->warping_in = false;
  s->end_warp_grid();
  EXPECT_EQ(hull->material_override(), own);
  EXPECT_EQ(late->material_override(), nullptr);
  ASSERT_TRUE(hull->material_overlay());
  w.step(int(1.25 / w.tree.physics_dt()));
  EXPECT_EQ(hull->material_overlay(), nullptr);
}

TEST(ShipVisuals, DamageSmokeBelowHalfHull) {
  ShipWorld w;
  CombatShip::visual_maker = box_visual({4, 2, 10});
  CombatShip* p = w.spawn_player();
  p->hull = p->hull_max * 0.6f;
  w.step(30);
  EXPECT_TRUE(w.effects->smoke.empty());
  p->hull = p->hull_max * 0.25f;
  w.step(60);  // severity 0.5: about every 0.335 s
  EXPECT_GE(w.effects->smoke.size(), 2u);
  EXPECT_LE(w.effects->smoke.size(), 5u);
  EXPECT_FLOAT_EQ(w.effects->smoke[0].dir.x, 0.5f);
  // The wound sits 0.45 x radius from the centre, the same point each time.
  EXPECT_NEAR(glm::length(w.effects->smoke[0].pos - p->world_position()), 0.45f * w.fighter.radius, 0.05f);
}

}  // namespace
}  // namespace vx
