// The mission runner's watchers beside the event script, one frame's worth together: five
// reminders on an open objective between two lines, a meteor run whose rocks have all been
// thrown and are still in flight (the lost check over its target group and the wait for the
// registry's hazards to clear), and the stealth warning looking for the nearest hostile among
// 100 registered ships (50 a side), headless and without visuals.
//
// BM_HazardWatch  the three steps called directly on a runner that holds the state (its own
//                 set-up switched off, so it builds no mission; it stands in the tree for the
//                 services, the ships and the 10 hazard rocks in the scene). The registry's
//                 faction lists are built once per physics step whoever asks first (the AI
//                 pilots, every step in a mission), so they are built before the timing.
// Reported as microseconds per frame and heap allocations per frame (counted by the operator
// new hook below).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/alloc_counter.h"
#include "engine/core/scene_tree.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/registry.h"
#include "src/effects/asteroid.h"
#include "src/effects/asteroid_manager.h"
#include "src/mission/mission_runner.h"
#include "src/ship/combat_ship.h"

namespace vx {
namespace {

constexpr int SHIPS = 100;
constexpr int HAZARDS = 10;
constexpr int REMINDERS = 5;

// The steps are the runner's own; the set-up is switched off so the state can be laid by hand.
struct BenchRunner : MissionRunner {
  void on_attach() override {}
  void prepare() {
    _prepare_reminders();
    _prepare_meteor();
  }
  void frame(double dt) {
    _time += dt;
    _process_reminders();
    _process_meteor(dt);
    _process_proximity(dt);
  }
};

struct Watch {
  Watch() {
    CombatShip::reset_for_mission();
    CombatShip::switches.no_visual = true;
    tree.services().provide(tree, std::make_unique<EventBus>());
    const GameData* data = tree.services().provide(tree, std::make_unique<GameData>());
    Registry* reg = tree.services().provide(tree, std::make_unique<Registry>());
    Node* scene = tree.root()->make_child<Node>("Mission");
    runner = scene->add_child(std::make_unique<BenchRunner>());

    const ShipData* fighter = data->get_ship("fighter_interceptor");
    for (int i = 0; i < SHIPS; ++i) {
      const Faction side = i % 2 ? Faction::HOSTILE : Faction::FRIENDLY;
      std::unique_ptr<CombatShip> s = CombatShip::create(fighter, side);
      // Hostiles 2 to 6 km out: the warning stays hidden, as it does most of a mission.
      s->set_position(Vec3(float(i % 10) * 400.0f - 1800.0f, float(i / 10) * 40.0f, -2000.0f - float(i) * 40.0f));
      reg->register_(scene->add_child(std::move(s)));
    }
    std::unique_ptr<CombatShip> own = CombatShip::create(data->get_ship("fighter_assault"), Faction::FRIENDLY);
    CombatShip* player = scene->add_child(std::move(own));
    reg->register_(player);
    reg->set_player(player);
    runner->player = player;

    ShipGroup& mother = runner->_groups.add("mothership");
    mother.spawned = true;
    std::unique_ptr<CombatShip> t = CombatShip::create(data->get_ship("transport"), Faction::FRIENDLY);
    t->set_position(Vec3(0.0f, 0.0f, 800.0f));
    CombatShip* transport = scene->add_child(std::move(t));
    reg->register_(transport);
    mother.ships.emplace_back(transport);

    Dict reminders = Dict::array();
    for (int i = 0; i < REMINDERS; ++i)
      reminders.push_back(Dict{{"objective", "clear_ring"}, {"delay", 1e9}, {"lines", Dict::array({"Keep at it."})},
                               {"voice_prefix", "nag"}});
    runner->mission = Dict{{"reminders", reminders},
                           {"meteor_run", Dict{{"total", 12}, {"midway_radio", Dict{{"text", "Half."}}}}}};
    runner->_objectives = Dict::array({Dict{{"id", "clear_ring"}, {"state", 0}, {"type", "primary"}}});
    runner->_stealth = Dict{{"warn_dist", 600}, {"warn_radio", Dict{{"text", "Stay low."}}}};
    runner->prepare();
    // Every rock thrown, the midway line spoken: the run waits for the rocks to clear.
    runner->_meteor.spawned = runner->_meteor.total;
    runner->_meteor.warned = true;

    Rng rng(7);
    for (int i = 0; i < HAZARDS; ++i) {
      auto* rock = scene->make_child<Asteroid>();
      rock->setup(20.0f, Asteroid::DEFAULT_COLOR, nullptr, rng);
      rock->set_world_position(transport->world_position() + Vec3(float(i) * 60.0f - 270.0f, 0.0f, -950.0f));
      rock->setup_hazard(transport, 350.0f, 60.0f);
    }
    tree.advance(tree.physics_dt());
  }
  ~Watch() { CombatShip::reset_for_mission(); }

  SceneTree tree;
  BenchRunner* runner = nullptr;
};

double now_us() {
  using namespace std::chrono;
  return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

void BM_HazardWatch(benchmark::State& state) {
  Watch watch;
  const double dt = 1.0 / 60.0;
  watch.runner->frame(dt);  // warm-up: the faction lists of this step
  const uint64_t before = g_allocations.load();
  const double t0 = now_us();
  for (auto _ : state) watch.runner->frame(dt);
  const double frames = double(state.iterations());
  state.counters["us_per_frame"] = (now_us() - t0) / frames;
  state.counters["allocs_per_frame"] = double(g_allocations.load() - before) / frames;
  state.counters["hazards"] = double(watch.tree.svc<Registry>()->hazards().count());
  state.counters["done"] = watch.runner->_meteor.done;  // 0: still waiting for the rocks
  state.counters["warning"] = watch.runner->_prox_in;   // 0: no hostile near
}
BENCHMARK(BM_HazardWatch)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx
