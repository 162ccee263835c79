// The AI pilots' physics step for 200 fighters, headless, without visuals: two sides of 100
// mixed through one box of space so every pilot has hostiles around it and the decisions,
// tail scans and ship avoidance all run. Each ship has its target manager and weapon system.
//
// BM_PilotStep   every pilot's step called directly; the ships stay where the warm-up left
//                them, so only the pilots' own work is timed.
// Reported as microseconds per step for all pilots together, and heap allocations per step
// after warm-up (counted by the operator new hook below).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/core/scene_tree.h"
#include "src/ai/ai_pilot.h"
#include "src/combat/weapon_system.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/registry.h"
#include "src/ship/combat_ship.h"
#include "src/ship/target_manager.h"
#include "src/util/space_scene.h"
#include "bench/alloc_counter.h"


namespace vx {
namespace {

constexpr int PILOTS = 200;
constexpr int WARM_UP_STEPS = 120;

struct Wing {
  Wing() {
    CombatShip::reset_for_mission();
    CombatShip::switches.no_visual = true;
    AIPilot::all.combat_active = true;
    SpaceScene::clear_planets();
    tree.services().provide(tree, std::make_unique<EventBus>());
    const GameData* data = tree.services().provide(tree, std::make_unique<GameData>());
    tree.services().provide(tree, std::make_unique<GameState>());
    tree.services().provide(tree, std::make_unique<Registry>());
    Diag* diag = tree.services().provide(tree, std::make_unique<Diag>());
    diag->set_frame_enabled(false);
    Node* scene = tree.root()->make_child<Node>("Mission");
    const ShipData* record = data->get_ship("fighter_assault");
    Rng place(7);
    for (int i = 0; i < PILOTS; ++i) {
      std::unique_ptr<CombatShip> s =
          CombatShip::create(record, i % 2 ? Faction::HOSTILE : Faction::FRIENDLY);
      s->set_position(Vec3(float(place.range(-600, 600)), float(place.range(-300, 300)),
                           float(place.range(-600, 600))));
      CombatShip* ship = scene->add_child(std::move(s));
      ship->make_child<TargetManager>();
      ship->make_child<WeaponSystem>();
      pilots.push_back(ship->make_child<AIPilot>());
    }
    for (int i = 0; i < WARM_UP_STEPS; ++i) tree.advance(tree.physics_dt());
  }
  ~Wing() { CombatShip::reset_for_mission(); }

  SceneTree tree;
  std::vector<AIPilot*> pilots;
};

double now_us() {
  using namespace std::chrono;
  return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

void BM_PilotStep(benchmark::State& state) {
  Wing wing;
  const double dt = wing.tree.physics_dt();
  const uint64_t before = g_allocations.load();
  const double t0 = now_us();
  for (auto _ : state)
    for (AIPilot* p : wing.pilots) p->on_physics_step(dt);
  const double steps = double(state.iterations());
  state.counters["us_per_step_all"] = (now_us() - t0) / steps;
  state.counters["allocs_per_step"] = double(g_allocations.load() - before) / steps;
}
BENCHMARK(BM_PilotStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx
