#include "engine/noise/noise_texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vx {
namespace {

// The largest step between neighbours along one axis: across the tile's seam (last to first),
// inside the fade band (the first quarter, where the tile blends into the next one) and in the
// rest, for a value read through get(x, y, z).
struct Steps {
  double seam = 0.0;
  double fade = 0.0;
  double rest = 0.0;
  double inside() const { return std::max(fade, rest); }
};
Steps steps_along(int axis, int w, int h, int d, const std::function<double(int, int, int)>& get) {
  Steps s;
  const int n[3] = {w, h, d};
  for (int z = 0; z < d; ++z)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int p[3] = {x, y, z}, q[3] = {x, y, z};
        q[axis] = (p[axis] + 1) % n[axis];
        double step = std::fabs(get(x, y, z) - get(q[0], q[1], q[2]));
        double& slot = p[axis] == n[axis] - 1 ? s.seam : (p[axis] < n[axis] / 4 ? s.fade : s.rest);
        slot = std::max(slot, step);
      }
  return s;
}

NoiseSettings hull_bump() {
  return {.type = NoiseType::OPEN_SIMPLEX_2S, .frequency = 0.045, .fractal = FractalType::FBM};
}

TEST(NoiseTexture, TilesJoinWithoutSeamIn2DAnd3D) {
  NoiseTile flat = seamless_noise_2d(Noise(hull_bump()), 96, 80);
  ASSERT_EQ(flat.values.size(), 96u * 80u);
  NoiseSettings nebula{.type = NoiseType::OPEN_SIMPLEX_2S, .frequency = 0.045,
                       .fractal = FractalType::FBM, .octaves = 4};
  NoiseTile volume = seamless_noise_3d(Noise(nebula), 40, 32, 36);
  ASSERT_EQ(volume.values.size(), 40u * 32u * 36u);
  for (const NoiseTile* t : {&flat, &volume}) {
    auto [lo, hi] = std::minmax_element(t->values.begin(), t->values.end());
    EXPECT_FLOAT_EQ(*lo, 0.0f);
    EXPECT_FLOAT_EQ(*hi, 1.0f);
    auto get = [t](int x, int y, int z) { return double(t->at(x, y, z)); };
    for (int axis = 0; axis < (t->depth > 1 ? 3 : 2); ++axis) {
      SCOPED_TRACE(testing::Message() << "depth " << t->depth << " axis " << axis);
      Steps s = steps_along(axis, t->width, t->height, t->depth, get);
      EXPECT_GT(s.rest, 0.0);
      EXPECT_LE(s.seam, s.inside());
      // The fade must not trade the seam for a cliff just inside the tile.
      EXPECT_LE(s.fade, 2.0 * s.rest);
    }
  }
}

TEST(NoiseTexture, NormalMapIsSeamlessAndFlatWithoutBump) {
  Noise noise(hull_bump());
  Image bumped = seamless_normal_map(noise, 64, 64, 5.0f);
  ASSERT_EQ(bumped.width, 64);
  for (int c = 0; c < 3; ++c) {
    auto get = [&](int x, int y, int) { return double(bumped.at(x, y)[c]); };
    for (int axis = 0; axis < 2; ++axis) {
      SCOPED_TRACE(testing::Message() << "channel " << c << " axis " << axis);
      Steps s = steps_along(axis, 64, 64, 1, get);
      EXPECT_LE(s.seam, s.inside());
    }
  }
  // Bumped normals lean: some pixel is far from straight up.
  int leaning = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) leaning += bumped.at(x, y)[2] < 240;
  EXPECT_GT(leaning, 0);

  Image flat = seamless_normal_map(noise, 32, 16, 0.0f);
  ASSERT_EQ(flat.width, 32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint8_t* p = flat.at(x, y);
      ASSERT_EQ(p[0], 128);
      ASSERT_EQ(p[1], 128);
      ASSERT_EQ(p[2], 255);
      ASSERT_EQ(p[3], 255);
    }
}

TEST(NoiseTexture, NormalsLeanAwayFromRisingHeight) {
  // A ramp rising toward +x and toward row 0: the normal tips toward -x and down the image.
  NoiseTile ramp{.width = 8, .height = 8, .depth = 1, .values = std::vector<float>(64)};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ramp.values[size_t(y) * 8 + x] = 0.05f * x - 0.05f * y;
  Image n = normal_map_from_heights(ramp, 4.0f);
  const uint8_t* mid = n.at(4, 4);
  EXPECT_LT(mid[0], 128);
  EXPECT_LT(mid[1], 128);
  EXPECT_GT(mid[2], 128);
}

TEST(NoiseTexture, ImageAndBytesCarryTheTile) {
  Noise noise;  // the defaults, as the page transition uses
  NoiseTile tile = seamless_noise_2d(noise, 16, 8);
  Image img = tile_to_image(tile);
  ASSERT_EQ(img.width, 16);
  ASSERT_EQ(img.height, 8);
  std::vector<uint8_t> bytes = tile_to_bytes(tile);
  ASSERT_EQ(bytes.size(), 128u);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint8_t* p = img.at(x, y);
      EXPECT_EQ(p[0], bytes[size_t(y) * 16 + x]);
      EXPECT_EQ(p[0], p[1]);
      EXPECT_EQ(p[3], 255);
      EXPECT_NEAR(p[0] / 255.0, tile.at(x, y), 0.5 / 255.0 + 1e-6);
    }
  for (auto [w, h] : {std::pair{0, 8}, {8, -1}, {5000, 4}}) EXPECT_TRUE(seamless_noise_2d(noise, w, h).is_empty());
  EXPECT_TRUE(seamless_noise_3d(noise, 4, 4, 0).is_empty());
  EXPECT_TRUE(tile_to_image(NoiseTile{}).is_empty());
  EXPECT_TRUE(normal_map_from_heights(NoiseTile{}, 1.0f).is_empty());
}

}  // namespace
}  // namespace vx
