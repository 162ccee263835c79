// The bolt field's physics step, headless, on the fallback path and with the native fighter
// pass side by side.
//
// BM_BoltStep  4,000 live bolts of three guns, fired from random points of a 2.4 km belt in
//              random directions, against 200 hostile fighters spread through the same space
//              (built without visuals, invincible, so the fight never thins out) and a
//              2,000-rock field whose dormant rocks are swept because a few live rock bodies
//              are listed. After every step the field is topped up to 4,000 bolts (not timed).
//              Each iteration advances the tree one physics step with the field's own step
//              switched off, then times the field's step: the registry's per-step grids are
//              rebuilt inside it, on its first query, as in a battle where the bolts ask
//              first.
// Argument "native": 0 the script fighter test, 1 the extension's batched fighter pass.
// Argument "dorm" 0: dormant rocks are not swept (the bolt field's own cost); 1: they are, and every
// bolt that meets one promotes it to a body, which the field then demotes again when no
// player's ship is near (that churn is the rock field's cost, not the bolts').
// Reported: microseconds per step, heap allocations per step after warm-up (the shared
// counter of alloc_counter.h; the topping-up is outside the count), hits and removals per
// step, and the change in promoted rocks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/alloc_counter.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/ext/extensions.h"
#include "src/combat/bolt_field.h"
#include "src/combat/projectile_pool.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/registry.h"
#include "src/data/weapon_data.h"
#include "src/effects/asteroid_manager.h"
#include "src/ship/combat_ship.h"


namespace vx {
namespace {

constexpr int BOLTS = 4000;
constexpr int FIGHTERS = 200;
constexpr int ROCKS = 2000;
constexpr int WARM_UP_STEPS = 120;
constexpr float SPACE = 2400.0f;  // m, the cube the fight fills, centred on the belt

struct Battle {
  explicit Battle(bool native) {
    Extensions::clear();
    if (native) Extensions::load(VX_NATIVE_LIB);
    CombatShip::reset_for_mission();
    CombatShip::switches.no_visual = true;
    CombatShip::switches.all_invincible = true;
    tree.services().provide(tree, std::make_unique<EventBus>());
    data = tree.services().provide(tree, std::make_unique<GameData>());
    state = tree.services().provide(tree, std::make_unique<GameState>());
    registry = tree.services().provide(tree, std::make_unique<Registry>());
    bullets = tree.services().provide(tree, std::make_unique<Bullets>());
    tree.change_scene(std::make_unique<Node>("Mission"));
    tree.advance(0.0);
    Node* scene = tree.current_scene();
    rng.seed_with(7);

    belt = scene->make_child<AsteroidManager>();
    belt->build(Dict{{"count", ROCKS}, {"inner", 200.0}, {"outer", 1700.0}, {"seed", 99}});
    registry->asteroid_field = belt;
    for (int i = 0; i < 8; ++i) {  // live rocks: the dormant sweep runs only with some listed
      auto* rock = scene->make_child<AsteroidBody>("LiveRock");
      rock->radius = 12.0f;
      rock->set_position(point());
      registry->add_asteroid(rock);
    }

    const ShipData* record = data->get_ship("fighter_assault");
    for (int i = 0; i < FIGHTERS; ++i) {
      std::unique_ptr<CombatShip> s = CombatShip::create(record, Faction::HOSTILE);
      s->set_position(point());
      scene->add_child(std::move(s));
    }
    shooter = scene->add_child(CombatShip::create(record, Faction::FRIENDLY));
    shooter->set_position(Vec3(0, 5000, 0));
    shooter->is_player = true;
    registry->set_player(shooter);
    guns = {data->get_weapon("pulse_cannon"), data->get_weapon("mass_driver"),
            data->get_weapon("flux_beam")};

    field = bullets->bolt_field();
    field->set_physics_enabled(false);  // stepped by hand below, timed alone
    top_up();
  }
  ~Battle() {
    CombatShip::switches = {};
    Extensions::clear();
  }

  Vec3 point() {
    return Vec3(float(rng.range(-0.5, 0.5)), float(rng.range(-0.5, 0.5)),
                float(rng.range(-0.5, 0.5))) *
           SPACE;
  }
  void top_up() {
    while (field->count < BOLTS) {
      const Vec3 from = point();
      const Vec3 dir = normalized(point() - from + Vec3(0.001f));
      const WeaponData* w = guns[size_t(field->count) % guns.size()];
      field->add(w, shooter, Transform(facing(dir, std::abs(dir.y) > 0.9f ? Vec3(1, 0, 0) : UP), from),
                 Vec3(0.0f));
    }
  }
  // One physics step of the tree without the field, then the field's step; answers its µs.
  double step() {
    tree.advance(dt);
    const int before = field->count;
    const uint64_t a0 = g_allocations.load();
    const auto t0 = std::chrono::steady_clock::now();
    field->step(float(dt));
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    allocs += g_allocations.load() - a0;
    removed += before - field->count;
    top_up();
    return us;
  }

  double dt = 1.0 / 60.0;
  SceneTree tree;
  Rng rng;
  const GameData* data = nullptr;
  GameState* state = nullptr;
  Registry* registry = nullptr;
  Bullets* bullets = nullptr;
  AsteroidManager* belt = nullptr;
  BoltField* field = nullptr;
  CombatShip* shooter = nullptr;
  std::vector<const WeaponData*> guns;
  uint64_t allocs = 0;
  int64_t removed = 0;
};

void BM_BoltStep(benchmark::State& st) {
  BoltField::skip.dormant = st.range(0) == 0;
  Battle b(st.range(1) != 0);
  for (int i = 0; i < WARM_UP_STEPS; ++i) b.step();
  b.allocs = 0;
  b.removed = 0;
  const int hits0 = b.state->stats.shots_hit;
  const int promoted0 = b.belt->active_count();
  double us = 0.0;
  int64_t steps = 0;
  for (auto _ : st) {
    us += b.step();
    ++steps;
  }
  st.counters["us_per_step"] = us / double(steps);
  st.counters["allocs_per_step"] = double(b.allocs) / double(steps);
  st.counters["hits_per_step"] = double(b.state->stats.shots_hit - hits0) / double(steps);
  st.counters["removed_per_step"] = double(b.removed) / double(steps);
  st.counters["rocks_promoted"] = double(b.belt->active_count() - promoted0);
  st.counters["live_bolts"] = b.field->count;
  st.counters["native_pass"] = b.field->fighter_pass_ran ? 1 : 0;
}
BENCHMARK(BM_BoltStep)
    ->ArgNames({"dorm", "native"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx
