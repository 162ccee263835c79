// The ship's physics step for a fleet: 500 fighters ("fighter_assault"), headless, without
// visuals, in open space (no atmosphere zone, no capitals), 60 m apart on a grid, the native
// collision pass off, each at 0.6 throttle in a steady 0.3 yaw turn, half of them on each side.
//
// BM_ShipStep        every ship's step called directly: the ship's own cost.
// BM_ShipStepTree    one tree advance of one physics step: the same plus the tree's walk.
// BM_ShipSections    BM_ShipStep while profiling, split into the timed sections ("s_col",
//                    the collision phase, apart); the clock reads make it dearer.
// Reported per ship and step in microseconds, and heap allocations per fleet step after
// warm-up (counted by the operator new hook below).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/core/scene_tree.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/registry.h"
#include "src/ship/combat_ship.h"
#include "src/util/space_scene.h"
#include "bench/alloc_counter.h"


namespace vx {
namespace {

constexpr int FIGHTERS = 500;
constexpr float SPACING = 60.0f;
constexpr int WARM_UP_STEPS = 120;

struct Fleet {
  Fleet() {
    CombatShip::reset_for_mission();
    CombatShip::switches.no_visual = true;
    SpaceScene::clear_planets();
    tree.services().provide(tree, std::make_unique<EventBus>());
    const GameData* data = tree.services().provide(tree, std::make_unique<GameData>());
    tree.services().provide(tree, std::make_unique<GameState>());
    tree.services().provide(tree, std::make_unique<Registry>());
    diag = tree.services().provide(tree, std::make_unique<Diag>());
    diag->set_frame_enabled(false);  // no report periods: the section sums keep adding up
    Node* scene = tree.root()->make_child<Node>("Mission");
    const ShipData* record = data->get_ship("fighter_assault");
    for (int i = 0; i < FIGHTERS; ++i) {
      std::unique_ptr<CombatShip> s =
          CombatShip::create(record, i % 2 ? Faction::HOSTILE : Faction::FRIENDLY);
      s->set_position(Vec3(float(i % 8), float(i / 8 % 8), float(i / 64)) * SPACING);
      s->in_throttle = 0.6f;
      s->in_turn = Vec3(0.0f, 0.3f, 0.0f);
      ships.push_back(scene->add_child(std::move(s)));
    }
    for (int i = 0; i < WARM_UP_STEPS; ++i) tree.advance(tree.physics_dt());
  }
  ~Fleet() {
    CombatShip::reset_for_mission();
    Diag::PROFILING = false;
  }
  void step_ships() {
    const double dt = tree.physics_dt();
    for (CombatShip* s : ships) s->on_physics_step(dt);
  }

  SceneTree tree;
  Diag* diag = nullptr;
  std::vector<CombatShip*> ships;
};

double now_us() {
  using namespace std::chrono;
  return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

void report(benchmark::State& state, double elapsed_us, uint64_t allocations) {
  const double steps = double(state.iterations());
  state.counters["us_per_ship"] = elapsed_us / (steps * FIGHTERS);
  state.counters["allocs_per_step"] = double(allocations) / steps;
}

void BM_ShipStep(benchmark::State& state) {
  Fleet fleet;
  const uint64_t before = g_allocations.load();
  const double t0 = now_us();
  for (auto _ : state) fleet.step_ships();
  report(state, now_us() - t0, g_allocations.load() - before);
}
BENCHMARK(BM_ShipStep)->Unit(benchmark::kMicrosecond);

void BM_ShipStepTree(benchmark::State& state) {
  Fleet fleet;
  const double dt = fleet.tree.physics_dt();
  const uint64_t before = g_allocations.load();
  const double t0 = now_us();
  for (auto _ : state) fleet.tree.advance(dt);
  report(state, now_us() - t0, g_allocations.load() - before);
}
BENCHMARK(BM_ShipStepTree)->Unit(benchmark::kMicrosecond);

void BM_ShipSections(benchmark::State& state) {
  Fleet fleet;
  Diag::PROFILING = true;
  fleet.step_ships();  // the sections' first use makes their entries
  const double base[5] = {fleet.diag->section_ms("ship"), fleet.diag->section_ms("s_fly"),
                          fleet.diag->section_ms("s_col"), fleet.diag->section_ms("s_rest"),
                          fleet.diag->section_ms("s_trail")};
  const uint64_t before = g_allocations.load();
  const double t0 = now_us();
  for (auto _ : state) fleet.step_ships();
  report(state, now_us() - t0, g_allocations.load() - before);
  const double per = 1000.0 / (double(state.iterations()) * FIGHTERS);  // ms -> us per ship
  const char* tags[5] = {"ship", "s_fly", "s_col", "s_rest", "s_trail"};
  for (int i = 0; i < 5; ++i)
    state.counters[std::string(tags[i]) + "_us"] = (fleet.diag->section_ms(tags[i]) - base[i]) * per;
  Diag::PROFILING = false;
}
BENCHMARK(BM_ShipSections)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx
