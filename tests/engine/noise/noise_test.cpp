/*
 * Checks Noise against a table of expected values and against properties that hold without one:
 * output range, one-octave FBm equal to the plain noise, and warping equal to moving the sample
 * point. The table is JSON; settings_of turns each case's settings into NoiseSettings, and a Noise
 * built from them is sampled at the listed points in two or three dimensions. The property tests
 * build their settings in code and need no data file.
 */
#include "engine/noise/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace vx {
namespace {

// The data root comes from the environment, or is the current directory if the variable is unset,
// so the tests then have to be started from the directory that holds tests/fixtures.
std::string fixture_path(const char* name) {
  const char* root = std::getenv("VOXMERION_DATA");
  return std::string(root ? root : ".") + "/tests/fixtures/noise/" + name;
}

// Maps a name in the JSON to an enum value. A missing key gives the fallback silently; an unknown
// name fails the test and then gives the fallback too, so a misspelt setting cannot pass as a
// default. EXPECT is used because ASSERT needs a function that returns void.
template <class E>
E enum_of(const nlohmann::json& s, const char* key, const std::map<std::string, E>& names, E fallback) {
  // Has to come before s[key]: indexing a const JSON object with a key it lacks is undefined.
  if (!s.contains(key)) return fallback;
  auto it = names.find(s[key].get<std::string>());
  EXPECT_NE(it, names.end()) << key << ": " << s[key];
  return it == names.end() ? fallback : it->second;
}

// The table's settings use our field names; absent ones keep our defaults, which must be the
// reference's for the "defaults" rows to pass.
NoiseSettings settings_of(const nlohmann::json& s) {
  NoiseSettings n;
  const std::map<std::string, NoiseType> types = {{"OpenSimplex2", NoiseType::OPEN_SIMPLEX_2},
                                                  {"OpenSimplex2S", NoiseType::OPEN_SIMPLEX_2S}};
  const std::map<std::string, FractalType> fractals = {
      {"None", FractalType::NONE}, {"FBm", FractalType::FBM}, {"Ridged", FractalType::RIDGED}};
  const std::map<std::string, WarpType> warps = {{"OpenSimplex2", WarpType::OPEN_SIMPLEX_2},
                                                 {"OpenSimplex2Reduced", WarpType::OPEN_SIMPLEX_2_REDUCED},
                                                 {"BasicGrid", WarpType::BASIC_GRID}};
  const std::map<std::string, WarpFractal> warp_fractals = {{"None", WarpFractal::NONE},
                                                            {"Progressive", WarpFractal::PROGRESSIVE},
                                                            {"Independent", WarpFractal::INDEPENDENT}};
  // From here on each field passes its own current value as the fallback, so the defaults stay
  // defined in NoiseSettings alone.
  n.type = enum_of(s, "type", types, n.type);
  n.seed = s.value("seed", n.seed);
  n.frequency = s.value("frequency", n.frequency);
  n.fractal = enum_of(s, "fractal", fractals, n.fractal);
  n.octaves = s.value("octaves", n.octaves);
  n.lacunarity = s.value("lacunarity", n.lacunarity);
  n.gain = s.value("gain", n.gain);
  n.weighted_strength = s.value("weighted_strength", n.weighted_strength);
  // The switch is the plain key "warp"; the other warp settings are flat keys with a "warp_"
  // prefix, not a nested object.
  n.warp.enabled = s.value("warp", n.warp.enabled);
  n.warp.type = enum_of(s, "warp_type", warps, n.warp.type);
  n.warp.amplitude = s.value("warp_amplitude", n.warp.amplitude);
  n.warp.frequency = s.value("warp_frequency", n.warp.frequency);
  n.warp.fractal = enum_of(s, "warp_fractal", warp_fractals, n.warp.fractal);
  n.warp.octaves = s.value("warp_octaves", n.warp.octaves);
  n.warp.lacunarity = s.value("warp_lacunarity", n.warp.lacunarity);
  n.warp.gain = s.value("warp_gain", n.warp.gain);
  return n;
}

TEST(Noise, MatchesReferenceTable) {
  std::ifstream in(fixture_path("reference.json"));
  // Stops here with the path shown; parsing a file that did not open would throw instead.
  ASSERT_TRUE(in.good()) << fixture_path("reference.json");
  nlohmann::json table = nlohmann::json::parse(in);
  const double tolerance = table["tolerance"].get<double>();
  size_t checked = 0;
  for (const auto& c : table["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    Noise noise(settings_of(c["settings"]));
    const auto& points = c["points"];
    const auto& values = c["values"];
    // Values are looked up by the index of their point, so unequal lengths must stop the test
    // before the loop.
    ASSERT_EQ(points.size(), values.size());
    for (size_t i = 0; i < points.size(); ++i) {
      const auto& p = points[i];
      double want = values[i].get<double>();
      // A dim of 2 takes the two-argument overload; any other value reads a third coordinate from
      // the point.
      double got = c["dim"] == 2 ? noise.sample(p[0].get<double>(), p[1].get<double>())
                                 : noise.sample(p[0].get<double>(), p[1].get<double>(), p[2].get<double>());
      EXPECT_NEAR(got, want, tolerance) << "point " << i << ": " << p;
      ++checked;
    }
  }
  // A table with no cases or no points would otherwise pass without comparing anything.
  EXPECT_GT(checked, 0u);
}

TEST(Noise, ValuesStayInRangeOverDenseGrid) {
  struct Case {
    const char* name;
    NoiseSettings s;
  };
  std::vector<Case> cases;
  // Two types, three fractals and warp off or on give 12 cases.
  for (NoiseType type : {NoiseType::OPEN_SIMPLEX_2, NoiseType::OPEN_SIMPLEX_2S}) {
    for (FractalType fractal : {FractalType::NONE, FractalType::FBM, FractalType::RIDGED}) {
      for (bool warp : {false, true}) {
        NoiseSettings s{.type = type, .seed = 9, .frequency = 0.37, .fractal = fractal, .octaves = 4};
        s.warp = {.enabled = warp, .amplitude = 3.0, .frequency = 0.2, .fractal = WarpFractal::PROGRESSIVE};
        cases.push_back({"", s});
      }
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.s.type) << " fractal " << int(c.s.fractal)
                                    << " warp " << c.s.warp.enabled);
    Noise noise(c.s);
    // Starting from the opposite ends of the range lets the samples pull lo down and hi up.
    float lo = 1.0f, hi = -1.0f;
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 160; ++x) {
        // With 160 steps x runs from -13 to about 14.5 and y from -7 to about 23.4, so negative
        // coordinates and the crossing of zero are covered.
        float v = noise.sample(x * 0.173 - 13.0, y * 0.191 - 7.0);
        lo = std::min(lo, v), hi = std::max(hi, v);
      }
    for (int z = 0; z < 28; ++z)
      for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 28; ++x) {
          float v = noise.sample(x * 0.173 - 3.0, y * 0.191 + 2.0, z * 0.157 - 1.0);
          lo = std::min(lo, v), hi = std::max(hi, v);
        }
    EXPECT_GE(lo, -1.0f);
    EXPECT_LE(hi, 1.0f);
    // Constant output would pass both range checks, so a spread above 0.3 is required as well. It
    // is taken over the 2D and 3D samples together.
    EXPECT_LT(lo, hi - 0.3f) << "the noise should vary over the grid";
  }
}

