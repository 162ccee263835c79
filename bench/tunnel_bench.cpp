// The tunnel's costs: its four wall textures at set-up, one segment built (tube, strips,
// lamps and their nodes), the nearest-offset query on the default course, and the heap
// allocations of a physics step once the window round the player is built.
// Targets: a segment build under 2 ms, a query under 20 us, no allocation in a warm step.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/alloc_counter.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "src/mission/tunnel_run.h"
#include "src/mission/tunnel_run_textures.h"

namespace {

// The default course in a bare tree around a plain node for the player.
struct Course {
  Course() {
    tree.make_active();
    player = tree.root()->make_child<vx::WorldNode>("Player");
    tunnel = tree.root()->make_child<vx::TunnelRun>();
    tunnel->setup(vx::Dict::object(), player);
  }
  vx::SceneTree tree;
  vx::WorldNode* player = nullptr;
  vx::TunnelRun* tunnel = nullptr;
};

void BM_TunnelWallTextures(benchmark::State& state) {
  for (auto _ : state)
    for (int k = 0; k < vx::TunnelWalls::KINDS; ++k)
      benchmark::DoNotOptimize(vx::TunnelWalls::make(vx::TunnelWalls::Kind(k)));
}
BENCHMARK(BM_TunnelWallTextures)->Unit(benchmark::kMillisecond);

void BM_TunnelSegmentBuild(benchmark::State& state) {
  Course c;
  int i = 10;
  for (auto _ : state) {
    c.tunnel->_build_segment(i);
    state.PauseTiming();
    c.tunnel->_free_segment(i);
    c.tree.advance(0.0);  // the freed node goes at the end of the frame
    i = i == 40 ? 10 : i + 1;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TunnelSegmentBuild)->Unit(benchmark::kMicrosecond);

void BM_TunnelNearestOffset(benchmark::State& state) {
  Course c;
  // Points inside the tube all along the course.
  vx::Rng rng(5);
  std::vector<vx::Vec3> probes;
  for (int n = 0; n < 256; ++n) {
    const vx::Transform f = c.tunnel->frame_at(rng.range(0.0, c.tunnel->_total));
    probes.push_back(f.xform(vx::Vec3(float(rng.range(-25, 25)), float(rng.range(-25, 25)), 0.0f)));
  }
  size_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(c.tunnel->nearest_offset(probes[n++ & 255]));
  state.counters["course_m"] = c.tunnel->_total;
}
BENCHMARK(BM_TunnelNearestOffset)->Unit(benchmark::kMicrosecond);

void BM_TunnelWarmStep(benchmark::State& state) {
  Course c;
  c.player->set_position(c.tunnel->frame_at(3 * 200 + 50).origin);
  for (int n = 0; n < 20; ++n) c.tunnel->on_physics_step(1.0 / 60.0);  // the window is built
  c.tree.advance(0.0);
  const uint64_t before = g_allocations.load();
  uint64_t steps = 0;
  for (auto _ : state) {
    c.tunnel->on_physics_step(1.0 / 60.0);
    ++steps;
  }
  state.counters["allocs_per_step"] = double(g_allocations.load() - before) / double(steps);
}
BENCHMARK(BM_TunnelWarmStep)->Unit(benchmark::kMicrosecond);

}  // namespace
