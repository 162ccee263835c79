// The tunnel's costs: its four wall textures at set-up, one segment built (tube, strips,
// lamps and their nodes), the nearest-offset query on the default course, and the heap
// allocations of a physics step once the window round the player is built.
// Targets: a segment build under 2 ms, a query under 20 us, no allocation in a warm step.
// BM_TunnelDangerStep: the physics step with 12 foes (drones round a player ship, firing),
// 2 gates and 2 fans moving and tested against the ship; aim under 200 us and no allocation.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/alloc_counter.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "src/combat/projectile_pool.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/registry.h"
#include "src/mission/tunnel_run.h"
#include "src/mission/tunnel_run_textures.h"
#include "src/ship/combat_ship.h"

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

// A course with two gates and two fans round a player ship at its start, with twelve drones
// hanging ahead of it; the foe table, the projectile service and the registry in the tree.
struct Dangers {
  Dangers() {
    vx::CombatShip::reset_for_mission();
    vx::CombatShip::switches.no_visual = true;
    tree.make_active();
    auto& svc = tree.services();
    svc.provide(tree, std::make_unique<vx::EventBus>());
    const vx::GameData* data = svc.provide(tree, std::make_unique<vx::GameData>());
    svc.provide(tree, std::make_unique<vx::Registry>());
    svc.provide(tree, std::make_unique<vx::Bullets>());
    tree.change_scene(std::make_unique<vx::Node>("Mission"));
    tree.advance(0.0);
    std::unique_ptr<vx::CombatShip> s =
        vx::CombatShip::create(data->get_ship("fighter_interceptor"), vx::Faction::FRIENDLY);
    player = tree.current_scene()->add_child(std::move(s));
    player->is_player = true;
    player->invulnerable = true;
    tunnel = tree.current_scene()->make_child<vx::TunnelRun>();
    tunnel->setup(vx::Dict::parse(R"({"turret_from": 99,
        "gates": [{"at_seg": 0.1}, {"at_seg": 1}], "fans": [{"at_seg": 0.2}, {"at_seg": 2}],
        "drones": [{"at_seg": 1, "count": 12}]})"), player);
    player->set_position(tunnel->frame_at(40.0).origin);
    player->velocity = tunnel->frame_at(40.0).forward() * 30.0f;
  }
  ~Dangers() { vx::CombatShip::reset_for_mission(); }
  vx::SceneTree tree;
  vx::CombatShip* player = nullptr;
  vx::TunnelRun* tunnel = nullptr;
};

void BM_TunnelDangerStep(benchmark::State& state) {
  Dangers d;
  // The window built and the bolt list grown to what the drones' fire keeps in it.
  for (int n = 0; n < 4000; ++n) d.tunnel->on_physics_step(1.0 / 60.0);
  d.tree.advance(0.0);
  const uint64_t before = g_allocations.load();
  uint64_t steps = 0;
  for (auto _ : state) {
    d.tunnel->on_physics_step(1.0 / 60.0);
    ++steps;
  }
  state.counters["allocs_per_step"] = double(g_allocations.load() - before) / double(steps);
  state.counters["foes"] = double(d.tunnel->_foes.size());
}
BENCHMARK(BM_TunnelDangerStep)->Unit(benchmark::kMicrosecond);

}  // namespace
