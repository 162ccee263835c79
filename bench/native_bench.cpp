// The scene passes with and without the NativeMath extension, side by side, on one scenario
// each (headless, release build):
//
// BM_Trails/native:0|1    64 fighters in a loose swarm, flying, each with its two engine
//                         ribbons of up to 30 points: one tree step, ribbons self-drawn by
//                         every ship (0) or rebuilt as one mesh by the trail field (1). The
//                         game keeps the ships' own ribbons: the field is the slower.
// BM_Collisions/native:0|1  200 fighters packed in a tight cluster: one tree step, each ship
//                         the collision pass on the game's compiled law (0) or on the
//                         library (1): the same law either way.
// Figures: microseconds per step; both runs share everything else, so the difference between
// the two rows is the pass.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/alloc_counter.h"
#include "engine/core/scene_tree.h"
#include "engine/ext/extensions.h"
#include "engine/render/camera.h"
#include "src/combat/combat_director.h"
#include "src/combat/trail_field.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/native_ext.h"
#include "src/core/registry.h"
#include "src/ship/combat_ship.h"
#include "src/util/space_scene.h"

namespace vx {
namespace {

constexpr int WARM_UP_STEPS = 90;

struct Swarm {
  Swarm(int ships, float spacing, bool native, bool trails) {
    Extensions::clear();
    if (native) Extensions::load(VX_NATIVE_LIB);
    CombatShip::reset_for_mission();
    CombatShip::switches.no_visual = !trails;
    CombatShip::visual_maker = trails ? CombatShip::procedural_visual() : nullptr;
    SpaceScene::clear_planets();
    tree.services().provide(tree, std::make_unique<EventBus>());
    const GameData* data = tree.services().provide(tree, std::make_unique<GameData>());
    tree.services().provide(tree, std::make_unique<GameState>());
    reg = tree.services().provide(tree, std::make_unique<Registry>());
    tree.services().provide(tree, std::make_unique<Diag>())->set_frame_enabled(false);
    Node* scene = tree.root()->make_child<Node>("Mission");
    scene->make_child<Camera>()->set_position(Vec3(0, 200, 600));
    if (trails) {
      auto field = std::make_unique<TrailField>();
      field->set_native(make_native_math());  // null without the library: the ships draw
      scene->add_child(std::move(field));
    }
    else scene->make_child<CombatDirector>();
    const ShipData* record = data->get_ship("fighter_assault");
    const int side = std::max(1, int(std::cbrt(double(ships))) + 1);
    for (int i = 0; i < ships; ++i) {
      std::unique_ptr<CombatShip> s =
          CombatShip::create(record, i % 2 ? Faction::HOSTILE : Faction::FRIENDLY);
      s->set_position(Vec3(float(i % side), float(i / side % side), float(i / (side * side))) * spacing);
      s->in_throttle = 0.8f;
      s->in_turn = Vec3(0.0f, 0.25f, 0.0f);
      CombatShip* ship = scene->add_child(std::move(s));
      if (i == 0) {
        ship->is_player = true;
        reg->set_player(ship);
      }
    }
    for (int i = 0; i < WARM_UP_STEPS; ++i) tree.advance(tree.physics_dt());
  }
  ~Swarm() {
    CombatShip::reset_for_mission();
    CombatShip::visual_maker = nullptr;
    Extensions::clear();
  }
  SceneTree tree;
  Registry* reg = nullptr;
};

void run(benchmark::State& state, Swarm& swarm) {
  const double dt = swarm.tree.physics_dt();
  const uint64_t before = g_allocations.load();
  for (auto _ : state) swarm.tree.advance(dt);
  state.counters["allocs_per_step"] = double(g_allocations.load() - before) / double(state.iterations());
}

void BM_Trails(benchmark::State& state) {
  Swarm swarm(64, 40.0f, state.range(0) != 0, true);
  run(state, swarm);
}
BENCHMARK(BM_Trails)->ArgName("native")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Collisions(benchmark::State& state) {
  Swarm swarm(200, 9.0f, state.range(0) != 0, false);
  run(state, swarm);
}
BENCHMARK(BM_Collisions)->ArgName("native")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx

namespace vx {
namespace {
// The trail field's own step alone, on the swarm's recorded points.
void BM_TrailFieldStepOnly(benchmark::State& state) {
  Swarm swarm(64, 40.0f, true, true);
  TrailField* f = swarm.tree.root()->find<TrailField>("Mission/TrailField");
  const uint64_t before = g_allocations.load();
  for (auto _ : state) f->on_physics_step(swarm.tree.physics_dt());
  state.counters["allocs_per_step"] = double(g_allocations.load() - before) / double(state.iterations());
  state.counters["vertices"] = f->vertex_count();
}
BENCHMARK(BM_TrailFieldStepOnly)->Unit(benchmark::kMicrosecond);
}  // namespace
}  // namespace vx
