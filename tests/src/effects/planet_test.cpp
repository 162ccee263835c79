// The planet body and the cloud field on the null renderer: the high mesh's size, the
// level-of-detail swap and its hysteresis, the spin and the backdrop's follow; the puffs'
// texture, wrap, fades and their hiding outside a lit atmosphere.
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/primitives.h"
#include "engine/render/texture.h"
#include "src/core/touch.h"
#include "src/effects/atmo_clouds.h"
#include "src/effects/planet.h"
#include "tests/src/util/space_test_util.h"

namespace vx {
namespace {

using test_space::SpaceTree;

TEST(PlanetBody, HighMeshSize) {
  struct Case {
    float relief, radius;
    bool touch;
    int segments, rings;
  } cases[] = {{0.03f, 720.0f, false, 600, 318},   {0.03f, 20000.0f, false, 1100, 583},
               {0.03f, 720.0f, true, 200, 120},    {0.03f, 20000.0f, true, 200, 120},
               {0.0f, 720.0f, false, 240, 127},    {0.03f, 100.0f, false, 240, 127}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.relief << " " << c.radius << " " << c.touch);
    const Planet::MeshSize s = Planet::high_mesh_size(c.relief, c.radius, c.touch);
    EXPECT_EQ(s.segments, c.segments);
    EXPECT_EQ(s.rings, c.rings);
  }
}

struct PlanetScene {
  SpaceTree t{METHOD_FORWARD_PLUS};
  Planet* planet = nullptr;
  Camera* cam = nullptr;
  explicit PlanetScene(bool touch = false) {
    if (touch) t.tree.services().provide(t.tree, std::make_unique<Touch>())->active = true;
    planet = SpaceScene::add_planet(t.scene, Vec3(0), 720.0f, Dict::object());
    cam = t.scene->make_child<Camera>();
  }
  // The camera at the distance where the planet's approach is a.
  void approach(float a) {
    // Invert smooth(t) = a by bisection; the band is 1.12 r to 1.3 r.
    float lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
      const float m = 0.5f * (lo + hi);
      (m * m * (3 - 2 * m) < a ? lo : hi) = m;
    }
    cam->set_position(Vec3(0, 0, 1.3f * 720.0f - lo * (0.18f * 720.0f)));
    t.tree.advance(1.0 / 60.0);
  }
};

TEST(PlanetBody, DetailSwapWithHysteresis) {
  PlanetScene s;
  s.cam->set_position(Vec3(0, 0, 5000));
  s.t.tree.advance(1.0 / 60.0);
  EXPECT_FALSE(s.planet->is_high_shown());
  EXPECT_EQ(s.planet->high_mesh(), nullptr);
  EXPECT_FLOAT_EQ(std::get<float>(*s.planet->material()->param("approach")), 0.0f);

  s.approach(0.04f);  // between the two: still low, nothing built
  EXPECT_FALSE(s.planet->is_high_shown());
  EXPECT_EQ(s.planet->high_mesh(), nullptr);
  s.approach(0.07f);  // above 0.06: the high mesh, built now
  EXPECT_TRUE(s.planet->is_high_shown());
  ASSERT_NE(s.planet->high_mesh(), nullptr);
  EXPECT_EQ(s.planet->mesh(), s.planet->high_mesh());
  EXPECT_EQ(s.planet->mesh()->surface(0).arrays.vertex_count(),
            make_sphere(720, 1440, 600, 318).vertex_count());
  EXPECT_NEAR(std::get<float>(*s.planet->material()->param("approach")), 0.07f, 1e-3f);
  s.approach(0.03f);  // between: stays high
  EXPECT_TRUE(s.planet->is_high_shown());
  s.approach(0.01f);  // below 0.02: low again; the high mesh is kept for next time
  EXPECT_FALSE(s.planet->is_high_shown());
  EXPECT_EQ(s.planet->mesh(), s.planet->low_mesh());
  const auto high = s.planet->high_mesh();
  s.cam->set_position(Vec3(0, 0, 730));  // at the ground: approach 1
  s.t.tree.advance(1.0 / 60.0);
  EXPECT_FLOAT_EQ(s.planet->approach(), 1.0f);
  EXPECT_EQ(s.planet->mesh(), high);
}

