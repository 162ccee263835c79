#pragma once
// TerrainGen: the height field of the flat surface world, an endless terrain over the x-z plane
// (metres, y up) made from five layers of gradient noise and set by a seed and a preset name.
//
// The terrain streamer samples it for chunk meshes, the scatter for rocks, trees and bushes,
// and SpaceScene's ground_radius follows ground_height on the flat world, so ships, the walker
// and the HUD stand on the ground that is drawn.
//
// A plain value with no scene presence. After construction it never changes: the streamer's
// workers and the main thread call every query at once, with no locking.
//
// Heights lie between about -85 m and 957 m on "earth". Presets: "earth", "mars" (dry) and
// "ice"; any other name keeps the "earth" values but is kept as the name, so the scatter sees
// it too.
#include <cstdint>
#include <string>

#include "engine/math/math.h"
#include "engine/noise/noise.h"

namespace vx {

class TerrainGen {
 public:
  explicit TerrainGen(int64_t seed = 1, std::string preset = "earth");

  // The raw terrain height at (x, z), metres; below sea level in seas.
  float height(float x, float z) const;
  // The surface one can stand or land on: height, raised to sea_level on water worlds.
  float ground_height(float x, float z) const;
  // Forest density 0..1, read by the scatter.
  float veg01(float x, float z) const;
  // The unit upward normal of ground_height from central differences eps metres apart.
  Vec3 normal_at(float x, float z, float eps = 2.0f) const;

  // Set at construction from the seed and the preset; read-only afterwards (the streamer and
  // the scatter read them on workers).
  int64_t world_seed = 1;
  std::string preset = "earth";
  bool has_water = true;
  float sea_level = 0.0f;     // metres, the water height
  float base_lift = 16.0f;    // metres, the land shelf
  float hill_amp = 38.0f;     // metres
  float mount_amp = 900.0f;   // metres
  float ocean_depth = 75.0f;  // metres below 0 of the ocean floor
  float detail_amp = 2.6f;    // metres
  float snow_line = 520.0f;   // metres: the terrain shader's snow and the tree limit

  // The 32-bit noise seed of a layer: seed x mul + add worked in 64 bits, its low 32 bits read
  // as signed (what the reference table was made with, so large world seeds wrap the same way).
  static int32_t layer_seed(int64_t seed, int64_t mul, int64_t add);

 private:
  void apply_preset();

  Noise continent_;
  Noise mountain_;
  Noise hill_;
  Noise detail_;
  Noise vegetation_;
};

}  // namespace vx
