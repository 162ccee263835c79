#include "src/surface/terrain_gen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "src/util/space_scene.h"
#include "tests/src/util/space_test_util.h"

namespace vx {
namespace {

nlohmann::json golden() {
  const char* root = std::getenv("VOXMERION_DATA");
  std::ifstream in(std::string(root ? root : ".") + "/tests/fixtures/noise/terrain.json");
  return nlohmann::json::parse(in, nullptr, false);
}

// The reference noise through the height formula (tools/noise_reference/make_table.mjs), at a
// deep sea, a coast, the highest mountain and a far point of three worlds: the first, the
// demo's first region and one whose detail layer seed wraps past 2^31.
TEST(TerrainGen, MatchesTheGoldenHeights) {
  const nlohmann::json table = golden();
  ASSERT_TRUE(table.is_object()) << "tests/fixtures/noise/terrain.json missing or malformed";
  const double tolerance = table["tolerance"].get<double>();
  std::map<std::string, std::unique_ptr<TerrainGen>> gens;
  int mountains = 0;
  for (const auto& c : table["cases"]) {
    const int64_t seed = c["seed"].get<int64_t>();
    const std::string preset = c["preset"].get<std::string>();
    SCOPED_TRACE(std::to_string(seed) + " " + preset + " " + c["spot"].get<std::string>());
    auto& gen = gens[std::to_string(seed) + preset];
    if (!gen) gen = std::make_unique<TerrainGen>(seed, preset);
    const float x = c["x"].get<float>(), z = c["z"].get<float>();
    EXPECT_NEAR(gen->height(x, z), c["height"].get<double>(), tolerance);
    EXPECT_NEAR(gen->ground_height(x, z), c["ground"].get<double>(), tolerance);
    EXPECT_NEAR(gen->veg01(x, z), c["veg01"].get<double>(), 1e-5);
    mountains += c["height"].get<double>() > 500.0;
  }
  EXPECT_EQ(gens.size(), 9u);
  EXPECT_GE(mountains, 3) << "the table reaches the mountain layer";
}

TEST(TerrainGen, LayerSeedsWrapTo32BitsLikeTheReference) {
  EXPECT_EQ(TerrainGen::layer_seed(1, 31, 7), 38);
  // 22004177 x 101 + 13 = 2222421890, past 2^31: it wraps to a negative seed.
  EXPECT_EQ(TerrainGen::layer_seed(22004177, 101, 13), int32_t(int64_t(2222421890) - (int64_t(1) << 32)));
  EXPECT_EQ(TerrainGen::layer_seed(-1, 17, 3), -14);
}

TEST(TerrainGen, PresetsSetTheFields) {
  struct Row {
    const char* name;
    bool water;
    float base, hill, mount, ocean, snow;
  } rows[] = {
      {"earth", true, 16, 38, 900, 75, 520},
      {"mars", false, 10, 55, 700, 40, 4000},
      {"ice", true, 12, 30, 650, 75, 0},
      {"desert", true, 16, 38, 900, 75, 520},  // unknown: "earth" values, own name
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TerrainGen g(5, r.name);
    EXPECT_EQ(g.preset, r.name);
    EXPECT_EQ(g.world_seed, 5);
    EXPECT_EQ(g.has_water, r.water);
    EXPECT_EQ(g.sea_level, 0.0f);
    EXPECT_EQ(g.base_lift, r.base);
    EXPECT_EQ(g.hill_amp, r.hill);
    EXPECT_EQ(g.mount_amp, r.mount);
    EXPECT_EQ(g.ocean_depth, r.ocean);
    EXPECT_EQ(g.detail_amp, 2.6f);
    EXPECT_EQ(g.snow_line, r.snow);
  }
  const TerrainGen d;
  EXPECT_EQ(d.world_seed, 1);
  EXPECT_EQ(d.preset, "earth");
}

std::vector<float> grid(const TerrainGen& g, int n, float step) {
  std::vector<float> out;
  out.reserve(size_t(n) * size_t(n));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) out.push_back(g.height(-40000.0f + i * step, -40000.0f + j * step));
  return out;
}

// Over a dense grid the heights stay inside the formula's bounds, the water worlds never give
// ground below the sea, and the dry world does.
TEST(TerrainGen, DenseGridStaysInsideTheBounds) {
  const float step = 80000.0f / 240.0f;
  const TerrainGen earth(1, "earth"), ice(1, "ice"), mars(1, "mars");
  const std::vector<float> h = grid(earth, 241, step);
  float lo = std::numeric_limits<float>::max(), hi = -lo;
  for (float v : h) lo = std::min(lo, v), hi = std::max(hi, v);
  EXPECT_GE(lo, -85.28f);
  EXPECT_LE(hi, 956.6f);
  EXPECT_LT(lo, -60.0f) << "the grid reaches deep sea";
  EXPECT_GT(hi, 400.0f) << "the grid reaches mountains";
  float ground_min_water = std::numeric_limits<float>::max(), ground_min_mars = ground_min_water;
  for (int j = 0; j < 241; j += 2) {
    for (int i = 0; i < 241; i += 2) {
      const float x = -40000.0f + i * step, z = -40000.0f + j * step;
      ground_min_water = std::min({ground_min_water, earth.ground_height(x, z), ice.ground_height(x, z)});
      ground_min_mars = std::min(ground_min_mars, mars.ground_height(x, z));
    }
  }
  EXPECT_EQ(ground_min_water, 0.0f);
  EXPECT_LT(ground_min_mars, -10.0f);
}

TEST(TerrainGen, NormalOnAFlatSeaIsStraightUp) {
  const TerrainGen g(1, "earth");
  // The golden table's deep sea of world 1: the floor is far below, the water is level.
  ASSERT_LT(g.height(-34000.0f, 10800.0f), -60.0f);
  for (float eps : {2.0f, 3.0f, 10.0f}) {
    SCOPED_TRACE(eps);
    EXPECT_EQ(g.normal_at(-34000.0f, 10800.0f, eps), Vec3(0.0f, 1.0f, 0.0f));
  }
  // On land it leans away from the uphill side.
  const float x = -23200.0f, z = -5200.0f;
  const Vec3 n = g.normal_at(x, z);
  EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f);
  const float dhdx = g.ground_height(x + 2.0f, z) - g.ground_height(x - 2.0f, z);
  EXPECT_LT(n.x * dhdx, 0.0f);
}