TEST(Noise, OneOctaveFbmIsTheBaseNoise) {
  for (NoiseType type : {NoiseType::OPEN_SIMPLEX_2, NoiseType::OPEN_SIMPLEX_2S}) {
    Noise base({.type = type, .seed = 31, .frequency = 0.05});
    Noise fbm({.type = type, .seed = 31, .frequency = 0.05, .fractal = FractalType::FBM, .octaves = 1});
    for (int i = 0; i < 200; ++i) {
      // The factors differ in size and sign, so the points run along a slanted line: x from -300
      // to about 436, y from 40 down to about -219.
      double x = i * 3.7 - 300.0, y = i * -1.3 + 40.0, z = i * 0.9;
      // Compared exactly, without a tolerance: a single octave must come through the fractal sum
      // and its scaling bit for bit.
      ASSERT_EQ(base.sample(x, y), fbm.sample(x, y)) << i;
      ASSERT_EQ(base.sample(x, y, z), fbm.sample(x, y, z)) << i;
    }
  }
}

TEST(Noise, WarpMovesThePointItSamples) {
  NoiseSettings s{.seed = 4, .frequency = 0.02};
  s.warp = {.enabled = true, .amplitude = 25.0, .frequency = 0.01};
  Noise warped(s);
  // Same seed and frequency as the warped one, so the warp is the only difference between the two.
  Noise plain({.seed = 4, .frequency = 0.02});
  double moved = 0.0;
  for (int i = 0; i < 50; ++i) {
    double x = i * 17.0 - 400.0, y = i * 5.0, wx = x, wy = y;
    // warp() changes its arguments in place, so it works on copies and the original point stays
    // available for comparison.
    warped.warp(wx, wy);
    moved = std::max(moved, std::hypot(wx - x, wy - y));
    // The amplitude is an upper limit on the whole displacement, not on each axis separately.
    EXPECT_LE(std::hypot(wx - x, wy - y), 25.0);
    // sample() applies the warp itself, so it must equal warping by hand and then sampling the
    // plain noise, down to the last bit.
    EXPECT_EQ(warped.sample(x, y), plain.sample(wx, wy)) << i;
  }
  // A warp that did nothing would pass every check in the loop; at least one point has to move by
  // more than 1.
  EXPECT_GT(moved, 1.0);
  double x = 12.0, y = -3.0;
  // With warping not enabled, warp() must leave the coordinates exactly as they were.
  plain.warp(x, y);
  EXPECT_EQ(x, 12.0);
  EXPECT_EQ(y, -3.0);
}

}  // namespace
}  // namespace vx
