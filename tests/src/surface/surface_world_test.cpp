// SurfaceWorld headless: what entering makes for each preset and device kind, how the
// configuration's values of the wrong kind fall back, the sun's basis, the plane and the cloud
// cube following the camera, and leaving (no zone, workers joined).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/null_renderer.h"
#include "engine/render/texture.h"
#include "src/core/touch.h"
#include "src/surface/surface_world.h"
#include "src/surface/terrain_gen.h"
#include "src/surface/terrain_streamer.h"
#include "src/util/space_scene.h"
#include "tests/src/util/space_test_util.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

// Each test runs its world inside this fixture. SpaceScene's state is static, so it is reset on
// both sides of a test; a zone left over from one would otherwise show up in the next. The tree
// owns the worlds put under its root, and the tests hold plain pointers that last only as long as
// it does. The tree is handed a pointer to os, so os is declared first and is destroyed after it.
struct WorldTree {
  Os os;
  SceneTree tree;
  explicit WorldTree(bool touch = false) {
    test_space::reset_space_scene();
    tree.set_os(&os);
    tree.make_active();
    // The null renderer is registered under the base type Renderer, so code that asks for a
    // Renderer finds one and no GL context is needed.
    tree.services().provide<Renderer>(tree, std::make_unique<NullRenderer>(), "Renderer");
    // This has to happen before a test calls build: the noise size, shaders and shadows are
    // already checked for the device kind right after build returns.
    if (touch) tree.services().provide(tree, std::make_unique<Touch>())->active = true;
  }
  ~WorldTree() {
    test_space::reset_space_scene();
  }
};

// Reads a colour or direction whether the material holds it as Vec3 or Vec4, dropping the fourth
// component. A missing parameter or another kind gives (-1, -1, -1), which matches none of the
// values expected here, so the comparison fails instead of the test crashing.
Vec3 v3(const UniformValue* v) {
  if (v && std::holds_alternative<Vec3>(*v)) return std::get<Vec3>(*v);
  if (v && std::holds_alternative<Vec4>(*v)) return Vec3(std::get<Vec4>(*v));
  return Vec3(-1.0f);
}
// Only a float counts: a parameter stored as another kind reads as missing. The fallback -12345 is
// none of the expected values, not even the -10000 a dry world has for its sea level.
float f1(const UniformValue* v) { return v && std::holds_alternative<float>(*v) ? std::get<float>(*v) : -12345.0f; }

TEST(SurfaceWorld, AnEmptyConfigurationIsEarthOfSeedOne) {
  WorldTree t;
  SurfaceWorld* w = SurfaceWorld::build(t.tree.root(), {});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->preset, "earth");
  EXPECT_EQ(w->gen->world_seed, 1);
  EXPECT_EQ(w->gen->preset, "earth");
  EXPECT_DOUBLE_EQ(w->cloud_h, 2600.0);
  EXPECT_DOUBLE_EQ(w->cloud_thickness, 950.0);
  EXPECT_DOUBLE_EQ(w->cloud_top, 3550.0);

  // The zone: 2.6 x 3550 = 9230 m of atmosphere, slowing 33000 m down, the earth's sky.
  EXPECT_TRUE(SpaceScene::scene.flat_active);
  EXPECT_EQ(SpaceScene::scene.flat_gen, w->gen);
  EXPECT_TRUE(SpaceScene::zone.active);
  EXPECT_NEAR(SpaceScene::zone.top - SpaceScene::zone.surface, 9230.0f, 0.02f);
  EXPECT_NEAR(SpaceScene::zone.surface - SpaceScene::zone.floor, 33000.0f, 0.02f);
  expect_vec(Vec3(SpaceScene::zone.sky_color), Vec3(0.45f, 0.65f, 1.0f), 1e-6f);
  // This is (-0.45, 0.55, -0.55) made unit length: the length is sqrt(0.8075) = 0.8986, and -0.45
  // / 0.8986 = -0.5008, 0.55 / 0.8986 = 0.6121.
  expect_vec(SpaceScene::scene.active_sun, Vec3(-0.50077f, 0.61205f, -0.61205f), 1e-5f);
  EXPECT_FLOAT_EQ(w->ground_at(123.0f, -456.0f), w->gen->ground_height(123.0f, -456.0f));

  // The children in their order.
  std::vector<std::string> names;
  for (const auto& c : w->children()) names.push_back(c->name());
  // Comparing the whole list fails on a missing, an extra or a reordered child. "Water" is there
  // because this preset has a sea; a dry one makes no such node.
  EXPECT_EQ(names, (std::vector<std::string>{"Environment", "Sun", "TerrainStreamer", "Water", "Clouds"}));

  const SceneEnvironment* env = w->environment();
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env->sky_material, w->sky_material());
  ASSERT_TRUE(w->sky_material()->has_shader());
  EXPECT_TRUE(env->ambient_from_sky);
  EXPECT_FLOAT_EQ(env->ambient_energy, 0.9f);
  EXPECT_EQ(env->tonemapper, ToneMapper::AGX);
  EXPECT_FLOAT_EQ(env->exposure, 1.05f);
  EXPECT_FLOAT_EQ(env->white, 8.0f);
  EXPECT_TRUE(env->adjustment_enabled);
  EXPECT_FLOAT_EQ(env->contrast, 1.04f);
  EXPECT_FLOAT_EQ(env->saturation, 1.08f);
  EXPECT_TRUE(env->glow_enabled);
  EXPECT_FLOAT_EQ(env->glow_intensity, 0.8f);
  EXPECT_FLOAT_EQ(env->glow_strength, 1.1f);
  EXPECT_FLOAT_EQ(env->glow_hdr_threshold, 0.95f);
  EXPECT_TRUE(env->fog_enabled);
  EXPECT_FLOAT_EQ(env->fog_density, 0.0003f);
  EXPECT_FLOAT_EQ(env->fog_sky_affect, 0.28f);
  expect_vec(Vec3(env->fog_light_color), Vec3(0.62f, 0.72f, 0.85f), 1e-6f);
  const GlslMaterial& sky = *w->sky_material();
  expect_vec(v3(sky.param("top_col")), Vec3(0.16f, 0.36f, 0.72f), 1e-6f);
  expect_vec(v3(sky.param("horizon_col")), Vec3(0.6f, 0.72f, 0.86f), 1e-6f);
  // Half the fog colour checked above, component by component: 0.62 / 2 = 0.31, 0.72 / 2 = 0.36,
  // 0.85 / 2 = 0.425.
  expect_vec(v3(sky.param("ground_col")), Vec3(0.31f, 0.36f, 0.425f), 1e-6f);
  expect_vec(v3(sky.param("sun_col")), Vec3(1.0f, 0.97f, 0.9f), 1e-6f);

  const SunLight* sun = w->sun();
  ASSERT_NE(sun, nullptr);
  // active_sun points towards the sun while direction() is the way the light travels, hence the
  // minus.
  expect_vec(sun->direction(), -SpaceScene::scene.active_sun, 1e-5f);
  EXPECT_TRUE(sun->shadows);
  EXPECT_FLOAT_EQ(sun->shadow_max_distance, 420.0f);
  EXPECT_FLOAT_EQ(sun->energy, 1.25f);

  TerrainStreamer* s = w->streamer.get();
  ASSERT_NE(s, nullptr);
  // The same object, not an equal one: the zone, the streamer and ground_at all take their heights
  // from one generator, so the drawn ground and the ground used for flight cannot differ by seed
  // or preset.
  EXPECT_EQ(s->gen, w->gen);
  EXPECT_EQ(s->material, w->terrain_material());
  EXPECT_GT(s->worker_threads(), 0);
  const GlslMaterial& ter = *w->terrain_material();
  EXPECT_TRUE(ter.has_shader());
  EXPECT_FLOAT_EQ(f1(ter.param("sea_level")), w->gen->sea_level);
  EXPECT_FLOAT_EQ(f1(ter.param("snow_line")), w->gen->snow_line);
  // A null pointer means the parameter was never set, so this checks only that a texture was
  // handed over.
  EXPECT_TRUE(ter.param("noise_tex"));

  ASSERT_NE(w->water(), nullptr);
  EXPECT_FALSE(w->water()->casts_shadow());
  EXPECT_FLOAT_EQ(w->water()->extra_cull_margin(), 4000.0f);
  ASSERT_NE(w->clouds(), nullptr);
  EXPECT_FALSE(w->clouds()->casts_shadow());
  EXPECT_FLOAT_EQ(w->clouds()->extra_cull_margin(), 60000.0f);
  const GlslMaterial& cl = *w->cloud_material();
  EXPECT_TRUE(cl.has_shader());
  EXPECT_EQ(cl.shader()->path(), "shaders/surface/cloud_volume.glsl");
  EXPECT_FLOAT_EQ(f1(cl.param("slab_bottom")), 2600.0f);
  EXPECT_FLOAT_EQ(f1(cl.param("slab_top")), 3550.0f);
  EXPECT_FLOAT_EQ(f1(cl.param("density")), 0.065f);
  expect_vec(v3(cl.param("sun_dir")), SpaceScene::scene.active_sun, 1e-6f);
  EXPECT_TRUE(cl.param("noise3d"));

  ASSERT_NE(w->noise_2d(), nullptr);
  EXPECT_EQ(w->noise_2d()->width(), 256);
  EXPECT_EQ(w->noise_2d()->height(), 256);
  ASSERT_NE(w->noise_3d(), nullptr);
  EXPECT_EQ(w->noise_3d()->width(), 96);
  EXPECT_EQ(w->noise_3d()->depth(), 96);
}

TEST(SurfaceWorld, ThePresets) {
  // These are material parameter names. A preset that gives no colour leaves the parameter unset,
  // so param returns null and the count below stays lower: 0 for earth, 3 for ice, 5 for mars.
  const char* colours[] = {"grass_a", "grass_b", "rock_a", "rock_b", "sand_col"};
  struct Case {
    const char* preset;
    bool water;
    float coverage;
    int colours;  // how many of the five terrain colours the material gets
    const char* look;  // the preset whose look it has
  } cases[] = {
      {"earth", true, 0.4f, 0, "earth"},
      {"mars", false, 0.3f, 5, "mars"},
      {"ice", true, 0.65f, 3, "ice"},
      {"moon", true, 0.4f, 0, "earth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    WorldTree t;
    SurfaceWorld* w = SurfaceWorld::build(t.tree.root(), Dict{{"preset", c.preset}, {"seed", 7}});
    EXPECT_EQ(w->gen->world_seed, 7);
    EXPECT_EQ(w->water() != nullptr, c.water);
    EXPECT_EQ(SpaceScene::zone.has_water, c.water);
    const GlslMaterial& ter = *w->terrain_material();
    // The generator's own sea_level is 0 on mars too, and its ground goes below that. The dry
    // world therefore hands the shader -10000, which keeps its lowlands above the shader's sea.
    EXPECT_FLOAT_EQ(f1(ter.param("sea_level")), c.water ? w->gen->sea_level : -10000.0f);
    int n = 0;
    for (const char* k : colours) n += ter.param(k) != nullptr;
    EXPECT_EQ(n, c.colours);
    EXPECT_FLOAT_EQ(f1(w->cloud_material()->param("coverage")), c.coverage);
    // The expected look comes from the table itself, so this checks that the values reach the
    // zone, the sky and the sun; the literal colours after the loop check the table.
    const SurfaceLook& look = SurfaceWorld::look_of(c.look);
    expect_vec(Vec3(SpaceScene::zone.sky_color), Vec3(look.sky_color), 1e-6f);
    expect_vec(v3(w->sky_material()->param("top_col")), Vec3(look.sky_top), 1e-6f);
    EXPECT_FLOAT_EQ(w->sun()->energy, look.sun_energy);
  }
  // Mars's five colours as given; an unknown name also has the earth's terrain.
  const SurfaceLook& mars = SurfaceWorld::look_of("mars");
  expect_vec(Vec3(*mars.grass_a), Vec3(0.42f, 0.26f, 0.14f), 1e-6f);
  expect_vec(Vec3(*mars.grass_b), Vec3(0.55f, 0.34f, 0.18f), 1e-6f);
  expect_vec(Vec3(*mars.rock_a), Vec3(0.38f, 0.22f, 0.13f), 1e-6f);
  expect_vec(Vec3(*mars.rock_b), Vec3(0.58f, 0.38f, 0.24f), 1e-6f);
  expect_vec(Vec3(*mars.sand), Vec3(0.66f, 0.42f, 0.24f), 1e-6f);
  const TerrainGen moon(3, "moon"), earth(3, "earth");
  for (float x : {-5000.0f, 0.0f, 7321.0f}) EXPECT_FLOAT_EQ(moon.ground_height(x, 911.0f), earth.ground_height(x, 911.0f));
}

TEST(SurfaceWorld, OnATouchDevice) {
  WorldTree t(true);
  SurfaceWorld* w = SurfaceWorld::build(t.tree.root());
  EXPECT_TRUE(w->is_touch());
  // 64 cubed is 262144 texels against 884736 for the 96 cubed of other devices; the 2D noise keeps
  // its size.
  EXPECT_EQ(w->noise_3d()->width(), 64);
  EXPECT_EQ(w->noise_3d()->depth(), 64);
  EXPECT_EQ(w->noise_2d()->width(), 256);
  // 1.6 times the 0.0003 of other devices.
  EXPECT_FLOAT_EQ(w->environment()->fog_density, 0.00048f);
  EXPECT_FALSE(w->sun()->shadows);
  EXPECT_EQ(w->cloud_material()->shader()->path(), "shaders/surface/mobile/cloud_volume.glsl");
}

TEST(SurfaceWorld, ValuesOfTheWrongKindTakeTheDefaults) {
  struct Case {
    const char* what;
    Dict cfg;
    double cloud_h, cloud_top;
    Vec3 sun;
  } cases[] = {
      {"wrong kinds", Dict{{"preset", 5}, {"seed", "x"}, {"cloud_h", "high"}, {"cloud_thickness", nullptr},
                           {"slow_depth", "deep"}, {"sun_dir", "up"}},
       2600.0, 3550.0, Vec3(-0.50077f, 0.61205f, -0.61205f)},
      {"zero sun", Dict{{"sun_dir", {0, 0, 0}}}, 2600.0, 3550.0, Vec3(-0.50077f, 0.61205f, -0.61205f)},
      {"short sun", Dict{{"sun_dir", {1, 2}}}, 2600.0, 3550.0, Vec3(-0.50077f, 0.61205f, -0.61205f)},
      {"given", Dict{{"cloud_h", 1000}, {"cloud_thickness", 500.5}, {"sun_dir", {0, 2, 0}}}, 1000.0, 1500.5,
       Vec3(0, 1, 0)},
      {"not an object", Dict::array({1, 2}), 2600.0, 3550.0, Vec3(-0.50077f, 0.61205f, -0.61205f)},
  };
  // Each wrong value falls back by itself and none stops the build. A sun of zero length cannot be
  // normalised and one of two numbers is incomplete, so both take the default, while (0, 2, 0) is
  // accepted and scaled to (0, 1, 0). Whole and fractional numbers both count: 1000 + 500.5 gives
  // a cloud top of 1500.5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldTree t;
    SurfaceWorld* w = SurfaceWorld::build(t.tree.root(), c.cfg);
    EXPECT_EQ(w->preset, "earth");
    EXPECT_EQ(w->gen->world_seed, 1);
    EXPECT_DOUBLE_EQ(w->cloud_h, c.cloud_h);
    EXPECT_DOUBLE_EQ(w->cloud_top, c.cloud_top);
    // The same in every row, since no row gives a slow_depth that is a number.
    EXPECT_NEAR(SpaceScene::zone.surface - SpaceScene::zone.floor, 33000.0f, 0.02f);
    // The atmosphere's height follows the cloud top actually used: 2.6 x 1500.5 = 3901.3 m in the
    // "given" row, 9230 m in the others.
    EXPECT_NEAR(SpaceScene::zone.top - SpaceScene::zone.surface, float(2.6 * c.cloud_top), 0.02f);
    expect_vec(SpaceScene::scene.active_sun, c.sun, 1e-5f);
  }
}

TEST(SurfaceWorld, TheSunsBasisForEveryDirection) {
  // Straight up (no horizontal forward: the other up vector), near it, low and below.
  for (Vec3 d : {Vec3(0, 1, 0), Vec3(0.05f, 0.998f, 0.0f), Vec3(0.3f, 0.95f, 0.0f), Vec3(-0.45f, 0.55f, -0.55f),
                 Vec3(1, 0, 0), Vec3(0, -1, 0)}) {
    // Not all the listed directions have unit length, and the last check compares an axis of the
    // basis with d itself.
    d = glm::normalize(d);
    SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.z);
    const Mat3 b = SurfaceWorld::sun_basis(d);
    for (int i = 0; i < 3; ++i) {
      // A cross product with a parallel up vector is zero, and normalising that gives NaN;
      // straight up and straight down are the directions that would show it.
      EXPECT_TRUE(std::isfinite(b[i].x) && std::isfinite(b[i].y) && std::isfinite(b[i].z));
      EXPECT_NEAR(glm::length(b[i]), 1.0f, 1e-5f);
      // Together with the unit lengths, the three pairs (0,1), (0,2) and (1,2) make the columns
      // orthonormal.
      for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(glm::dot(b[i], b[j]), 0.0f, 1e-5f);
    }
    expect_vec(-b[2], -d, 1e-5f);  // the light travels along -Z, away from the sun
  }
  WorldTree t;
  // The straight-up case again, now through the configuration: (0, 5, 0) is normalised first, and
  // the light node ends up pointing straight down.
  SurfaceWorld* w = SurfaceWorld::build(t.tree.root(), Dict{{"sun_dir", {0, 5, 0}}});
  expect_vec(w->sun()->direction(), Vec3(0, -1, 0), 1e-5f);
}

