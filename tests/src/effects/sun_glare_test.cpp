// The sun's occlusion by planets and the two glares: what the 2D flare composes for a frame,
// what the 3D glare gives its shader, and which one add_sun_glare makes per renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "engine/core/canvas_layer.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "src/effects/sun_glare.h"
#include "src/effects/sun_glare_3d.h"
#include "tests/src/util/space_test_util.h"

namespace vx {
namespace {

using test_space::SpaceTree;

// A planet of radius r whose centre lies `angle` radians off the sun, `dist` metres from the
// origin.
void planet_off_sun(float angle, float dist, float r) {
  const Vec3 sun = SpaceScene::scene.active_sun;
  const Vec3 side = normalized(glm::cross(sun, UP));
  const Vec3 dir = std::cos(angle) * sun + std::sin(angle) * side;
  SpaceScene::register_planet(test_space::planet(dir * dist, r), true);
}

TEST(SunOcclusion, InsideBehindAndAtTheEdge) {
  test_space::reset_space_scene();
  EXPECT_FLOAT_EQ(SpaceScene::sun_occlusion(Vec3(0)), 0.0f);
  // Inside the sea-level sphere: fully covered, wherever the sun is.
  SpaceScene::register_planet(test_space::planet(Vec3(0, 0, 50), 100.0f), true);
  EXPECT_FLOAT_EQ(SpaceScene::sun_occlusion(Vec3(0)), 1.0f);

  const float dist = 2000.0f, r = 300.0f;
  const float rho = std::asin(r / dist), e = 0.12f * rho + 0.008f;
  struct Case {
    const char* name;
    float angle, want, tol;
  } cases[] = {{"behind the centre", 0.0f, 1.0f, 1e-6f},
               {"inside the edge band", rho - e, 1.0f, 1e-5f},
               {"on the limb", rho, 0.5f, 1e-3f},
               {"at rho + e", rho + e + 1e-5f, 0.0f, 1e-6f},
               {"far off", 1.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_space::reset_space_scene();
    planet_off_sun(c.angle, dist, r);
    EXPECT_NEAR(SpaceScene::sun_occlusion(Vec3(0)), c.want, c.tol);
  }
  // The most covering planet counts, and the backdrop counts like a planet.
  test_space::reset_space_scene();
  planet_off_sun(1.0f, dist, r);
  SpaceScene::scene.backdrop_dir = SpaceScene::scene.active_sun;
  SpaceScene::scene.backdrop_angular_radius = 0.3f;
  EXPECT_FLOAT_EQ(SpaceScene::sun_occlusion(Vec3(0)), 1.0f);
  SpaceScene::scene.backdrop_angular_radius = 0.0f;  // no angle: no backdrop
  EXPECT_FLOAT_EQ(SpaceScene::sun_occlusion(Vec3(0)), 0.0f);
  test_space::reset_space_scene();
}

TEST(SunGlareCompose, GlowVeilAndNothingAwayFromTheSun) {
  EXPECT_FLOAT_EQ(SunGlare::glow_for(0.2f), 0.0f);
  EXPECT_NEAR(SunGlare::glow_for(0.6f), 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(SunGlare::glow_for(1.0f), 1.0f);
  EXPECT_FLOAT_EQ(SunGlare::veil_for(0.55f, 1.0f), 0.0f);
  EXPECT_GT(SunGlare::veil_for(0.6f, 1.0f), 0.0f);

  std::vector<SunGlare::Piece> out;
  const Vec2 view(1920, 1080);
  for (float align : {0.0f, -0.5f}) {
    SunGlare::compose(align, 1.0f, Vec2(100, 100), view, out);
    EXPECT_TRUE(out.empty()) << align;
  }
  SunGlare::compose(0.9f, 0.0005f, Vec2(100, 100), view, out);  // covered
  EXPECT_TRUE(out.empty());

  // Up to 0.55 there is no veil: 3 halos/sparks, the streak, 5 ghosts, the ring.
  SunGlare::compose(0.5f, 1.0f, Vec2(300, 200), view, out);
  ASSERT_EQ(out.size(), 10u);
  EXPECT_NE(out[0].sprite, SunGlare::Sprite::VEIL);
  SunGlare::compose(0.9f, 0.5f, Vec2(300, 200), view, out);
  ASSERT_EQ(out.size(), 11u);
  EXPECT_EQ(out[0].sprite, SunGlare::Sprite::VEIL);
  EXPECT_NEAR(out[0].color.a, SunGlare::veil_for(0.9f, 0.5f) * 0.16f, 1e-6f);
  const float glow = SunGlare::glow_for(0.9f) * 0.5f;
  EXPECT_NEAR(out[1].size.x, 760.0f * (0.7f + 0.5f * glow), 1e-3f);  // k = 1 at 1080
  EXPECT_NEAR(out[1].color.a, 0.34f * glow, 1e-6f);
  EXPECT_EQ(out[4].sprite, SunGlare::Sprite::STREAK);
  EXPECT_NEAR(out[4].size.y, 60.0f, 1e-4f);
  // The ghosts line up from the sun through the centre; the ring sits at 1.8 of the axis.
  const Vec2 sp(300, 200), axis = view * 0.5f - sp;
  EXPECT_NEAR(glm::length(out[5].center - (sp + axis * 0.3f)), 0.0f, 1e-3f);
  EXPECT_NEAR(out[5].size.x, 76.0f, 1e-4f);
  EXPECT_NEAR(glm::length(out[10].center - (sp + axis * 1.8f)), 0.0f, 1e-3f);
  EXPECT_EQ(out[10].sprite, SunGlare::Sprite::RING);

  // With the sun at the screen centre every ghost and the ring collapse onto it; sizes scale
  // with the view height.
  SunGlare::compose(0.99f, 1.0f, Vec2(640, 360), Vec2(1280, 720), out);
  for (size_t i = 5; i < out.size(); ++i)
    EXPECT_NEAR(glm::length(out[i].center - Vec2(640, 360)), 0.0f, 1e-4f) << i;
  EXPECT_NEAR(out[3].size.x, 150.0f * 720.0f / 1080.0f, 1e-3f);
}

TEST(SunGlareCompose, TheFourTextures) {
  SunGlare g;
  struct Case {
    SunGlare::Sprite s;
    int w, h;
  } cases[] = {{SunGlare::Sprite::HALO, 192, 192}, {SunGlare::Sprite::SPARK, 128, 128},
               {SunGlare::Sprite::STREAK, 512, 48}, {SunGlare::Sprite::RING, 192, 192}};
  for (const Case& c : cases) {
    const auto& t = g.texture_of(c.s);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width(), c.w);
    EXPECT_EQ(t->height(), c.h);
  }
  auto alpha = [](const Texture& t, int x, int y) { return t.bytes()[(size_t(y) * t.width() + x) * 4 + 3]; };
  const Texture& halo = *g.texture_of(SunGlare::Sprite::HALO);
  EXPECT_GT(alpha(halo, 96, 96), 240);
  EXPECT_EQ(alpha(halo, 0, 0), 0);
  const Texture& ring = *g.texture_of(SunGlare::Sprite::RING);
  EXPECT_GT(alpha(ring, 96 + int(0.82f * 96), 96), 240);  // brightest on r = 0.82
  EXPECT_LT(alpha(ring, 96, 96), 2);
  const Texture& streak = *g.texture_of(SunGlare::Sprite::STREAK);
  EXPECT_GT(alpha(streak, 256, 24), 230);
  EXPECT_LT(alpha(streak, 256, 0), 1);
  EXPECT_EQ(g.pointer_mode(), PointerMode::IGNORE);
  EXPECT_EQ(g.blend(), CanvasBlend::ADD);
  EXPECT_TRUE(g.redraws_every_frame());
}

Vec2 v2param(const GlslMaterial& m, std::string_view name) { return std::get<Vec2>(*m.param(name)); }
float fparam(const GlslMaterial& m, std::string_view name) { return std::get<float>(*m.param(name)); }

TEST(SunGlare3D, ParametersFollowTheCameraAndThePlanets) {
  SpaceTree t(METHOD_FORWARD_PLUS);
  SpaceScene::scene.active_sun = normalized(Vec3(0, 0, -1));
  auto* glare = static_cast<SunGlare3D*>(SpaceScene::add_sun_glare(t.scene, nullptr));
  ASSERT_NE(glare, nullptr);
  EXPECT_EQ(glare->name(), "SunGlare");
  EXPECT_FALSE(glare->casts_shadow());
  ASSERT_TRUE(glare->custom_bounds().has_value());
  EXPECT_GE(glare->custom_bounds()->size.x, 2.0e6f);
  auto* cam = t.scene->make_child<Camera>();
  cam->set_viewport_size(Vec2(1280, 720));
  t.tree.advance(1.0 / 60.0);
  const GlslMaterial& m = *glare->material();
  EXPECT_TRUE(m.has_shader());
  EXPECT_NEAR(glm::length(v2param(m, "sun_uv") - Vec2(0.5f)), 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(fparam(m, "glow"), 1.0f);
  EXPECT_FLOAT_EQ(fparam(m, "planet_vis"), 1.0f);
  EXPECT_EQ(v2param(m, "screen_px"), Vec2(1280, 720));

  // The sun off to the right: its point on the screen, a weaker glow.
  cam->turn_to(normalized(Vec3(-0.3f, 0, -1)));
  t.tree.advance(1.0 / 60.0);
  const Vec2 uv = v2param(m, "sun_uv");
  EXPECT_GT(uv.x, 0.6f);
  EXPECT_NEAR(uv.y, 0.5f, 1e-3f);
  EXPECT_GT(fparam(m, "glow"), 0.0f);
  EXPECT_LT(fparam(m, "glow"), 1.0f);

  // Looking away: the centre and no glow; a planet in front of the sun: not visible.
  cam->turn_to(Vec3(0, 0, 1));
  SpaceScene::register_planet(test_space::planet(Vec3(0, 0, -2000), 500.0f), true);
  t.tree.advance(1.0 / 60.0);
  EXPECT_EQ(v2param(m, "sun_uv"), Vec2(0.5f));
  EXPECT_FLOAT_EQ(fparam(m, "glow"), 0.0f);
  EXPECT_FLOAT_EQ(fparam(m, "planet_vis"), 0.0f);
}

TEST(SunGlare, TheLowEndGlareOnTheHudLayer) {
  for (const char* method : {METHOD_COMPATIBILITY, METHOD_MOBILE}) {
    SCOPED_TRACE(method);
    SpaceTree t(method);
    SpaceScene::scene.active_sun = normalized(Vec3(0.1f, 0, -1));
    auto* hud = t.tree.root()->make_child<CanvasLayer>("Hud", 50);
    auto* g = dynamic_cast<SunGlare*>(SpaceScene::add_sun_glare(t.scene, hud));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->parent(), hud);
    EXPECT_EQ(g->name(), "SunGlare");
    EXPECT_EQ(g->sun_dir, SpaceScene::scene.active_sun);  // copied once
    SpaceScene::scene.active_sun = Vec3(0, 1, 0);
    EXPECT_NE(g->sun_dir, SpaceScene::scene.active_sun);
    t.scene->make_child<Camera>();
    t.tree.advance(1.0 / 60.0);
    EXPECT_FALSE(g->pieces().empty());
    // Inside a planet: covered, nothing drawn.
    SpaceScene::register_planet(test_space::planet(Vec3(0), 100.0f), true);
    t.tree.advance(1.0 / 60.0);
    EXPECT_TRUE(g->pieces().empty());
  }
  SpaceTree t(METHOD_COMPATIBILITY);
  EXPECT_EQ(SpaceScene::add_sun_glare(t.scene, nullptr), nullptr);
}

}  // namespace
}  // namespace vx
