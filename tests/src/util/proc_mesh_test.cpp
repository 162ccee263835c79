/*
 * Checks the procedural mesh helpers on small visuals built in memory: shared materials, model
 * keys and yaws, fitting to a length, ray and hull functions on plain triangle lists, and ship
 * visuals with and without model files. A triangle list here is a flat run of corners, three to a
 * face, which local_faces extracts from a visual and the hull builder takes in. The source of
 * model files is state shared across tests, so a test that needs no files resets it first, and the
 * one that sets a folder resets it at its end.
 */
#include "src/util/proc_mesh.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(ProcMeshMaterial, PlainLitFormIsCountedAndFresh) {
  // The counter is shared by the whole test program, so the test compares growth against this
  // starting value instead of a fixed number.
  const int before = ProcMesh::material_count();
  auto a = ProcMesh::material(rgb(1.0f, 0.5f, 0.25f), 2.0f);
  auto b = ProcMesh::material(rgb(1.0f, 0.5f, 0.25f));
  EXPECT_EQ(ProcMesh::material_count(), before + 2);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->albedo_color, rgb(1.0f, 0.5f, 0.25f));
  EXPECT_EQ(a->emission_color, a->albedo_color);
  EXPECT_TRUE(a->emission_enabled);
  EXPECT_FLOAT_EQ(a->emission_energy, 2.0f);
  // The second call leaves the energy out, which pins the default of 0.5.
  EXPECT_FLOAT_EQ(b->emission_energy, 0.5f);
  EXPECT_FLOAT_EQ(a->metallic, 0.3f);
  EXPECT_FLOAT_EQ(a->roughness, 0.5f);
}

}  // namespace
}  // namespace vx

#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/render/texture.h"
#include "src/core/faction.h"
#include "src/ship/ship_lod.h"
#include "tests/src/ship/model_fixture.h"