TEST(PlanetBody, TouchModesHighMesh) {
  PlanetScene s(true);
  s.cam->set_position(Vec3(0, 0, 740));
  s.t.tree.advance(1.0 / 60.0);
  ASSERT_NE(s.planet->high_mesh(), nullptr);
  EXPECT_EQ(s.planet->mesh()->surface(0).arrays.vertex_count(), make_sphere(720, 1440, 200, 120).vertex_count());
  EXPECT_FLOAT_EQ(std::get<float>(*s.planet->material()->param("detail")), 0.0f);
}

TEST(PlanetBody, SpinOnThePhysicsStepAndTheBackdropFollows) {
  PlanetScene s;
  s.planet->spin = 0.5f;
  const int steps = s.t.tree.advance(1.0);
  ASSERT_GT(steps, 0);
  // Turned about its axis: the axis stays put, a point on the equator moves by spin x time.
  const Mat3 b = s.planet->basis();
  const Vec3 axis = s.planet->_axis;
  EXPECT_NEAR(glm::length(b * axis - axis), 0.0f, 1e-4f);
  const Vec3 eq = normalized(glm::cross(axis, Vec3(0, 0, 1)));
  const float turned = std::acos(std::clamp<float>(glm::dot(b * eq, eq), -1, 1));
  EXPECT_NEAR(turned, 0.5f * float(steps) / float(s.t.tree.ticks_per_second()), 1e-3f);

  Planet* back = SpaceScene::add_backdrop_planet(s.t.scene, Dict{{"dir", {0, 0, -1}}, {"dist", 9000}});
  s.cam->set_position(Vec3(100, 200, 300));
  s.t.tree.advance(1.0 / 60.0);
  EXPECT_NEAR(glm::length(back->world_position() - Vec3(100, 200, 300 - 9000)), 0.0f, 1e-2f);
  EXPECT_FALSE(back->is_high_shown());
  EXPECT_EQ(back->high_mesh(), nullptr);
}

TEST(AtmoCloudsTest, TextureWrapAndFades) {
  EXPECT_NEAR(AtmoClouds::cloud_alpha(Vec2(0.0f, 0.05f)), std::pow(1.0f - 0.05f, 0.45f), 1e-5f);
  EXPECT_FLOAT_EQ(AtmoClouds::cloud_alpha(Vec2(1.0f, 0.0f)), 0.0f);
  EXPECT_FLOAT_EQ(AtmoClouds::cloud_alpha(Vec2(-0.95f, 0.95f)), 0.0f);  // outside every lobe
  auto tex = AtmoClouds::make_texture();
  EXPECT_EQ(tex->width(), 128);
  EXPECT_EQ(tex->height(), 128);

  struct Wrap {
    Vec3 in, out;
  } wraps[] = {{{0, 0, 0}, {0, 0, 0}},           {{360, 0, 0}, {-360, 0, 0}},
               {{-361, 0, 0}, {359, 0, 0}},      {{0, 230.4f, 0}, {0, -230.4f, 0}},
               {{0, -231, 1000}, {0, 229.8f, 280}}, {{1440, 100, -720}, {0, 100, 0}}};
  for (const Wrap& w : wraps) {
    const Vec3 got = AtmoClouds::wrap_offset(w.in);
    SCOPED_TRACE(testing::Message() << w.in.x << "," << w.in.y << "," << w.in.z);
    EXPECT_NEAR(glm::length(got - w.out), 0.0f, 1e-3f);
  }
  EXPECT_FLOAT_EQ(AtmoClouds::distance_fade(10.0f), 0.0f);
  EXPECT_FLOAT_EQ(AtmoClouds::distance_fade(150.0f), 1.0f);
  EXPECT_FLOAT_EQ(AtmoClouds::distance_fade(360.0f), 0.0f);
  EXPECT_GT(AtmoClouds::distance_fade(300.0f), 0.0f);
  EXPECT_LT(AtmoClouds::distance_fade(300.0f), 1.0f);
}

TEST(AtmoCloudsTest, PuffsShowOnlyInALitAtmosphereAndNeverInTheGround) {
  SpaceTree t(METHOD_FORWARD_PLUS);
  auto* clouds = t.scene->make_child<AtmoClouds>();
  t.tree.advance(1.0 / 60.0);
  ASSERT_EQ(clouds->puff_count(), 110);
  for (int i = 0; i < clouds->puff_count(); ++i) {
    EXPECT_FALSE(clouds->puff(i)->is_visible());
    EXPECT_GE(clouds->puff_scale(i), 60.0f);
    EXPECT_LE(clouds->puff_scale(i), 300.0f);
    EXPECT_GE(clouds->puff_alpha(i), 0.3f);
    EXPECT_LE(clouds->puff_alpha(i), 0.8f);
  }
  auto* mat = dynamic_cast<SurfaceMaterial*>(clouds->puff(0)->active_material(0).get());
  ASSERT_NE(mat, nullptr);
  EXPECT_EQ(mat->billboard, BillboardMode::ENABLED);
  EXPECT_TRUE(mat->billboard_keep_scale);
  EXPECT_FALSE(mat->state.depth_write);
  EXPECT_EQ(mat->state.cull, CullMode::NONE);
  EXPECT_TRUE(mat->no_fog);
  EXPECT_TRUE(mat->proximity_fade);
  EXPECT_FLOAT_EQ(mat->proximity_fade_distance, 90.0f);

  // A large smooth planet (no relief) with the sun overhead.
  const float R = 50000.0f;
  SpaceScene::PlanetRecord p = test_space::planet(Vec3(0, -R, 0), R);
  p.displace = 0.0f;
  SpaceScene::register_planet(p, false);
  SpaceScene::scene.active_sun = UP;

  // Outside the atmosphere: nothing; deep inside by day: puffs, none within half a scale of
  // the ground, and the drift moves with the wind.
  clouds->update_for(Vec3(0, 0.31f * R, 0), 0.1f);
  for (int i = 0; i < clouds->puff_count(); ++i) EXPECT_FALSE(clouds->puff(i)->is_visible());
  const Vec3 cp(0, 150, 0);
  const Vec3 drift0 = clouds->drift();
  clouds->update_for(cp, 0.5f);
  EXPECT_NEAR(glm::length(clouds->drift() - drift0 - AtmoClouds::WIND * 0.5f), 0.0f, 1e-3f);
  int shown = 0;
  for (int i = 0; i < clouds->puff_count(); ++i) {
    MeshNode* n = clouds->puff(i);
    const Vec3 off = n->world_position() - cp;
    EXPECT_LT(std::fabs(off.x), 360.01f);
    EXPECT_LT(std::fabs(off.y), 230.41f);
    const float height = glm::length(n->world_position() - SpaceScene::zone.center) - R;
    if (n->is_visible()) {
      ++shown;
      EXPECT_GT(height, 0.5f * clouds->puff_scale(i)) << i;
      EXPECT_GT(clouds->shown_alpha(i), 0.01f);
    }
  }
  EXPECT_GT(shown, 5);

  // The night side: daylight 0, no haze, no puffs.
  SpaceScene::scene.active_sun = -UP;
  clouds->update_for(cp, 0.1f);
  for (int i = 0; i < clouds->puff_count(); ++i) EXPECT_FALSE(clouds->puff(i)->is_visible());
  // Thin haze (below 0.04) hides them too.
  SpaceScene::scene.active_sun = UP;
  SpaceScene::zone.sky_strength = 0.03f;
  clouds->update_for(cp, 0.1f);
  for (int i = 0; i < clouds->puff_count(); ++i) EXPECT_FALSE(clouds->puff(i)->is_visible());
}

TEST(AtmoCloudsTest, TouchModeHasHalfThePuffs) {
  SpaceTree t(METHOD_MOBILE);
  t.tree.services().provide(t.tree, std::make_unique<Touch>())->active = true;
  auto* clouds = t.scene->make_child<AtmoClouds>();
  t.tree.advance(1.0 / 60.0);
  EXPECT_EQ(clouds->puff_count(), 55);
}

}  // namespace
}  // namespace vx
