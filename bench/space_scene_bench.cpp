// The ground under ships and walkers: SpaceScene::ground_radius on a terrestrial planet (three
// fbm for the warp plus one) and on a cratered rock (a warp of three fbm, then two crater
// fields of 8 cells), as flight, clouds and walkers call it many times a frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "src/util/space_scene.h"

namespace vx {
namespace {

void BM_GroundRadius(benchmark::State& state, float style) {
  SpaceScene::clear_planets();
  SpaceScene::PlanetRecord p;
  p.surface = 720.0f;
  p.floor = 1.04f * 720.0f;
  p.top = 1.3f * 720.0f;
  p.displace = 0.03f;
  p.style = style;
  SpaceScene::register_planet(p);
  // Points a little above the ground, walking round the planet so no two repeat.
  float a = 0.0f, sink = 0.0f;
  for (auto _ : state) {
    const Vec3 at(std::cos(a) * 760.0f, std::sin(a * 0.7f) * 300.0f, std::sin(a) * 700.0f);
    sink += SpaceScene::ground_radius(at);
    a += 0.0137f;
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations());
  SpaceScene::clear_planets();
}
BENCHMARK_CAPTURE(BM_GroundRadius, Terrestrial, 0.0f);
BENCHMARK_CAPTURE(BM_GroundRadius, Cratered, 2.0f);

}  // namespace
}  // namespace vx