namespace vx {
namespace {

TEST(ProcMeshMaterial, BumpedFormSharesOneHullNormalMap) {
  auto a = ProcMesh::material(rgb(0.5f, 0.5f, 0.5f), 0.5f, true);
  auto b = ProcMesh::material(rgb(0.2f, 0.5f, 0.5f), 0.8f, true);
  EXPECT_FLOAT_EQ(a->metallic, 0.55f);
  EXPECT_FLOAT_EQ(a->roughness, 0.42f);
  ASSERT_TRUE(a->normal_texture);
  // This compares pointers: two maps generated separately with equal pixels would fail, although
  // the materials differ in colour and energy.
  EXPECT_EQ(a->normal_texture, b->normal_texture);
  EXPECT_EQ(a->normal_texture->width(), 256);
  EXPECT_FLOAT_EQ(a->normal_strength, 0.7f);
  EXPECT_TRUE(a->triplanar);
  EXPECT_EQ(a->triplanar_scale, Vec3(0.35f));
}

TEST(ProcMeshTables, ModelKeysAndYaws) {
  const int H = int(Faction::HOSTILE), F = int(Faction::FRIENDLY), N = int(Faction::NEUTRAL);
  EXPECT_EQ(ProcMesh::_model_key("assault", H), "corvane_fighter");
  EXPECT_EQ(ProcMesh::_model_key("assault", N), "terran_fighter");
  EXPECT_EQ(ProcMesh::_model_key("assault", ProcMesh::NO_FACTION), "terran_fighter");
  EXPECT_EQ(ProcMesh::_model_key("destroyer", F), "terran_mothership");
  // The raw -1 stands beside the three factions to show that a drone's key does not depend on the
  // faction.
  for (int f : {H, F, N, -1}) EXPECT_EQ(ProcMesh::_model_key("drone", f), "spacemine");
  EXPECT_EQ(ProcMesh::_model_key("shipyard", H), "station_shipyard");
  EXPECT_EQ(ProcMesh::_model_key("rock", H), "");
  EXPECT_FLOAT_EQ(ProcMesh::capital_yaw("terran_cruiser", "corvette"), 90.0f);
  EXPECT_FLOAT_EQ(ProcMesh::capital_yaw("station_drum", "drumstation"), 180.0f);
  // A corvette gives 90 with one key and 0 with another, so the kind alone does not decide the
  // yaw.
  EXPECT_FLOAT_EQ(ProcMesh::capital_yaw("corvane_cruiser", "corvette"), 0.0f);
  EXPECT_FLOAT_EQ(ProcMesh::capital_yaw("nokey", "destroyer"), 90.0f);
  EXPECT_EQ(ProcMesh::faction_color_for("corvane_fighter"), rgb(1.0f, 0.55f, 0.4f));
  EXPECT_EQ(ProcMesh::faction_color_for("terran_fighter"), rgb(0.5f, 0.75f, 1.0f));
}

// The caller owns the visual. It starts unscaled with its hull as child 0, which later tests reach
// by index.
std::unique_ptr<WorldNode> box_visual(Vec3 size) {
  auto vis = std::make_unique<WorldNode>("Visual");
  vis->make_child<MeshNode>("Hull", Mesh::from_arrays(make_box(size)));
  return vis;
}

TEST(ProcMeshFit, FitModelReplacesScaleAndBodiesStayUnfitted) {
  auto vis = box_visual({2, 1, 8});
  // An explicit length wins over "fit_len": 18 over the longest side 8 gives 2.25. The second
  // identical call must give 2.25 again, so the size is measured without the visual's own scale;
  // otherwise repeated fits would drift.
  vis->meta()["fit_len"] = 9.0;
  ProcMesh::fit_model(vis.get(), 18.0f);
  EXPECT_NEAR(vis->transform().scale().x, 2.25f, 1e-5f);
  ProcMesh::fit_model(vis.get(), 18.0f);
  EXPECT_NEAR(vis->transform().scale().x, 2.25f, 1e-5f);
  ProcMesh::fit_model(vis.get());  // its own "fit_len"
  EXPECT_NEAR(vis->transform().scale().z, 9.0f / 8.0f, 1e-5f);

  // "heavy" with no files at all: its procedural body at `scale`, which fit_model leaves.
  ProcMesh::reset_files();
  auto heavy = ProcMesh::build_ship_visual("heavy", rgb(1, 0, 0), 1.5f, int(Faction::HOSTILE));
  ASSERT_TRUE(heavy);
  EXPECT_EQ(heavy->name(), "Visual");
  EXPECT_EQ(heavy->children().size(), 5u);
  EXPECT_NEAR(heavy->transform().scale().x, 1.5f, 1e-5f);
  ProcMesh::fit_model(heavy.get(), 30.0f);
  EXPECT_NEAR(heavy->transform().scale().x, 1.5f, 1e-5f);
  const Bounds b = ProcMesh::node_aabb(heavy.get());
  EXPECT_NEAR(b.size.x, 9.0f, 1e-4f);  // the wing box
  EXPECT_NEAR(b.size.z, 7.0f, 1e-4f);
}

TEST(ProcMeshFit, FitToUnitMultipliesByTheLongestSide) {
  auto vis = box_visual({2, 1, 8});
  vis->set_scale(Vec3(2.0f));
  // The existing scale is multiplied here, unlike in fit_model: 2 times 1/8 is 0.25. Replacing the
  // scale, or measuring with it included, would give 0.125.
  ProcMesh::_fit_to_unit(vis.get());
  EXPECT_NEAR(vis->transform().scale().x, 0.25f, 1e-6f);
}

TEST(ProcMeshRay, HitsTwoSidedWithNormalByWinding) {
  const std::vector<Vec3> tri = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The edges cross as Y x Z = +X, so the normal points along the ray. It follows the winding and
  // is not turned towards the ray's origin.
  FaceHit h = ProcMesh::ray_hull_hit(tri, {-10, 0.2f, 0.2f}, {1, 0, 0});
  ASSERT_TRUE(h);
  EXPECT_NEAR(glm::length(h.pos - Vec3(0, 0.2f, 0.2f)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(h.normal - Vec3(1, 0, 0)), 0.0f, 1e-5f);
  const std::vector<Vec3> rev = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
  h = ProcMesh::ray_hull_hit(rev, {-10, 0.2f, 0.2f}, {1, 0, 0});
  ASSERT_TRUE(h);
  EXPECT_NEAR(glm::length(h.normal - Vec3(-1, 0, 0)), 0.0f, 1e-5f);
  // At 0.8, 0.8 the coordinates add up to 1.6, past the slanted edge where they add up to 1.
  EXPECT_FALSE(ProcMesh::ray_hull_hit(tri, {-10, 0.8f, 0.8f}, {1, 0, 0}));  // outside
  EXPECT_FALSE(ProcMesh::ray_hull_hit(tri, {10, 0.2f, 0.2f}, {1, 0, 0}));   // behind
  // The nearest of two.
  std::vector<Vec3> two = tri;
  // The nearer triangle comes second in the list, so returning the first hit found would give x =
  // 0 instead of -3.
  for (const Vec3& p : tri) two.push_back(p + Vec3(-3, 0, 0));
  h = ProcMesh::ray_hull_hit(two, {-10, 0.2f, 0.2f}, {1, 0, 0});
  EXPECT_NEAR(h.pos.x, -3.0f, 1e-5f);
}

TEST(ProcMeshHull, NeedsTwelveCorners) {
  std::vector<Vec3> nine(9, Vec3(0.0f));
  // Eight cube corners plus (0, 0, 2) span a real volume, so the refusal comes from having too few
  // points and not from a flat shape.
  for (int i = 0; i < 9; ++i) nine[size_t(i)] = Vec3(float(i & 1), float((i >> 1) & 1), float(i / 4));
  EXPECT_FALSE(ProcMesh::convex_hull_from_points(nine));
  auto box = box_visual({2, 2, 2});
  const std::vector<Vec3> faces = ProcMesh::local_faces(box.get());
  // Six sides of two triangles make 36 corners; the hull then merges them into the 8 distinct
  // ones.
  EXPECT_EQ(faces.size(), 36u);
  auto hull = ProcMesh::convex_hull_from_points(faces);
  ASSERT_TRUE(hull);
  EXPECT_EQ(hull->points().size(), 8u);
}

TEST(ProcMeshFaces, CarryChildTransformsAndTheVisualsScale) {
  auto vis = box_visual({2, 2, 2});
  static_cast<WorldNode*>(vis->children()[0].get())->set_position({10, 0, 0});
  vis->set_scale(Vec3(3.0f));
  Bounds b = bounds_of(ProcMesh::local_faces(vis.get()));
  // The child spans 9 to 11 in x, and the visual's scale of 3 turns that into 27 to 33: minimum
  // 27, width 6.
  EXPECT_NEAR(b.position.x, 27.0f, 1e-4f);
  EXPECT_NEAR(b.size.x, 6.0f, 1e-4f);
}

TEST(ProcMeshModels, DegenerateLowTierStartsFromTheBodyInTheKeysColour) {
  DataDir dir;
  // Three long thin slivers: barely any area for their box.
  dir.write("models/corvane_fighter_skel.glb",
            glb_bytes({0, 0, 0, 10, 0, 0.01f, 10, 0.01f, 0,  0, 0, 0, 0, 10, 0.01f, 0.01f, 10, 0,
                       0, 0, 0, 0, 0.01f, 10, 0.01f, 0, 10}));
  dir.write("models/terran_fighter_skel.glb", glb_bytes(box_corners(1, 0.5f, 3)));
  ProcMesh::set_files(PackedFiles(dir.root));
  auto bad = ProcMesh::build_ship_visual("assault", rgb(0, 1, 0), 1.0f, int(Faction::HOSTILE));
  auto* lod = dynamic_cast<ShipLOD*>(bad.get());
  ASSERT_TRUE(lod);
  EXPECT_DOUBLE_EQ(dict_number(lod->meta(), "fit_len"), 9.0);
  EXPECT_FALSE(lod->skel_bad());  // the body replaced it
  auto* body = lod->skeleton();
  ASSERT_TRUE(body);
  EXPECT_EQ(body->children().size(), 5u);  // the "assault" parts
  auto* part = dynamic_cast<MeshNode*>(body->children()[0].get());
  auto m = std::dynamic_pointer_cast<SurfaceMaterial>(part->surface_material(0));
  // The material may sit on the node or on the mesh's surface, so the second place is tried when
  // the first holds none.
  if (!m) m = std::dynamic_pointer_cast<SurfaceMaterial>(part->mesh()->surface_material(0));
  ASSERT_TRUE(m);
  // The replacement body takes the colour of its model key, not the green passed to the build.
  EXPECT_EQ(m->albedo_color, rgb(1.0f, 0.55f, 0.4f));
  EXPECT_NEAR(ProcMesh::node_aabb(lod).longest_axis(), 1.0f, 1e-4f);

  auto good = ProcMesh::build_ship_visual("assault", rgb(0, 1, 0), 1.0f, int(Faction::FRIENDLY));
  lod = dynamic_cast<ShipLOD*>(good.get());
  ASSERT_TRUE(lod);
  EXPECT_EQ(lod->key(), "terran_fighter");
  EXPECT_NEAR(ProcMesh::node_aabb(lod).longest_axis(), 1.0f, 1e-4f);
  float ratio = 0.0f;
  EXPECT_FALSE(ProcMesh::is_degenerate(lod->skeleton(), &ratio));
  EXPECT_GT(ratio, 0.5f);

  // The data folder holds just the two fighter models, so a turret key finds nothing and gives
  // null.
  EXPECT_EQ(ProcMesh::build_turret_lod("turret_gun", 10.0f), nullptr);
  ProcMesh::reset_files();
}

}  // namespace
}  // namespace vx
