// Candidate queries of the registry's ship grid: a bolt's swept step through a dogfight of 500
// fighters, about 8 candidates per query. Reports ns per query and the heap allocations per
// query after warm-up (counted by the operator new hook below).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "src/core/registry.h"
#include "src/ship/combat_ship.h"
#include "src/util/spatial_hash.h"
#include "bench/alloc_counter.h"


namespace vx {
namespace {

constexpr int FIGHTERS = 500;
constexpr int QUERIES = 1024;  // distinct bolts, cycled
// A cube of 290 m: 500 fighters of radius 6 in 64 m cells leave about 8 candidates per bolt.
constexpr float SPREAD = 145.0f;

struct Bolt {
  Vec3 from, step;
};

std::vector<Bolt> make_bolts(Rng& rng) {
  std::vector<Bolt> bolts;
  for (int i = 0; i < QUERIES; ++i) {
    Vec3 from(rng.range(-SPREAD, SPREAD), rng.range(-SPREAD, SPREAD),
              rng.range(-SPREAD, SPREAD));
    Vec3 dir = normalized(Vec3(rng.range(-1, 1), rng.range(-1, 1), rng.range(-1, 1)));
    bolts.push_back({from, dir * (400.0f / 60.0f)});  // one physics step of a 400 m/s bolt
  }
  return bolts;
}

void BM_SpatialHashQuerySegment(benchmark::State& state) {
  Rng rng(7);
  SpatialHash grid;
  grid.configure(Registry::SHIP_CELL);
  for (int i = 0; i < FIGHTERS; ++i)
    grid.insert(uint64_t(i + 1),
                Vec3(rng.range(-SPREAD, SPREAD), rng.range(-SPREAD, SPREAD),
                     rng.range(-SPREAD, SPREAD)),
                6.0f);
  std::vector<Bolt> bolts = make_bolts(rng);
  size_t candidates = 0;
  for (const Bolt& b : bolts) candidates += grid.query_segment(b.from, b.step, 0.4f).size();
  const uint64_t before = g_allocations.load();
  size_t i = 0;
  for (auto _ : state) {
    const Bolt& b = bolts[i++ & (QUERIES - 1)];
    const std::vector<uint64_t>& out = grid.query_segment(b.from, b.step, 0.4f);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["allocs_per_query"] =
      double(g_allocations.load() - before) / double(state.iterations());
  state.counters["candidates"] = double(candidates) / QUERIES;
}
BENCHMARK(BM_SpatialHashQuerySegment);

// The same through the registry: step check, grid query and resolving every candidate to a
// live ship, as the bolt field will use it.
void BM_RegistryShipsNear(benchmark::State& state) {
  Rng rng(7);
  SceneTree tree;
  Registry* reg = tree.services().provide(tree, std::make_unique<Registry>());
  Node* scene = tree.root()->make_child<Node>("Scene");
  ShipData fighter;
  fighter.radius = 6.0f;
  for (int i = 0; i < FIGHTERS; ++i) {
    CombatShip* s = scene->make_child<CombatShip>("Ship");
    s->data = &fighter;
    s->faction = i % 2 ? Faction::HOSTILE : Faction::FRIENDLY;
    s->set_position(Vec3(rng.range(-SPREAD, SPREAD), rng.range(-SPREAD, SPREAD),
                         rng.range(-SPREAD, SPREAD)));
    reg->register_(s);
  }
  tree.advance(tree.physics_dt());
  std::vector<Bolt> bolts = make_bolts(rng);
  size_t candidates = 0;
  for (const Bolt& b : bolts) candidates += reg->ships_near(b.from, b.step, 0.4f).count();
  const uint64_t before = g_allocations.load();
  size_t i = 0;
  for (auto _ : state) {
    const Bolt& b = bolts[i++ & (QUERIES - 1)];
    float nearest = 1e30f;
    for (CombatShip* s : reg->ships_near(b.from, b.step, 0.4f))
      nearest = std::min(nearest, glm::length(s->world_position() - b.from));
    benchmark::DoNotOptimize(nearest);
  }
  state.counters["allocs_per_query"] =
      double(g_allocations.load() - before) / double(state.iterations());
  state.counters["candidates"] = double(candidates) / QUERIES;
}
BENCHMARK(BM_RegistryShipsNear);

// A physics step's worth: the first query rebuilds the grid, the rest reuse it.
void BM_RegistryStepRebuildAndQueries(benchmark::State& state) {
  Rng rng(7);
  SceneTree tree;
  Registry* reg = tree.services().provide(tree, std::make_unique<Registry>());
  Node* scene = tree.root()->make_child<Node>("Scene");
  ShipData fighter;
  fighter.radius = 6.0f;
  for (int i = 0; i < FIGHTERS; ++i) {
    CombatShip* s = scene->make_child<CombatShip>("Ship");
    s->data = &fighter;
    s->set_position(Vec3(rng.range(-SPREAD, SPREAD), rng.range(-SPREAD, SPREAD),
                         rng.range(-SPREAD, SPREAD)));
    reg->register_(s);
  }
  std::vector<Bolt> bolts = make_bolts(rng);
  for (int warm = 0; warm < 3; ++warm) {
    tree.advance(tree.physics_dt());
    for (const Bolt& b : bolts) reg->ships_near(b.from, b.step, 0.4f);
  }
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    state.PauseTiming();
    tree.advance(tree.physics_dt());
    state.ResumeTiming();
    for (int q = 0; q < 256; ++q) {
      const Bolt& b = bolts[size_t(q)];
      benchmark::DoNotOptimize(reg->ships_near(b.from, b.step, 0.4f).raw().data());
    }
  }
  state.counters["allocs_per_step"] =
      double(g_allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_RegistryStepRebuildAndQueries);

}  // namespace
}  // namespace vx
