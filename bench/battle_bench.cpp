// The battle as a whole: the developer battle scene's fleet of 64 (and 500) AI fighters on two sides
// (interceptors, assault fighters and heavy fighters, each with its guns and missiles), with
// every game service the executable makes, headless (no renderer, no sound device), one
// physics step per frame at a fixed 60 Hz, once without and once with the native math
// library (the bolt and fighter collision passes call it; both give what the game's own
// compiled law gives).
//
// BM_Battle/Fallback/N  the native library unregistered, N ships
// BM_Battle/Native/N    the library loaded from VOXMERION_NATIVE, else bin/ beside bench/
// Each iteration is one frame (one step). Timing starts after five simulated seconds, once
// the two sides have met. VX_BATTLE_FRAMES=N runs N frames instead of a simulated minute
// (for callgrind, whose instruction counts, unlike wall time, repeat on a shared machine). Reported: simulated seconds per wall second ("sim_x"), wall
// microseconds per ship and step, heap allocations per step (over the run, and over its
// second half alone: "allocs_per_step_late"), and the process's peak
// resident memory so far (getrusage: run the two with --benchmark_filter apart to read each
// one's own peak). "native" says whether the library took part.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/alloc_counter.h"
#include "engine/core/scene_tree.h"
#include "engine/ext/extensions.h"
#include "engine/os/command_line.h"
#include "engine/os/os.h"
#include "src/core/engine_services.h"
#include "src/core/game_services.h"
#include "src/core/native_ext.h"
#include "src/game/battle_scene.h"

namespace vx {
namespace {

constexpr int WARM_UP_FRAMES = 300;
constexpr int FRAMES = 3600;  // one simulated minute per run

int frames_to_run() {
  const char* env = std::getenv("VX_BATTLE_FRAMES");
  const int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : FRAMES;
}

std::string g_exe;

bool use_native(bool on) {
  Extensions::clear();
  if (!on) return false;
  const char* env = std::getenv(NATIVE_ENV);
  std::string path = env && *env ? env
                                 : (std::filesystem::path(g_exe).parent_path() / ".." / "bin" /
                                    NATIVE_LIBRARY)
                                       .string();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  Extensions::load(path);
  return Extensions::has(NATIVE_CLASS);
}

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

struct Battle {
  Battle(bool native, int ships) {
    const char* argv[] = {g_exe.c_str(), nullptr};
    os = std::make_unique<Os>(1, argv);
    os->set_headless(true);
    has_native = use_native(native);
    tree.set_os(os.get());
    tree.make_active();
    EngineOptions opt;
    opt.headless = true;
    provide_engine_services(tree, opt);
    declare_game_services(tree.services());
    std::string error;
    if (!tree.services().create_all(tree, &error))
      std::fprintf(stderr, "battle_bench: %s\n", error.c_str());
    auto made = std::make_unique<BattleScene>();
    made->options.ships = ships;
    made->options.player = false;
    scene = made.get();
    tree.change_scene(std::move(made));
    for (int i = 0; i < WARM_UP_FRAMES; ++i) tree.advance(tree.physics_dt());
  }

  std::unique_ptr<Os> os;
  SceneTree tree;
  BattleScene* scene = nullptr;
  bool has_native = false;
};

void run(benchmark::State& state, bool native) {
  Battle battle(native, int(state.range(0)));
  const double dt = battle.tree.physics_dt();
  int64_t ship_steps = 0;
  const uint64_t allocs0 = g_allocations.load();
  // The effects keep their ended nodes for reuse, and a wreck piece lives up to 19 s: the
  // first half of the run still fills those pools, the second shows what a step costs once
  // they are full.
  const int64_t half = int64_t(state.max_iterations / 2);
  uint64_t allocs_half = allocs0;
  int64_t frame = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (frame++ == half) allocs_half = g_allocations.load();
    ship_steps += battle.scene->ships_alive();
    battle.tree.advance(dt);
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double frames = double(state.iterations());
  state.counters["sim_x"] = frames * dt / wall;
  state.counters["us_per_ship_step"] = ship_steps > 0 ? wall * 1e6 / double(ship_steps) : 0.0;
  state.counters["allocs_per_step"] = double(g_allocations.load() - allocs0) / frames;
  state.counters["allocs_per_step_late"] =
      frames > double(half) ? double(g_allocations.load() - allocs_half) / (frames - double(half))
                            : 0.0;
  state.counters["peak_rss_mb"] = peak_rss_mb();
  state.counters["native"] = battle.has_native ? 1.0 : 0.0;
  state.counters["ships_alive"] = battle.scene->ships_alive();
  state.SetLabel(battle.scene->report_line());
}

void BM_Battle_Fallback(benchmark::State& state) { run(state, false); }
void BM_Battle_Native(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_Battle_Fallback)->Name("BM_Battle/Fallback")->Arg(64)->Arg(500)->Iterations(frames_to_run())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Battle_Native)->Name("BM_Battle/Native")->Arg(64)->Arg(500)->Iterations(frames_to_run())->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx

int main(int argc, char** argv) {
  vx::g_exe = argc > 0 ? argv[0] : "battle_bench";
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
