/*
 * Builds noise tiles that wrap around, then turns them into pixels. Each axis is first reduced to
 * a table of one or two sample positions per pixel with fade weights; the 2D and 3D builders
 * combine those tables, divide by the spread of the weights and stretch the whole tile to 0..1 in
 * a last pass. The converters work from a finished tile alone and never sample noise themselves. A
 * refused size gives an empty tile, which the converters pass on as an empty image or byte list.
 */
#include "engine/noise/noise_texture.h"

#include <algorithm>
#include <cmath>

namespace vx {
namespace {

constexpr double SKIRT = 0.25;  // share of each axis that fades into the next tile
constexpr int MAX_SIDE_2D = 4096;
constexpr int MAX_SIDE_3D = 256;

// Where one axis coordinate samples the noise: the pixel itself and, inside the skirt, the pixel
// one tile further on, with their fade weights.
struct AxisBlend {
  double pos[2];
  double weight[2];
  int count;
};

// With n = 256 the skirt is 64 pixels. Pixel 16 has t = 0.25, eased to 0.156, so it mixes 0.156 of
// the noise at 16 with 0.844 of that at 272. Pixel 0 reads 256 alone, the point that follows pixel
// 255 in the noise.
std::vector<AxisBlend> axis_blends(int n) {
  std::vector<AxisBlend> out(static_cast<size_t>(n));
  // At least 1, since n below 4 would otherwise give 0 and pixel 0 would never be moved to the
  // next tile.
  int skirt = std::max(1, int(n * SKIRT));
  for (int c = 0; c < n; ++c) {
    if (c >= skirt) {
      out[size_t(c)] = {{double(c), 0.0}, {1.0, 0.0}, 1};
      continue;
    }
    double t = double(c) / skirt;
    // Smoothstep: the fade starts and ends with zero slope, so neither end of the skirt shows as a
    // crease.
    t = t * t * (3.0 - 2.0 * t);
    if (c == 0)  // all weight on the next tile: the wrap neighbour of the last pixel
      out[size_t(c)] = {{double(c + n), 0.0}, {1.0, 0.0}, 1};
    else
      out[size_t(c)] = {{double(c), double(c + n)}, {t, 1.0 - t}, 2};
  }
  return out;
}

// Dividing by the root of the summed squared weights keeps the spread of a fade between
// unrelated values equal to that of one value; a plain weighted mean would leave a dull band.
double spread_norm(const AxisBlend& b) {
  double s = 0.0;
  // Weights 0.5 and 0.5 give 0.707, so the mix is scaled up by 1.41; a single weight of 1 gives 1
  // and changes nothing.
  for (int i = 0; i < b.count; ++i) s += b.weight[i] * b.weight[i];
  return std::sqrt(s);
}

void stretch_to_unit(std::vector<float>& v) {
  if (v.empty()) return;
  auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  // Copied out first, because lo and hi point into the values the loop below overwrites.
  float low = *lo, range = *hi - *lo;
  if (range < 1e-12f) {
    std::fill(v.begin(), v.end(), 0.5f);
    return;
  }
  for (float& x : v) x = (x - low) / range;
}

// Rounds to nearest, so 0.5 (127.5) becomes 128; the clamp keeps the cast within a byte.
uint8_t to_byte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

}  // namespace

NoiseTile seamless_noise_2d(const Noise& noise, int width, int height) {
  NoiseTile tile;
  if (width < 1 || height < 1 || width > MAX_SIDE_2D || height > MAX_SIDE_2D) return tile;
  tile.width = width, tile.height = height, tile.depth = 1;
  tile.values.resize(size_t(width) * height);
  std::vector<AxisBlend> bx = axis_blends(width), by = axis_blends(height);
  for (int y = 0; y < height; ++y) {
    const AxisBlend& ay = by[size_t(y)];
    for (int x = 0; x < width; ++x) {
      const AxisBlend& ax = bx[size_t(x)];
      double sum = 0.0;
      for (int j = 0; j < ay.count; ++j)
        for (int i = 0; i < ax.count; ++i)
          sum += ax.weight[i] * ay.weight[j] * noise.sample(ax.pos[i], ay.pos[j]);
      // The weights are products of per-axis weights, so the root of their summed squares is the
      // product of the axis norms. The result may leave -1..1; the stretch below brings it back.
      tile.values[size_t(y) * width + x] = float(sum / (spread_norm(ax) * spread_norm(ay)));
    }
  }
  stretch_to_unit(tile.values);
  return tile;
}

NoiseTile seamless_noise_3d(const Noise& noise, int width, int height, int depth) {
  NoiseTile tile;
  if (width < 1 || height < 1 || depth < 1 || width > MAX_SIDE_3D || height > MAX_SIDE_3D ||
      depth > MAX_SIDE_3D)
    return tile;
  tile.width = width, tile.height = height, tile.depth = depth;
  tile.values.resize(size_t(width) * height * depth);
  std::vector<AxisBlend> bx = axis_blends(width), by = axis_blends(height), bz = axis_blends(depth);
  // A running index works because the loops go z, y, x, the order in which NoiseTile::at() lays
  // out its values.
  size_t out = 0;
  for (int z = 0; z < depth; ++z) {
    const AxisBlend& az = bz[size_t(z)];
    for (int y = 0; y < height; ++y) {
      const AxisBlend& ay = by[size_t(y)];
      double norm_yz = spread_norm(ay) * spread_norm(az);
      for (int x = 0; x < width; ++x) {
        const AxisBlend& ax = bx[size_t(x)];
        double sum = 0.0;
        for (int k = 0; k < az.count; ++k)
          for (int j = 0; j < ay.count; ++j)
            for (int i = 0; i < ax.count; ++i)
              sum += ax.weight[i] * ay.weight[j] * az.weight[k] *
                     noise.sample(ax.pos[i], ay.pos[j], az.pos[k]);
        tile.values[out++] = float(sum / (spread_norm(ax) * norm_yz));
      }
    }
  }
  stretch_to_unit(tile.values);
  return tile;
}

Image tile_to_image(const NoiseTile& tile) {
  Image img;
  if (tile.is_empty() || tile.width < 1 || tile.height < 1) return img;
  img.resize(tile.width, tile.height);
  for (int y = 0; y < tile.height; ++y)
    for (int x = 0; x < tile.width; ++x) {
      // at() defaults to z = 0, so a 3D tile yields its first slice.
      uint8_t g = to_byte(tile.at(x, y));
      uint8_t* p = img.at(x, y);
      p[0] = p[1] = p[2] = g, p[3] = 255;
    }
  return img;
}

std::vector<uint8_t> tile_to_bytes(const NoiseTile& tile) {
  std::vector<uint8_t> out(tile.values.size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = to_byte(tile.values[i]);
  return out;
}

Image normal_map_from_heights(const NoiseTile& heights, float bump_strength) {
  Image img;
  const int w = heights.width, h = heights.height;
  // at() does no bounds check, so a tile with fewer values than its sides claim is turned away
  // here.
  if (heights.is_empty() || w < 1 || h < 1 || heights.values.size() < size_t(w) * h) return img;
  img.resize(w, h);
  const double s = bump_strength;
  for (int y = 0; y < h; ++y) {
    // Adding h - 1 rather than subtracting 1 keeps the remainder from going negative at row 0.
    int up = (y + h - 1) % h, down = (y + 1) % h;
    for (int x = 0; x < w; ++x) {
      int left = (x + w - 1) % w, right = (x + 1) % w;
      double slope_x = (heights.at(right, y) - heights.at(left, y)) * 0.5 * s;
      // Up minus down, because rows count downwards while +Y points to row 0.
      double slope_up = (heights.at(x, up) - heights.at(x, down)) * 0.5 * s;
      // The normal leans away from the rise: heights 0.2 on the left and 0.6 on the right at
      // strength 5 give slope 1, normal (-0.707, 0, 0.707) and bytes (37, 128, 218).
      double nx = -slope_x, ny = -slope_up, nz = 1.0;
      double len = std::sqrt(nx * nx + ny * ny + nz * nz);
      uint8_t* p = img.at(x, y);
      p[0] = to_byte(nx / len * 0.5 + 0.5);
      p[1] = to_byte(ny / len * 0.5 + 0.5);
      p[2] = to_byte(nz / len * 0.5 + 0.5);
      p[3] = 255;
    }
  }
  return img;
}

Image seamless_normal_map(const Noise& noise, int width, int height, float bump_strength) {
  return normal_map_from_heights(seamless_noise_2d(noise, width, height), bump_strength);
}

}  // namespace vx
