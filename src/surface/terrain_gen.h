#pragma once
// TerrainGen: the flat planet-surface terrain, sampled by the streamer's workers and by the
// scene builder's ground_radius in flat mode.
//
// For now it is the contract's stand-in: a level plain at a height a test may set, with no
// seas. The surface item fills in the noise terrain behind the same names.
namespace vx {

class TerrainGen {
 public:
  // The terrain height at (x, z), metres, raised to sea level on water worlds.
  float ground_height(float x, float z) const { return stand_in_height; }
  // The world has seas.
  bool has_water = false;

  float stand_in_height = 0.0f;
};

}  // namespace vx
