// The walker's costs on a sphere planet (the terrain noise of a 3 km earth) and on the flat
// surface world: one physics step running with W and Shift held, one shot into the ground and
// one into the sky (the march to 500 m), and one step that rebuilds the ground wireframe, each
// with its heap allocations per call.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/alloc_counter.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"
#include "src/control/on_foot_controller.h"
#include "src/ship/ship_effects.h"
#include "src/surface/terrain_gen.h"
#include "src/util/space_scene.h"

namespace vx {
namespace {

// Sparks cost nothing here: the walker's own work is what is measured.
class NoSparks : public Node, public ShipEffects {
 public:
  NoSparks() : Node("Effects") {}
  void hull_spark(const Vec3&, const Vec3&) override {}
  void hull_spark_source(CombatShip*, const Vec3&, const Vec3&) override {}
  void magma_plume(const Vec3&, const Vec3&) override {}
};

enum World { SPHERE = 0, FLAT = 1 };

struct Walk {
  explicit Walk(World world) {
    SpaceScene::zone = {};
    SpaceScene::scene = {};
    input = tree.services().provide(tree, std::make_unique<InputState>());
    tree.services().provide(tree, std::make_unique<NoSparks>(), "Effects");
    Node* scene = tree.root()->make_child<Node>("Scene");
    glm::dvec3 centre, feet;
    if (world == SPHERE) {
      PlanetRecord p;
      p.center = Vec3(0.0f, -3000.0f, 0.0f);
      p.surface = 3000.0f, p.floor = 3120.0f, p.top = 3900.0f;
      p.displace = 0.03f;
      SpaceScene::register_planet(p);
      centre = glm::dvec3(p.center);
      const glm::dvec3 up = glm::normalize(glm::dvec3(0.3, 1.0, 0.2));
      feet = centre + up * (double(SpaceScene::ground_radius(Vec3(centre + up * 3000.0))) + 0.5);
    } else {
      auto gen = std::make_shared<TerrainGen>(1, "earth");
      SpaceScene::begin_flat_surface(gen);
      centre = glm::dvec3(SpaceScene::zone.center);
      feet = glm::dvec3(-12000.0, double(gen->ground_height(-12000.0f, 9000.0f)) + 0.5, 9000.0);
    }
    walker = scene->make_child<OnFootController>();
    walker->setup(centre, feet, glm::dvec3(0.0, 0.0, -1.0));
    input->inject(key_event(Key::W, true));
    input->inject(key_event(Key::SHIFT, true));
    input->flush_events();
  }
  ~Walk() {
    SpaceScene::end_flat_surface();
    SpaceScene::zone = {};
    SpaceScene::scene = {};
  }
  SceneTree tree;
  InputState* input = nullptr;
  OnFootController* walker = nullptr;
};

void report(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_call"] = double(g_allocations.load() - before) / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void BM_WalkerStep(benchmark::State& state) {
  Walk w(World(state.range(0)));
  for (int i = 0; i < 10; ++i) w.walker->on_physics_step(1.0 / 60.0);
  const uint64_t before = g_allocations.load();
  for (auto _ : state) w.walker->on_physics_step(1.0 / 60.0);
  report(state, before);
  state.SetLabel(state.range(0) == SPHERE ? "sphere planet" : "flat world");
}
BENCHMARK(BM_WalkerStep)->Arg(SPHERE)->Arg(FLAT);

// range(1): 0 into the ground ahead (pitch -0.3, a few probes), 1 at the sky (all 333).
void BM_WalkerShot(benchmark::State& state) {
  Walk w(World(state.range(0)));
  w.walker->_pitch = state.range(1) == 0 ? -0.3 : 0.3;
  w.walker->on_physics_step(1.0 / 60.0);
  w.walker->fire();  // the tracer's storage is in place from the start; this warms the rest
  const uint64_t before = g_allocations.load();
  for (auto _ : state) w.walker->fire();
  report(state, before);
  state.SetLabel(std::string(state.range(0) == SPHERE ? "sphere planet" : "flat world") +
                 (state.range(1) == 0 ? ", ground" : ", sky"));
}
BENCHMARK(BM_WalkerShot)->Args({SPHERE, 0})->Args({SPHERE, 1})->Args({FLAT, 0})->Args({FLAT, 1});

// A physics step that rebuilds the 37 x 37 wireframe (1369 ground queries), once it exists.
void BM_WalkerWireRebuild(benchmark::State& state) {
  Walk w(World(state.range(0)));
  w.walker->toggle_wireframe();
  w.walker->on_physics_step(1.0 / 60.0);
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    w.walker->wire_timer = 0.0f;
    w.walker->on_physics_step(1.0 / 60.0);
  }
  report(state, before);
  state.SetLabel(state.range(0) == SPHERE ? "sphere planet" : "flat world");
}
BENCHMARK(BM_WalkerWireRebuild)->Arg(SPHERE)->Arg(FLAT);

}  // namespace
}  // namespace vx
