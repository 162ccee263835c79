// A fighter's death cut into debris, and a burst of hull sparks, headless.
//
// BM_FighterDebrisFirstCut  ship_debris_fx on a model never cut before: the slicer runs (what
//                           the first death of each model costs).
// BM_FighterDebrisCached    the same model again: the cut comes from the slice cache, so only
//                           the twelve debris nodes are made.
// BM_HullSparks20           twenty hull sparks and the frame that follows, pools warm: a
//                           heavy exchange of fire in one frame.
// The hull is a sphere of 32 x 20 segments (1,280 triangles), about a fighter's model.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/core/event_bus.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/effects/effects.h"

namespace vx {
namespace {

constexpr double DT = 1.0 / 60.0;

struct World {
  World() {
    tree.make_active();
    auto& t = tree.services();
    t.provide(tree, std::make_unique<EventBus>());
    t.provide(tree, std::make_unique<Touch>());
    auto s = std::make_unique<Settings>();
    s->set_user_folder((std::filesystem::temp_directory_path() / "vx_debris_bench_none").string());
    t.provide(tree, std::move(s));
    effects = t.provide(tree, std::make_unique<Effects>());
    new_scene();
  }
  void new_scene() {
    tree.change_scene(std::make_unique<Node>("Mission"));
    tree.advance(0.0);
  }
  WorldNode* fighter(std::shared_ptr<Mesh> mesh) {
    auto* vis = tree.current_scene()->make_child<WorldNode>("Visual");
    vis->make_child<MeshNode>("Hull", std::move(mesh));
    return vis;
  }
  SceneTree tree;
  Effects* effects = nullptr;
};

std::shared_ptr<Mesh> hull() { return Mesh::from_arrays(make_sphere(3.0f, 6.0f, 32, 20)); }

void BM_FighterDebrisFirstCut(benchmark::State& state) {
  World w;
  for (auto _ : state) {
    state.PauseTiming();
    WorldNode* vis = w.fighter(hull());
    state.ResumeTiming();
    benchmark::DoNotOptimize(w.effects->ship_debris_fx(vis, Vec3(0.0f), Vec3(0.0f), 1.2f, 1.0f, false));
    state.PauseTiming();
    w.new_scene();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FighterDebrisFirstCut)->Unit(benchmark::kMicrosecond);

void BM_FighterDebrisCached(benchmark::State& state) {
  World w;
  auto mesh = hull();
  w.effects->ship_debris_fx(w.fighter(mesh), Vec3(0.0f), Vec3(0.0f), 1.2f, 1.0f, false);
  for (auto _ : state) {
    state.PauseTiming();
    w.new_scene();
    WorldNode* vis = w.fighter(mesh);
    state.ResumeTiming();
    benchmark::DoNotOptimize(w.effects->ship_debris_fx(vis, Vec3(0.0f), Vec3(0.0f), 1.2f, 1.0f, false));
  }
}
BENCHMARK(BM_FighterDebrisCached)->Unit(benchmark::kMicrosecond);

void BM_HullSparks20(benchmark::State& state) {
  World w;
  auto round = [&] {
    for (int i = 0; i < 20; ++i) w.effects->hull_spark(Vec3(float(i), 0.0f, 0.0f), Vec3(0, 0, -1));
    w.tree.advance(DT);
  };
  round();
  for (int i = 0; i < 90; ++i) w.tree.advance(DT);  // every piece back in its pool
  for (auto _ : state) {
    round();
    state.PauseTiming();
    for (int i = 0; i < 90; ++i) w.tree.advance(DT);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HullSparks20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx
