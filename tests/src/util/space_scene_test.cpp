// The scene environment builder on the null renderer: what a build sets per rendering method
// and per space block, the sun, the rebuild, the starfield and the small readers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "src/core/settings.h"
#include "src/core/xr_mode.h"
#include "src/effects/motion_blur_effect.h"
#include "src/effects/skybox.h"
#include "tests/src/util/space_test_util.h"

namespace vx {
namespace {

using test_space::SpaceTree;

// Counts direct children only, adding each comparison as 0 or 1. A lookup by name would return one
// node and hide a duplicate.
int children_named(Node* root, std::string_view name) {
  int n = 0;
  for (const auto& c : root->children()) n += c->name() == name;
  return n;
}

// Compares all four channels, alpha included, with a small tolerance because configured values
// pass from double to float.
void expect_color(const Color& c, const Color& want) {
  EXPECT_NEAR(c.r, want.r, 1e-6f);
  EXPECT_NEAR(c.g, want.g, 1e-6f);
  EXPECT_NEAR(c.b, want.b, 1e-6f);
  EXPECT_NEAR(c.a, want.a, 1e-6f);
}

TEST(SpaceBuild, AnEmptyBlockPerRenderingMethod) {
  // The flag marks the high-end method. The look of the scene is expected to be the same for all
  // three methods; shadows, ambient occlusion, anti-aliasing, debanding and the plasma layer
  // depend on it.
  struct Case {
    const char* method;
    bool high;
  } cases[] = {{METHOD_FORWARD_PLUS, true}, {METHOD_MOBILE, false}, {METHOD_COMPATIBILITY, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    SpaceTree t(c.method);
    SpaceScene::build_environment(t.scene, false);

    auto* env = t.scene->find<SceneEnvironment>(SpaceScene::ENVIRONMENT_NAME);
    ASSERT_NE(env, nullptr);
    // The shared handle and the tree's own search must lead to the same node; otherwise later
    // changes would go to an environment that is not the one shown.
    EXPECT_EQ(SpaceScene::scene.env.get(), env);
    EXPECT_EQ(SceneEnvironment::current_in(t.tree.root()), env);
    expect_color(env->background_color, rgb(0.005f, 0.006f, 0.014f));
    expect_color(env->ambient_color, rgb(0.3f, 0.36f, 0.52f));
    EXPECT_FLOAT_EQ(env->ambient_energy, 0.45f);
    EXPECT_EQ(env->tonemapper, ToneMapper::AGX);
    EXPECT_FLOAT_EQ(env->exposure, 1.05f);
    EXPECT_FLOAT_EQ(env->white, 8.0f);
    EXPECT_TRUE(env->adjustment_enabled);
    EXPECT_FLOAT_EQ(env->brightness, 1.0f);
    EXPECT_FLOAT_EQ(env->contrast, 1.04f);
    EXPECT_FLOAT_EQ(env->saturation, 1.08f);
    EXPECT_TRUE(env->glow_enabled);
    EXPECT_FLOAT_EQ(env->glow_intensity, 0.8f);
    EXPECT_FLOAT_EQ(env->glow_strength, 1.1f);
    EXPECT_FLOAT_EQ(env->glow_bloom, 0.12f);
    EXPECT_EQ(env->glow_blend, GlowBlend::SCREEN);
    EXPECT_FLOAT_EQ(env->glow_hdr_threshold, 0.95f);
    EXPECT_FALSE(env->fog_enabled);
    EXPECT_FALSE(SpaceScene::scene.base_fog_on);
    // The base fog values are stored apart from the environment node, so they have to be reset
    // along with it.
    EXPECT_EQ(SpaceScene::scene.base_fog_density, 0.0f);

    auto* sun = t.scene->find<SunLight>("Sun");
    ASSERT_NE(sun, nullptr);
    EXPECT_FLOAT_EQ(sun->energy, 1.3f);
    expect_color(sun->color, rgb(1.0f, 0.95f, 0.85f));
    // SUN_DIR points towards the sun while the light's direction is the way it travels, hence the
    // minus sign. For unit vectors a dot product of 1 means they are parallel.
    const Vec3 travel = sun->direction();
    EXPECT_NEAR(glm::dot(travel, -glm::normalize(SpaceScene::SUN_DIR)), 1.0f, 1e-5f);
    EXPECT_NEAR(glm::length(SpaceScene::scene.active_sun - glm::normalize(SpaceScene::SUN_DIR)), 0.0f, 1e-6f);
    EXPECT_EQ(sun->world_position(), Vec3(0.0f));

    EXPECT_EQ(sun->shadows, c.high);
    EXPECT_EQ(env->ssao_enabled, c.high);
    const ViewSettings& v = t.renderer->view();
    // One sample means no multisampling.
    EXPECT_EQ(v.msaa, c.high ? 4 : 1);
    EXPECT_EQ(v.taa, c.high);
    EXPECT_EQ(v.debanding, c.high);
    EXPECT_FALSE(v.screen_space_aa);
    // These values are checked where shadows and ambient occlusion are on; with the other two
    // methods both are switched off.
    if (c.high) {
      EXPECT_FLOAT_EQ(sun->shadow_max_distance, 900.0f);
      EXPECT_FLOAT_EQ(sun->shadow_split_1, 0.06f);
      EXPECT_FLOAT_EQ(sun->shadow_split_2, 0.15f);
      EXPECT_FLOAT_EQ(sun->shadow_split_3, 0.4f);
      EXPECT_FLOAT_EQ(sun->shadow_bias, 0.04f);
      EXPECT_FLOAT_EQ(sun->shadow_normal_bias, 1.3f);
      EXPECT_FLOAT_EQ(env->ssao_radius, 2.0f);
      EXPECT_FLOAT_EQ(env->ssao_intensity, 1.4f);
      EXPECT_FLOAT_EQ(env->ssao_power, 1.5f);
      EXPECT_FLOAT_EQ(env->ssao_detail, 0.5f);
    }

    auto* sky = t.scene->find<Skybox>("Skybox");
    ASSERT_NE(sky, nullptr);
    ASSERT_NE(sky->material(), nullptr);
    EXPECT_TRUE(sky->material()->has_shader());
    EXPECT_FALSE(sky->casts_shadow());
    EXPECT_EQ(sky->extra_cull_margin(), 20000.0f);
    const Bounds b = sky->local_bounds();
    // The sky spans 18000, which is 9000 to each side of its centre.
    EXPECT_NEAR(b.size.x, 18000.0f, 1.0f);
    // Everything hangs directly under the root, in the build's order; the gas-giant layer
    // only on the high-end renderer.
    ASSERT_EQ(t.scene->child_count(), c.high ? 4u : 3u);
    EXPECT_EQ(t.scene->child(0), env);
    EXPECT_EQ(t.scene->child(1), sun);
    EXPECT_EQ(t.scene->child(2), sky);
    // The plasma comes last, so the first three indices are the same for every method.
    if (c.high) {
      EXPECT_EQ(t.scene->child(3)->name(), "GasGiantPlasma");
    }
    // The sky's global parameters are declared, at their neutral values.
    for (const char* g : {"atmo_haze", "atmo_sky_wash"}) EXPECT_EQ(t.renderer->globals().get_float(g, -1.0f), 0.0f);
    // The two floats above are read with -1 as the fallback, so an undeclared one cannot pass for
    // 0. The colour is checked for existence alone.
    EXPECT_TRUE(t.renderer->globals().has("atmo_haze_color"));
    // It draws: the null renderer takes the sky.
    EXPECT_TRUE(t.renderer->draw(t.tree));
  }
}

TEST(SpaceBuild, SpaceBlockValues) {
  const Color tint_default = rgb(0.005f, 0.006f, 0.014f);
  // Each row gives a space block and what the build must make of it. An unreadable tint or ambient
  // energy falls back to its default and does not stop the build, and a block that is no object
  // counts as empty.
  struct Case {
    const char* name;
    Dict space;
    Color tint;
    Color ambient;
    float ambient_energy;
    // The presence of "fog" switches it on, even when its value is no colour: true gives fog in
    // the default colour. A density alone does not, and fog without a density gets 0.0002.
    bool fog;
    Color fog_color;
    float fog_density;
  } cases[] = {
      {"tint of two numbers", Dict{{"tint", {0.5, 0.5}}}, tint_default, rgb(0.3f, 0.36f, 0.52f), 0.45f,
       false, {}, 0.0f},
      {"tint and ambient", Dict{{"tint", {0.1, 0.2, 0.3}}, {"ambient", {0.4, 0.5, 0.6, 0.5}}, {"ambient_energy", 0.9}},
       rgb(0.1f, 0.2f, 0.3f), rgb(0.4f, 0.5f, 0.6f, 0.5f), 0.9f, false, {}, 0.0f},
      {"ambient energy not a number", Dict{{"ambient_energy", "bright"}}, tint_default,
       rgb(0.3f, 0.36f, 0.52f), 0.45f, false, {}, 0.0f},
      {"fog density without fog", Dict{{"fog_density", 0.01}}, tint_default, rgb(0.3f, 0.36f, 0.52f),
       0.45f, false, {}, 0.0f},
      {"fog of a colour", Dict{{"fog", {0.5, 0.4, 0.3}}}, tint_default, rgb(0.3f, 0.36f, 0.52f), 0.45f,
       true, rgb(0.5f, 0.4f, 0.3f), 0.0002f},
      {"fog that is no colour", Dict{{"fog", true}, {"fog_density", 0.003}}, tint_default,
       rgb(0.3f, 0.36f, 0.52f), 0.45f, true, rgb(0.2f, 0.12f, 0.08f), 0.003f},
      {"a block that is no object", Dict::array({1, 2, 3}), tint_default, rgb(0.3f, 0.36f, 0.52f), 0.45f,
       false, {}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpaceTree t(METHOD_FORWARD_PLUS);
    SpaceScene::build_environment(t.scene, false, SpaceScene::SUN_DIR, c.space);
    SceneEnvironment* env = SpaceScene::scene.env.get();
    ASSERT_NE(env, nullptr);
    expect_color(env->background_color, c.tint);
    expect_color(env->ambient_color, c.ambient);
    EXPECT_FLOAT_EQ(env->ambient_energy, c.ambient_energy);
    EXPECT_EQ(env->fog_enabled, c.fog);
    EXPECT_EQ(SpaceScene::scene.base_fog_on, c.fog);
    // Rows without fog leave the colour blank, so the remaining checks do not apply to them. The
    // base density must be 0 here even when the block gave 0.01.
    if (!c.fog) {
      EXPECT_EQ(SpaceScene::scene.base_fog_density, 0.0f);
      continue;
    }
    expect_color(env->fog_light_color, c.fog_color);
    // The environment and the stored base start out with equal colour and density; checking one
    // alone would miss a build that fills in just the other.
    expect_color(SpaceScene::scene.base_fog_color, c.fog_color);
    EXPECT_FLOAT_EQ(env->fog_density, c.fog_density);
    EXPECT_FLOAT_EQ(SpaceScene::scene.base_fog_density, c.fog_density);
    EXPECT_EQ(env->fog_light_energy, 1.0f);
    EXPECT_EQ(env->fog_sky_affect, 0.0f);
  }
}

TEST(SpaceBuild, SunDirections) {
  struct Case {
    const char* name;
    // Points towards the sun and may have any length, even zero.
    Vec3 given;
    Vec3 active;  // what active_sun becomes
    Vec3 travel;  // along which the light goes
  } cases[] = {
      {"straight up is nudged", Vec3(0, 1, 0), Vec3(0, 1, 0), normalized(Vec3(0.01f, -1, 0.01f))},
      {"straight down is nudged", Vec3(0, -3, 0), Vec3(0, -1, 0), normalized(Vec3(0.01f, 1, 0.01f))},
      {"any length", Vec3(0, 0, 5), Vec3(0, 0, 1), Vec3(0, 0, -1)},
      {"zero falls back to the default", Vec3(0.0f), glm::normalize(SpaceScene::SUN_DIR),
       -glm::normalize(SpaceScene::SUN_DIR)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpaceTree t(METHOD_COMPATIBILITY);
    SpaceScene::build_environment(t.scene, false, c.given);
    // The nudge for a vertical sun goes to the light and not to the stored direction. For (0, 1,
    // 0) the stored value stays exactly vertical, while the light is about 0.8 degrees off, since
    // atan(0.0141) is about 0.014 radians.
    EXPECT_NEAR(glm::length(SpaceScene::scene.active_sun - c.active), 0.0f, 1e-6f);
    auto* sun = t.scene->find<SunLight>("Sun");
    ASSERT_NE(sun, nullptr);
    const Vec3 d = sun->direction();
    // Normalising a zero vector, or aiming along the up axis, could give NaN. This check names
    // that failure more clearly than the distance below would.
    EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
    EXPECT_NEAR(glm::length(d - c.travel), 0.0f, 1e-5f);
    // The sky gets the same sun.
    const UniformValue* s = t.scene->find<Skybox>("Skybox")->material()->param("sun_dir");
    ASSERT_NE(s, nullptr);
    // Exact equality is right here: the sky must receive the stored value itself, not one computed
    // again.
    EXPECT_EQ(std::get<Vec3>(*s), SpaceScene::scene.active_sun);
  }
}

TEST(SpaceBuild, EachBuildStartsFromACleanZoneAndLeavesFlatModeAlone) {
  SpaceTree t(METHOD_COMPATIBILITY);
  // Everything from here to the marker plays the part of a previous scene's leftovers. Every one
  // of these values differs from its cleared state, so a reset that is left out shows up below.
  SpaceScene::register_planet(test_space::planet(Vec3(0.0f), 500.0f));
  SpaceScene::zone.lava = true;
  SpaceScene::scene.backdrop_dir = Vec3(0, 0, 1);
  SpaceScene::scene.backdrop_angular_radius = 0.6f;
  WorldNode marker;
  // The marker is a local node outside the tree. The build must drop this reference, since the
  // zone outlives the test's locals.
  SpaceScene::zone.planet = &marker;
  SpaceScene::build_environment(t.scene, false);
  EXPECT_TRUE(SpaceScene::scene.planets.empty());
  EXPECT_FALSE(SpaceScene::zone.active);
  EXPECT_FALSE(SpaceScene::zone.lava);
  EXPECT_EQ(SpaceScene::zone.planet.get(), nullptr);
  EXPECT_EQ(SpaceScene::scene.backdrop_dir, Vec3(0.0f));
  EXPECT_EQ(SpaceScene::scene.backdrop_angular_radius, 0.0f);

  // Flat mode is the exception to the reset: it is entered before the environment is removed and
  // built again, and must still be on afterwards.
  SpaceScene::begin_flat_surface(nullptr);
  SpaceScene::remove_environment(t.scene);
  SpaceScene::build_environment(t.scene, false);
  EXPECT_TRUE(SpaceScene::scene.flat_active);
}

TEST(SpaceBuild, ARebuildLeavesOneNodePerName) {
  SpaceTree t(METHOD_FORWARD_PLUS);
  SpaceScene::build_environment(t.scene, true, Vec3(0, 0, 1));
  auto* glare = t.scene->make_child<WorldNode>("SunGlare");  // not the build's: it stays
  // Weak handles watch the old nodes without keeping them alive, so the test can see when they are
  // really freed.
  Weak<Node> old_env = SpaceScene::scene.env.get();
  Weak<Node> old_sky = t.scene->find_child("Skybox");
  t.tree.advance(1.0 / 60.0);

  // Removal comes before the build, within the same frame. The old nodes are not freed yet, so
  // they must leave the tree at once or the new ones would meet their names.
  SpaceScene::remove_environment(t.scene);
  SpaceScene::build_environment(t.scene, true, SpaceScene::sun_for_seed(7), Dict{{"tint", {0.1, 0, 0}}});
  for (const char* name : {SpaceScene::ENVIRONMENT_NAME, "Sun", "Skybox", "GasGiantPlasma", "Planet"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(children_named(t.scene, name), 1);
  }
  // A count by exact name would miss a second sun under a numbered name, so this looks for one.
  for (const auto& c : t.scene->children()) EXPECT_EQ(c->name().find("Sun2"), std::string::npos);
  EXPECT_EQ(t.scene->find_child("SunGlare"), glare);
  // The new environment is the one in force; the old nodes are out of the tree now and gone
  // at the end of the frame.
  EXPECT_EQ(SceneEnvironment::current_in(t.tree.root()), SpaceScene::scene.env.get());
  // The tint's red of 0.1 belongs to the second build; the first one would show the default of
  // 0.005.
  EXPECT_EQ(SpaceScene::scene.env->background_color.r, 0.1f);
  // Still alive but already out of the tree: code holding a pointer to an old node stays valid
  // until the frame ends, and the next advance frees it.
  ASSERT_TRUE(old_env);
  EXPECT_FALSE(old_env->in_tree());
  t.tree.advance(1.0 / 60.0);
  EXPECT_FALSE(old_env);
  EXPECT_FALSE(old_sky);
  EXPECT_EQ(t.scene->child_count(), 6u);  // environment, sun, sky, plasma, planet, glare
}

TEST(SpaceBuild, MotionBlurPassDecision) {
  // The first settings object keeps its defaults, which mean blur on at high quality, so each of
  // the other two changes a single option.
  Settings high, low, off;
  low.motion_blur_quality = "Low";
  off.motion_blur = false;
  XRMode vr, flat;
  vr.active = true;
  struct Case {
    const char* name;
    // Both pointers may be null. Without settings the answer is 4 samples, the same as for low
    // quality.
    const Settings* settings;
    const XRMode* xr;
    // Zero means that no blur pass is wanted. A live headset gives 0 even when the settings ask
    // for high quality.
    int samples;
  } cases[] = {
      {"no services", nullptr, nullptr, 4}, {"high", &high, &flat, 8}, {"low", &low, nullptr, 4},
      {"option off", &off, nullptr, 0},     {"VR live", &high, &vr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SpaceScene::motion_blur_samples(c.settings, c.xr), c.samples);
  }

  // On the high-end renderer the build sets the class-wide strength from the settings.
  SpaceTree t(METHOD_FORWARD_PLUS);
  auto settings = std::make_unique<Settings>();
  const std::string dir = std::string(testing::TempDir()) + "/space_scene_settings";
  // The folder is emptied before the settings are pointed at it, so a file left by an earlier run
  // cannot influence the values.
  std::filesystem::remove_all(dir);
  settings->set_user_folder(dir);
  // The tree takes ownership, and the returned pointer is used to set the strength once the
  // service is in place.
  Settings* s = t.tree.services().provide(t.tree, std::move(settings), "Settings");
  s->motion_blur_strength = 2.5;
  // The strength is shared by the whole class, so it is first set to a value other than the
  // expected 2.5. Otherwise a value left by another test could pass.
  MotionBlurEffect::strength = 1.0f;
  SpaceScene::build_environment(t.scene, false);
  EXPECT_FLOAT_EQ(MotionBlurEffect::strength.load(), 2.5f);
  // Not on the low end.
  SpaceTree low_end(METHOD_COMPATIBILITY);
  MotionBlurEffect::strength = 1.0f;
  SpaceScene::build_environment(low_end.scene, false);
  EXPECT_FLOAT_EQ(MotionBlurEffect::strength.load(), 1.0f);
}

TEST(SpaceBuild, TheViewOfAnOffscreenWorldGetsTheAntiAliasing) {
  SpaceTree t(METHOD_FORWARD_PLUS);
  auto* view = t.scene->make_child<OffscreenView>("TechRoom", IVec2(256, 256));
  // The build's root is the offscreen view itself, so the anti-aliasing belongs on that view's
  // settings.
  SpaceScene::build_environment(view, false);
  EXPECT_EQ(view->settings().msaa, 4);
  EXPECT_TRUE(view->settings().taa);
  EXPECT_EQ(t.renderer->view().msaa, 1);  // the window's view is not that one
}

TEST(SpaceBuild, SunForSeed) {
  // The seeds include zero, a negative one and 2^53 + 1, which a double cannot hold exactly.
  for (int64_t seed : {0LL, 1LL, 42LL, -7LL, 123456789LL, 9007199254740993LL}) {
    SCOPED_TRACE(seed);
    const Vec3 a = SpaceScene::sun_for_seed(seed), b = SpaceScene::sun_for_seed(seed);
    EXPECT_EQ(a, b);
    EXPECT_NEAR(glm::length(a), 1.0f, 1e-6f);
    // For a unit vector the arcsine of y is the elevation. The range of -0.2 to 0.7 radians is
    // about -11 to 40 degrees, so the sun may stand slightly below the horizon.
    const float el = std::asin(a.y);
    EXPECT_GE(el, -0.2f - 1e-6f);
    EXPECT_LT(el, 0.7f + 1e-6f);
  }
  EXPECT_NE(SpaceScene::sun_for_seed(1), SpaceScene::sun_for_seed(2));
  // Over many seeds the azimuth covers [-2, 2) and nothing beyond.
  float lo = 10.0f, hi = -10.0f;
  // With 400 seeds spread evenly over a width of 4, about ten should land within 0.1 of each end,
  // enough for the two outer checks to hold.
  for (int64_t seed = 0; seed < 400; ++seed) {
    const Vec3 s = SpaceScene::sun_for_seed(seed);
    // The angle is measured from +Z towards +X, so x comes first in atan2.
    const float az = std::atan2(s.x, s.z);
    lo = std::min(lo, az), hi = std::max(hi, az);
  }
  EXPECT_GE(lo, -2.0f - 1e-5f);
  EXPECT_LT(hi, 2.0f + 1e-5f);
  EXPECT_LT(lo, -1.9f);
  EXPECT_GT(hi, 1.9f);
}

TEST(SpaceBuild, FactionAndColourReaders) {
  EXPECT_EQ(SpaceScene::faction_id("friendly"), Faction::FRIENDLY);
  EXPECT_EQ(SpaceScene::faction_id("hostile"), Faction::HOSTILE);
  // Names are matched case-sensitively, and an unknown or empty one gives NEUTRAL, not an error.
  EXPECT_EQ(SpaceScene::faction_id("Hostile"), Faction::NEUTRAL);
  EXPECT_EQ(SpaceScene::faction_id(""), Faction::NEUTRAL);
  // The default's alpha of 0.6 tells it apart from a colour read from three numbers, which gets an
  // alpha of 1.
  const Color def = rgb(0.9f, 0.8f, 0.7f, 0.6f);
  struct Case {
    const char* name;
    Dict v;
    Color want;
  } cases[] = {
      {"three numbers", Dict::array({0.1, 0.2, 0.3}), rgb(0.1f, 0.2f, 0.3f, 1.0f)},
      {"four numbers", Dict::array({0.1, 0.2, 0.3, 0.4}), rgb(0.1f, 0.2f, 0.3f, 0.4f)},
      {"five numbers", Dict::array({0.1, 0.2, 0.3, 0.4, 0.5}), rgb(0.1f, 0.2f, 0.3f, 0.4f)},
      {"integers", Dict::array({1, 0, 0}), rgb(1, 0, 0)},
      {"two numbers", Dict::array({0.1, 0.2}), def},
      {"a text inside", Dict::array({0.1, "x", 0.3}), def},
      {"not an array", Dict("red"), def},
      {"null", Dict(), def},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An array is taken whole or not at all: one text among the numbers gives the full default,
    // never a mixture. A fifth number is ignored.
    expect_color(SpaceScene::_col(c.v, def), c.want);
  }
}

TEST(SpaceBuild, Starfield) {
  SpaceTree t(METHOD_COMPATIBILITY);
  InstancedMesh* a = SpaceScene::build_starfield(t.scene);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name(), "Starfield");
  ASSERT_EQ(a->instance_count(), 1200);
  auto mat = std::dynamic_pointer_cast<SurfaceMaterial>(a->mesh()->surface_material(0));
  ASSERT_NE(mat, nullptr);
  EXPECT_TRUE(mat->unshaded);
  EXPECT_TRUE(mat->vertex_color_as_albedo);
  for (int i = 0; i < 1200; ++i) {
    const Transform tr = a->instance_transform(i);
    // The length of the first basis column is the star's scale along x; the other two axes are not
    // measured.
    const float d = glm::length(tr.origin), s = glm::length(tr.basis[0]);
    const Color c = a->instance_color(i);
    // ASSERT stops at the first bad star, where EXPECT could print a message for each of the 1200.
    ASSERT_GE(d, 3000.0f - 0.01f);
    ASSERT_LT(d, 6000.0f + 0.01f);
    ASSERT_GE(s, 2.0f);
    ASSERT_LT(s, 7.0f);
    ASSERT_GE(c.r, 0.4f);
    ASSERT_LT(c.r, 1.0f);
    ASSERT_EQ(c.r, c.g);
    // Red and green are equal, and blue lies between 0.8 and 1.1 times red, so stars range from
    // slightly yellow to slightly blue.
    ASSERT_GE(c.b, c.r * 0.8f - 1e-6f);
    ASSERT_LT(c.b, c.r * 1.1f + 1e-6f);
  }
  // The same seed gives the same sky; another seed another.
  InstancedMesh* b = SpaceScene::build_starfield(t.scene, 42);
  // The first field was built without a seed and must equal the one for 42, which pins the
  // default. Star 17 serves as a sample for both comparisons.
  InstancedMesh* c = SpaceScene::build_starfield(t.scene, 43);
  EXPECT_EQ(a->instance_transform(17).origin, b->instance_transform(17).origin);
  EXPECT_NE(a->instance_transform(17).origin, c->instance_transform(17).origin);
}

}  // namespace
}  // namespace vx