// Workers and the main thread read one generator at once and get the same values.
TEST(TerrainGenThreads, FourThreadsGiveTheMainThreadsGrid) {
  const TerrainGen g(7658122, "earth");
  const std::vector<float> mine = grid(g, 96, 80000.0f / 95.0f);
  std::vector<std::vector<float>> theirs(4);
  std::vector<std::thread> workers;
  for (auto& out : theirs) workers.emplace_back([&g, &out] { out = grid(g, 96, 80000.0f / 95.0f); });
  for (auto& w : workers) w.join();
  for (const auto& out : theirs) EXPECT_EQ(out, mine);
}

// SpaceScene's ground radius follows the generator on the flat world: height above it is
// height above ground_height.
TEST(TerrainGen, FlatWorldGroundRadiusFollowsGroundHeight) {
  test_space::reset_space_scene();
  auto gen = std::make_shared<const TerrainGen>(1, "earth");
  SpaceScene::begin_flat_surface(gen);
  for (Vec2 at : {Vec2(0, 0), Vec2(-23200, -5200), Vec2(-34000, 10800), Vec2(-12000, 9000)}) {
    SCOPED_TRACE(at.x);
    const Vec3 p(at.x, gen->ground_height(at.x, at.y) + 10.0f, at.y);
    EXPECT_NEAR(glm::length(p - SpaceScene::zone.center) - SpaceScene::ground_radius(p), 10.0f, 0.05f);
  }
  test_space::reset_space_scene();
}

}  // namespace
}  // namespace vx
