#pragma once
// Seamless noise tiles: noise sampled at pixel (voxel) coordinates over one tile so that copies
// laid side by side, and in 3D stacked, join without a visible seam. Used for the nebula volume,
// the hull normal map and the page transition.
//
// This makes pixel data only; turning it into a GPU texture is the renderer's job. Values are
// stretched so that the tile's lowest value is 0 and its highest 1 (a flat tile gives 0.5), which
// gives every tile the full range whatever the fractal settings do to the spread.
//
// How the seam goes away: near the start of each axis (the first quarter of the tile) the noise
// is cross-faded with the noise one tile further on, so the last pixel's right neighbour is, in
// effect, the first pixel. The fade keeps the variance of two unrelated values, so the faded band
// shows the same contrast as the rest.
#include <cstdint>
#include <vector>

#include "engine/io/image.h"
#include "engine/noise/noise.h"

namespace vx {

// A tile of values in 0..1, x fastest, then y, then z (depth 1 for 2D).
struct NoiseTile {
  int width = 0;
  int height = 0;
  int depth = 0;
  std::vector<float> values;

  float at(int x, int y, int z = 0) const {
    return values[(size_t(z) * height + y) * width + x];
  }
  bool is_empty() const { return values.empty(); }
};

// An empty tile for a size below 1 or above 4096 (2D) / 512 (3D) on any side.
NoiseTile seamless_noise_2d(const Noise& noise, int width, int height);
NoiseTile seamless_noise_3d(const Noise& noise, int width, int height, int depth);

// Grey RGBA8 image of a 2D tile (alpha 255); empty for an empty tile.
Image tile_to_image(const NoiseTile& tile);
// One byte per value in tile order, 0..255: the data of a single-channel 3D texture.
std::vector<uint8_t> tile_to_bytes(const NoiseTile& tile);

// A tangent-space normal map of a 2D tile read as heights: slopes are central differences that
// wrap around the edges (so the map is as seamless as the tile), times bump_strength.
// RGB = normal * 0.5 + 0.5 with +X toward higher x, +Y toward row 0 (up in the image) and +Z out
// of the surface; alpha 255. Strength 0 gives a flat map (128, 128, 255).
Image normal_map_from_heights(const NoiseTile& heights, float bump_strength);
// The seamless 2D tile of the noise as a normal map (the hull uses 256 x 256, strength 5.0).
Image seamless_normal_map(const Noise& noise, int width, int height, float bump_strength);

}  // namespace vx
