// The atmosphere zone: choosing the current planet, the zone queries, the ground radius and its
// noise, the flat surface world, the fog update and the render scale.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/light.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "src/surface/terrain_gen.h"
#include "src/util/planet_noise.h"
#include "tests/src/util/space_test_util.h"

namespace vx {
namespace {

using test_space::planet;
using test_space::reset_space_scene;

struct ZoneTest : testing::Test {
  void SetUp() override { reset_space_scene(); }
  void TearDown() override { reset_space_scene(); }
  // A radius-1000 planet at the origin as the current zone: floor 1040, top 1300.
  void thousand(float sky = 1.0f) {
    SpaceScene::PlanetRecord p = planet(Vec3(0.0f), 1000.0f);
    p.sky_strength = sky;
    SpaceScene::register_planet(p);
  }
};

TEST_F(ZoneTest, WithoutAZoneEveryQueryIsNeutral) {
  const Vec3 at(5, 6, 7);
  EXPECT_EQ(SpaceScene::motion_scale_at(at), 1.0f);
  EXPECT_EQ(SpaceScene::atmo_daylight(at), 1.0f);
  EXPECT_EQ(SpaceScene::corotate(at, 1.0f), Vec3(0.0f));
  EXPECT_EQ(SpaceScene::atmo_haze_at(at), 0.0f);
  // A planet far away is no zone until the point is inside its top sphere.
  SpaceScene::register_planet(planet(Vec3(0, 0, -9000), 1000.0f), true);
  EXPECT_FALSE(SpaceScene::zone.active);
  SpaceScene::update_nearest_planet(at);
  EXPECT_FALSE(SpaceScene::zone.active);
  EXPECT_EQ(SpaceScene::motion_scale_at(at), 1.0f);
}

TEST_F(ZoneTest, MotionScaleApproachAndCorotation) {
  thousand();
  struct Case {
    float d, motion, approach;
  } cases[] = {
      {1040.0f, 0.06f, 1.0f},  {1000.0f, 0.06f, 1.0f},  {1170.0f, 0.53f, 0.0f},
      {1300.0f, 1.0f, 0.0f},   {5000.0f, 1.0f, 0.0f},   {1210.0f, 0.06f + 0.94f * (170.0f / 260.0f), 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    EXPECT_NEAR(SpaceScene::motion_scale_at(Vec3(0, c.d, 0)), c.motion, 1e-5f);
    if (c.d != 1170.0f) {
      EXPECT_NEAR(SpaceScene::approach_at(c.d), c.approach, 1e-5f);
    }
  }
  EXPECT_EQ(SpaceScene::approach_at(1119.0f), 1.0f);  // inside the landing band

  // Co-rotation: full at the floor, nothing at the top, zero without an axis or at the centre.
  SpaceScene::zone.spin_axis = Vec3(0, 1, 0);
  SpaceScene::zone.spin = 0.1f;
  const Vec3 full = SpaceScene::corotate(Vec3(1040, 0, 0), 0.5f);
  EXPECT_NEAR(full.x, 0.0f, 1e-4f);
  EXPECT_NEAR(full.z, -52.0f, 1e-3f);  // (0, 0.1, 0) x (1040, 0, 0) x 0.5 s
  const Vec3 half = SpaceScene::corotate(Vec3(1170, 0, 0), 1.0f);
  EXPECT_NEAR(half.z, -117.0f * 0.5f, 1e-3f);
  EXPECT_EQ(SpaceScene::corotate(Vec3(1300, 0, 0), 1.0f), Vec3(0.0f));
  EXPECT_EQ(SpaceScene::corotate(Vec3(0.0005f, 0, 0), 1.0f), Vec3(0.0f));
  SpaceScene::zone.spin_axis = Vec3(0.0f);
  EXPECT_EQ(SpaceScene::corotate(Vec3(1040, 0, 0), 1.0f), Vec3(0.0f));
}

TEST_F(ZoneTest, DaylightAndHaze) {
  thousand();
  SpaceScene::scene.active_sun = Vec3(0, 1, 0);
  auto at = [](float cos_sun, float d) {
    return Vec3(std::sqrt(1.0f - cos_sun * cos_sun), cos_sun, 0.0f) * d;
  };
  EXPECT_NEAR(SpaceScene::atmo_daylight(at(-0.15f, 1100)), 0.0f, 1e-5f);
  EXPECT_NEAR(SpaceScene::atmo_daylight(at(0.1f, 1100)), 0.5f, 1e-5f);
  EXPECT_NEAR(SpaceScene::atmo_daylight(at(0.35f, 1100)), 1.0f, 1e-5f);
  EXPECT_NEAR(SpaceScene::atmo_daylight(at(-0.9f, 1100)), 0.0f, 1e-6f);
  EXPECT_EQ(SpaceScene::atmo_daylight(Vec3(0.0f)), 1.0f);
  // Haze: full at sea level by day, nothing at the top, nothing at night.
  EXPECT_NEAR(SpaceScene::atmo_haze_at(at(1.0f, 1000)), 1.0f, 1e-5f);
  EXPECT_NEAR(SpaceScene::atmo_haze_at(at(1.0f, 1150)), 0.5f, 1e-5f);  // smooth(0.5)
  EXPECT_EQ(SpaceScene::atmo_haze_at(at(1.0f, 1300)), 0.0f);
  EXPECT_EQ(SpaceScene::atmo_haze_at(at(-0.5f, 1000)), 0.0f);
  // An airless moon: sky strength at or below 0.01 has no haze.
  SpaceScene::zone.sky_strength = 0.01f;
  EXPECT_EQ(SpaceScene::atmo_haze_at(at(1.0f, 1000)), 0.0f);
  SpaceScene::zone.sky_strength = 0.5f;
  EXPECT_NEAR(SpaceScene::atmo_haze_at(at(1.0f, 1000)), 0.5f, 1e-5f);
  // The wash colour darkens every channel, alpha too.
  SpaceScene::zone.sky_color = rgb(0.35f, 0.55f, 1.0f, 1.0f);
  const Color w = SpaceScene::sky_wash_color();
  EXPECT_NEAR(w.r, 0.273f, 1e-6f);
  EXPECT_NEAR(w.g, 0.429f, 1e-6f);
  EXPECT_NEAR(w.b, 0.78f, 1e-6f);
  EXPECT_NEAR(w.a, 0.78f, 1e-6f);
}

TEST_F(ZoneTest, NearestPlanetOverlapTieLiveCentreAndLeaving) {
  SpaceScene::PlanetRecord a = planet(Vec3(-500, 0, 0), 1000.0f);
  SpaceScene::PlanetRecord b = planet(Vec3(500, 0, 0), 800.0f);
  b.style = 1.0f;
  SpaceScene::register_planet(a, true);
  SpaceScene::register_planet(b, true);
  // Inside both: the nearer centre wins; at equal distance the earlier one.
  SpaceScene::update_nearest_planet(Vec3(200, 0, 0));
  EXPECT_EQ(SpaceScene::zone.style, 1.0f);
  EXPECT_EQ(SpaceScene::zone.center, Vec3(500, 0, 0));
  SpaceScene::update_nearest_planet(Vec3(0, 300, 0));
  EXPECT_EQ(SpaceScene::zone.style, 0.0f);
  EXPECT_EQ(SpaceScene::zone.center, Vec3(-500, 0, 0));
  // Leaving every zone switches it off and keeps the other values.
  SpaceScene::update_nearest_planet(Vec3(0, 5000, 0));
  EXPECT_FALSE(SpaceScene::zone.active);
  EXPECT_EQ(SpaceScene::zone.surface, 1000.0f);

  // A planet node that moved: its live centre counts; once it is freed, the record's.
  reset_space_scene();
  auto node = std::make_unique<WorldNode>("Planet");
  node->set_position(Vec3(0, 0, -3000));
  SpaceScene::PlanetRecord c = planet(Vec3(0.0f), 1000.0f);
  c.node = node.get();
  SpaceScene::register_planet(c, true);
  SpaceScene::update_nearest_planet(Vec3(0, 0, -2000));
  EXPECT_TRUE(SpaceScene::zone.active);
  EXPECT_EQ(SpaceScene::zone.center, Vec3(0, 0, -3000));
  EXPECT_EQ(SpaceScene::zone.planet.get(), node.get());
  node.reset();
  SpaceScene::update_nearest_planet(Vec3(0, 0, -2000));
  EXPECT_FALSE(SpaceScene::zone.active);
  SpaceScene::update_nearest_planet(Vec3(0, 0, 900));
  EXPECT_TRUE(SpaceScene::zone.active);
  EXPECT_EQ(SpaceScene::zone.center, Vec3(0.0f));
  EXPECT_EQ(SpaceScene::zone.planet.get(), nullptr);

  // Registering without no_zone makes the planet current at once.
  reset_space_scene();
  SpaceScene::register_planet(planet(Vec3(7, 8, 9), 300.0f));
  EXPECT_TRUE(SpaceScene::zone.active);
  EXPECT_EQ(SpaceScene::zone.center, Vec3(7, 8, 9));
  EXPECT_NEAR(SpaceScene::zone.top, 390.0f, 1e-4f);
}

TEST_F(ZoneTest, GroundRadiusSeaLevelReliefAndStyles) {
  thousand();
  SpaceScene::zone.displace = 0.1f;
  // The relief formula: on a water world 0.48 is the sea, and 0.5 is sea level through the
  // relief; without seas 0.48 lies below it.
  SpaceScene::zone.has_water = true;
  EXPECT_EQ(SpaceScene::terrain_radius(0.48f, 1.0f), 1000.0f);
  EXPECT_EQ(SpaceScene::terrain_radius(0.5f, 1.0f), 1000.0f);
  EXPECT_NEAR(SpaceScene::terrain_radius(0.7f, 1.0f), 1040.0f, 1e-3f);
  SpaceScene::zone.has_water = false;
  EXPECT_NEAR(SpaceScene::terrain_radius(0.48f, 1.0f), 996.0f, 1e-3f);
  EXPECT_NEAR(SpaceScene::terrain_radius(0.7f, 0.5f), 1020.0f, 1e-3f);

  // At the top of the zone (approach 0) the ground is sea level on every style; below the
  // landing band the relief shows, and stays within its bounds.
  struct Style {
    float style;
    bool water;
    float lo, hi;  // relief bounds as fractions of displace
  } styles[] = {{0.0f, false, -1.0f, 1.0f}, {0.0f, true, 0.0f, 1.0f}, {1.0f, false, -1.0f, 1.0f},
                {2.0f, false, -0.5f, 0.35f}};
  for (const Style& s : styles) {
    SCOPED_TRACE(s.style + (s.water ? 10.0f : 0.0f));
    SpaceScene::zone.style = s.style;
    SpaceScene::zone.has_water = s.water;
    bool varies = false;
    float first = 0.0f;
    for (int i = 0; i < 24; ++i) {
      const Vec3 dir = normalized(Vec3(std::sin(i * 1.7f), std::cos(i * 0.9f), std::sin(i * 0.37f + 1.0f)));
      EXPECT_NEAR(SpaceScene::ground_radius(dir * 1300.0f), 1000.0f, 1e-3f);
      const float g = SpaceScene::ground_radius(dir * 1050.0f);
      EXPECT_GE(g, 1000.0f * (1.0f + s.lo * 0.1f) - 1e-2f);
      EXPECT_LE(g, 1000.0f * (1.0f + s.hi * 0.1f) + 1e-2f);
      if (i == 0) first = g;
      varies = varies || std::fabs(g - first) > 0.5f;
    }
    EXPECT_TRUE(varies);
  }
  // At the centre: sea level.
  EXPECT_EQ(SpaceScene::ground_radius(Vec3(0.0f)), 1000.0f);
}

TEST_F(ZoneTest, GroundTurnsWithThePlanet) {
  // The same world point over a planet turned a quarter about Y reads the terrain that was a
  // quarter turn away before.
  WorldNode node("Planet");
  SpaceScene::PlanetRecord p = planet(Vec3(0.0f), 1000.0f);
  p.node = &node;
  SpaceScene::register_planet(p);
  const Vec3 east(1050, 0, 0), north(0, 0, -1050);
  const float still_east = SpaceScene::ground_radius(east);
  const float still_north = SpaceScene::ground_radius(north);
  ASSERT_GT(std::fabs(still_east - still_north), 0.01f);
  node.set_basis(basis_from_axis_angle(UP, PI * 0.5f));
  // The turned planet's local +X now faces world -Z.
  EXPECT_NEAR(SpaceScene::ground_radius(north), still_east, 1e-3f);
}

TEST_F(ZoneTest, FlatSurfaceWorld) {
  auto gen = std::make_shared<const TerrainGen>(1, "earth");
  SpaceScene::register_planet(planet(Vec3(0.0f), 500.0f));
  SpaceScene::scene.backdrop_dir = Vec3(0, 0, 1);
  SpaceScene::begin_flat_surface(gen, Dict{{"atmo_height", 9100.0}});
  EXPECT_TRUE(SpaceScene::scene.flat_active);
  EXPECT_TRUE(SpaceScene::scene.planets.empty());
  EXPECT_EQ(SpaceScene::scene.backdrop_dir, Vec3(0.0f));
  EXPECT_TRUE(SpaceScene::zone.active);
  EXPECT_EQ(SpaceScene::zone.planet.get(), nullptr);
  EXPECT_EQ(SpaceScene::zone.center, Vec3(0, -200000, 0));
  EXPECT_EQ(SpaceScene::zone.surface, 200000.0f);
  EXPECT_EQ(SpaceScene::zone.floor, 167000.0f);
  EXPECT_EQ(SpaceScene::zone.top, 209100.0f);
  EXPECT_EQ(SpaceScene::zone.sky_strength, 1.0f);
  EXPECT_EQ(SpaceScene::zone.sky_color, rgb(0.45f, 0.65f, 1.0f));
  EXPECT_TRUE(SpaceScene::zone.has_water);
  EXPECT_EQ(SpaceScene::zone.spin_axis, Vec3(0.0f));
  // Height above ground is y minus the terrain height, wherever one stands.
  for (Vec3 at : {Vec3(0, 20, 0), Vec3(3000, 50, -7000), Vec3(-15000, 2.5f, 9000)}) {
    SCOPED_TRACE(at.x);
    const float d = glm::length(at - SpaceScene::zone.center);
    EXPECT_NEAR(d - SpaceScene::ground_radius(at), at.y - gen->ground_height(at.x, at.z), 0.05f);
  }
  // The ship's zone pick leaves the flat world alone.
  SpaceScene::update_nearest_planet(Vec3(0, 1e6f, 0));
  EXPECT_TRUE(SpaceScene::zone.active);
  SpaceScene::end_flat_surface();
  EXPECT_FALSE(SpaceScene::scene.flat_active);
  EXPECT_FALSE(SpaceScene::zone.active);
  EXPECT_EQ(SpaceScene::scene.flat_gen, nullptr);
  SpaceScene::update_nearest_planet(Vec3(0, 20, 0));
  EXPECT_FALSE(SpaceScene::zone.active);
}

TEST_F(ZoneTest, FogFollowsTheHaze) {
  test_space::SpaceTree compat(METHOD_COMPATIBILITY);
  auto* env = compat.scene->make_child<SceneEnvironment>();
  SpaceScene::scene.env = env;
  SpaceScene::scene.active_sun = Vec3(0, 1, 0);
  thousand();
  const Vec3 ground(0, 1000, 0), top(0, 1300, 0), night(0, -1000, 0);
  struct Case {
    const char* name;
    bool base_fog;
    float style;
    bool high_end;
    Vec3 at;
    bool fog;
    float density;
  } cases[] = {
      {"open air, no fog built", false, 0.0f, false, top, false, 0.0f},
      {"night side", false, 0.0f, false, night, false, 0.0f},
      {"full haze", false, 0.0f, false, ground, true, 0.00045f},
      {"half haze", false, 0.0f, false, Vec3(0, 1150, 0), true, 0.000225f},
      {"gas giant, high end", false, 1.0f, true, ground, true, 0.000054f},
      {"gas giant, low end", false, 1.0f, false, ground, true, 0.00045f},
      {"built with fog, open air", true, 0.0f, false, top, true, 0.0002f},
      {"built with fog, full haze", true, 0.0f, false, ground, true, 0.00045f},
  };
  NullRenderer high({64, 64}, NullRenderer::capabilities_for(METHOD_FORWARD_PLUS));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpaceScene::scene.base_fog_on = c.base_fog;
    SpaceScene::scene.base_fog_density = c.base_fog ? 0.0002f : 0.0f;
    SpaceScene::scene.base_fog_color = rgb(0.2f, 0.12f, 0.08f);
    SpaceScene::zone.style = c.style;
    env->fog_enabled = c.base_fog;
    env->fog_light_energy = 3.0f;
    env->fog_sky_affect = 1.0f;
    SpaceScene::update_atmo_fog(c.at, c.high_end ? &high : nullptr);
    EXPECT_EQ(env->fog_enabled, c.fog);
    if (!c.fog) continue;
    EXPECT_NEAR(env->fog_density, c.density, 1e-9f);
    EXPECT_EQ(env->fog_light_energy, 1.0f);
    EXPECT_EQ(env->fog_sky_affect, 0.0f);
  }
  // The colour: the built fog's own, blended toward the sky by the haze; without built fog it
  // is the sky colour throughout.
  SpaceScene::zone.style = 0.0f;
  SpaceScene::zone.sky_color = rgb(0.4f, 0.6f, 1.0f);
  SpaceScene::scene.base_fog_on = true;
  SpaceScene::update_atmo_fog(Vec3(0, 1150, 0));
  EXPECT_NEAR(env->fog_light_color.r, 0.3f, 1e-5f);
  EXPECT_NEAR(env->fog_light_color.b, 0.54f, 1e-5f);
  SpaceScene::scene.base_fog_on = false;
  SpaceScene::update_atmo_fog(Vec3(0, 1150, 0));
  EXPECT_EQ(env->fog_light_color, rgb(0.4f, 0.6f, 1.0f));
  // The globals go to the environment's renderer when none is given.
  const ParamTable& g = compat.renderer->globals();
  EXPECT_NEAR(g.get_float("atmo_haze"), 0.5f, 1e-5f);
  const UniformValue* hc = g.get("atmo_haze_color");
  ASSERT_NE(hc, nullptr);
  ASSERT_TRUE(std::holds_alternative<Vec3>(*hc));
  EXPECT_NEAR(std::get<Vec3>(*hc).b, 0.78f, 1e-6f);
  // Without an environment only the globals are written.
  SpaceScene::scene.env.reset();
  SpaceScene::update_atmo_fog(ground, compat.renderer);
  EXPECT_NEAR(g.get_float("atmo_haze"), 1.0f, 1e-5f);
}

TEST(RenderScale, SnapsWritesOnChangeAndLeavesOthersAlone) {
  reset_space_scene();
  struct Case {
    float fill;
    bool touch;
    float scale;
  } cases[] = {{1.0f, false, 0.6f}, {1.0f, true, 0.5f}, {0.3f, false, 0.9f},
               {0.3f, true, 0.85f}, {0.0f, false, 1.0f}, {2.0f, false, 0.6f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill + (c.touch ? 10.0f : 0.0f));
    SpaceScene::scene.rs_applied = -1.0f;
    ViewSettings v;
    SpaceScene::update_render_scale(&v, c.fill, c.touch);
    EXPECT_NEAR(v.render_scale, c.scale, 1e-5f);
    EXPECT_NEAR(SpaceScene::scene.rs_applied, c.scale, 1e-5f);
  }
  // In open space the scale is written once; a value set meanwhile (the benchmark's) stays
  // until the snapped value changes.
  SpaceScene::scene.rs_applied = -1.0f;
  ViewSettings v;
  v.render_scale = 0.8f;
  SpaceScene::update_render_scale(&v, 0.0f);
  EXPECT_EQ(v.render_scale, 1.0f);
  v.render_scale = 0.7f;
  SpaceScene::update_render_scale(&v, 0.0f);
  SpaceScene::update_render_scale(&v, 0.01f);  // still snaps to 1.0
  EXPECT_EQ(v.render_scale, 0.7f);
  SpaceScene::update_render_scale(&v, 1.0f);
  EXPECT_NEAR(v.render_scale, 0.6f, 1e-6f);
  // No view: nothing, not even the record.
  SpaceScene::update_render_scale(nullptr, 0.0f);
  EXPECT_NEAR(SpaceScene::scene.rs_applied, 0.6f, 1e-6f);
}

// ---- The terrain noise ----

TEST(PlanetNoise, HashValueAndCraterProfileAgreeWithTheirDefinitions) {
  EXPECT_NEAR(planet_noise::hash(Vec3(1, 2, 3)), 0.1788f, 5e-4f);
  // At a lattice point the value noise is that corner's hash.
  for (Vec3 g : {Vec3(0, 0, 0), Vec3(3, -2, 7), Vec3(-11, 40, 5)}) {
    EXPECT_NEAR(planet_noise::value(g), planet_noise::hash(g), 1e-6f);
    const float h = planet_noise::hash(g);
    EXPECT_GE(h, 0.0f);
    EXPECT_LT(h, 1.0f);
  }
  const Vec3 g(4, 5, 6);
  EXPECT_EQ(planet_noise::hash3(g), Vec3(planet_noise::hash(g), planet_noise::hash(g + Vec3(7.1f, 3.7f, 1.9f)),
                                         planet_noise::hash(g + Vec3(2.3f, 8.9f, 5.1f))));
  // The crater profile: the bowl at the centre lifted by the peak, the rim at one radius,
  // nothing past 2.3.
  EXPECT_NEAR(planet_noise::crater_profile(0.0f), -0.82f + 0.5f, 1e-5f);
  EXPECT_NEAR(planet_noise::crater_profile(1.0f), 0.42f, 1e-5f);
  EXPECT_EQ(planet_noise::crater_profile(2.3f), 0.0f);
  EXPECT_EQ(planet_noise::crater_profile(3.0f), 0.0f);
  // fbm and the warp stay in [0, 1).
  for (int i = 0; i < 200; ++i) {
    const Vec3 p(i * 0.37f - 20.0f, i * 0.11f, 13.0f - i * 0.23f);
    const float f = planet_noise::fbm(p), w = planet_noise::warped(p);
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 1.0f);
    EXPECT_GE(w, 0.0f);
    EXPECT_LT(w, 1.0f);
  }
}

// The planet shaders take their noise from shaders/lib/planet_noise.glsl: each of its PN_
// constants must equal the processor's, or the drawn ground and the flown one part ways.
TEST(PlanetNoise, TheShaderCopyHasTheSameConstants) {
  std::ifstream in(ShaderLibrary::shared().data_root() + "/shaders/lib/planet_noise.glsl");
  ASSERT_TRUE(in.good());
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  using namespace planet_noise;
  const std::map<std::string, std::vector<float>> cpu = {
      {"HASH_SCALE", {HASH_SCALE}},
      {"HASH_ADD", {HASH_ADD}},
      {"FBM_OCTAVES", {float(FBM_OCTAVES)}},
      {"FBM_AMP", {FBM_AMP}},
      {"FBM_LACUNARITY", {FBM_LACUNARITY}},
      {"FBM_GAIN", {FBM_GAIN}},
      {"FBM_SHIFT", {FBM_SHIFT.x, FBM_SHIFT.y, FBM_SHIFT.z}},
      {"WARP_Q1", {WARP_Q1.x, WARP_Q1.y, WARP_Q1.z}},
      {"WARP_Q2", {WARP_Q2.x, WARP_Q2.y, WARP_Q2.z}},
      {"WARP_STRENGTH", {WARP_STRENGTH}},
      {"HASH3_G", {HASH3_G.x, HASH3_G.y, HASH3_G.z}},
      {"HASH3_B", {HASH3_B.x, HASH3_B.y, HASH3_B.z}},
      {"CRATER_BOWL_FLOOR", {CRATER_BOWL_FLOOR}},
      {"CRATER_RIM", {CRATER_RIM}},
      {"CRATER_RIM_SHARP", {CRATER_RIM_SHARP}},
      {"CRATER_PEAK", {CRATER_PEAK}},
      {"CRATER_PEAK_SHARP", {CRATER_PEAK_SHARP}},
      {"CRATER_FADE_FROM", {CRATER_FADE_FROM}},
      {"CRATER_FADE_TO", {CRATER_FADE_TO}},
      {"CRATER_KEEP", {CRATER_KEEP}},
      {"CRATER_JITTER", {CRATER_JITTER}},
      {"CRATER_R_MIN", {CRATER_R_MIN}},
      {"CRATER_R_POW", {CRATER_R_POW}},
      {"CRATER_R_SPAN", {CRATER_R_SPAN}},
      {"CRATER_DEPTH_MIN", {CRATER_DEPTH_MIN}},
      {"CRATER_DEPTH_SPAN", {CRATER_DEPTH_SPAN}},
      {"CRATER_REACH", {CRATER_REACH}},
      {"MOON_WARP_FREQ", {MOON_WARP_FREQ}},
      {"MOON_WARP_Q1", {MOON_WARP_Q1.x, MOON_WARP_Q1.y, MOON_WARP_Q1.z}},
      {"MOON_WARP_Q2", {MOON_WARP_Q2.x, MOON_WARP_Q2.y, MOON_WARP_Q2.z}},
      {"MOON_WARP_AMOUNT", {MOON_WARP_AMOUNT}},
      {"MOON_FIELD_1", {MOON_FIELD_1}},
      {"MOON_FIELD_1_GAIN", {MOON_FIELD_1_GAIN}},
      {"MOON_FIELD_2", {MOON_FIELD_2}},
      {"MOON_FIELD_2_SHIFT", {MOON_FIELD_2_SHIFT.x, MOON_FIELD_2_SHIFT.y, MOON_FIELD_2_SHIFT.z}},
      {"MOON_FIELD_2_GAIN", {MOON_FIELD_2_GAIN}},
  };
  // Lines "const <float|int|vec3> PN_NAME = <numbers>;": the name, then every number after "=".
  std::map<std::string, std::vector<float>> glsl;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("const ", 0) != 0) continue;
    const size_t at = line.find(" PN_"), eq = line.find('='), end = line.find(';');
    if (at == std::string::npos || eq == std::string::npos || end == std::string::npos) continue;
    std::string name = line.substr(at + 4, eq - at - 4);
    name.erase(name.find_last_not_of(' ') + 1);
    std::string value = line.substr(eq + 1, end - eq - 1);
    if (const size_t v = value.find("vec3"); v != std::string::npos) value.erase(v, 4);
    std::vector<float> nums;
    for (const char* c = value.c_str(); *c;) {
      char* next = nullptr;
      const float f = std::strtof(c, &next);
      if (next == c) {
        ++c;
        continue;
      }
      nums.push_back(f);
      c = next;
    }
    glsl[name] = nums;
  }
  EXPECT_EQ(glsl.size(), cpu.size());
  for (const auto& [name, want] : cpu) {
    SCOPED_TRACE(name);
    auto found = glsl.find(name);
    ASSERT_NE(found, glsl.end());
    ASSERT_EQ(found->second.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(found->second[i], want[i]);
  }
}

}  // namespace
}  // namespace vx
