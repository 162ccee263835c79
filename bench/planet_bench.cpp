// The planet's high mesh, built the first time the camera comes near: the sphere arrays of the
// largest size (1100 x 583, a planet of 20 km), of the default planet's (600 x 318) and of touch
// mode (200 x 120), and the whole swap of the default planet including its GPU-side mesh.
#include <benchmark/benchmark.h>

#include "engine/render/mesh.h"
#include "engine/render/primitives.h"
#include "src/effects/planet.h"

namespace vx {
namespace {

void BM_HighMeshArrays(benchmark::State& state) {
  const float radius = float(state.range(0));
  const bool touch = state.range(1) != 0;
  const Planet::MeshSize s = Planet::high_mesh_size(0.03f, radius, touch);
  size_t vertices = 0;
  for (auto _ : state) {
    MeshArrays a = make_sphere(radius, 2.0f * radius, s.segments, s.rings);
    vertices = a.vertex_count();
    benchmark::DoNotOptimize(a.positions.data());
  }
  state.counters["segments"] = s.segments;
  state.counters["rings"] = s.rings;
  state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_HighMeshArrays)->Args({20000, 0})->Args({720, 0})->Args({720, 1})->Unit(benchmark::kMillisecond);

// The swap as a planet does it: arrays, then the mesh (bounds and storage).
void BM_HighMeshSwap(benchmark::State& state) {
  const float radius = float(state.range(0));
  for (auto _ : state) {
    Planet p;
    p.surface_radius = radius;
    p.atmo_top_radius = 1.3f * radius;
    p.set_low_mesh(Mesh::from_arrays(make_sphere(radius, 2.0f * radius, 48, 28)), nullptr);
    p.update_detail(1.0f);
    benchmark::DoNotOptimize(p.high_mesh().get());
  }
}
BENCHMARK(BM_HighMeshSwap)->Arg(20000)->Arg(720)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx
