// Surface terrain costs: one height and one ground height (every chunk vertex and several ground
// tests per frame), a normal, and the scatter of one level-0 and one level-1 chunk, each with its
// heap allocations per call. Then the streamer: one res-64 chunk build with its scatter, the
// main thread's share per chunk added, the time until the whole set of 84 exists with 2 and 4
// workers, the memory of a chunk and of the set, and the allocations of a frame without a
// rebuild and of has_ground_at.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "bench/alloc_counter.h"
#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/null_renderer.h"
#include "src/surface/surface_scatter.h"
#include "src/surface/terrain_gen.h"
#include "src/surface/terrain_streamer.h"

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

// One finest chunk at 64 quads with its scatter, as one worker builds it (its height grid
// reused), walking along the land.
void BM_ChunkBuild(benchmark::State& state) {
  const TerrainGen gen(1, "earth");
  const std::vector<uint32_t> p = TerrainStreamer::make_perimeter(64);
  std::vector<float> scratch;
  ChunkJob job;
  job.size = 256.0, job.oz = 9000.0;
  int cx = -47;
  for (auto _ : state) {
    job.cx = cx, job.ox = cx * job.size;
    ChunkData d = TerrainStreamer::_build_arrays(gen, job, 64, 65, p, true, &scratch);
    benchmark::DoNotOptimize(d.verts.data());
    if (++cx > 0) cx = -47;
  }
}
BENCHMARK(BM_ChunkBuild)->Unit(benchmark::kMillisecond);

struct StreamScene {
  SceneTree tree;
  Os os;
  TerrainStreamer* streamer = nullptr;
  explicit StreamScene(int processors) {
    tree.set_os(&os);
    auto s = std::make_unique<TerrainStreamer>();
    s->gen = std::make_shared<const TerrainGen>(1, "earth");
    s->processor_count = processors;
    streamer = tree.root()->add_child(std::move(s));
  }
  bool settled() const {
    return streamer->built_count() == streamer->wanted_count() && streamer->pending_count() == 0;
  }
};

// From the first want update at (-12000, 9000) until all 84 chunks are in the scene, with
// 2 workers (4 processors) and 4 (6 processors); the main thread steps frames in between.
// main_ms_per_chunk is the main thread's time inside those frames (flushes: meshes and scatter
// nodes made, tables, pruning) over the chunks added.
void BM_WholeSet(benchmark::State& state) {
  const int workers = int(state.range(0));
  double main_s = 0.0;
  size_t chunks = 0;
  for (auto _ : state) {
    StreamScene scene(workers == 2 ? 4 : 6);
    scene.streamer->update_for(Vec3(-12000.0f, 300.0f, 9000.0f));
    while (!scene.settled()) {
      const auto t0 = std::chrono::steady_clock::now();
      scene.tree.advance(0.0);
      main_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    chunks += scene.streamer->built_count();
  }
  state.counters["main_ms_per_chunk"] = main_s * 1000.0 / double(chunks);
  state.counters["chunks"] = double(chunks) / double(state.iterations());
}
BENCHMARK(BM_WholeSet)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The memory of the whole set once built: CPU arrays per chunk (vertices and normals; the one
// shared index list apart), and the GPU buffers the render statistics count for one frame that
// sees every chunk from high above.
void BM_SetMemory(benchmark::State& state) {
  StreamScene scene(6);
  scene.streamer->update_for(Vec3(-12000.0f, 300.0f, 9000.0f));
  while (!scene.settled()) {
    scene.tree.advance(0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  scene.tree.advance(0.0);
  auto* cam = scene.tree.root()->make_child<Camera>();
  cam->set_far(80000.0f);
  cam->set_position(Vec3(-12000.0f, 30000.0f, 9000.0f));
  cam->turn_to(Vec3(-12000.0f, 0.0f, 9000.0f + 1.0f));
  NullRenderer r;
  r.draw(scene.tree);
  size_t cpu = 0, instances = 0;
  for (const auto& c : scene.streamer->children()) {
    const auto& mesh = static_cast<MeshNode*>(c.get())->mesh();
    const MeshArrays& a = mesh->surface_arrays(0);
    cpu += (a.positions.size() + a.normals.size()) * sizeof(Vec3);
    for (const auto& i : c->children()) instances += static_cast<InstancedMesh*>(i.get())->instances().size();
  }
  for (auto _ : state) benchmark::DoNotOptimize(cpu);
  const double n = double(scene.streamer->children().size());
  state.counters["chunks"] = n;
  state.counters["cpu_bytes_per_chunk"] = double(cpu) / n;
  state.counters["index_bytes_once"] = double(scene.streamer->shared_indices()->bytes());
  state.counters["cpu_bytes_set"] = double(cpu + scene.streamer->shared_indices()->bytes() + instances * sizeof(InstanceData));
  state.counters["scatter_instances"] = double(instances);
  state.counters["gpu_buffer_bytes"] = double(r.stats().buffer_memory);
}
BENCHMARK(BM_SetMemory)->Iterations(1);

// A frame with the camera inside its cells (no want rebuild, nothing to flush), and
// has_ground_at over the set: both aim at no allocation.
void BM_QuietFrame(benchmark::State& state) {
  StreamScene scene(6);
  auto* cam = scene.tree.root()->make_child<Camera>();
  cam->set_position(Vec3(-12000.0f, 300.0f, 9000.0f));
  scene.tree.advance(0.0);
  while (!scene.settled()) {
    scene.tree.advance(0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int i = 0; i < 5; ++i) scene.tree.advance(0.3);  // frees done, a recheck or two run
  float x = -12000.0f;
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    cam->set_position(Vec3(x, 300.0f, 9000.0f));
    x = x > -11800.0f ? -12000.0f : x + 1.0f;
    scene.tree.advance(0.3);  // a recheck every frame
  }
  state.counters["allocs_per_frame"] = double(g_allocations.load() - before) / double(state.iterations());
  const uint64_t before_ground = g_allocations.load();
  int hits = 0;
  for (int i = 0; i < 100000; ++i) hits += scene.streamer->has_ground_at(-24000.0 + i * 0.3, 9000.0 - i * 0.1);
  benchmark::DoNotOptimize(hits);
  state.counters["allocs_per_ground_query"] = double(g_allocations.load() - before_ground) / 100000.0;
}
BENCHMARK(BM_QuietFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx
