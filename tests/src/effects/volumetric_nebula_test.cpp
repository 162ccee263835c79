// The nebula volume on the null renderer: the mission nebula's parameters, touch mode, the
// gas-giant layer following the zone, the carrier sphere and the noise volume, and removal off
// the high-end renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "src/core/touch.h"
#include "src/effects/volumetric_nebula.h"
#include "tests/src/util/space_test_util.h"

namespace vx {
namespace {

using test_space::SpaceTree;

// A uniform that is missing or holds another type comes back as T(-999), a value no test here
// expects, so the comparison fails with a readable number instead of dereferencing null or
// throwing from std::get.
template <class T>
T param(const GlslMaterial& m, std::string_view name) {
  const UniformValue* v = m.param(name);
  return v && std::holds_alternative<T>(*v) ? std::get<T>(*v) : T(-999);
}
// Colour channels get a small tolerance, but alpha has to be 1 whatever the source colour carried.
void expect_rgb(const Vec4& c, float r, float g, float b) {
  EXPECT_NEAR(c.r, r, 1e-5f);
  EXPECT_NEAR(c.g, g, 1e-5f);
  EXPECT_NEAR(c.b, b, 1e-5f);
  EXPECT_FLOAT_EQ(c.a, 1.0f);
}

TEST(VolumetricNebula, MissionNebulaDefaultsAndValues) {
  SpaceTree t(METHOD_FORWARD_PLUS);
  auto* n = t.scene->make_child<VolumetricNebula>("VolumetricNebula");
  // Both entries are awkward on purpose: a string where a colour belongs must fall back to the
  // default colour, and a four-component colour must lose its 0.4 alpha. The sun vector has length
  // 2 and must reach the shader as a unit vector.
  n->setup(Vec3(0, 2, 0), Dict{{"nebula_a", "bad"}, {"nebula_b", {0.1, 0.2, 0.3, 0.4}}});
  const GlslMaterial& m = *n->material();
  EXPECT_TRUE(m.has_shader());
  EXPECT_EQ(param<Vec3>(m, "sun_dir"), Vec3(0, 1, 0));
  expect_rgb(param<Vec4>(m, "color_a"), 0.3f, 0.1f, 0.55f);
  expect_rgb(param<Vec4>(m, "color_b"), 0.1f, 0.2f, 0.3f);  // alpha dropped
  expect_rgb(param<Vec4>(m, "color_core"), 1.0f, 0.62f, 0.42f);
  EXPECT_EQ(param<Vec3>(m, "region_center"), Vec3(0));
  EXPECT_FLOAT_EQ(param<float>(m, "region_radius"), 2600.0f);
  EXPECT_FLOAT_EQ(param<float>(m, "shell_inner"), 0.0f);
  EXPECT_FLOAT_EQ(param<float>(m, "feature_size"), 1100.0f);
  EXPECT_FLOAT_EQ(param<float>(m, "density"), 1.3f);
  EXPECT_FLOAT_EQ(param<float>(m, "coverage"), 0.58f);
  EXPECT_FLOAT_EQ(param<float>(m, "flow_speed"), 0.05f);
  EXPECT_FLOAT_EQ(param<float>(m, "swirl"), 0.12f);
  EXPECT_EQ(param<int>(m, "steps"), 20);
  EXPECT_EQ(param<int>(m, "light_steps"), 0);
  EXPECT_FALSE(n->is_gas_giant_layer());
  EXPECT_TRUE(n->is_visible());
  // The carrier: a sphere of 8000 m, behind nearer transparent things, following the camera.
  EXPECT_FLOAT_EQ(n->sorting_offset(), -8000.0f);
  EXPECT_FLOAT_EQ(n->extra_cull_margin(), 8000.0f);
  EXPECT_FALSE(n->casts_shadow());
  // The bounds span the diameter, twice the 8000 m radius.
  EXPECT_NEAR(n->mesh()->bounds().size.x, 16000.0f, 1.0f);
  auto* cam = t.scene->make_child<Camera>();
  // The camera is placed before the frame runs, because the sphere takes up its position during
  // the tree's advance.
  cam->set_position(Vec3(50, 60, 70));
  t.tree.advance(1.0 / 60.0);
  EXPECT_EQ(n->world_position(), Vec3(50, 60, 70));

  // A second setup on the same node. The checks below still read through m, so setup has to write
  // into the existing material; replacing it would leave m referring to the old one.
  n->setup(Vec3(1, 0, 0), Dict{{"nebula_center", {1, 2, 3}}, {"nebula_radius", 900}, {"nebula_steps", 9},
                               {"nebula_light", 2}, {"nebula_core", {0.5, 0.5, 0.5}}});
  EXPECT_EQ(param<Vec3>(m, "region_center"), Vec3(1, 2, 3));
  EXPECT_FLOAT_EQ(param<float>(m, "region_radius"), 900.0f);
  EXPECT_EQ(param<int>(m, "steps"), 9);
  EXPECT_EQ(param<int>(m, "light_steps"), 2);
  expect_rgb(param<Vec4>(m, "color_core"), 0.5f, 0.5f, 0.5f);
}

TEST(VolumetricNebula, TouchModeMarchesFewerSteps) {
  SpaceTree t(METHOD_FORWARD_PLUS);
  // Touch has to be active before setup, since the step count is read back straight after it with
  // no frame in between.
  t.tree.services().provide(t.tree, std::make_unique<Touch>())->active = true;
  auto* n = t.scene->make_child<VolumetricNebula>();
  n->setup(SpaceScene::SUN_DIR, Dict::object());
  EXPECT_EQ(param<int>(*n->material(), "steps"), 14);
  // An explicit nebula_steps wins over the touch default: 30 stays 30 and is not lowered to 14.
  n->setup(SpaceScene::SUN_DIR, Dict{{"nebula_steps", 30}});
  EXPECT_EQ(param<int>(*n->material(), "steps"), 30);
  auto* g = t.scene->make_child<VolumetricNebula>("GasGiantPlasma");
  g->setup_atmo(SpaceScene::SUN_DIR);
  // Without touch the same layer takes 24 steps and 3 light steps.
  EXPECT_EQ(param<int>(*g->material(), "steps"), 18);
  EXPECT_EQ(param<int>(*g->material(), "light_steps"), 2);
}

TEST(VolumetricNebula, TheGasGiantLayerFollowsTheZone) {
  SpaceTree t(METHOD_FORWARD_PLUS);
  auto* g = t.scene->make_child<VolumetricNebula>("GasGiantPlasma");
  g->setup_atmo(SpaceScene::SUN_DIR);
  // Held across the later update_atmo calls, which must therefore change this material in place.
  const GlslMaterial& m = *g->material();
  EXPECT_TRUE(g->is_gas_giant_layer());
  EXPECT_FALSE(g->is_visible());
  EXPECT_FLOAT_EQ(param<float>(m, "feature_size"), 240.0f);
  EXPECT_FLOAT_EQ(param<float>(m, "density"), 2.4f);
  EXPECT_FLOAT_EQ(param<float>(m, "coverage"), 0.5f);
  EXPECT_FLOAT_EQ(param<float>(m, "flow_speed"), 1.4f);
  EXPECT_FLOAT_EQ(param<float>(m, "swirl"), 1.0f);
  EXPECT_EQ(param<int>(m, "steps"), 24);
  EXPECT_EQ(param<int>(m, "light_steps"), 3);

  // A terrestrial planet's zone: still hidden.
  SpaceScene::PlanetRecord earth = test_space::planet(Vec3(0), 500.0f);
  SpaceScene::register_planet(earth, false);
  g->update_atmo();
  EXPECT_FALSE(g->is_visible());

  // The ship enters a gas giant's zone: shown and shaped from it.
  SpaceScene::PlanetRecord giant = test_space::planet(Vec3(5000, 0, 0), 1000.0f);
  // The test sets style only on this record, and it is what tells the giant from the planet above.
  giant.style = 1.0f;
  giant.sky_color = rgb(0.35f, 0.6f, 1.0f);
  SpaceScene::register_planet(giant, true);
  // The point is 1200 m from the centre, so 200 m above the 1000 m radius and still inside the
  // 1300 m region checked below. This call selects the zone, so it has to come before update_atmo,
  // which reads it.
  SpaceScene::update_nearest_planet(Vec3(5000, 1200, 0));
  g->update_atmo();
  EXPECT_TRUE(g->is_visible());
  EXPECT_EQ(param<Vec3>(m, "region_center"), Vec3(5000, 0, 0));
  EXPECT_FLOAT_EQ(param<float>(m, "region_radius"), 1300.0f);
  EXPECT_FLOAT_EQ(param<float>(m, "shell_inner"), 1000.0f);
  EXPECT_EQ(param<Vec3>(m, "sun_dir"), SpaceScene::scene.active_sun);
  // Several channels here exceed 1, so the colours must reach the shader unclamped.
  expect_rgb(param<Vec4>(m, "color_a"), 0.595f, 0.9f, 1.7f);
  expect_rgb(param<Vec4>(m, "color_b"), 1.7f, 0.42f, 0.78f);
  expect_rgb(param<Vec4>(m, "color_core"), 2.0f, 1.34f, 1.1f);
  expect_rgb(param<Vec4>(m, "ambient"), 0.21f, 0.33f, 0.62f);

  // Out of every zone: hidden again.
  SpaceScene::update_nearest_planet(Vec3(0, 90000, 0));
  // The giant is still registered; only the change of zone hides the layer.
  g->update_atmo();
  EXPECT_FALSE(g->is_visible());
}

TEST(VolumetricNebula, OffTheHighEndRendererItRemovesItself) {
  for (const char* method : {METHOD_COMPATIBILITY, METHOD_MOBILE}) {
    SCOPED_TRACE(method);
    SpaceTree t(method);
    auto* n = t.scene->make_child<VolumetricNebula>("VolumetricNebula");
    n->setup(SpaceScene::SUN_DIR, Dict::object());
    // After setup the node is still in the tree but has no material. It leaves during the next
    // frame, so n must not be used after the advance, and the check looks it up by name instead.
    EXPECT_EQ(n->material(), nullptr);
    t.tree.advance(1.0 / 60.0);
    EXPECT_EQ(t.scene->find_child("VolumetricNebula"), nullptr);
  }
}

TEST(VolumetricNebula, TheNoiseVolume) {
  auto tex = VolumetricNebula::noise_texture();
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->kind(), Texture::Kind::TEXTURE_3D);
  EXPECT_EQ(tex->width(), 64);
  EXPECT_EQ(tex->height(), 64);
  EXPECT_EQ(tex->depth(), 64);
  EXPECT_TRUE(tex->options().repeat);
  const auto& b = tex->bytes();
  // One byte per voxel, with x running fastest: voxel (1, 2, 3) is at (3 * 64 + 2) * 64 + 1 =
  // 12417.
  ASSERT_EQ(b.size(), 64u * 64u * 64u);
  // The noise has to be stretched over the whole byte range, touching both ends.
  EXPECT_EQ(*std::min_element(b.begin(), b.end()), 0);
  EXPECT_EQ(*std::max_element(b.begin(), b.end()), 255);
  // Seamless: across the wrap the step is no larger than between neighbours inside.
  auto at = [&](int x, int y, int z) { return int(b[(size_t(z) * 64 + y) * 64 + x]); };
  int inside = 0, seam = 0;
  // Every fifth row and slice is enough: 13 * 13 = 169 pairs for each maximum. Only the wrap along
  // x is measured.
  for (int z = 0; z < 64; z += 5)
    for (int y = 0; y < 64; y += 5) {
      inside = std::max(inside, std::abs(at(31, y, z) - at(32, y, z)));
      seam = std::max(seam, std::abs(at(63, y, z) - at(0, y, z)));
    }
  // The slack of 12 allows for the inside figure coming from a single pair of columns, 31 and 32,
  // which may happen to be smoother than the rest.
  EXPECT_LE(seam, inside + 12);
  EXPECT_EQ(VolumetricNebula::noise_texture(), tex);  // made once
}

}  // namespace
}  // namespace vx
