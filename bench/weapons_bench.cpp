// The weapon banks and the projectile service, headless.
//
// BM_GunBanks     200 ships ("fighter_assault", three pulse cannons each, energy never short)
//                 holding the trigger: every ship's weapon step called directly, which counts
//                 cooldowns and puts each volley into the scene's bolt field. The field is
//                 emptied each frame (its own step is not measured here), so its spare slots
//                 are reused as in a long fight.
// BM_PooledSalvo  64 heat missiles spawned from the prewarmed pool and ended again during
//                 their drop (before the motor lights, so no smoke holds them back): the cost
//                 of one pooled launch and its return to the free list.
// BM_MissileFlight  64 lit heat missiles homing on fighters 2 km away among the 200 ships,
//                 with 8 flares listed far from their path: each missile's physics step
//                 (guidance, flare walk, swept fighter and rock tests, move) called directly;
//                 every 2 s of flight they are put back at their start so none arrives.
// Reported per ship frame / per projectile in microseconds, and heap allocations per
// iteration after warm-up (counted by the operator new hook below).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/core/scene_tree.h"
#include "src/combat/bolt_field.h"
#include "src/combat/flare.h"
#include "src/combat/projectile.h"
#include "src/combat/projectile_pool.h"
#include "src/combat/weapon_system.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/registry.h"
#include "src/ship/combat_ship.h"
#include "bench/alloc_counter.h"


namespace vx {
namespace {

constexpr int SHIPS = 200;
constexpr int WARM_UP_FRAMES = 60;

struct Range {
  Range() {
    CombatShip::reset_for_mission();
    CombatShip::switches.no_visual = true;
    tree.services().provide(tree, std::make_unique<EventBus>());
    data = tree.services().provide(tree, std::make_unique<GameData>());
    tree.services().provide(tree, std::make_unique<GameState>());
    tree.services().provide(tree, std::make_unique<Registry>());
    bullets = tree.services().provide(tree, std::make_unique<Bullets>());
    tree.change_scene(std::make_unique<Node>("Mission"));
    tree.advance(0.0);
    Node* scene = tree.current_scene();
    const ShipData* record = data->get_ship("fighter_assault");
    for (int i = 0; i < SHIPS; ++i) {
      std::unique_ptr<CombatShip> s = CombatShip::create(record, Faction::FRIENDLY);
      s->set_position(Vec3(float(i % 16), float(i / 16), 0.0f) * 40.0f);
      CombatShip* ship = scene->add_child(std::move(s));
      auto* ws = ship->make_child<WeaponSystem>();
      ws->setup({"pulse_cannon", "pulse_cannon", "pulse_cannon"}, {});
      ws->firing_primary = true;
      ships.push_back(ship);
      banks.push_back(ws);
    }
  }
  ~Range() { CombatShip::reset_for_mission(); }

  void frame() {
    for (CombatShip* s : ships) s->weapon_energy = 1000.0f;
    for (WeaponSystem* ws : banks) ws->on_frame(dt);
    if (BoltField* field = bullets->bolt_field()) field->count = 0;
  }

  double dt = 1.0 / 60.0;
  SceneTree tree;
  const GameData* data = nullptr;
  Bullets* bullets = nullptr;
  std::vector<CombatShip*> ships;
  std::vector<WeaponSystem*> banks;
};

void BM_GunBanks(benchmark::State& state) {
  Range r;
  for (int i = 0; i < WARM_UP_FRAMES; ++i) r.frame();
  const uint64_t a0 = g_allocations.load();
  int64_t frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    r.frame();
    ++frames;
  }
  const double us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  state.counters["us_per_ship"] = us / (double(frames) * SHIPS);
  state.counters["allocs_per_frame"] = double(g_allocations.load() - a0) / double(frames);
}
BENCHMARK(BM_GunBanks)->Unit(benchmark::kMicrosecond);

void BM_PooledSalvo(benchmark::State& state) {
  Range r;
  r.bullets->prewarm(64);
  const WeaponData* heat = r.data->get_weapon("missile_heat");
  std::vector<Projectile*> flying;
  flying.reserve(64);
  auto salvo = [&] {
    for (int i = 0; i < 64; ++i)
      flying.push_back(r.bullets->spawn(heat, r.ships[0], Transform(), Vec3(0.0f)));
    for (Projectile* p : flying) p->end_flight();
    flying.clear();
  };
  for (int i = 0; i < 10; ++i) salvo();
  const uint64_t a0 = g_allocations.load();
  int64_t salvos = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    salvo();
    ++salvos;
  }
  const double us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  state.counters["us_per_projectile"] = us / (double(salvos) * 64);
  state.counters["allocs_per_salvo"] = double(g_allocations.load() - a0) / double(salvos);
  state.counters["created"] = r.bullets->total_created;
}
BENCHMARK(BM_PooledSalvo)->Unit(benchmark::kMicrosecond);

void BM_MissileFlight(benchmark::State& state) {
  Range r;
  Node* scene = r.tree.current_scene();
  const ShipData* record = r.data->get_ship("fighter_assault");
  std::vector<CombatShip*> targets;
  for (int i = 0; i < 8; ++i) {
    std::unique_ptr<CombatShip> s = CombatShip::create(record, Faction::HOSTILE);
    s->set_position(Vec3(float(i) * 60.0f, 0.0f, -2000.0f));
    targets.push_back(scene->add_child(std::move(s)));
  }
  for (int i = 0; i < 8; ++i) {
    Flare* f = scene->make_child<Flare>();
    f->faction = Faction::FRIENDLY;
    f->ttl = 1e9f;
    f->set_position(Vec3(float(i) * 50.0f, 500.0f, -1000.0f));
  }
  r.bullets->prewarm(64);
  const WeaponData* heat = r.data->get_weapon("missile_heat");
  std::vector<Projectile*> flying;
  std::vector<Transform> starts;
  for (int i = 0; i < 64; ++i) {
    const Transform at = Transform::at(Vec3(float(i % 8) * 40.0f, 300.0f, float(i / 8) * 40.0f));
    flying.push_back(
        r.bullets->spawn(heat, r.ships[0], at, Vec3(0.0f), targets[size_t(i) % targets.size()]));
    starts.push_back(at);
  }
  const double dt = 1.0 / 60.0;
  auto step = [&](int n) {
    if (n % 120 == 0)
      for (size_t i = 0; i < flying.size(); ++i) {
        flying[i]->set_world_transform(starts[i]);
        flying[i]->life = 8.0f;
      }
    for (Projectile* p : flying) p->on_physics_step(dt);
  };
  int n = 0;
  for (int i = 0; i < WARM_UP_FRAMES; ++i) step(++n);
  const uint64_t a0 = g_allocations.load();
  int64_t steps = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    step(++n);
    ++steps;
  }
  const double us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  int lit = 0;
  for (Projectile* p : flying) lit += p->active && p->is_lit();
  state.counters["us_per_missile_step"] = us / (double(steps) * 64);
  state.counters["allocs_per_step"] = double(g_allocations.load() - a0) / double(steps);
  state.counters["lit"] = lit;
}
BENCHMARK(BM_MissileFlight)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx
