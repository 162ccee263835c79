// The environment's sky: where the front end puts its draw, what the null back end keeps for
// the ambient, and, on the real GL back end offscreen, that the sky fills only the background
// and that the ambient is the sky's mean colour, taken again when its parameters change.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/null_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/scene_sky.h"
#include "tests/support/gl_test.h"

namespace vx {
namespace {

// A sky of one colour above the horizon and another below it.
const char* SKY = R"(#pragma render no_depth_write cull_none
uniform vec4 up_col = vec4(0.5, 0.25, 0.1, 1.0);
uniform vec4 down_col = vec4(0.5, 0.25, 0.1, 1.0);
#vertex
void main() {
  vec4 p = inverse(vx_projection) * vec4(vx_position.xy, 0.0, 1.0);
  vx_v_world_position = vx_camera_position + mat3(vx_inv_view) * (p.xyz / p.w);
  gl_Position = vx_far_clip(vec4(vx_position.xy, 0.0, 1.0));
}
#fragment
void main() {
  vec3 d = normalize(vx_v_world_position - vx_camera_position);
  vx_frag_color = vec4(vx_sky_fog(d.y >= 0.0 ? up_col.rgb : down_col.rgb), 1.0);
}
)";

struct SkyScene {
  SceneTree tree;
  Camera* cam = nullptr;
  SceneEnvironment* env = nullptr;
  MeshNode* box = nullptr;
  MeshNode* glass = nullptr;
  std::shared_ptr<GlslMaterial> sky = std::make_shared<GlslMaterial>();

  SkyScene() {
    sky->set_shader(Shader::parse("shaders/test_sky.glsl", SKY));
    env = tree.root()->make_child<SceneEnvironment>();
    env->background_color = rgb(1.0f, 0.0f, 1.0f);
    env->ambient_color = rgb(0.1f, 0.2f, 0.3f);
    env->ambient_energy = 2.0f;
    env->sky_material = sky;
    env->ambient_from_sky = true;
    cam = tree.root()->make_child<Camera>();
    cam->set_position(Vec3(0.0f, 0.0f, 10.0f));
    auto unlit = SurfaceMaterial::make();
    unlit->unshaded = true;
    unlit->albedo_color = rgb(0.0f, 0.0f, 1.0f);
    box = tree.root()->make_child<MeshNode>("Box", Mesh::from_arrays(make_box(Vec3(2.0f))));
    box->set_material_override(unlit);
    auto see_through = SurfaceMaterial::make();
    see_through->state.blend = BlendMode::ALPHA;
    see_through->albedo_color = Color(1.0f, 1.0f, 1.0f, 0.3f);
    glass = tree.root()->make_child<MeshNode>("Glass", Mesh::from_arrays(make_quad(Vec2(1.0f))));
    glass->set_position(Vec3(3.0f, 0.0f, 0.0f));
    glass->set_material_override(see_through);
  }
};

TEST(SceneSky, DrawnAfterTheOpaqueWorldBeforeTheTransparentOne) {
  SkyScene s;
  NullRenderer r({64, 64});
  ASSERT_TRUE(r.draw(s.tree));
  const auto& calls = r.submissions();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].pass, DrawPass::OPAQUE);
  EXPECT_NE(calls[0].material, s.sky.get());
  EXPECT_EQ(calls[1].material, s.sky.get());
  EXPECT_EQ(calls[1].pass, DrawPass::OPAQUE);
  EXPECT_EQ(calls[1].mesh, scene_sky::triangle().get());
  EXPECT_FALSE(calls[1].casts_shadow);
  EXPECT_EQ(calls[1].node_count, 0u);
  EXPECT_EQ(calls[1].instance_count, 1u);
  EXPECT_EQ(calls[2].pass, DrawPass::TRANSPARENT);
  // No pictures to capture: the ambient stays the colour given, times the energy.
  const FrameLights& l = r.last_frame().lights;
  EXPECT_FLOAT_EQ(l.ambient.b, 0.3f);
  EXPECT_FLOAT_EQ(l.ambient_energy, 2.0f);

  // Nothing to draw it with, or nothing to draw it for: no sky.
  struct Case {
    const char* what;
    std::function<void(SkyScene&)> change;
  } cases[] = {
      {"no material", [](SkyScene& k) { k.env->sky_material = nullptr; }},
      {"no shader", [](SkyScene& k) { k.sky->set_shader(nullptr); }},
      {"a broken shader", [](SkyScene& k) { k.sky->set_shader(Shader::parse("x", "void main() {}")); }},
      {"no camera", [](SkyScene& k) { k.cam->free_later(); k.tree.advance(0.0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SkyScene k;
    c.change(k);
    ASSERT_TRUE(r.draw(k.tree));
    for (const DrawCall& d : r.submissions()) EXPECT_NE(d.material, k.sky.get());
  }
}

TEST(SceneSky, TheMeanOfAPicture) {
  const uint8_t px[] = {255, 255, 255, 255, 0, 0, 0, 255, 188, 188, 188, 255, 188, 0, 255, 0};
  const Vec3 m = scene_sky::mean_linear(px, 4);
  EXPECT_NEAR(m.x, (1.0f + 0.0f + 0.5029f + 0.5029f) / 4.0f, 1e-3f);
  EXPECT_NEAR(m.y, (1.0f + 0.5029f) / 4.0f, 1e-3f);
  EXPECT_NEAR(m.z, (1.0f + 0.5029f + 1.0f) / 4.0f, 1e-3f);
  EXPECT_EQ(scene_sky::mean_linear(nullptr, 3), Vec3(0.0f));
}

TEST(SceneSkyGl, FillsTheBackgroundAndLightsTheAmbient) {
  for (const char* method : {METHOD_FORWARD_PLUS, METHOD_COMPATIBILITY}) {
    SCOPED_TRACE(method);
    MAKE_GL_OR_SKIP(gl, method, 96, 64);
    SkyScene s;
    s.glass->hide();
    // The box in the middle, the sky all round it.
    const Image img = gl->screenshot(s.tree);
    ASSERT_FALSE(img.is_empty());
    const uint8_t* corner = img.at(2, 2);  // sky: sRGB of (0.5, 0.25, 0.1)
    EXPECT_NEAR(corner[0], 188, 2);
    EXPECT_NEAR(corner[1], 137, 2);
    EXPECT_NEAR(corner[2], 89, 2);
    const uint8_t* mid = img.at(48, 32);  // the box
    EXPECT_LT(mid[0], 10);
    EXPECT_GT(mid[2], 240);
    const Color a = gl->last_frame().lights.ambient;
    EXPECT_NEAR(a.r, 0.5f, 0.01f);
    EXPECT_NEAR(a.g, 0.25f, 0.01f);
    EXPECT_NEAR(a.b, 0.1f, 0.01f);
    EXPECT_FLOAT_EQ(gl->last_frame().lights.ambient_energy, 2.0f);

    // Half white, half black: the mean is grey; and it follows every change of the sky.
    s.sky->set_param("up_col", rgb(1.0f, 1.0f, 1.0f));
    s.sky->set_param("down_col", rgb(0.0f, 0.0f, 0.0f));
    gl->draw(s.tree);
    const Color half = gl->last_frame().lights.ambient;
    EXPECT_NEAR(half.r, 0.5f, 0.02f);
    EXPECT_NEAR(half.g, 0.5f, 0.02f);

    // Off: the colour given.
    s.env->ambient_from_sky = false;
    gl->draw(s.tree);
    EXPECT_FLOAT_EQ(gl->last_frame().lights.ambient.b, 0.3f);
  }
}

}  // namespace
}  // namespace vx