TEST(SurfaceWorld, WaterAndCloudsFollowTheCamera) {
  WorldTree t;
  auto* cam = t.tree.root()->make_child<Camera>();
  // Set before build, because the clouds take their first position from the camera on entering.
  cam->set_position(Vec3(10.0f, 50.0f, 20.0f));
  SurfaceWorld* w = SurfaceWorld::build(t.tree.root());
  // Placed on entering already.
  expect_vec(w->clouds()->world_position(), Vec3(10.0f, 50.0f, 20.0f), 1e-3f);
  for (Vec3 c : {Vec3(50000.0f, 300.0f, -70000.0f), Vec3(-1.5e6f, 5000.0f, 2.25e6f)}) {
    cam->set_position(c);
    // One frame is enough to catch up, however far the camera jumped.
    t.tree.advance(1.0 / 60.0);
    // The water takes only x and z from the camera and stays at sea level, while the clouds take
    // all three. At 1.5 million metres neighbouring floats are 0.125 apart, so the 1e-3 tolerance
    // demands the exact value there.
    expect_vec(w->water()->world_position(), Vec3(c.x, w->gen->sea_level, c.z), 1e-3f);
    expect_vec(w->clouds()->world_position(), c, 1e-3f);
  }
}

TEST(SurfaceWorld, LeavingEndsTheZoneAndJoinsTheWorkers) {
  WorldTree t;
  SurfaceWorld* w = SurfaceWorld::build(t.tree.root());
  TerrainStreamer* s = w->streamer.get();
  // Without running workers at the start, the later check for zero would prove nothing.
  ASSERT_GT(s->worker_threads(), 0);
  // remove_child hands over ownership. Keeping the result holds the world and its streamer alive,
  // so s can still be read below and the same world can be added again.
  std::unique_ptr<Node> kept = t.tree.root()->remove_child(w);
  EXPECT_FALSE(SpaceScene::scene.flat_active);
  EXPECT_EQ(SpaceScene::scene.flat_gen, nullptr);
  EXPECT_FALSE(SpaceScene::zone.active);
  EXPECT_EQ(s->worker_threads(), 0);
  EXPECT_EQ(SurfaceWorld::shared.current, nullptr);
  // Back in: the zone again (a world can be put back).
  t.tree.root()->add_child(std::move(kept));
  EXPECT_TRUE(SpaceScene::zone.active);
}

TEST(SurfaceWorld, BuiltOutsideTheTreeEntersWhenItJoins) {
  // WorldTree does its own reset only further down, and the zone is checked before that.
  test_space::reset_space_scene();
  auto holder = std::make_unique<Node>("Holder");
  SurfaceWorld* w = SurfaceWorld::build(holder.get());
  EXPECT_FALSE(SpaceScene::zone.active);
  // Building under a parent outside the tree only makes the node: its children and the zone wait
  // until it enters. A null parent gives no world at all.
  EXPECT_EQ(w->environment(), nullptr);
  EXPECT_EQ(SurfaceWorld::build(nullptr), nullptr);
  // Its constructor resets SpaceScene, so it has to come before the holder joins; the other way
  // round it would wipe the zone just begun.
  WorldTree t;
  // The holder brings its child in with it, and w stays valid because only the ownership of the
  // holder moves.
  t.tree.root()->add_child(std::move(holder));
  EXPECT_TRUE(SpaceScene::zone.active);
  EXPECT_NE(w->environment(), nullptr);
}

}  // namespace
}  // namespace vx
