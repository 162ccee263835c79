// The sky on the null renderer: its parameters from the space block, and its frame step — the
// wash, the fog update, the render scale and what leaving the tree puts back.
#include "src/effects/skybox.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "src/core/touch.h"
#include "src/surface/terrain_gen.h"
#include "tests/src/util/space_test_util.h"

namespace vx {
namespace {

using test_space::SpaceTree;

// Null means the parameter was never set on the material, which is how the tests tell an untouched
// shader default from a written value.
const UniformValue* param(const Skybox& sky, const char* name) { return sky.material()->param(name); }

// The parameters are checked right after build_environment, with no frame in between. A missing
// key leaves its parameter unset. A malformed colour is replaced by a fixed fallback colour, while
// a malformed strength or scale and the style "calm" leave theirs unset. Three-component colours
// get alpha 1, and lists of one or two numbers are rejected whole.
TEST(Skybox, ParametersFromTheSpaceBlock) {
  struct Expect {
    const char* param;
    bool set;
    Vec4 value;  // a float in x
  };
  struct Case {
    const char* name;
    Dict space;
    std::vector<Expect> expect;
  } cases[] = {
      {"empty block: the shader's own",
       Dict::object(),
       {{"space_color", false, {}}, {"nebula_a", false, {}}, {"nebula_b", false, {}},
        {"nebula_strength", false, {}}, {"nebula_style", false, {}}, {"nebula_scale", false, {}}}},
      {"every key",
       Dict{{"tint", {0.1, 0.2, 0.3}},
            {"nebula_a", {0.5, 0.4, 0.3, 0.2}},
            {"nebula_b", {0.6, 0.7, 0.8}},
            {"nebula_strength", 1.4},
            {"nebula_style", "dusty"},
            {"nebula_scale", 2.5}},
       {{"space_color", true, {0.1f, 0.2f, 0.3f, 1.0f}},
        {"nebula_a", true, {0.5f, 0.4f, 0.3f, 0.2f}},
        {"nebula_b", true, {0.6f, 0.7f, 0.8f, 1.0f}},
        {"nebula_strength", true, {1.4f, 0, 0, 0}},
        {"nebula_style", true, {1.0f, 0, 0, 0}},
        {"nebula_scale", true, {2.5f, 0, 0, 0}}}},
      {"malformed values",
       Dict{{"tint", {0.1}}, {"nebula_a", "violet"}, {"nebula_b", {1, 2}}, {"nebula_strength", "lots"},
            {"nebula_style", "calm"}, {"nebula_scale", Dict::array()}},
       {{"space_color", true, {0.006f, 0.008f, 0.018f, 1.0f}},
        {"nebula_a", true, {0.3f, 0.1f, 0.55f, 1.0f}},
        {"nebula_b", true, {0.05f, 0.35f, 0.55f, 1.0f}},
        {"nebula_strength", false, {}},
        {"nebula_style", false, {}},
        {"nebula_scale", false, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpaceTree t(METHOD_COMPATIBILITY);
    SpaceScene::build_environment(t.scene, false, SpaceScene::SUN_DIR, c.space);
    const auto* sky = t.scene->find<Skybox>("Skybox");
    ASSERT_NE(sky, nullptr);
    for (const Expect& e : c.expect) {
      SCOPED_TRACE(e.param);
      const UniformValue* v = param(*sky, e.param);
      // Presence is settled first, so the value checks below run only on a parameter that exists.
      ASSERT_EQ(v != nullptr, e.set);
      if (!v) continue;
      if (const float* f = std::get_if<float>(v)) {
        EXPECT_FLOAT_EQ(*f, e.value.x);
      } else {
        ASSERT_TRUE(std::holds_alternative<Vec4>(*v));
        const Vec4 got = std::get<Vec4>(*v);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], e.value[i]);
      }
    }
  }
}

// Touch is provided in both runs and only its active flag differs, so the service merely being
// there must not select the mobile shader. It is provided before the environment is built, since
// the shader is read without stepping the tree.
TEST(Skybox, TouchModeTakesTheLowerDetailTwin) {
  for (bool touch : {false, true}) {
    SCOPED_TRACE(touch);
    SpaceTree t(METHOD_COMPATIBILITY);
    t.tree.services().provide(t.tree, std::make_unique<Touch>())->active = touch;
    SpaceScene::build_environment(t.scene, false);
    const auto* sky = t.scene->find<Skybox>("Skybox");
    ASSERT_TRUE(sky->material()->has_shader());
    EXPECT_EQ(sky->material()->shader()->path(),
              touch ? "shaders/mobile/skybox.glsl" : "shaders/skybox.glsl");
  }
}

// A built scene with a camera, and a radius-1000 planet at the origin as the zone (sea level
// 1000, top 1300); the sun straight overhead of the north pole.
struct SkyScene : SpaceTree {
  explicit SkyScene(const char* method = METHOD_COMPATIBILITY, bool touch = false) : SpaceTree(method) {
    if (touch) tree.services().provide(tree, std::make_unique<Touch>())->active = true;
    SpaceScene::build_environment(scene, false, Vec3(0, 1, 0));
    sky = scene->find<Skybox>("Skybox");
    cam = scene->make_child<Camera>();
  }
  // Strength and style are set on the record before it is registered; the defaults give a planet
  // with a full sky.
  void planet(float sky_strength = 1.0f, float style = 0.0f) {
    SpaceScene::PlanetRecord p = test_space::planet(Vec3(0.0f), 1000.0f);
    p.sky_strength = sky_strength;
    p.style = style;
    SpaceScene::register_planet(p);
  }
  // The camera is placed before the step, so the sky sees the new position within that same frame.
  void frame_at(Vec3 p) {
    cam->set_position(p);
    tree.advance(1.0 / 60.0);
  }
  // Valid only after a frame with a camera; before that the parameter is null and must not be
  // dereferenced.
  float sky_atmo() const { return std::get<float>(*sky->material()->param("sky_atmo")); }
  // The fallback of -1 lies outside the expected values, so a global that was never written shows
  // up as a failure.
  float global(const char* name) const { return renderer->globals().get_float(name, -1.0f); }
  Skybox* sky = nullptr;
  Camera* cam = nullptr;
};

TEST(Skybox, FollowsTheCameraAndWashesInsideAnAtmosphere) {
  struct Case {
    const char* name;
    const char* method;
    bool zone;
    float sky_strength;
    float style;
    Vec3 at;
    // At sea level a = 1, and 1.3 a is capped at 1.0. On the night side the wash is 0. A gas
    // giant's wash is 0.15 with Forward+ but 1.0 on the mobile method.
    float wash;
    // Depends on depth in the zone, not on daylight or air: at sea level 1 - 0.4 x 1 = 0.6, also
    // at night and on the airless moon.
    float scale;
    bool fog;
  } cases[] = {
      {"open space", METHOD_COMPATIBILITY, false, 1.0f, 0.0f, Vec3(0, 5000, 0), 0.0f, 1.0f, false},
      {"above the zone", METHOD_COMPATIBILITY, true, 1.0f, 0.0f, Vec3(0, 1400, 0), 0.0f, 1.0f, false},
      // a = smooth(0.5) = 0.5; wash 1.3 a = 0.65; fill 0.5: 1 - 0.4 x 0.5 = 0.8.
      {"halfway down, day", METHOD_COMPATIBILITY, true, 1.0f, 0.0f, Vec3(0, 1150, 0), 0.65f, 0.8f, true},
      {"sea level, day", METHOD_COMPATIBILITY, true, 1.0f, 0.0f, Vec3(0, 1000, 0), 1.0f, 0.6f, true},
      {"sea level, night", METHOD_COMPATIBILITY, true, 1.0f, 0.0f, Vec3(0, -1000, 0), 0.0f, 0.6f, false},
      {"airless moon", METHOD_COMPATIBILITY, true, 0.0f, 2.0f, Vec3(0, 1000, 0), 0.0f, 0.6f, false},
      {"gas giant, high end", METHOD_FORWARD_PLUS, true, 1.0f, 1.0f, Vec3(0, 1000, 0), 0.15f, 0.6f, true},
      {"gas giant, low end", METHOD_MOBILE, true, 1.0f, 1.0f, Vec3(0, 1000, 0), 1.0f, 0.6f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SkyScene s(c.method);
    if (c.zone) s.planet(c.sky_strength, c.style);
    s.frame_at(c.at);
    EXPECT_EQ(s.sky->world_position(), c.at);
    EXPECT_NEAR(s.sky_atmo(), c.wash, 1e-5f);
    EXPECT_NEAR(s.global("atmo_sky_wash"), c.wash, 1e-5f);
    EXPECT_NEAR(s.renderer->view().render_scale, c.scale, 1e-5f);
    EXPECT_EQ(SpaceScene::scene.env->fog_enabled, c.fog);
    EXPECT_GE(s.global("atmo_haze"), 0.0f);  // written every frame
    // The colour is written whenever a zone with a sky exists, even above its top or at night,
    // where the wash itself is 0.
    EXPECT_EQ(s.sky->material()->param("sky_atmo_color") != nullptr, c.zone && c.sky_strength > 0.01f);
  }
}

TEST(Skybox, RenderScaleOnTouchOnTheFlatWorldAndWhenTheSkyLeaves) {
  {
    SkyScene s(METHOD_COMPATIBILITY, true);
    s.planet();
    s.frame_at(Vec3(0, 1000, 0));
    // The touch floor is 0.5, against 0.6 for the same spot without touch.
    EXPECT_NEAR(s.renderer->view().render_scale, 0.5f, 1e-5f);
  }
  // Walking on the flat surface world keeps the scale near its low value.
  SkyScene s;
  // The same generator drives the world and the camera heights below, so the camera stands just
  // above the real ground at each x.
  auto gen = std::make_shared<const TerrainGen>(1, "earth");
  SpaceScene::begin_flat_surface(gen, Dict{{"atmo_height", 9000.0}});
  for (float x : {0.0f, 400.0f, -2500.0f}) {
    s.frame_at(Vec3(x, gen->ground_height(x, 100.0f) + 2.0f, 100.0f));
    EXPECT_NEAR(s.renderer->view().render_scale, 0.6f, 1e-5f);
  }
  // A value set meanwhile stays while the snapped value does not change.
  s.renderer->view().render_scale = 0.75f;
  // The spot and height change, but the scale still snaps to the value already applied, so nothing
  // is written and 0.75 survives.
  s.frame_at(Vec3(0, gen->ground_height(0.0f, 0.0f) + 3.0f, 0));
  EXPECT_EQ(s.renderer->view().render_scale, 0.75f);
  // Leaving: the view back at 1.0, and the next sky applies its first value.
  s.sky->free_later();
  // The removal is deferred, so a step is needed before the sky leaves the tree. The sky pointer
  // must not be used afterwards.
  s.tree.advance(1.0 / 60.0);
  EXPECT_EQ(s.renderer->view().render_scale, 1.0f);
  // No real scale equals -1, so the next sky sees a change on its first frame and writes its value
  // even if that is 1.0.
  EXPECT_EQ(SpaceScene::scene.rs_applied, -1.0f);
  // Ending the flat world puts the new sky in open space, where the expected scale is 1.0.
  SpaceScene::end_flat_surface();
  SpaceScene::remove_environment(s.scene);
  SpaceScene::build_environment(s.scene, false);
  // Leaving already put 1.0 in the view; setting 0.7 makes the new sky's own write visible.
  s.renderer->view().render_scale = 0.7f;
  s.frame_at(Vec3(0, 0, 0));
  EXPECT_EQ(s.renderer->view().render_scale, 1.0f);
}

// Both checks show the frame step stopping early: the hand-set scale is untouched and sky_atmo was
// never written.
TEST(Skybox, WithoutACameraItDoesNothing) {
  SpaceTree t(METHOD_COMPATIBILITY);
  SpaceScene::build_environment(t.scene, false);
  t.renderer->view().render_scale = 0.7f;
  t.tree.advance(1.0 / 60.0);
  EXPECT_EQ(t.renderer->view().render_scale, 0.7f);
  EXPECT_EQ(t.scene->find<Skybox>("Skybox")->material()->param("sky_atmo"), nullptr);
}

// Two cameras stand at different places, so following the main one would give (0, 0, 50). The sky
// must use the camera of the world it was built in, and write its scale to that view's settings,
// where the preset 0.5 becomes the open-space 1.0.
TEST(Skybox, InAnOffscreenWorldItFollowsThatWorldsCamera) {
  SpaceTree t(METHOD_COMPATIBILITY);
  auto* main_cam = t.scene->make_child<Camera>();
  main_cam->set_position(Vec3(0, 0, 50));
  auto* view = t.scene->make_child<OffscreenView>("TechRoom", IVec2(128, 128));
  auto* cam = view->make_child<Camera>();
  cam->set_position(Vec3(3, 4, 5));
  SpaceScene::build_environment(view, false);
  view->settings().render_scale = 0.5f;
  t.tree.advance(1.0 / 60.0);
  EXPECT_EQ(view->find<Skybox>("Skybox")->world_position(), Vec3(3, 4, 5));
  EXPECT_EQ(view->settings().render_scale, 1.0f);
}

}  // namespace
}  // namespace vx
