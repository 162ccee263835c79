// Ray queries against a field of 500 bodies (rocks, hulls, boxes and capsules scattered over a
// 400 m cube, as around a capital-ship fight): 10,000 rays per iteration. Reports microseconds
// per query and the share of rays that hit.
//   BM_RayQueries/L:    rays of L metres from random points in random directions (20: a
//                       bolt's step; 400: across the whole field); most meet nothing.
//   BM_RayQueriesAimed: 120 m rays through the centre of a random body; all hit, so the
//                       shapes' own ray tests are in the figure.
//   BM_AimedKind/K:     the same, aimed only at one kind of shape: 0 spheres, 1 boxes,
//                       2 convex hulls of 24 points, 3 capsules.
// And the world of a fighter battle, stepped:
//   BM_FleetStep/N/P:   N fighters' hull meshes (only rays look for them) flying at 100 m/s
//                       and N shots at 600 m/s, all placed anew every step, then one step of
//                       the space. P=1 adds 20 capital parts, so that the shots have something
//                       to find. Reports microseconds per step and per object and step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_layers.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/trigger_volume.h"

namespace vx {
namespace {

constexpr int BODIES = 500;
constexpr int QUERIES = 10000;
constexpr float HALF = 200.0f;

Vec3 random_point(Rng& rng, float half) {
  return Vec3(float(rng.range(-half, half)), float(rng.range(-half, half)),
              float(rng.range(-half, half)));
}

Vec3 random_direction(Rng& rng) {
  for (;;) {
    Vec3 v = random_point(rng, 1.0f);
    float l = glm::length(v);
    if (l > 0.1f && l <= 1.0f) return v / l;
  }
}

Shape random_shape(Rng& rng, int i) {
  float size = float(rng.range(1.0, 8.0));
  switch (i % 4) {
    case 0:
      return Shape::sphere(size);
    case 1:
      return Shape::box(Vec3(size, size * 0.6f, size * 1.5f));
    case 2: {
      std::vector<Vec3> pts;
      for (int k = 0; k < 24; ++k) pts.push_back(random_direction(rng) * size);
      return Shape::convex_hull(pts).shape;
    }
    default:
      return Shape::capsule(size * 0.4f, size * 2.0f);
  }
}

struct Field {
  SceneTree tree;
  PhysicsSpace* space = nullptr;
  std::vector<Vec3> centres;
};

void build_field(Field& f, Rng& rng) {
  SceneTree& tree = f.tree;
  auto* space = tree.root()->make_child<PhysicsSpace>("Space");
  space->set_gravity(Vec3(0.0f));
  for (int i = 0; i < BODIES; ++i) {
    std::unique_ptr<PhysicsBody> body;
    if (i % 2)
      body = std::make_unique<DynamicBody>();
    else
      body = std::make_unique<StaticBody>();
    body->set_shape(random_shape(rng, i));
    body->set_position(random_point(rng, HALF));
    body->set_layer(i % 3 ? 16u : 32u);
    body->set_mask(0);
    f.centres.push_back(body->position());
    space->add_child(std::move(body));
  }
  f.space = space;
  tree.advance(tree.physics_dt());
}

void run(benchmark::State& state, PhysicsSpace* space, const std::vector<RayQuery>& rays) {
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const RayQuery& q : rays) hits += space->cast_ray(q).hit ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
  state.counters["us_per_query"] = benchmark::Counter(
      double(state.iterations()) * QUERIES * 1e-6,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["hit_share"] = double(hits) / QUERIES;
}

void BM_RayQueries(benchmark::State& state) {
  Rng rng(42);
  Field f;
  build_field(f, rng);
  std::vector<RayQuery> rays(QUERIES);
  for (RayQuery& q : rays) {
    q.from = random_point(rng, HALF);
    q.to = q.from + random_direction(rng) * float(state.range(0));
  }
  run(state, f.space, rays);
}
BENCHMARK(BM_RayQueries)->Arg(20)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_RayQueriesAimed(benchmark::State& state) {
  Rng rng(42);
  Field f;
  build_field(f, rng);
  std::vector<RayQuery> rays(QUERIES);
  for (RayQuery& q : rays) {
    Vec3 c = f.centres[size_t(rng.range_int(0, BODIES - 1))];
    Vec3 d = random_direction(rng);
    q.from = c + d * 60.0f;
    q.to = c - d * 60.0f;
  }
  run(state, f.space, rays);
}
BENCHMARK(BM_RayQueriesAimed)->Unit(benchmark::kMillisecond);

void BM_AimedKind(benchmark::State& state) {
  Rng rng(42);
  Field f;
  build_field(f, rng);
  std::vector<RayQuery> rays(QUERIES);
  for (RayQuery& q : rays) {
    size_t i;
    do i = size_t(rng.range_int(0, BODIES - 1)); while (int(i % 4) != state.range(0));
    Vec3 c = f.centres[i];
    Vec3 d = random_direction(rng);
    q.from = c + d * 60.0f;
    q.to = c - d * 60.0f;
  }
  run(state, f.space, rays);
}
BENCHMARK(BM_AimedKind)->DenseRange(0, 3)->ArgName("kind")->Unit(benchmark::kMillisecond);

// A diamond of 8 triangles, a stand-in for a fighter's hull mesh.
std::vector<Vec3> diamond(float r) {
  const Vec3 tip[6] = {{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, 2 * r}, {0, 0, -2 * r}};
  std::vector<Vec3> out;
  for (int x : {0, 1})
    for (int y : {2, 3})
      for (int z : {4, 5}) out.insert(out.end(), {tip[x], tip[y], tip[z]});
  return out;
}

void BM_FleetStep(benchmark::State& state) {
  const int n = int(state.range(0));
  Rng rng(7);
  SceneTree tree;
  auto* space = tree.root()->make_child<PhysicsSpace>("Space");
  space->set_gravity(Vec3(0.0f));
  struct Mover {
    PhysicsObject* object;
    Vec3 at, velocity;
  };
  std::vector<Mover> movers;
  const Shape hull = Shape::triangle_mesh(diamond(4.0f));
  for (int i = 0; i < n; ++i) {
    auto body = std::make_unique<StaticBody>();
    body->set_shape(hull);
    body->set_layer(LAYER_SHIP_HULL);
    body->set_mask(0);
    movers.push_back({space->add_child(std::move(body)), random_point(rng, HALF),
                      random_direction(rng) * 100.0f});
    auto shot = std::make_unique<TriggerVolume>();
    shot->set_shape(Shape::sphere(0.5f));
    shot->set_layer(LAYER_PROJECTILE);
    shot->set_mask(MASK_PROJECTILE_PROBE);
    movers.push_back({space->add_child(std::move(shot)), random_point(rng, HALF),
                      random_direction(rng) * 600.0f});
  }
  if (state.range(1))
    for (int i = 0; i < 20; ++i) {
      auto part = std::make_unique<TriggerVolume>();
      part->set_shape(Shape::box(Vec3(20, 10, 40)));
      part->set_layer(LAYER_CAPITAL_PART);
      part->set_mask(0);
      part->set_position(random_point(rng, HALF));
      space->add_child(std::move(part));
    }
  const float dt = float(tree.physics_dt());
  auto step = [&] {
    for (Mover& m : movers) {
      m.at += m.velocity * dt;
      // Out of the field: back in at the far side, as a new shot or a turning fighter would.
      for (int k = 0; k < 3; ++k)
        if (std::fabs(m.at[k]) > HALF) m.at[k] = -m.at[k] * 0.99f;
      m.object->set_position(m.at);
    }
    tree.advance(dt);
  };
  for (int i = 0; i < 60; ++i) step();
  for (auto _ : state) step();
  state.counters["us_per_step"] = benchmark::Counter(
      double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["us_per_object_step"] = benchmark::Counter(
      double(state.iterations()) * double(movers.size()) * 1e-6,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FleetStep)
    ->ArgsProduct({{64, 500}, {0, 1}})
    ->ArgNames({"fighters", "parts"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx
