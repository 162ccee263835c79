// The mission's per-frame event pass over a busy script: 200 events, none of which fires,
// over 30 groups of 4 fighters, headless and without visuals. The triggers are a mix of
// every group query (destroyed, all destroyed, hull, subsystem, scan, nearness with and
// without a host group), time, objectives and the player, with guards on some.
//
// BM_EventPass   the pass called directly on a runner that holds the groups and the script
//                (the runner stays out of the tree, so it builds no mission of its own; the
//                ships are in the tree's scene).
// Reported as microseconds per pass and heap allocations per pass (counted by the operator
// new hook below).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "engine/core/scene_tree.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/registry.h"
#include "src/mission/mission_runner.h"
#include "src/ship/combat_ship.h"

namespace vx {
namespace {

constexpr int GROUPS = 30;
constexpr int SHIPS_PER_GROUP = 4;
constexpr int EVENTS = 200;

// The pass is one of the runner's own frame steps.
struct BenchRunner : MissionRunner {
  void prepare() { _prepare_events(); }
  void pass() { _run_event_script(); }
};

Dict trigger_for(int i) {
  const std::string g = "g" + std::to_string(i % GROUPS);
  const std::string h = "g" + std::to_string((i + 7) % GROUPS);
  switch (i % 10) {
    case 0: return Dict{{"type", "destroyed"}, {"group", g}};
    case 1: return Dict{{"type", "destroyed_all"}, {"groups", Dict::array({h, g})}};
    case 2: return Dict{{"type", "hp_below"}, {"group", g}, {"pct", 0.25}, {"unless_sub", "reactor"}};
    case 3: return Dict{{"type", "subsystem"}, {"group", g}, {"sub", "reactor"}};
    case 4: return Dict{{"type", "scanned"}, {"group", g}};
    case 5: return Dict{{"type", "group_near"}, {"group", g}, {"pos", Dict::array({0, 0, 90000})}, {"dist", 150}};
    case 6: return Dict{{"type", "group_near"}, {"group", g}, {"host", h}, {"host_dist", 320}, {"dist", 5}};
    case 7: return Dict{{"type", "time"}, {"at", 1e9}, {"unless_obj", "obj_done"}};
    case 8: return Dict{{"type", "objective"}, {"id", "obj_open"}, {"after", "obj_open"}};
    default: return Dict{{"type", "player_far"}, {"dist", 1000}};
  }
}

struct Script {
  Script() {
    CombatShip::reset_for_mission();
    CombatShip::switches.no_visual = true;
    tree.services().provide(tree, std::make_unique<EventBus>());
    const GameData* data = tree.services().provide(tree, std::make_unique<GameData>());
    tree.services().provide(tree, std::make_unique<Registry>());
    Node* scene = tree.root()->make_child<Node>("Mission");
    const ShipData* record = data->get_ship("fighter_interceptor");
    for (int g = 0; g < GROUPS; ++g) {
      ShipGroup& group = runner._groups.add("g" + std::to_string(g));
      group.spawned = true;
      for (int k = 0; k < SHIPS_PER_GROUP; ++k) {
        std::unique_ptr<CombatShip> s = CombatShip::create(record, Faction::HOSTILE);
        s->set_position(Vec3(float(g * 100), float(k * 30), -500.0f));
        CombatShip* ship = scene->add_child(std::move(s));
        ship->scannable = k == 0;
        group.ships.emplace_back(ship);
      }
    }
    runner._objectives = Dict::array({Dict{{"id", "obj_open"}, {"state", 0}, {"type", "primary"}},
                                      Dict{{"id", "obj_done"}, {"state", 0}, {"type", "primary"}}});
    Dict events = Dict::array();
    for (int i = 0; i < EVENTS; ++i)
      events.push_back(Dict{{"trigger", trigger_for(i)}, {"actions", Dict::array({Dict{{"type", "banner"}}})}});
    runner.mission = Dict{{"events", events}};
    runner.prepare();
    tree.advance(tree.physics_dt());
  }
  ~Script() { CombatShip::reset_for_mission(); }

  SceneTree tree;
  BenchRunner runner;
};

double now_us() {
  using namespace std::chrono;
  return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

void BM_EventPass(benchmark::State& state) {
  Script script;
  script.runner.pass();  // warm-up
  const uint64_t before = g_allocations.load();
  const double t0 = now_us();
  for (auto _ : state) script.runner.pass();
  const double passes = double(state.iterations());
  state.counters["us_per_pass"] = (now_us() - t0) / passes;
  state.counters["allocs_per_pass"] = double(g_allocations.load() - before) / passes;
  int fired = 0;
  for (const Dict& ev : script.runner._events) fired += dict_bool(ev, "fired");
  state.counters["fired"] = fired;  // 0: every event stayed unfired
}
BENCHMARK(BM_EventPass)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx
