// The planet builder on the null renderer: presets and the merged configuration, the planet
// shader's parameters, the zone record, the shell and the ring, the backdrop planet (and the
// paths its texture may come from), and the build's nebula volumes and default planet.
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/render/texture.h"
#include "src/effects/planet.h"
#include "src/effects/volumetric_nebula.h"
#include "src/util/planet_shaders.h"
#include "tests/src/util/space_test_util.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

using test_space::SpaceTree;

// A missing parameter and one of another type both read as NaN. NaN equals nothing, so the float
// comparison fails the test instead of std::get throwing.
float fparam(const GlslMaterial& m, std::string_view name) {
  const UniformValue* v = m.param(name);
  return v && std::holds_alternative<float>(*v) ? std::get<float>(*v) : NAN;
}
// Colours are stored as Vec4. A Vec3 parameter such as "sun_dir" would read as NaN here, which is
// why the tests fetch that one directly.
Vec4 cparam(const GlslMaterial& m, std::string_view name) {
  const UniformValue* v = m.param(name);
  return v && std::holds_alternative<Vec4>(*v) ? std::get<Vec4>(*v) : Vec4(NAN);
}
// The result is null both when no child has the name and when the child is not a MeshNode, so
// callers check it before use. The parent itself must not be null.
MeshNode* child_mesh(Node* n, std::string_view name) { return dynamic_cast<MeshNode*>(n->find_child(name)); }

// An empty configuration means the earth preset, and this test pins its full set of defaults.
// Lengths scale from the radius passed in: for 500 the atmosphere top is 650 (1.3 times), the
// floor 520 (1.04 times) and the drawn shell 535 (1.07 times).
TEST(PlanetBuilder, TheZoneRecordAndShaderOfAnEmptyConfiguration) {
  SpaceTree t(METHOD_FORWARD_PLUS);
  const Vec3 pos(100, -20, 300);
  Planet* p = SpaceScene::add_planet(t.scene, pos, 500.0f, Dict::object());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name(), "Planet");
  EXPECT_EQ(p->parent(), t.scene);
  EXPECT_FLOAT_EQ(p->spin, 0.008f);
  EXPECT_FLOAT_EQ(p->surface_radius, 500.0f);
  EXPECT_FLOAT_EQ(p->atmo_top_radius, 650.0f);
  EXPECT_FLOAT_EQ(p->relief, 0.03f);
  EXPECT_FALSE(p->casts_shadow());
  EXPECT_FLOAT_EQ(p->extra_cull_margin(), 1000.0f);
  // A new planet starts on its low-detail mesh. The next check compares vertex counts alone, so it
  // pins the sphere's 48 by 28 subdivision but not its size.
  EXPECT_EQ(p->mesh(), p->low_mesh());
  EXPECT_EQ(p->mesh()->surface(0).arrays.vertex_count(), make_sphere(500, 1000, 48, 28).vertex_count());

  // The list of planets is shared state that outlives a test. A size of exactly 1 also shows that
  // nothing from an earlier test is left in it.
  ASSERT_EQ(SpaceScene::scene.planets.size(), 1u);
  const SpaceScene::PlanetRecord& r = SpaceScene::scene.planets[0];
  expect_vec(r.center, pos, 1e-5f);
  EXPECT_FLOAT_EQ(r.surface, 500.0f);
  EXPECT_FLOAT_EQ(r.floor, 520.0f);
  EXPECT_FLOAT_EQ(r.top, 650.0f);
  EXPECT_FLOAT_EQ(r.spin, 0.008f);
  expect_vec(r.axis, normalized(Vec3(0.12f, 1.0f, 0.0f)), 1e-5f);
  EXPECT_FLOAT_EQ(r.sky_strength, 1.0f);
  expect_vec(Vec3(r.sky_color), Vec3(0.35f, 0.6f, 1.0f), 1e-5f);
  EXPECT_FLOAT_EQ(r.scale, 3.5f);
  EXPECT_FLOAT_EQ(r.displace, 0.03f);
  EXPECT_FLOAT_EQ(r.style, 0.0f);
  EXPECT_TRUE(r.has_water);
  EXPECT_FALSE(r.lava);
  EXPECT_EQ(r.node.get(), p);
  // Current at once, with the node.
  EXPECT_TRUE(SpaceScene::zone.active);
  EXPECT_EQ(SpaceScene::zone.planet.get(), p);
  EXPECT_FLOAT_EQ(SpaceScene::zone.surface, 500.0f);

  const GlslMaterial& m = *p->material();
  EXPECT_TRUE(m.has_shader());
  // The shader must get the sun direction currently in force, whatever its value, since no
  // environment was built here to set one.
  expect_vec(std::get<Vec3>(*m.param("sun_dir")), SpaceScene::scene.active_sun, 1e-5f);
  EXPECT_FLOAT_EQ(fparam(m, "style"), 0.0f);
  EXPECT_FLOAT_EQ(fparam(m, "surface_scale"), 3.5f);
  EXPECT_FLOAT_EQ(fparam(m, "displace_amount"), 0.03f);
  EXPECT_FLOAT_EQ(fparam(m, "cloud_amount"), 0.55f);
  EXPECT_FLOAT_EQ(fparam(m, "atmo_strength"), 1.0f);
  EXPECT_FLOAT_EQ(fparam(m, "detail"), 1.0f);
  EXPECT_FLOAT_EQ(fparam(m, "has_water"), 1.0f);
  EXPECT_FLOAT_EQ(fparam(m, "lava"), 0.0f);
  expect_vec(Vec3(cparam(m, "ocean")), Vec3(0.02f, 0.1f, 0.3f), 1e-5f);
  expect_vec(Vec3(cparam(m, "atmo")), Vec3(0.35f, 0.6f, 1.0f), 1e-5f);

  // The shell, with its own shader and radii; no ring on an earth.
  MeshNode* shell = child_mesh(p, "AtmoShell");
  ASSERT_NE(shell, nullptr);
  auto* sm = dynamic_cast<GlslMaterial*>(shell->active_material(0).get());
  ASSERT_NE(sm, nullptr);
  EXPECT_TRUE(sm->has_shader());
  EXPECT_FLOAT_EQ(fparam(*sm, "r_in"), 500.0f);
  // The drawn shell ends at 535, far below the record's top of 650. The two radii serve different
  // purposes and must not be swapped.
  EXPECT_FLOAT_EQ(fparam(*sm, "r_out"), 535.0f);
  EXPECT_FLOAT_EQ(fparam(*sm, "strength"), 1.0f);
  EXPECT_FALSE(shell->casts_shadow());
  EXPECT_EQ(p->find_child("PlanetRing"), nullptr);
}

TEST(PlanetBuilder, PresetsAndTheMergedConfiguration) {
  struct Case {
    const char* name;
    Dict cfg;
    // These three are expected results. In the table the moon is the one row without a shell, and
    // also the one whose sky strength is 0. Water can be overridden apart from the preset: mars is
    // dry until "water" is set to 1.0.
    bool shell, ring, water;
    float sky_strength, style;
    // A value given in the configuration replaces the preset's, as the desert row shows with its
    // grey ocean. A colour that cannot be read becomes white, and does not fall back to the
    // preset's ocean.
    Vec3 ocean;
  } cases[] = {
      {"moon", Dict{{"preset", "moon"}}, false, false, true, 0.0f, 2.0f, {0.16f, 0.16f, 0.17f}},
      {"unknown is earth", Dict{{"preset", "pluto"}}, true, false, true, 1.0f, 0.0f, {0.02f, 0.1f, 0.3f}},
      {"mars with water", Dict{{"preset", "mars"}, {"water", 1.0}}, true, false, true, 0.45f, 0.0f, {0.3f, 0.14f, 0.08f}},
      {"mars", Dict{{"preset", "mars"}}, true, false, false, 0.45f, 0.0f, {0.3f, 0.14f, 0.08f}},
      {"saturn", Dict{{"preset", "saturn"}}, true, true, true, 1.0f, 1.0f, {0.55f, 0.44f, 0.26f}},
      {"cfg wins", Dict{{"preset", "desert"}, {"style", 2.0}, {"ocean", {0.5, 0.5, 0.5}}, {"rings", true}},
       true, true, false, 1.0f, 2.0f, {0.5f, 0.5f, 0.5f}},
      {"bad colour is white", Dict{{"ocean", "blue"}}, true, false, true, 1.0f, 0.0f, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is read at index 0 below, so each case needs a new tree that starts with an empty
    // planet list.
    SpaceTree t(METHOD_FORWARD_PLUS);
    Planet* p = SpaceScene::add_planet(t.scene, Vec3(0), 300.0f, c.cfg);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->find_child("AtmoShell") != nullptr, c.shell);
    EXPECT_EQ(p->find_child("PlanetRing") != nullptr, c.ring);
    const SpaceScene::PlanetRecord& r = SpaceScene::scene.planets.at(0);
    EXPECT_EQ(r.has_water, c.water);
    EXPECT_FLOAT_EQ(r.sky_strength, c.sky_strength);
    EXPECT_FLOAT_EQ(r.style, c.style);
    // The shader has no bool here: the record's flag arrives as a float of 1 or 0, and the two
    // must agree.
    EXPECT_FLOAT_EQ(fparam(*p->material(), "has_water"), c.water ? 1.0f : 0.0f);
    expect_vec(Vec3(cparam(*p->material(), "ocean")), c.ocean, 1e-5f);
  }
  // Preset names are case-sensitive. Because an unknown name quietly builds an earth, this query
  // is how a caller can tell a misspelt preset from a real one.
  EXPECT_TRUE(SpaceScene::has_planet_preset("neptune"));
  EXPECT_FALSE(SpaceScene::has_planet_preset("Earth"));
}

// The ring's plane normal (its local +Y) and its radii from the mesh.
struct RingShape {
  Vec3 normal;
  // Smallest and largest distance of a vertex from the ring's centre, in the mesh's own space, so
  // the node's rotation does not affect them.
  float inner, outer;
};
RingShape ring_shape(MeshNode* ring) {
  // The start values lie outside any real ring, so the first vertex replaces both. The normal
  // comes from the node's local basis and matches the world's only while the parents are
  // unrotated.
  RingShape s{normalized(ring->basis() * UP), 1e30f, 0.0f};
  for (const Vec3& v : ring->mesh()->surface(0).arrays.positions) {
    s.inner = std::min(s.inner, glm::length(v));
    s.outer = std::max(s.outer, glm::length(v));
  }
  return s;
}

TEST(PlanetBuilder, SaturnsRingAndATiltOfZero) {
  SpaceTree t(METHOD_FORWARD_PLUS);
  Planet* saturn = SpaceScene::add_planet(t.scene, Vec3(0), 1000.0f, Dict{{"preset", "saturn"}});
  auto* ring = child_mesh(saturn, "PlanetRing");
  ASSERT_NE(ring, nullptr);
  const RingShape s = ring_shape(ring);
  // For a radius of 1000 the ring reaches from 1.4 to 2.45 times the planet's radius.
  EXPECT_NEAR(s.inner, 1400.0f, 0.01f);
  EXPECT_NEAR(s.outer, 2450.0f, 0.01f);
  // Rolled 7 degrees about Z, then tilted 24 about X.
  const Vec3 want = basis_from_axis_angle(RIGHT, glm::radians(24.0f)) *
                    (basis_from_axis_angle(Vec3(0, 0, 1), glm::radians(7.0f)) * UP);
  // The rightmost rotation acts first. The roll takes UP to about (-0.122, 0.993, 0) and the tilt
  // then to about (-0.122, 0.907, 0.404). Swapping the two would give a different normal.
  expect_vec(s.normal, want, 1e-5f);
  EXPECT_FALSE(ring->casts_shadow());
  EXPECT_FLOAT_EQ(ring->extra_cull_margin(), 2450.0f);
  // 96 segments of two triangles each, with no vertices shared between triangles.
  EXPECT_EQ(ring->mesh()->surface(0).arrays.vertex_count(), 96u * 6u);
  auto* rm = dynamic_cast<SurfaceMaterial*>(ring->active_material(0).get());
  ASSERT_NE(rm, nullptr);
  EXPECT_EQ(rm->render_priority, 1);
  EXPECT_EQ(rm->state.blend, BlendMode::ALPHA);
  // The ring is flat, so without this setting it would vanish when seen from one of its sides.
  EXPECT_EQ(rm->state.cull, CullMode::NONE);
  EXPECT_TRUE(rm->unshaded);
  ASSERT_NE(rm->albedo_texture, nullptr);
  EXPECT_EQ(rm->albedo_texture->width(), 512);
  // The gradient's stops: transparent at both edges, the dense band near 0.6.
  const auto& f = rm->albedo_texture->floats();
  // Maps 0 to 1 onto the 512 texels of the first row and picks the alpha, the fourth float of a
  // texel. For 0.6, 306.6 rounds to texel 307, which is float 1231.
  auto alpha_at = [&](float e) { return f[size_t(std::lround(e * 511)) * 4 + 3]; };
  EXPECT_NEAR(alpha_at(0.0f), 0.0f, 0.01f);
  EXPECT_NEAR(alpha_at(0.6f), 0.86f, 0.01f);
  EXPECT_NEAR(alpha_at(0.4f), 0.04f, 0.01f);
  EXPECT_NEAR(alpha_at(1.0f), 0.0f, 0.01f);

  SpaceTree t2(METHOD_FORWARD_PLUS);
  // The preset here has no ring, so giving "rings" as an object switches one on, just as true
  // does. The tilt of 0 must count as a given value: treating it as absent would bring back the 24
  // degrees.
  Planet* flat = SpaceScene::add_planet(t2.scene, Vec3(0), 100.0f, Dict{{"rings", Dict{{"tilt", 0}}}});
  auto* ring2 = child_mesh(flat, "PlanetRing");
  ASSERT_NE(ring2, nullptr);
  expect_vec(ring_shape(ring2).normal, basis_from_axis_angle(Vec3(0, 0, 1), glm::radians(7.0f)) * UP, 1e-5f);
}

TEST(PlanetBuilder, NoZoneWaitsAndPosAndRadiusOverride) {
  SpaceTree t(METHOD_FORWARD_PLUS);
  // The position and radius in the configuration beat the arguments, so the origin and 400 passed
  // here have no effect. "no_zone" holds back just the immediate activation; the planet is still
  // recorded.
  Planet* p = SpaceScene::add_planet(t.scene, Vec3(0), 400.0f,
                                     Dict{{"no_zone", true}, {"pos", {10, 20, 30}}, {"radius", 250}, {"spin", 0.02}});
  EXPECT_FALSE(SpaceScene::zone.active);
  ASSERT_EQ(SpaceScene::scene.planets.size(), 1u);
  expect_vec(p->world_position(), Vec3(10, 20, 30), 1e-5f);
  EXPECT_FLOAT_EQ(SpaceScene::scene.planets[0].surface, 250.0f);
  EXPECT_FLOAT_EQ(SpaceScene::scene.planets[0].spin, 0.02f);
  // The point lies 300 from the centre, 50 above the surface of 250. The recorded planet becomes
  // the zone as soon as the nearest one is looked up from there.
  SpaceScene::update_nearest_planet(Vec3(10, 20, 30 + 300));
  EXPECT_TRUE(SpaceScene::zone.active);
}

TEST(PlanetBuilder, BackdropPlanetAndItsTexturePath) {
  SpaceTree t(METHOD_FORWARD_PLUS);
  Planet* b = SpaceScene::add_backdrop_planet(t.scene, Dict::object());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->name(), "BackdropPlanet");
  EXPECT_FLOAT_EQ(b->spin, 0.004f);
  expect_vec(b->follow_dir, normalized(Vec3(-0.5f, -0.45f, -0.75f)), 1e-5f);
  EXPECT_FLOAT_EQ(b->follow_dist, 11000.0f);
  // A backdrop has no surface to approach: its radius stays 0 and it is not recorded, so it cannot
  // become the zone.
  EXPECT_FLOAT_EQ(b->surface_radius, 0.0f);
  EXPECT_FLOAT_EQ(b->extra_cull_margin(), 14000.0f);
  EXPECT_TRUE(SpaceScene::scene.planets.empty());
  EXPECT_EQ(b->find_child("AtmoShell"), nullptr);
  expect_vec(SpaceScene::scene.backdrop_dir, b->follow_dir, 1e-5f);
  // The angle is the arcsine of 7000 / 11000, which is half the cull margin over the follow
  // distance.
  EXPECT_NEAR(SpaceScene::scene.backdrop_angular_radius, 0.6898f, 1e-4f);
  const GlslMaterial& m = *b->material();
  EXPECT_TRUE(m.has_shader());
  expect_vec(Vec3(cparam(m, "atmo")), Vec3(0.45f, 1.0f, 0.6f), 1e-5f);
  EXPECT_FLOAT_EQ(cparam(m, "atmo").a, 1.0f);

  // The texture comes only from the packed textures folder: everything else keeps the
  // shader's own albedo.
  struct PathCase {
    const char* path;
    bool ok;
  } paths[] = {{"textures/planet_green.png", true}, {"textures/sub/a.png", true},
               {"../textures/a.png", false},        {"textures/../data/x.png", false},
               {"/etc/passwd", false},              {"models/a.png", false},
               {"textures/", false},                {"textures\\..\\x.png", false}};
  for (const PathCase& c : paths) {
    SCOPED_TRACE(c.path);
    // A path must begin with "textures/", name something after it and contain no step upwards. The
    // check works on the text, so the backslash form fails like the others.
    EXPECT_EQ(SpaceScene::is_backdrop_texture_path(c.path), c.ok);
  }
  SpaceTree t2(METHOD_FORWARD_PLUS);
  // A refused texture leaves "albedo" unset, and the planet is still built. The direction is
  // normalised from (0, 0, 2). With radius 5 over distance 1 the ratio must be limited to 1,
  // because the arcsine of 5 would be NaN.
  Planet* b2 = SpaceScene::add_backdrop_planet(
      t2.scene, Dict{{"texture", "../../../../etc/hostname"}, {"dir", {0, 0, 2}}, {"dist", 0}, {"radius", 5}});
  EXPECT_EQ(b2->material()->param("albedo"), nullptr);
  expect_vec(b2->follow_dir, Vec3(0, 0, 1), 1e-5f);
  // A distance of 0 counts as 1 m for the angle: the planet fills half the sky.
  EXPECT_NEAR(SpaceScene::scene.backdrop_angular_radius, PI / 2, 1e-4f);
}

TEST(PlanetBuilder, TheBuildsNebulaVolumesAndDefaultPlanet) {
  struct Case {
    const char* method;
    // The first flag is the request, the other two the expected outcome. The plasma needs no
    // request, while the nebula needs both the request and the high-end method.
    bool nebula_asked, nebula, plasma;
  } cases[] = {{METHOD_FORWARD_PLUS, false, false, true},
               {METHOD_FORWARD_PLUS, true, true, true},
               {METHOD_COMPATIBILITY, true, false, false},
               {METHOD_MOBILE, true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << " nebula " << c.nebula_asked);
    SpaceTree t(c.method);
    SpaceScene::build_environment(t.scene, true, SpaceScene::SUN_DIR, Dict{{"nebula_volume", c.nebula_asked}});
    t.tree.advance(1.0 / 60.0);  // frees what removed itself
    EXPECT_EQ(t.scene->find_child("VolumetricNebula") != nullptr, c.nebula);
    EXPECT_EQ(t.scene->find_child("GasGiantPlasma") != nullptr, c.plasma);
    // The default planet appears with every one of these methods, so it must not be tied to the
    // high-end ones.
    auto* planet = t.scene->find<Planet>("Planet");
    ASSERT_NE(planet, nullptr);
    expect_vec(planet->world_position(), Vec3(1700, -350, -2400), 1e-5f);
    EXPECT_FLOAT_EQ(planet->surface_radius, 720.0f);
    EXPECT_TRUE(SpaceScene::zone.active);
    EXPECT_EQ(SpaceScene::zone.planet.get(), planet);
  }
  // The block's "planet" is the default planet's configuration.
  SpaceTree t(METHOD_COMPATIBILITY);
  // The inner block goes through the same reader as a direct add_planet call, so "no_zone" and the
  // moon's missing shell work here too.
  SpaceScene::build_environment(t.scene, true, SpaceScene::SUN_DIR,
                                Dict{{"planet", Dict{{"preset", "moon"}, {"no_zone", true}}}});
  EXPECT_FALSE(SpaceScene::zone.active);
  EXPECT_EQ(t.scene->find<Planet>("Planet")->find_child("AtmoShell"), nullptr);
  SpaceTree t2(METHOD_COMPATIBILITY);
  // The second argument decides whether the default planet is built. With false there is neither a
  // node nor a record.
  SpaceScene::build_environment(t2.scene, false);
  EXPECT_EQ(t2.scene->find_child("Planet"), nullptr);
  EXPECT_TRUE(SpaceScene::scene.planets.empty());
}

// The planet shader is put together with the noise in front: it parses and carries both.
TEST(PlanetBuilder, ThePlanetShaderCarriesTheNoise) {
  auto m = planet_shaders::load_with_noise(planet_shaders::PLANET);
  // The message guards against a null shader, so a missing file is reported instead of crashing
  // while the failure text is made.
  ASSERT_TRUE(m->has_shader()) << (m->shader() ? m->shader()->error() : "missing");
  // One string comes from the noise and the other from the planet's own source. Finding both in
  // the common part shows that the two texts were joined before parsing.
  EXPECT_NE(m->shader()->common().find("float pn_warped("), std::string::npos);
  EXPECT_NE(m->shader()->common().find("uniform float approach"), std::string::npos);
  EXPECT_TRUE(m->shader()->has_vertex());
  auto again = planet_shaders::load_with_noise(planet_shaders::PLANET);
  EXPECT_EQ(again->shader(), m->shader());  // parsed once
  EXPECT_NE(again.get(), m.get());          // each planet its own parameters
  // A file that does not exist still gives a material, just one without a shader, so callers test
  // has_shader() and not the pointer.
  EXPECT_FALSE(planet_shaders::load_with_noise("shaders/no_such_planet")->has_shader());
}

}  // namespace
}  // namespace vx
