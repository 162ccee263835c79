// The asteroid belt: building from the mission block, the lumpy mesh, the swept-segment test
// and hits on dormant rocks, promotion and demotion around the player, and rocks that die.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "src/core/diag.h"
#include "src/util/space_scene.h"
#include "tests/src/effects/rock_world.h"

namespace vx {
namespace {

// A belt whose rocks all have radius 10 at 1000 m from the origin.
Dict even_belt(int count, int64_t seed = 9) {
  return Dict{{"count", count}, {"inner", 1000.0}, {"outer", 1000.0}, {"min_size", 10.0},
              {"max_size", 10.0}, {"seed", seed}};
}

struct FieldWorld : RockWorld {
  AsteroidManager* field = nullptr;
  explicit FieldWorld(const Dict& cfg) {
    field = SpaceScene::build_asteroid_field(scene, cfg);
  }
  // A segment through rock i's centre along dir, starting `before` metres ahead of its surface.
  std::pair<Vec3, Vec3> through(int i, const Vec3& dir, float before = 30.0f) const {
    const float span = field->rock_radius(i) + before;
    return {field->rock_position(i) - dir * span, dir * (2.0f * span)};
  }
};

TEST(AsteroidField, AnEmptyBlockGivesTheDefaultBelt) {
  for (const Dict& block : {Dict::object(), Dict(17), Dict::array({1, 2})}) {
    SCOPED_TRACE(block.dump());
    FieldWorld w(block);
    AsteroidManager* f = w.field;
    ASSERT_EQ(f->rock_count(), 120);
    EXPECT_EQ(f->name(), "AsteroidField");
    EXPECT_EQ(f->parent(), w.scene);
    EXPECT_EQ(w.registry->asteroid_field.get(), f);
    ASSERT_NE(f->rocks(), nullptr);
    EXPECT_EQ(f->rocks()->instance_count(), 120);
    EXPECT_EQ(f->rocks()->extra_cull_margin(), 2600.0f);
    EXPECT_EQ(f->rocks()->mesh(), f->shared_mesh());
    EXPECT_FLOAT_EQ(f->cell_size(), 64.0f);  // 40 x 1.6
    const auto* mat = dynamic_cast<const GlslMaterial*>(f->material().get());
    ASSERT_NE(mat, nullptr);
    EXPECT_TRUE(mat->has_shader());
    EXPECT_EQ(f->shared_mesh()->surface_material(0), f->material());
    EXPECT_EQ(std::get<int>(*mat->param("instanced")), 1);
    EXPECT_EQ(mat->params().get_vec4("rock_color"), Vec4(0.45f, 0.27f, 0.15f, 1.0f));
    for (int i = 0; i < f->rock_count(); ++i) {
      SCOPED_TRACE(i);
      const float d = glm::length(f->rock_position(i));
      EXPECT_GE(d, 200.0f - 0.01f);
      EXPECT_LE(d, 2600.0f + 0.01f);
      EXPECT_GE(f->rock_radius(i), 4.0f);
      EXPECT_LE(f->rock_radius(i), 40.0f);
      EXPECT_FLOAT_EQ(f->rock_hp(i), f->rock_radius(i) * 4.0f);
      EXPECT_GE(f->rock_shade(i), 0.7f);
      EXPECT_LE(f->rock_shade(i), 1.15f);
      EXPECT_TRUE(f->is_alive(i));
      EXPECT_FALSE(f->is_active(i));
      // Its instance: the orientation scaled by the radius, at the rock, grey by its shade.
      const Transform t = f->rocks()->instance_transform(i);
      EXPECT_NEAR(glm::length(t.origin - f->rock_position(i)), 0.0f, 1e-3f);
      EXPECT_NEAR(glm::length(t.basis[0]), f->rock_radius(i), 1e-3f);
      EXPECT_FLOAT_EQ(f->rocks()->instance_color(i).g, f->rock_shade(i));
    }
  }
}

TEST(AsteroidField, TheSameSeedGivesTheSameBelt) {
  FieldWorld a(Dict{{"seed", 5}}), b(Dict{{"seed", 5}}), c(Dict{{"seed", 6}});
  ASSERT_EQ(a.field->rock_count(), b.field->rock_count());
  int differ = 0;
  for (int i = 0; i < a.field->rock_count(); ++i) {
    EXPECT_EQ(a.field->rock_position(i), b.field->rock_position(i));
    EXPECT_EQ(a.field->rock_radius(i), b.field->rock_radius(i));
    EXPECT_EQ(a.field->rock_spin(i), b.field->rock_spin(i));
    EXPECT_EQ(a.field->rock_orientation(i), b.field->rock_orientation(i));
    differ += a.field->rock_position(i) != c.field->rock_position(i);
  }
  EXPECT_EQ(differ, a.field->rock_count());
  EXPECT_EQ(a.field->shared_mesh()->surface_arrays(0).positions,
            b.field->shared_mesh()->surface_arrays(0).positions);
}

TEST(AsteroidField, BlockValuesAndHashCells) {
  struct Case {
    double max_size;
    float cell;
  } cases[] = {{20.0, 64.0f}, {100.0, 160.0f}, {200.0, 220.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_size);
    FieldWorld w(Dict{{"max_size", c.max_size}, {"count", 7}, {"color", {0.1, 0.2, 0.3}}});
    EXPECT_FLOAT_EQ(w.field->cell_size(), c.cell);
    EXPECT_EQ(w.field->rock_count(), 7);
    EXPECT_EQ(w.field->config().color, Vec4(0.1f, 0.2f, 0.3f, 1.0f));
  }
  // Malformed values keep the defaults; a negative count is an empty belt.
  FieldWorld bad(Dict{{"count", -4}, {"inner", "far"}, {"color", "red"}});
  EXPECT_EQ(bad.field->rock_count(), 0);
  EXPECT_EQ(bad.field->config().inner, 200.0f);
  EXPECT_EQ(bad.field->config().color, Vec4(0.45f, 0.27f, 0.15f, 1.0f));
  bad.frame();  // an empty belt steps
  EXPECT_FALSE(bad.field->sweep_segment(Vec3(0), Vec3(5000, 0, 0), 10.0f));
}

TEST(AsteroidField, BuildsOnce) {
  FieldWorld w(even_belt(5));
  const Vec3 p0 = w.field->rock_position(0);
  w.field->build(even_belt(9, 77));
  EXPECT_EQ(w.field->rock_count(), 5);
  EXPECT_EQ(w.field->rock_position(0), p0);
}

TEST(AsteroidField, TheLumpyMeshIsClosedAndDeterministic) {
  for (uint32_t seed : {0u, 1u, 1234u, 65535u, 4000000000u}) {
    SCOPED_TRACE(seed);
    auto m = AsteroidManager::make_lumpy_mesh(seed);
    ASSERT_EQ(m->surface_count(), 1);
    const MeshArrays& a = m->surface_arrays(0);
    EXPECT_TRUE(a.uvs.empty());
    ASSERT_EQ(a.normals.size(), a.positions.size());
    // Closed: every edge belongs to exactly two triangles, once each way round.
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    ASSERT_EQ(a.indices.size() % 3, 0u);
    for (size_t t = 0; t < a.indices.size(); t += 3)
      for (int e = 0; e < 3; ++e) edges[{a.indices[t + e], a.indices[t + (e + 1) % 3]}]++;
    for (const auto& [edge, n] : edges) {
      EXPECT_EQ(n, 1);
      EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
    }
    // Euler: a closed sphere-like surface has V - E + F = 2.
    EXPECT_EQ(int(a.positions.size()) - int(edges.size() / 2) + int(a.indices.size() / 3), 2);
    for (size_t v = 0; v < a.positions.size(); ++v) {
      const float r = glm::length(a.positions[v]);
      EXPECT_GE(r, 1.0f - 0.275f - 1e-4f);
      EXPECT_LE(r, 1.0f + 0.275f + 1e-4f);
      EXPECT_NEAR(glm::length(a.normals[v]), 1.0f, 1e-3f);
    }
    EXPECT_EQ(AsteroidManager::make_lumpy_mesh(seed)->surface_arrays(0).positions, a.positions);
  }
  // Seeds that differ below 65536 give different rocks.
  EXPECT_NE(AsteroidManager::make_lumpy_mesh(1)->surface_arrays(0).positions,
            AsteroidManager::make_lumpy_mesh(2)->surface_arrays(0).positions);
}

TEST(AsteroidField, SweepSegmentFindsTheFirstRockAlongTheSegment) {
  FieldWorld w(even_belt(40));
  AsteroidManager* f = w.field;
  // Two rocks: a segment through both centres, one way and the other.
  const Vec3 a = f->rock_position(0), b = f->rock_position(1);
  const Vec3 dir = normalized(b - a);
  const Vec3 from = a - dir * 50.0f, step = (b - a) + dir * 100.0f;
  AsteroidManager::SegmentHit hit = f->sweep_segment(from, step, 0.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.index, 0);
  EXPECT_NEAR(glm::length(hit.point - a), 0.0f, 0.01f);  // nearest the centre
  hit = f->sweep_segment(from + step, -step, 0.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.index, 1);
  // Passing 12 m from a centre: a margin of 2 reaches a rock of radius 10, 1.9 does not.
  const Vec3 side = normalized(glm::cross(a, UP));
  const Vec3 past = normalized(glm::cross(a, side));
  EXPECT_FALSE(f->sweep_segment(a + side * 12.0f - past * 40.0f, past * 80.0f, 1.9f));
  hit = f->sweep_segment(a + side * 12.0f - past * 40.0f, past * 80.0f, 2.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.index, 0);
  // A point query (no step) inside the rock; one far from everything.
  EXPECT_EQ(f->sweep_segment(a + side * 5.0f, Vec3(0), 0.0f).index, 0);
  EXPECT_FALSE(f->sweep_segment(Vec3(0), Vec3(0, 10, 0), 5.0f));
}

TEST(AsteroidField, ABoltThroughADormantRockPromotesAndDamagesIt) {
  FieldWorld w(even_belt(12));
  AsteroidManager* f = w.field;
  const auto [from, step] = w.through(3, normalized(Vec3(0.3f, 0.1f, -1.0f)));
  AsteroidManager::SegmentHit hit = f->sweep_segment(from, step, 0.5f);
  ASSERT_EQ(hit.index, 3);
  const Mat3 turn = f->rock_orientation(3);
  f->hit_dormant(hit.index, 25.0f, hit.point, step);
  ASSERT_TRUE(f->is_active(3));
  Asteroid* body = f->body_of(3);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->parent(), f);
  EXPECT_EQ(body->field_index, 3);
  EXPECT_EQ(body->field(), f);
  EXPECT_FLOAT_EQ(body->hp, 15.0f);
  EXPECT_FLOAT_EQ(body->radius, 10.0f);
  EXPECT_EQ(body->mesh_node()->mesh(), f->shared_mesh());
  EXPECT_FALSE(body->mesh_node()->is_visible());  // the belt's instance draws it
  EXPECT_TRUE(glm::length(body->world_position() - f->rock_position(3)) < 1e-3f);
  EXPECT_EQ(body->world_transform().basis, turn);
  EXPECT_TRUE(glm::length(body->angular_velocity() - f->rock_spin(3)) < 1e-5f);
  const float shade = f->rock_shade(3);
  EXPECT_TRUE(glm::length(Vec3(body->rock_color()) - Vec3(0.45f, 0.27f, 0.15f) * shade) < 1e-4f);
  EXPECT_EQ(w.registry->asteroids().count(), 1u);
  // While it is a body the segment test leaves it to the registry's rock list.
  EXPECT_FALSE(f->sweep_segment(from, step, 0.5f));
  f->hit_dormant(3, 5.0f, hit.point, step);
  EXPECT_FLOAT_EQ(body->hp, 15.0f);
  EXPECT_EQ(f->active_count(), 1);
}

TEST(AsteroidField, ThePromotionScanTakesOneSixthPerFrame) {
  FieldWorld w(even_belt(30));
  AsteroidManager* f = w.field;
  w.place_player(f->rock_position(9) + Vec3(0, 0, 100));
  // Rock 9 sits in slice 3: frames 0, 1, 2 test other rocks.
  for (int frame = 0; frame < 6; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(f->slice(), frame);
    f->step(1.0f / 60.0f);
    EXPECT_EQ(f->is_active(9), frame >= 3);
  }
  EXPECT_EQ(f->slice(), 0);
  // After six frames every rock within reach has been tested, and only those.
  for (int i = 0; i < f->rock_count(); ++i)
    EXPECT_EQ(f->is_active(i), glm::distance(f->rock_position(i), w.player->position()) < 240.0f) << i;
  // 240 m is not within.
  w.place_player(f->rock_position(4) + Vec3(240, 0, 0));
  for (int frame = 0; frame < 6; ++frame) f->step(1.0f / 60.0f);
  EXPECT_FALSE(f->is_active(4));
}

TEST(AsteroidField, WithoutAPlayerNothingIsPromotedAndRestingBodiesGoBack) {
  FieldWorld w(even_belt(30));
  AsteroidManager* f = w.field;
  for (int i = 0; i < 12; ++i) w.frame();
  EXPECT_EQ(f->active_count(), 0);
  // A hit makes a body; at rest and with no player it is demoted at the next frame.
  const auto [from, step] = w.through(2, Vec3(1, 0, 0));
  f->hit_dormant(2, 1.0f, from, step);
  Asteroid* body = f->body_of(2);
  ASSERT_NE(body, nullptr);
  body->set_linear_velocity(Vec3(2.9f, 0, 0));
  body->set_world_position(f->rock_position(2) + Vec3(0, 50, 0));
  w.frame();
  EXPECT_FALSE(f->is_active(2));
  EXPECT_EQ(f->body_of(2), nullptr);
  EXPECT_TRUE(f->is_alive(2));
  EXPECT_FLOAT_EQ(f->rock_hp(2), 39.0f);  // its hit points come back with it
  EXPECT_GT(f->rock_position(2).y, 40.0f);  // and its place
  EXPECT_TRUE(w.registry->asteroids().empty());  // the body went at the end of the frame
  // The moved rock is found where it now is, once the hash has been rebuilt for the query.
  EXPECT_TRUE(f->hash_needs_rebuild());
  const auto [from2, step2] = w.through(2, Vec3(0, 0, 1));
  EXPECT_EQ(f->sweep_segment(from2, step2, 0.0f).index, 2);
  EXPECT_FALSE(f->hash_needs_rebuild());
}

TEST(AsteroidField, AFastBodyStaysABodyUntilItSlows) {
  FieldWorld w(even_belt(30));
  AsteroidManager* f = w.field;
  CombatShip* player = w.place_player(f->rock_position(0));
  for (int i = 0; i < 6; ++i) w.frame();
  Asteroid* body = f->body_of(0);
  ASSERT_NE(body, nullptr);
  player->set_position(f->rock_position(0) + Vec3(400, 0, 0));  // the player leaves it behind
  body->set_linear_velocity(Vec3(0, 0, 10));
  for (int i = 0; i < 30; ++i) w.frame();
  ASSERT_TRUE(f->is_active(0));
  EXPECT_EQ(f->body_of(0), body);
  // The instance follows the body.
  EXPECT_TRUE(glm::length(f->rocks()->instance_transform(0).origin - body->world_position()) < 1e-3f);
  body->set_linear_velocity(Vec3(0, 0, 2.0f));
  w.frame();
  EXPECT_FALSE(f->is_active(0));
  // Near the player a slow body stays too.
  player->set_position(f->rock_position(0));
  for (int i = 0; i < 6; ++i) w.frame();
  body = f->body_of(0);
  ASSERT_NE(body, nullptr);
  body->set_linear_velocity(Vec3(0));
  for (int i = 0; i < 6; ++i) w.frame();
  EXPECT_EQ(f->body_of(0), body);
}

TEST(AsteroidField, AShatteredRockVanishesForGood) {
  FieldWorld w(even_belt(30));
  AsteroidManager* f = w.field;
  const auto [from, step] = w.through(5, Vec3(0, 1, 0));
  f->hit_dormant(5, 500.0f, f->rock_position(5), step);
  // The body shattered at once; it is freed only at the end of the frame, and this step (no
  // player, so everything would be demoted) must not bring the rock back.
  f->step(1.0f / 60.0f);
  EXPECT_FALSE(f->is_alive(5));
  EXPECT_FALSE(f->is_active(5));
  EXPECT_EQ(f->rocks()->instance_transform(5).basis, Mat3(0.0f));
  w.frame();
  // Its children are loose bodies the belt does not track.
  EXPECT_EQ(f->active_count(), 0);
  EXPECT_GE(RockWorld::rocks_under(f).size(), 2u);
  w.place_player(f->rock_position(5));
  for (int i = 0; i < 12; ++i) w.frame();
  EXPECT_FALSE(f->is_alive(5));
  EXPECT_FALSE(f->sweep_segment(from, step, 0.0f));
  f->hit_dormant(5, 1.0f, from, step);
  EXPECT_FALSE(f->is_active(5));
}

TEST(AsteroidField, DormantRocksSpin) {
  FieldWorld w(even_belt(4));
  AsteroidManager* f = w.field;
  const Mat3 before = f->rock_orientation(1);
  const Vec3 spin = f->rock_spin(1);
  f->step(0.5f);
  const Mat3 expect = basis_from_axis_angle(normalized(spin), glm::length(spin) * 0.5f) * before;
  for (int c = 0; c < 3; ++c)
    EXPECT_TRUE(glm::length(f->rock_orientation(1)[c] - expect[c]) < 1e-5f) << c;
  EXPECT_TRUE(glm::length(f->rocks()->instance_transform(1).basis[2] - expect[2] * 10.0f) < 1e-4f);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

TEST(AsteroidField, TimesItsStepWhileProfiling) {
  FieldWorld w(even_belt(200));
  Diag* diag = w.tree.services().provide(w.tree, std::make_unique<Diag>());
  w.field->step(1.0f / 60.0f);
  EXPECT_EQ(diag->section_ms("ast"), 0.0);  // profiling off: nothing timed
  Diag::PROFILING = true;
  for (int i = 0; i < 5; ++i) w.field->step(1.0f / 60.0f);
  EXPECT_GT(diag->section_ms("ast"), 0.0);
}

}  // namespace
}  // namespace vx
