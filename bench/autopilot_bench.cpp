// The autopilot's physics step, headless, without visuals: the player's fighter among 200
// hostile fighters spread through one box of space, with 20 hazard rocks homing on a friendly
// transport, so the target choice has every list to walk.
//
// BM_AutopilotStep    the step as a mission runs it: a target held, its choice renewed only
//                     when due.
// BM_AutopilotRetask  the same with a target choice forced at every step (the retask timer
//                     run out): the hazard rule walks the rocks and takes the nearest impact.
// BM_AutopilotThreat  a forced choice at every step with the rocks no longer homing (still
//                     listed) and no target held: the hazard rule finds nothing and the
//                     threat rule walks all 200 hostiles, the worst case.
// Reported as microseconds per step and heap allocations per step after warm-up (counted by
// the operator new hook below). The autopilot's step is called directly; the ships stay where
// the warm-up left them, so only its own work is timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/core/scene_tree.h"
#include "src/ai/ai_pilot.h"
#include "src/combat/lock_system.h"
#include "src/combat/weapon_system.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/registry.h"
#include "src/dev/autopilot.h"
#include "src/effects/asteroid.h"
#include "src/effects/asteroid_manager.h"
#include "src/ship/combat_ship.h"
#include "src/ship/target_manager.h"
#include "src/util/space_scene.h"
#include "bench/alloc_counter.h"

namespace vx {
namespace {

constexpr int HOSTILES = 200;
constexpr int HAZARDS = 20;
constexpr int WARM_UP_STEPS = 120;

struct Field {
  Field() {
    CombatShip::reset_for_mission();
    CombatShip::switches.no_visual = true;
    AIPilot::all.combat_active = true;
    SpaceScene::clear_planets();
    tree.services().provide(tree, std::make_unique<EventBus>());
    const GameData* data = tree.services().provide(tree, std::make_unique<GameData>());
    tree.services().provide(tree, std::make_unique<GameState>());
    Registry* reg = tree.services().provide(tree, std::make_unique<Registry>());
    Diag* diag = tree.services().provide(tree, std::make_unique<Diag>());
    diag->set_frame_enabled(false);
    Node* scene = tree.root()->make_child<Node>("Mission");

    auto ship = [&](const char* id, Faction side, const Vec3& pos) {
      std::unique_ptr<CombatShip> s = CombatShip::create(data->get_ship(id), side);
      s->set_position(pos);
      CombatShip* c = scene->add_child(std::move(s));
      c->make_child<TargetManager>();
      c->make_child<WeaponSystem>();
      return c;
    };
    player = ship("fighter_assault", Faction::FRIENDLY, Vec3(0.0f));
    player->is_player = true;
    reg->set_player(player);
    player->make_child<LockSystem>();
    Rng place(7);
    for (int i = 0; i < HOSTILES; ++i)
      ship("fighter_interceptor", Faction::HOSTILE,
           Vec3(float(place.range(-1500, 1500)), float(place.range(-400, 400)), float(place.range(-1500, 1500))));
    CombatShip* mule = ship("transport", Faction::FRIENDLY, Vec3(0, 0, -4000));
    for (int i = 0; i < HAZARDS; ++i) {
      auto* rock = scene->make_child<Asteroid>();
      rock->setup(6.0f, Asteroid::DEFAULT_COLOR, nullptr, place);
      rock->set_position(Vec3(float(place.range(-800, 800)), 0.0f, float(place.range(-3000, -1000))));
      rock->setup_hazard(mule, 5.0f, 20.0f);
      rocks.push_back(rock);
    }
    autopilot = scene->make_child<Autopilot>();
    autopilot->setup(player, nullptr);
    autopilot->set_mode(Autopilot::Mode::AUTO);
    for (int i = 0; i < WARM_UP_STEPS; ++i) tree.advance(tree.physics_dt());
  }
  ~Field() { CombatShip::reset_for_mission(); }

  SceneTree tree;
  CombatShip* player = nullptr;
  Autopilot* autopilot = nullptr;
  std::vector<Asteroid*> rocks;
};

double now_us() {
  using namespace std::chrono;
  return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

void run(benchmark::State& state, bool retask, bool rocks_home = true) {
  Field field;
  Autopilot* ap = field.autopilot;
  for (Asteroid* r : field.rocks) r->hazard = rocks_home;
  const double dt = field.tree.physics_dt();
  const uint64_t before = g_allocations.load();
  const double t0 = now_us();
  for (auto _ : state) {
    if (retask) ap->_retask_t = 0.0f;
    if (!rocks_home) {
      // No fighter held close by either, so the choice cannot stop at keeping it.
      ap->_ap_target = nullptr;
      ap->_watching_target = false;
    }
    ap->on_physics_step(dt);
  }
  const double steps = double(state.iterations());
  state.counters["us_per_step"] = (now_us() - t0) / steps;
  state.counters["allocs_per_step"] = double(g_allocations.load() - before) / steps;
}

void BM_AutopilotStep(benchmark::State& state) { run(state, false); }
void BM_AutopilotRetask(benchmark::State& state) { run(state, true); }
void BM_AutopilotThreat(benchmark::State& state) { run(state, true, false); }
BENCHMARK(BM_AutopilotStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AutopilotRetask)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AutopilotThreat)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx
