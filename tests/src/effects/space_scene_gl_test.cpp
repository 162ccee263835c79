// A built scene through the real GL back end, offscreen: the sky, the sun, stars and a planet
// stand-in from a mission-style space block, then the same sky from inside an atmosphere; and
// the planet noise as the GPU computes it against the processor's. Skips without a GL context.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "tests/support/keep_gl_driver.h"

#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/render/shader.h"
#include "src/effects/skybox.h"
#include "src/util/planet_noise.h"
#include "tests/src/util/space_test_util.h"

namespace vx {
namespace {

std::unique_ptr<GlRenderer> make_gl(const char* method, int w, int h, std::string* why) {
  RendererOptions o;
  o.method = method;
  o.width = w;
  o.height = h;
  o.window = WindowMode::OFFSCREEN;
  return GlRenderer::create(o, why);
}

int lum(const Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return p[0] + p[1] + p[2];
}

// A mission's kind of space block.
Dict mission_space() {
  return Dict{{"tint", {0.004, 0.005, 0.012}},
              {"ambient", {0.28, 0.32, 0.5}},
              {"nebula_a", {0.45, 0.12, 0.5}},
              {"nebula_b", {0.06, 0.3, 0.6}},
              {"nebula_strength", 0.9},
              {"nebula_style", "dusty"}};
}

struct GlSpace {
  SceneTree tree;
  GlRenderer* gl = nullptr;
  Node* scene = nullptr;
  Camera* cam = nullptr;
  MeshNode* planet = nullptr;

  bool start(std::string* why) {
    test_space::reset_space_scene();
    tree.make_active();
    auto r = make_gl(METHOD_FORWARD_PLUS, 1280, 720, why);
    if (!r) return false;
    gl = r.get();
    tree.services().provide<Renderer>(tree, std::move(r), "Renderer");
    tree.set_view_size(1280, 720);
    scene = tree.root()->make_child<Node>("Mission");
    SpaceScene::build_environment(scene, false, Vec3(-0.3f, 0.12f, -1.0f), mission_space());
    SpaceScene::build_starfield(scene);
    // The planet builder's planet is not here yet: a plain lit sphere where the default one
    // goes, with its zone record.
    auto mat = SurfaceMaterial::make();
    mat->albedo_color = rgb(0.18f, 0.4f, 0.62f);
    mat->roughness = 0.8f;
    planet = scene->make_child<MeshNode>("Planet", Mesh::from_arrays(make_sphere(720, 1440, 48, 28), mat));
    planet->set_position(Vec3(1700, -350, -2400));
    planet->set_cast_shadow(false);
    SpaceScene::PlanetRecord p = test_space::planet(planet->position(), 720.0f);
    p.node = planet;
    SpaceScene::register_planet(p, true);
    cam = scene->make_child<Camera>();
    cam->turn_to(Vec3(0.12f, -0.02f, -1.0f));
    return true;
  }
  ~GlSpace() { test_space::reset_space_scene(); }

  Image frames(int n) {
    for (int i = 0; i < n; ++i) {
      tree.advance(1.0 / 60.0);
      if (i + 1 < n) gl->draw(tree);
    }
    return gl->screenshot(tree);
  }
};

TEST(SpaceSceneGl, SkySunStarsAndPlanetFromASpaceBlock) {
  GlSpace s;
  std::string why;
  if (!s.start(&why)) GTEST_SKIP() << "no GL context here: " << why;
  Image img = s.frames(6);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/space_scene.png"), 0);

  // The sun: a disc that saturates where active_sun points.
  const Vec2 sun_px = s.cam->to_screen(s.cam->world_position() + SpaceScene::scene.active_sun * 5000.0f);
  ASSERT_GT(sun_px.x, 0);
  ASSERT_LT(sun_px.x, 1280);
  EXPECT_GT(lum(img, int(sun_px.x), int(sun_px.y)), 700);
  // The planet's lit side stands out from the sky beside it.
  // (halfway between the sun and the camera, as seen from the planet's centre: lit and in view)
  const Vec3 centre = s.planet->world_position();
  const Vec3 n = normalized(SpaceScene::scene.active_sun + normalized(s.cam->world_position() - centre));
  const Vec2 lit = s.cam->to_screen(centre + n * 700.0f);
  const Vec2 beside = s.cam->to_screen(s.planet->world_position() + Vec3(0, 1100, 0));
  EXPECT_GT(lum(img, int(lit.x), int(lit.y)), lum(img, int(beside.x), int(beside.y)) + 60);
  // The sky away from the sun: dark, not black, and starry: many small points much brighter
  // than what is around them.
  long sum = 0;
  int stars = 0, pixels = 0;
  for (int y = 8; y < 250; ++y)
    for (int x = 640; x < 1270; ++x) {
      const int l = lum(img, x, y);
      sum += l;
      ++pixels;
      if (l > 120 && l > 2 * lum(img, x - 4, y) + 40 && l > 2 * lum(img, x + 4, y) + 40 &&
          l > 2 * lum(img, x, y - 4) + 40)
        ++stars;
    }
  const double mean = double(sum) / pixels;
  EXPECT_GT(mean, 3.0);
  EXPECT_LT(mean, 110.0);
  EXPECT_GT(stars, 15);
}

TEST(SpaceSceneGl, InsideADaylitAtmosphereTheSkyTurnsBlue) {
  GlSpace s;
  std::string why;
  if (!s.start(&why)) GTEST_SKIP() << "no GL context here: " << why;
  // Stand on the planet's sunlit side, just above sea level, looking along the horizon.
  const Vec3 up = SpaceScene::scene.active_sun;
  s.cam->set_position(s.planet->world_position() + up * 740.0f);
  s.cam->turn_to(s.cam->world_position() + normalized(glm::cross(up, Vec3(1, 0, 0))) + up * 0.4f, up);
  SpaceScene::update_nearest_planet(s.cam->world_position());  // what the player's ship does
  ASSERT_TRUE(SpaceScene::zone.active);
  Image img = s.frames(4);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/space_scene_atmosphere.png"), 0);
  const uint8_t* sky = img.at(640, 60);
  EXPECT_GT(sky[2], 120);
  EXPECT_GT(sky[2], sky[0] + 40);
  EXPECT_LT(s.gl->view().render_scale, 1.0f);
}

// The planet shaders' noise (shaders/lib/planet_noise.glsl) drawn per pixel and read back
// against the processor's functions: the drawn ground and ground_radius must agree.
TEST(SpaceSceneGl, TheGpuNoiseMatchesTheProcessors) {
  std::string why;
  auto gl = make_gl(METHOD_COMPATIBILITY, 96, 64, &why);
  if (!gl) GTEST_SKIP() << "no GL context here: " << why;
  std::ifstream in(ShaderLibrary::shared().data_root() + "/shaders/lib/planet_noise.glsl");
  ASSERT_TRUE(in.good());
  std::stringstream lib;
  lib << in.rdbuf();
  const std::string text = "#pragma render cull_none no_depth_test\n#fragment\n" + lib.str() + R"(
void main() {
  vec2 f = gl_FragCoord.xy;
  float w = pn_warped(vec3(f * 0.045, 1.3));
  float m = pn_moon(normalize(vec3(f * 0.02 - vec2(0.9, 0.6), 1.0)), 3.5) * 0.5 + 0.5;
  float v = pn_value(vec3(f * 0.13, 7.7));
  vx_frag_color = vec4(w, clamp(m, 0.0, 1.0), v, 1.0);
}
)";
  auto shader = Shader::parse("planet_noise_probe.glsl", text);
  ASSERT_TRUE(shader->ok()) << shader->error();
  auto mat = std::make_shared<GlslMaterial>();
  mat->state = shader->render_state();
  mat->set_shader(shader);

  SceneTree tree;
  tree.set_view_size(96, 64);
  auto* cam = tree.root()->make_child<Camera>();
  auto* quad = tree.root()->make_child<MeshNode>("Quad", Mesh::from_arrays(make_quad({8, 8}), mat));
  quad->set_position(Vec3(0, 0, -1));
  (void)cam;
  Image img = gl->screenshot(tree);
  ASSERT_FALSE(img.is_empty());
  auto to_linear = [](uint8_t c) {
    const float s = c / 255.0f;
    return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
  };
  int checked = 0;
  for (int y = 2; y < 64; y += 7)
    for (int x = 3; x < 96; x += 9) {
      const Vec2 f(x + 0.5f, 64 - y - 0.5f);  // rows of the image start at the top
      const float w = planet_noise::warped(Vec3(f * 0.045f, 1.3f));
      const float m = std::clamp<float>(planet_noise::moon(normalized(Vec3(f * 0.02f - Vec2(0.9f, 0.6f), 1.0f)), 3.5f) * 0.5f + 0.5f, 0, 1);
      const float v = planet_noise::value(Vec3(f * 0.13f, 7.7f));
      const uint8_t* p = img.at(x, y);
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_NEAR(to_linear(p[0]), w, 0.012f);
      EXPECT_NEAR(to_linear(p[1]), m, 0.012f);
      EXPECT_NEAR(to_linear(p[2]), v, 0.012f);
      ++checked;
    }
  EXPECT_GT(checked, 80);
}

}  // namespace
}  // namespace vx
