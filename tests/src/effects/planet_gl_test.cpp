// The planets, the nebula volume, the glare and the portal through the real GL back end,
// offscreen: the ground the planet shader draws against SpaceScene::ground_radius (read back
// as depth), and screenshots of a nebula sky with a gas giant, an earth from space and from
// inside its clouds, and a portal opening. Skips without a GL context.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/canvas_layer.h"
#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/primitives.h"
#include "src/effects/atmo_clouds.h"
#include "src/effects/planet.h"
#include "src/effects/portal.h"
#include "src/effects/sun_glare.h"
#include "tests/src/util/space_test_util.h"
#include "tests/support/gl_test.h"

namespace vx {
namespace {

struct GlScene {
  SceneTree tree;
  GlRenderer* gl = nullptr;
  Node* scene = nullptr;
  Camera* cam = nullptr;

  GlScene(std::unique_ptr<GlRenderer> r, int w, int h) {
    test_space::reset_space_scene();
    tree.make_active();
    gl = r.get();
    tree.services().provide<Renderer>(tree, std::move(r), "Renderer");
    tree.set_view_size(w, h);
    scene = tree.root()->make_child<Node>("Scene");
    cam = scene->make_child<Camera>();
  }
  ~GlScene() { test_space::reset_space_scene(); }

  Image frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) {
      tree.advance(dt);
      if (i + 1 < n) gl->draw(tree);
    }
    return gl->screenshot(tree);
  }
  void save(const Image& img, const char* name) {
    EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/" + name), 0);
  }
};

bool img_empty(const Image& img) { return img.is_empty(); }

int lum(const Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return p[0] + p[1] + p[2];
}

// The drawn ground under a camera that looks at the planet's centre from just above it, at
// directions through vertices of the high mesh, against the processor's ground radius.
TEST(PlanetGl, TheDrawnGroundIsTheGroundShipsStandOn) {
  struct Case {
    const char* preset;
    float style;
  } cases[] = {{"desert", 0.0f}, {"moon", 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    MAKE_GL_OR_SKIP(r, METHOD_COMPATIBILITY, 65, 65);
    GlScene s(std::move(r), 65, 65);
    const float R = 720.0f;
    Planet* planet = SpaceScene::add_planet(s.scene, Vec3(200, -100, -50), R, Dict{{"preset", c.preset}});
    ASSERT_NE(planet, nullptr);
    planet->spin = 0.0f;
    // Turned, so the ground is read in the planet's own frame on both sides.
    planet->set_basis(basis_from_axis_angle(planet->_axis, 0.9f));
    ASSERT_FLOAT_EQ(SpaceScene::zone.style, c.style);
    s.cam->set_fov(20.0f);

    const Planet::MeshSize size = Planet::high_mesh_size(planet->relief, R, false);
    const MeshArrays sphere = make_sphere(R, 2 * R, size.segments, size.rings);
    int checked = 0, off_sea = 0;
    float worst = 0.0f;
    for (size_t i = 777; i < sphere.positions.size(); i += sphere.positions.size() / 9) {
      const Vec3 dir = planet->world_transform().basis * normalized(sphere.positions[i]);
      const Vec3 centre = planet->world_position();
      const Vec3 eye = centre + dir * (1.06f * R);
      s.cam->set_position(eye);
      s.cam->turn_to(centre, std::fabs(dir.y) > 0.9f ? Vec3(1, 0, 0) : UP);
      s.frames(1);
      ASSERT_TRUE(planet->is_high_shown());
      ASSERT_FLOAT_EQ(planet->approach(), 1.0f);
      DepthImage depth;
      ASSERT_TRUE(s.gl->read_depth(depth));
      const float drawn = 1.06f * R - depth.at(32, 32);
      const float cpu = SpaceScene::ground_radius(eye);
      SCOPED_TRACE(testing::Message() << "vertex " << i << " drawn " << drawn << " cpu " << cpu);
      EXPECT_NEAR(drawn, cpu, 0.3f);
      worst = std::max(worst, std::fabs(drawn - cpu));
      off_sea += std::fabs(cpu - R) > 0.2f;
      ++checked;
    }
    EXPECT_GE(checked, 8);
    EXPECT_GE(off_sea, 3);  // the relief shows, so the agreement means something
    std::printf("ground probe %s: %d points, worst %.3f m\n", c.preset, checked, worst);
  }
}

TEST(PlanetGl, ANebulaSkyWithAGasGiant) {
  MAKE_GL_OR_SKIP(r, METHOD_FORWARD_PLUS, 960, 540);
  GlScene s(std::move(r), 960, 540);
  const Vec3 sun = normalized(Vec3(0.9f, 0.25f, -0.55f));  // just off the view, to the right
  SpaceScene::build_environment(s.scene, false, sun,
                                Dict{{"nebula_volume", true},
                                     {"nebula_center", {-1400, 300, -3200}},
                                     {"nebula_radius", 2200},
                                     {"nebula_a", {0.5, 0.15, 0.6}},
                                     {"nebula_b", {0.1, 0.4, 0.7}}});
  Planet* giant = SpaceScene::add_planet(s.scene, Vec3(900, -250, -2600), 600.0f, Dict{{"preset", "jupiter"}});
  ASSERT_NE(giant, nullptr);
  auto* hud = s.tree.root()->make_child<CanvasLayer>("Hud", 10);
  SpaceScene::add_sun_glare(s.scene, hud);
  ASSERT_NE(s.scene->find_child("VolumetricNebula"), nullptr);
  ASSERT_NE(s.scene->find_child("GasGiantPlasma"), nullptr);
  s.cam->turn_to(Vec3(0.05f, 0.02f, -1.0f));
  const Image img = s.frames(4);
  ASSERT_FALSE(img.is_empty());
  s.save(img, "planet_nebula_gas_giant.png");
  // The nebula glows where its region is, against the dark sky to the far left.
  const Vec2 neb = s.cam->to_screen(Vec3(-1400, 300, -3200));
  EXPECT_GT(lum(img, int(neb.x), int(neb.y)), 60);
  // The giant's lit face stands out.
  const Vec3 c = giant->world_position();
  const Vec2 face = s.cam->to_screen(c + normalized(sun + normalized(-c)) * 590.0f);
  EXPECT_GT(lum(img, int(face.x), int(face.y)), 150);
}

TEST(PlanetGl, AnEarthFromSpaceAndFromInsideItsClouds) {
  MAKE_GL_OR_SKIP(r, METHOD_FORWARD_PLUS, 960, 540);
  GlScene s(std::move(r), 960, 540);
  const Vec3 sun = normalized(Vec3(-0.5f, 0.3f, 0.4f));
  SpaceScene::build_environment(s.scene, false, sun, Dict::object());
  Planet* earth = SpaceScene::add_planet(s.scene, Vec3(0, 0, -2600), 900.0f, Dict{{"preset", "earth"}});
  ASSERT_NE(earth->find_child("AtmoShell"), nullptr);
  s.scene->make_child<AtmoClouds>();
  s.cam->turn_to(Vec3(0, 0, -1));
  Image img = s.frames(3);
  ASSERT_FALSE(img.is_empty());
  s.save(img, "planet_earth_space.png");
  // The limb on the day side carries the atmosphere's blue.
  const Vec2 limb = s.cam->to_screen(Vec3(0, 0, -2600) + normalized(Vec3(-1, 0.5f, 0)) * 935.0f);
  const uint8_t* p = img.at(int(limb.x), int(limb.y));
  EXPECT_GT(p[2], p[0] + 20);

  // Down in the day-side atmosphere: the puffs show over the ground.
  const Vec3 up = normalized(sun + Vec3(0, 0.2f, 0));
  s.cam->set_position(earth->world_position() + up * 1000.0f);
  s.cam->turn_to(s.cam->world_position() + normalized(glm::cross(up, Vec3(1, 0, 0))) - up * 0.25f, up);
  SpaceScene::update_nearest_planet(s.cam->world_position());
  img = s.frames(3);
  s.save(img, "planet_earth_clouds.png");
  auto* clouds = s.scene->find<AtmoClouds>("AtmoClouds");
  int shown = 0;
  for (int i = 0; i < clouds->puff_count(); ++i) shown += clouds->puff(i)->is_visible();
  EXPECT_GT(shown, 5);
}

TEST(PlanetGl, APortalOpening) {
  MAKE_GL_OR_SKIP(r, METHOD_FORWARD_PLUS, 640, 480);
  GlScene s(std::move(r), 640, 480);
  SpaceScene::build_environment(s.scene, false, SpaceScene::SUN_DIR, Dict::object());
  auto* portal = s.scene->make_child<Portal>();
  portal->set_position(Vec3(0, 0, -90));
  portal->open(30.0f, rgb(0.55f, 0.6f, 1.0f));
  s.cam->turn_to(Vec3(0, 0, -1));
  const Image img = s.frames(30, 0.05);  // 1.5 s: open, the arc glowing
  ASSERT_FALSE(img.is_empty());
  s.save(img, "portal_open.png");
  // The bright core, well above the sky around the disc.
  EXPECT_GT(lum(img, 320, 240), 600);
  EXPECT_GT(lum(img, 320, 240), lum(img, 320, 20) + 300);
  EXPECT_GT(lum(img, 320, 240), lum(img, 600, 440) + 300);
}

// The 2D flare of the low-end renderers, drawn on the HUD layer over the scene.
TEST(PlanetGl, TheLowEndFlare) {
  MAKE_GL_OR_SKIP(r, METHOD_COMPATIBILITY, 960, 540);
  GlScene s(std::move(r), 960, 540);
  const Vec3 sun = normalized(Vec3(-0.25f, 0.12f, -1.0f));
  SpaceScene::build_environment(s.scene, false, sun, Dict::object());
  auto* hud = s.tree.root()->make_child<CanvasLayer>("Hud", 10);
  auto* glare = dynamic_cast<SunGlare*>(SpaceScene::add_sun_glare(s.scene, hud));
  ASSERT_NE(glare, nullptr);
  s.cam->turn_to(Vec3(0, 0, -1));
  Image with = s.frames(3);
  ASSERT_FALSE(img_empty(with));
  s.save(with, "sun_flare_2d.png");
  ASSERT_FALSE(glare->pieces().empty());
  // A ghost on the far side of the centre lights the dark sky where it sits.
  const SunGlare::Piece& ghost = glare->pieces()[glare->pieces().size() - 2];  // t = 1.45
  const int gx = int(ghost.center.x), gy = int(ghost.center.y);
  glare->hide();
  Image without = s.frames(1);
  EXPECT_GT(lum(with, gx, gy), lum(without, gx, gy) + 6);
}

}  // namespace
}  // namespace vx
