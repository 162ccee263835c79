// Fifty explosions in one frame, after prewarm, headless: the calls of _on_explosion and the
// frame step that follows (blasts, pops and shards advanced once), with the Diag profiler on.
//
// BM_Explosions50Cold  the first such frame after prewarm: the pools are empty, so every node
//                      is made here (what the first big fight costs once).
// BM_Explosions50Warm  the same frame once an earlier round has filled the pools and played
//                      out: what every later one costs.
// Scales run 1 to 8 (a third of them with pops). Reported: CPU ms per frame, and heap
// allocations per explosion (counted by the operator new hook below), and the "fx" section.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>

#include "engine/core/scene_tree.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/effects/effects.h"
#include "bench/alloc_counter.h"


namespace vx {
namespace {

constexpr int EXPLOSIONS = 50;
constexpr double DT = 1.0 / 60.0;

struct World {
  World() {
    tree.make_active();
    auto& t = tree.services();
    t.provide(tree, std::make_unique<EventBus>());
    t.provide(tree, std::make_unique<Touch>());
    auto s = std::make_unique<Settings>();
    s->set_user_folder((std::filesystem::temp_directory_path() / "vx_effects_bench_none").string());
    t.provide(tree, std::move(s));
    diag = t.provide(tree, std::make_unique<Diag>());
    diag->set_frame_enabled(false);  // no report periods: the section sum keeps adding up
    effects = t.provide(tree, std::make_unique<Effects>());
    tree.change_scene(std::make_unique<Node>("Mission"));
    tree.advance(0.0);
    effects->prewarm();
  }
  ~World() { Diag::PROFILING = false; }

  void burst() {
    for (int i = 0; i < EXPLOSIONS; ++i) {
      const float scale = 1.0f + float(i % 8);
      effects->_on_explosion(Vec3(float(i) * 30.0f, 0.0f, 0.0f), scale, Vec3(0.0f, 0.0f, -1.0f),
                             Vec3(5.0f, 0.0f, 0.0f));
    }
    tree.advance(DT);
  }
  // Plays everything out, so that every piece is back in its pool.
  void play_out() {
    for (int i = 0; i < 240; ++i) tree.advance(DT);
  }

  SceneTree tree;
  Diag* diag = nullptr;
  Effects* effects = nullptr;
};

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void run(benchmark::State& state, bool warm) {
  double ms = 0.0, fx_ms = 0.0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<World>();
    if (warm) {
      w->burst();
      w->play_out();
    }
    Diag::PROFILING = true;
    const double fx_before = w->diag->section_ms("fx");
    const uint64_t before = g_allocations.load();
    state.ResumeTiming();
    const double t0 = now_ms();
    w->burst();
    ms += now_ms() - t0;
    state.PauseTiming();
    allocations += g_allocations.load() - before;
    fx_ms += w->diag->section_ms("fx") - fx_before;
    w.reset();
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["ms_per_frame"] = ms / n;
  state.counters["fx_step_ms"] = fx_ms / n;
  state.counters["allocs_per_explosion"] = double(allocations) / (n * EXPLOSIONS);
}

// A frame with nothing to do, for the allocations of the tree's own step.
void BM_EmptyFrame(benchmark::State& state) {
  World w;
  w.tree.advance(DT);
  const uint64_t before = g_allocations.load();
  for (auto _ : state) w.tree.advance(DT);
  state.counters["allocs_per_frame"] = double(g_allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_Explosions50Cold(benchmark::State& state) { run(state, false); }
void BM_Explosions50Warm(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_Explosions50Cold)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Explosions50Warm)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace vx
