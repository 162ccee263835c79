// The cinematic kit's costs: cutting a ship-sized mesh into debris (the effects service caches
// the cut per mesh, so this is paid once per model and run), and building a ship explosion at
// entry (paid at every cinematic death, inside the effects service's 5 ms budget).
#include <benchmark/benchmark.h>

#include "engine/core/scene_tree.h"
#include "engine/render/primitives.h"
#include "src/effects/fx/mesh_slicer.h"
#include "src/effects/fx/ship_explosion.h"

namespace vx {
namespace {

std::shared_ptr<Mesh> hull() { return Mesh::from_arrays(make_sphere(3.0f, 12.0f, 64, 48)); }

void BM_MeshSlicerChunks(benchmark::State& state) {
  auto mesh = hull();
  for (auto _ : state) benchmark::DoNotOptimize(MeshSlicer::slice(mesh, int(state.range(0)), 42));
  state.counters["triangles"] = double(triangle_count(mesh->surface_arrays(0)));
}
BENCHMARK(BM_MeshSlicerChunks)->Arg(8)->Arg(12)->Unit(benchmark::kMicrosecond);

void BM_MeshSlicerAxisSlabs(benchmark::State& state) {
  auto mesh = hull();
  for (auto _ : state) benchmark::DoNotOptimize(MeshSlicer::slice(mesh, 3, 0, true));
}
BENCHMARK(BM_MeshSlicerAxisSlabs)->Unit(benchmark::kMicrosecond);

void BM_ShipExplosionEntry(benchmark::State& state) {
  SceneTree tree;
  tree.make_active();
  Node* scene = tree.root()->make_child<Node>("Scene");
  ShipExplosion::fireball_mesh();
  for (auto _ : state) {
    auto x = std::make_unique<ShipExplosion>();
    x->blast_scale = float(state.range(0)) / 10.0f;
    ShipExplosion* e = scene->add_child(std::move(x));
    state.PauseTiming();
    scene->remove_child(e);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ShipExplosionEntry)->Arg(4)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx
