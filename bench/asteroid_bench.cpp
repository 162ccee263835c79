// The asteroid belt at 2,000 rocks (the default block otherwise: 200 to 2600 m, radius 4 to
// 40): one bolt's swept-segment test against the dormant rocks, and the field's per-frame
// step (spin, the one-sixth promotion scan, the bodies' copy and demotion) with the player
// either holding still in the belt or flying through it at 120 m/s, which keeps rocks being
// promoted and demoted. The step is timed alone; the tree's physics and end-of-frame frees run
// between steps outside the timing. Reports µs per step (or per query).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "src/core/event_bus.h"
#include "src/core/registry.h"
#include "src/effects/asteroid.h"
#include "src/effects/asteroid_manager.h"
#include "src/ship/combat_ship.h"
#include "src/util/space_scene.h"

namespace vx {
namespace {

constexpr int ROCKS = 2000;
constexpr double FRAME = 1.0 / 60.0;

struct Belt {
  Belt() {
    tree.services().provide(tree, std::make_unique<EventBus>());
    registry = tree.services().provide(tree, std::make_unique<Registry>());
    tree.change_scene(std::make_unique<Node>("Mission"));
    tree.advance(0.0);
    field = SpaceScene::build_asteroid_field(tree.current_scene(), Dict{{"count", ROCKS}});
    field->set_frame_enabled(false);  // stepped by hand below, to time it alone
    player = std::make_unique<CombatShip>("Player");
    registry->set_player(player.get());
  }
  // Places the player at the densest spot the belt is likely to have: among the rocks at about
  // a third of the way out.
  void park_player() { player->set_position(Vec3(900.0f, 0.0f, 0.0f)); }

  SceneTree tree;
  Registry* registry = nullptr;
  AsteroidManager* field = nullptr;
  std::unique_ptr<CombatShip> player;
};

double timed_step(Belt& b) {
  const auto t0 = std::chrono::steady_clock::now();
  b.field->step(float(FRAME));
  const auto t1 = std::chrono::steady_clock::now();
  b.tree.advance(FRAME);  // physics of the bodies and the frees of demoted ones
  return std::chrono::duration<double>(t1 - t0).count();
}

void BM_AsteroidFieldStep_PlayerStill(benchmark::State& state) {
  Belt b;
  b.park_player();
  for (int i = 0; i < 12; ++i) timed_step(b);  // the near rocks are bodies by now
  for (auto _ : state) state.SetIterationTime(timed_step(b));
  state.counters["bodies"] = b.field->active_count();
}
BENCHMARK(BM_AsteroidFieldStep_PlayerStill)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_AsteroidFieldStep_PlayerFlying(benchmark::State& state) {
  Belt b;
  float angle = 0.0f;
  int64_t promoted = 0, steps = 0;
  for (auto _ : state) {
    // A circle through the belt at 1100 m, at 120 m/s.
    angle += 120.0f * float(FRAME) / 1100.0f;
    b.player->set_position(Vec3(std::cos(angle), 0.02f, std::sin(angle)) * 1100.0f);
    const int before = b.field->active_count();
    state.SetIterationTime(timed_step(b));
    promoted += std::max(0, b.field->active_count() - before);
    ++steps;
  }
  state.counters["bodies"] = b.field->active_count();
  state.counters["promoted_per_step"] = steps ? double(promoted) / double(steps) : 0.0;
}
BENCHMARK(BM_AsteroidFieldStep_PlayerFlying)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_AsteroidSweepSegment(benchmark::State& state) {
  Belt b;
  Rng rng(11);
  struct Bolt {
    Vec3 from, step;
  };
  std::vector<Bolt> bolts;
  for (int i = 0; i < 1024; ++i) {
    const Vec3 dir = normalized(Vec3(rng.normal(), rng.normal() * 0.5, rng.normal()));
    const Vec3 from = dir * float(rng.range(200.0, 2600.0));
    const Vec3 heading = normalized(Vec3(rng.normal(), rng.normal(), rng.normal()));
    bolts.push_back({from, heading * float(900.0 * FRAME)});  // one step of a 900 m/s bolt
  }
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const Bolt& bolt = bolts[i++ & 1023];
    const AsteroidManager::SegmentHit hit = b.field->sweep_segment(bolt.from, bolt.step, 0.5f);
    hits += hit ? 1 : 0;
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit_rate"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_AsteroidSweepSegment)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx
