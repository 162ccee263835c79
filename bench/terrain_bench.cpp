// Surface terrain costs: one height and one ground height (every chunk vertex and several ground
// tests per frame), a normal, and the scatter of one level-0 and one level-1 chunk, each with its
// heap allocations per call.
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"
#include "src/surface/surface_scatter.h"
#include "src/surface/terrain_gen.h"

namespace vx {
namespace {

// Walks a fixed path over land, sea and mountains so samples neither repeat nor cost a random
// generator; counts allocations over the whole run.
template <class Sample>
void run_queries(benchmark::State& state, Sample&& sample) {
  float x = -23000.0f, z = -5300.0f, sink = 0.0f;
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    sink += sample(x, z);
    x += 7.31f, z += 3.17f;
    if (x > 30000.0f) x = -30000.0f, z = -z;
  }
  benchmark::DoNotOptimize(sink);
  state.counters["allocs_per_query"] = double(g_allocations.load() - before) / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void BM_Height(benchmark::State& state) {
  const TerrainGen gen(1, "earth");
  run_queries(state, [&](float x, float z) { return gen.height(x, z); });
}
BENCHMARK(BM_Height);

void BM_GroundHeight(benchmark::State& state) {
  const TerrainGen gen(1, "earth");
  run_queries(state, [&](float x, float z) { return gen.ground_height(x, z); });
}
BENCHMARK(BM_GroundHeight);

void BM_NormalAt(benchmark::State& state) {
  const TerrainGen gen(1, "earth");
  run_queries(state, [&](float x, float z) { return gen.normal_at(x, z).y; });
}
BENCHMARK(BM_NormalAt);

// A chunk of the finest level (256 m, cells of 24 m) and of the next (512 m, cells of 96 m),
// walking along the land around (-12000, 9000) of world 1.
void BM_ChunkScatter(benchmark::State& state) {
  const int level = int(state.range(0));
  const double size = 256.0 * double(1 << level);
  const TerrainGen gen(1, "earth");
  double ox = -12000.0;
  size_t items = 0;
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    const ChunkScatter c = SurfaceScatter::build_chunk_scatter(gen, level, ox, 9000.0, size, gen.preset,
                                                               gen.world_seed);
    items += c.rock.size() + c.tree.size() + c.bush.size();
    ox += size;
    if (ox > 0.0) ox = -12000.0;
  }
  state.counters["allocs_per_chunk"] = double(g_allocations.load() - before) / double(state.iterations());
  state.counters["items_per_chunk"] = double(items) / double(state.iterations());
}
BENCHMARK(BM_ChunkScatter)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx
