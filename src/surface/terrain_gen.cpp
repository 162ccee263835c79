/*
 * Stacks noise layers into a terrain height: a broad continent layer decides sea, coast or
 * highland, and its value then scales the hills, ridges and fine detail laid over it. The
 * constructor derives a seed for each layer, then lets the preset replace amplitudes, water and
 * snow line. The ground and normal queries both start from the raw height.
 */
#include "src/surface/terrain_gen.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vx {

namespace {

double smoothstep(double a, double b, double v) {
  const double k = std::clamp((v - a) / (b - a), 0.0, 1.0);
  return k * k * (3.0 - 2.0 * k);
}

double lerp(double a, double b, double k) { return a + (b - a) * k; }

NoiseSettings layer(NoiseType type, int32_t seed, double frequency, FractalType fractal, int octaves) {
  NoiseSettings s;
  s.type = type;
  s.seed = seed;
  s.frequency = frequency;
  s.fractal = fractal;
  s.octaves = octaves;
  return s;
}

NoiseSettings continent_settings(int64_t seed) {
  NoiseSettings s = layer(NoiseType::OPEN_SIMPLEX_2S, TerrainGen::layer_seed(seed, 1, 0), 1.0 / 9500.0,
                          FractalType::FBM, 3);
  s.lacunarity = 2.2;
  return s;
}

NoiseSettings mountain_settings(int64_t seed) {
  NoiseSettings s = layer(NoiseType::OPEN_SIMPLEX_2, TerrainGen::layer_seed(seed, 31, 7), 1.0 / 2600.0,
                          FractalType::RIDGED, 4);
  s.gain = 0.52;
  // The warp bends the ridges so mountain chains do not run along the noise lattice.
  s.warp.enabled = true;
  s.warp.amplitude = 320.0;
  s.warp.frequency = 1.0 / 1800.0;
  return s;
}

}  // namespace

int32_t TerrainGen::layer_seed(int64_t seed, int64_t mul, int64_t add) {
  // Unsigned arithmetic wraps on overflow, where signed overflow would be undefined. Seed 1 with
  // mul 31 and add 7 gives 38; seed -1 with 17 and 3 gives -14.
  const uint64_t wide = uint64_t(seed) * uint64_t(mul) + uint64_t(add);
  return int32_t(uint32_t(wide));
}

TerrainGen::TerrainGen(int64_t seed, std::string preset_name)
    : world_seed(seed),
      preset(std::move(preset_name)),
      continent_(continent_settings(seed)),
      mountain_(mountain_settings(seed)),
      hill_(layer(NoiseType::OPEN_SIMPLEX_2, layer_seed(seed, 17, 3), 1.0 / 620.0, FractalType::FBM, 4)),
      detail_(layer(NoiseType::OPEN_SIMPLEX_2, layer_seed(seed, 101, 13), 1.0 / 46.0, FractalType::FBM, 2)),
      vegetation_(
          layer(NoiseType::OPEN_SIMPLEX_2, layer_seed(seed, 57, 29), 1.0 / 420.0, FractalType::FBM, 2)) {
  // The noise layers depend on the seed alone, so presets sharing a seed have the same landforms
  // at different heights.
  apply_preset();
}

void TerrainGen::apply_preset() {
  if (preset == "mars") {
    has_water = false;
    base_lift = 10.0f, hill_amp = 55.0f, mount_amp = 700.0f, ocean_depth = 40.0f;
    snow_line = 4000.0f;
  } else if (preset == "ice") {
    base_lift = 12.0f, hill_amp = 30.0f, mount_amp = 650.0f;
    snow_line = 0.0f;
  }
}

float TerrainGen::height(float x, float z) const {
  const double c = continent_.sample(x, z) * 0.5 + 0.5;  // 0 deep ocean .. 1 high continent
  const double land = smoothstep(0.36, 0.52, c);
  // The ocean floor rises to the land shelf across the coast band.
  double h = lerp(-double(ocean_depth), double(base_lift), smoothstep(0.28, 0.52, c));
  // Hills are a quarter as strong under the sea.
  h += hill_.sample(x, z) * double(hill_amp) * (0.25 + 0.75 * land);
  // Ridged mountains grow only on high continent; the warped layer is the dearest, so it is
  // read only where it counts.
  const double m = smoothstep(0.55, 0.82, c);
  // The skipped part is at most 0.9 m high at a mount_amp of 900, so the cut barely shows.
  if (m > 0.001) {
    // The clamp keeps r from going negative, where a fractional power is NaN. r = 0.5 gives about
    // 0.2, or some 183 m of a 900 m amplitude at m = 1.
    const double r = std::clamp(mountain_.sample(x, z) * 0.5 + 0.5, 0.0, 1.0);
    h += std::pow(r, 2.3) * double(mount_amp) * m;
  }
  h += detail_.sample(x, z) * double(detail_amp) * (0.3 + 0.7 * land);
  return float(h);
}

float TerrainGen::ground_height(float x, float z) const {
  const float h = height(x, z);
  return has_water ? std::max(h, sea_level) : h;
}

float TerrainGen::veg01(float x, float z) const { return vegetation_.sample(x, z) * 0.5f + 0.5f; }

Vec3 TerrainGen::normal_at(float x, float z, float eps) const {
  const float hl = ground_height(x - eps, z), hr = ground_height(x + eps, z);
  const float hd = ground_height(x, z - eps), hu = ground_height(x, z + eps);
  // eps must be above zero. Ground climbing 1 m per metre along x with eps 2 gives (-4, 4, 0)
  // before normalising; over open water it points straight up.
  return normalized(Vec3(hl - hr, 2.0f * eps, hd - hu));
}

}  // namespace vx
