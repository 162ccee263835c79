// The mission's docking step during a hold at a host (steam jets every 1.4 s) together with
// 100 damage signals a frame on an escort at half hull, headless and without visuals: what a
// convoy docking under fire costs the runner each frame. The first "taking fire" call is made
// before the timing starts; mission time stands still, so no further call falls due.
//
// BM_DockHoldUnderFire  the docking step and the 100 signals, then the tree's own frame (so
//                       the steam jets play out and go back to their list); only the first
//                       two are timed and counted.
// Reported as microseconds per frame and heap allocations per frame (the operator new hook).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "bench/alloc_counter.h"
#include "engine/core/scene_tree.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/registry.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/effects/effects.h"
#include "src/mission/mission_runner.h"
#include "src/ship/combat_ship.h"

namespace vx {
namespace {

constexpr double DT = 1.0 / 60.0;
constexpr int SIGNALS = 100;

// The runner as the scene, its set-up and own tick left out: the bench drives the step.
struct BenchRunner : MissionRunner {
  void on_attach() override {}
  void on_frame(double) override {}
  void listen() {
    EventBus* bus = svc<EventBus>();
    bus->subscribe(this, bus->damage_dealt, [this](EventBus::Ship s, float amount, int sector) {
      _on_damage_dealt(std::move(s), amount, sector);
    });
  }
};

struct Convoy {
  Convoy() {
    CombatShip::reset_for_mission();
    CombatShip::switches.no_visual = true;
    tree.make_active();
    auto& t = tree.services();
    bus = t.provide(tree, std::make_unique<EventBus>());
    t.provide(tree, std::make_unique<Touch>());
    auto s = std::make_unique<Settings>();
    s->set_user_folder((std::filesystem::temp_directory_path() / "vx_docking_bench_none").string());
    t.provide(tree, std::move(s));
    const GameData* data = t.provide(tree, std::make_unique<GameData>());
    t.provide(tree, std::make_unique<Registry>());
    t.provide(tree, std::make_unique<Effects>());
    auto owned = std::make_unique<BenchRunner>();
    runner = owned.get();
    tree.change_scene(std::move(owned));
    tree.advance(0.0);
    runner->listen();
    auto add = [&](const char* gid, const char* ship, const Vec3& at) {
      ShipGroup& g = runner->_groups.add(gid);
      g.spawned = true;
      std::unique_ptr<CombatShip> made = CombatShip::create(data->get_ship(ship), Faction::FRIENDLY);
      made->set_position(at);
      CombatShip* c = runner->add_child(std::move(made));
      g.ships.emplace_back(c);
      return c;
    };
    add("st", "station_drum", Vec3(0.0f, 0.0f, -600.0f));
    add("t", "transport", Vec3(0.0f, 0.0f, -100.0f));
    escort = add("e", "transport", Vec3(-80.0f, 0.0f, -100.0f));
    escort->hull = 0.5f * escort->hull_max;
    runner->_escorts.emplace_back(escort);
    tree.advance(DT);
    runner->_running = true;
    runner->_dock_group("t", Vec3(0.0f, 0.0f, -470.0f), 1e9, 1e9, "st");
    while (runner->_dock_glide) runner->_process_dock(DT);
    frame();  // the first jet and the one "taking fire" call
  }
  ~Convoy() { CombatShip::reset_for_mission(); }

  void frame() {
    runner->_process_dock(DT);
    for (int i = 0; i < SIGNALS; ++i) bus->damage_dealt.emit(Weak<CombatShip>(escort), 1.0f, 0);
  }

  SceneTree tree;
  EventBus* bus = nullptr;
  BenchRunner* runner = nullptr;
  CombatShip* escort = nullptr;
};

double now_us() {
  using namespace std::chrono;
  return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

void BM_DockHoldUnderFire(benchmark::State& state) {
  Convoy c;
  // A few jets' worth first, so the steam list holds a finished emitter when one is due.
  for (int i = 0; i < 600; ++i) {
    c.frame();
    c.tree.advance(DT);
  }
  uint64_t allocs = 0;
  double us = 0.0;
  for (auto _ : state) {
    const uint64_t a0 = g_allocations.load();
    const double t0 = now_us();
    c.frame();
    us += now_us() - t0;
    allocs += g_allocations.load() - a0;
    state.PauseTiming();
    c.tree.advance(DT);
    state.ResumeTiming();
  }
  const double frames = double(state.iterations());
  state.counters["us_per_frame"] = us / frames;
  state.counters["allocs_per_frame"] = double(allocs) / frames;
  state.counters["in_hold"] = c.runner->_dock_t > 0.0 ? 1 : 0;
}
BENCHMARK(BM_DockHoldUnderFire)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx
