// Gradient noise costs: single samples of each kind, the game's fractal layers, and the seamless
// tiles built at start (hull normal map 256 x 256, page transition 256 x 256, nebula 64^3).
#include <benchmark/benchmark.h>

#include "engine/noise/noise.h"
#include "engine/noise/noise_texture.h"

namespace vx {
namespace {

// Walks a fixed pseudo-random path so samples neither repeat nor cost a random generator.
template <class Sample>
void run_samples(benchmark::State& state, Sample&& sample) {
  double x = 13.7, y = -4.2, z = 91.3;
  float sink = 0.0f;
  for (auto _ : state) {
    sink += sample(x, y, z);
    x += 1.618, y += 0.731, z -= 1.177;
    if (x > 5000.0) x -= 10000.0, y = -y, z = -z;
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations());
}

void BM_Sample3D(benchmark::State& state, NoiseType type) {
  Noise noise({.type = type, .frequency = 0.05});
  run_samples(state, [&](double x, double y, double z) { return noise.sample(x, y, z); });
}
BENCHMARK_CAPTURE(BM_Sample3D, OpenSimplex2S, NoiseType::OPEN_SIMPLEX_2S);
BENCHMARK_CAPTURE(BM_Sample3D, OpenSimplex2, NoiseType::OPEN_SIMPLEX_2);

void BM_Sample2D(benchmark::State& state, NoiseType type) {
  Noise noise({.type = type, .frequency = 0.05});
  run_samples(state, [&](double x, double y, double) { return noise.sample(x, y); });
}
BENCHMARK_CAPTURE(BM_Sample2D, OpenSimplex2S, NoiseType::OPEN_SIMPLEX_2S);
BENCHMARK_CAPTURE(BM_Sample2D, OpenSimplex2, NoiseType::OPEN_SIMPLEX_2);

// The terrain's warped ridged mountain layer, its most expensive one.
void BM_TerrainMountain(benchmark::State& state) {
  NoiseSettings s{.type = NoiseType::OPEN_SIMPLEX_2, .seed = 38, .frequency = 1.0 / 2600.0,
                  .fractal = FractalType::RIDGED, .octaves = 4, .gain = 0.52};
  s.warp = {.enabled = true, .amplitude = 320.0, .frequency = 1.0 / 1800.0};
  Noise noise(s);
  run_samples(state, [&](double x, double y, double) { return noise.sample(x * 7.0, y * 7.0); });
}
BENCHMARK(BM_TerrainMountain);

void BM_SeamlessHullNormalMap256(benchmark::State& state) {
  Noise noise({.type = NoiseType::OPEN_SIMPLEX_2S, .frequency = 0.045, .fractal = FractalType::FBM});
  for (auto _ : state) benchmark::DoNotOptimize(seamless_normal_map(noise, 256, 256, 5.0f));
}
BENCHMARK(BM_SeamlessHullNormalMap256)->Unit(benchmark::kMillisecond);

void BM_SeamlessDefault256(benchmark::State& state) {
  Noise noise;
  for (auto _ : state) benchmark::DoNotOptimize(seamless_noise_2d(noise, 256, 256));
}
BENCHMARK(BM_SeamlessDefault256)->Unit(benchmark::kMillisecond);

void BM_SeamlessNebula64Cubed(benchmark::State& state) {
  Noise noise({.type = NoiseType::OPEN_SIMPLEX_2S, .frequency = 0.045, .fractal = FractalType::FBM, .octaves = 4});
  for (auto _ : state) benchmark::DoNotOptimize(seamless_noise_3d(noise, 64, 64, 64));
}
BENCHMARK(BM_SeamlessNebula64Cubed)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx
