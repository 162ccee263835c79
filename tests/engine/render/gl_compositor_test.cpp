// Compositor passes on the real GL back end, offscreen: that a pass runs after the transparent
// geometry, that the velocity it reads is where things moved, and that a pass that cannot run
// leaves the frame exactly as without it. Each test skips when no GL context can be made.
#include <gtest/gtest.h>

#include "tests/support/gl_test.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/scene_tree.h"
#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/compositor.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/render/shader.h"

namespace vx {
namespace {

std::string data_root() {
  const char* env = std::getenv("VOXMERION_DATA");
  return env ? env : ".";
}

float to_linear(int srgb8) {
  float c = srgb8 / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

class FullPass : public CompositorPass {
 public:
  FullPass(const char* path, ShaderLibrary& lib, bool motion, float strength = 1.0f)
      : CompositorPass(path, CompositorPoint::AFTER_TRANSPARENT, motion), strength(strength) {
    set_library(lib);
  }
  void render(PassFrame& f) override {
    ++calls;
    PassConstants c{float(f.render_size().x), float(f.render_size().y), strength, 8};
    for (int v = 0; v < f.view_count(); ++v)
      if (f.has_color(v)) f.dispatch(v, c, PassFrame::groups_for(f.render_size()));
  }
  float strength;
  int calls = 0;
};

// A grey box in the middle, a half-transparent red quad over its left side, a blue background.
struct GlassScene {
  SceneTree tree;
  SceneEnvironment* env;
  Camera* cam;
  MeshNode* box;
  MeshNode* glass;
  GlassScene() {
    Node* root = tree.root();
    env = root->make_child<SceneEnvironment>();
    env->background_color = rgb(0.05f, 0.1f, 0.4f);
    env->ambient_color = rgb(1, 1, 1);
    env->ambient_energy = 0.3f;
    auto* sun = root->make_child<SunLight>();
    sun->turn_to(Vec3(-0.3f, -0.5f, -1.0f));
    cam = root->make_child<Camera>();
    cam->set_position(Vec3(0, 0, 8));
    cam->set_fov(50.0f);
    auto grey = SurfaceMaterial::make();
    grey->albedo_color = rgb(0.6f, 0.6f, 0.6f);
    box = root->make_child<MeshNode>("Box", Mesh::from_arrays(make_box({2, 2, 2}), grey));
    auto red = SurfaceMaterial::make();
    red->unshaded = true;
    red->albedo_color = rgb(1.0f, 0.1f, 0.05f, 0.5f);
    red->state.blend = BlendMode::ALPHA;
    red->state.depth_write = false;
    glass = root->make_child<MeshNode>("Glass", Mesh::from_arrays(make_quad({2, 4}), red));
    glass->set_position(Vec3(-1.2f, 0, 2));
  }
};

TEST(GlCompositor, InvertPassRunsAfterTheTransparentQuad) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 320, 180);
  EXPECT_TRUE(gl->compute_available());
  ShaderLibrary lib(data_root());
  GlassScene s;
  Image plain = gl->screenshot(s.tree);
  ASSERT_FALSE(plain.is_empty());
  EXPECT_EQ(save_png(plain, "compositor_plain.png"), 0);

  auto pass = std::make_shared<FullPass>("tests/fixtures/render/invert_comp", lib, false);
  s.env->compositor = std::make_shared<Compositor>();
  s.env->compositor->add(pass);
  Image inverted = gl->screenshot(s.tree);
  ASSERT_FALSE(inverted.is_empty());
  EXPECT_EQ(save_png(inverted, "compositor_inverted.png"), 0);
  EXPECT_EQ(pass->calls, 1);

  // Every probe, the glass over the box and over the background included, is the plain
  // frame's linear colour turned over: the glass was already there when the pass ran.
  Vec2 probes[] = {s.cam->to_screen(s.glass->world_position()),               // glass on box
                   s.cam->to_screen(s.glass->world_position() + Vec3(0, 1.7f, 0)),  // glass on sky
                   s.cam->to_screen(Vec3(0.6f, 0, 1)),                         // box alone
                   Vec2(300, 20)};                                             // background
  for (Vec2 p : probes) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    const uint8_t* a = plain.at(int(p.x), int(p.y));
    const uint8_t* b = inverted.at(int(p.x), int(p.y));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(to_linear(b[c]), 1.0f - to_linear(a[c]), 0.02f) << "channel " << c;
  }
  // The glass really is drawn there (its red shows in the plain frame).
  const uint8_t* g = plain.at(int(probes[1].x), int(probes[1].y));
  EXPECT_GT(g[0], g[2]);
}

TEST(GlCompositor, VelocityShowsOnlyWhereSomethingMoved) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 320, 180);
  ShaderLibrary lib(data_root());
  GlassScene s;
  s.glass->set_visible(false);
  auto* still = s.tree.root()->make_child<MeshNode>("Still", Mesh::from_arrays(make_box({1, 1, 1})));
  still->set_position(Vec3(-3, 1, 0));
  // One instance of a field moves, its neighbour does not.
  auto* field = s.tree.root()->make_child<InstancedMesh>("Field", Mesh::from_arrays(make_box({0.6f, 0.6f, 0.6f})));
  field->set_instance_count(2);
  field->set_instance_transform(0, Transform::at(Vec3(2.4f, -1.2f, 0)));
  field->set_instance_transform(1, Transform::at(Vec3(3.4f, -1.2f, 0)));

  auto pass = std::make_shared<FullPass>("tests/fixtures/render/motion_red_comp", lib, true, 0.1f);
  s.env->compositor = std::make_shared<Compositor>();
  s.env->compositor->add(pass);
  ASSERT_TRUE(gl->draw(s.tree));
  s.box->set_position(Vec3(0.3f, 0, 0));  // 0.3 m to the right
  field->set_instance_transform(1, Transform::at(Vec3(3.4f, -0.9f, 0)));
  Image img = gl->screenshot(s.tree);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, "compositor_motion.png"), 0);

  auto red = [&](Vec3 p) {
    Vec2 px = s.cam->to_screen(p);
    return int(img.at(int(px.x), int(px.y))[0]);
  };
  // The box moved about 0.3 m at 8 m: some 8 px here, times 0.1 = 0.8 -> bright red.
  EXPECT_GT(red(Vec3(0.3f, 0, 1)), 150);
  EXPECT_GT(red(Vec3(3.4f, -0.9f, 0.3f)), 100);  // the moved instance
  EXPECT_EQ(red(Vec3(2.4f, -1.2f, 0.3f)), 0);    // its still neighbour
  EXPECT_EQ(red(Vec3(-3, 1, 0.5f)), 0);          // the still box
  EXPECT_EQ(img.at(5, 5)[0], 0);                 // the background
  EXPECT_EQ(img.at(5, 5)[1], 0);

  // The next frame nothing moves: no red anywhere.
  img = gl->screenshot(s.tree);
  int lit = 0;
  for (int y = 0; y < img.height; y += 4)
    for (int x = 0; x < img.width; x += 4) lit += img.at(x, y)[0] > 0;
  EXPECT_EQ(lit, 0);
}

TEST(GlCompositor, PassThatCannotRunLeavesTheFramePixelEqualAndSaysNothing) {
  struct Case {
    const char* method;
    const char* path;
  } cases[] = {
      {METHOD_COMPATIBILITY, "tests/fixtures/render/invert_comp"},  // no compute at all
      {METHOD_FORWARD_PLUS, "tests/fixtures/render/no_such_pass"},  // missing file
      {METHOD_FORWARD_PLUS, "tests/fixtures/render/broken_comp"},   // does not compile
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << " " << c.path);
    MAKE_GL_OR_SKIP(gl, c.method, 160, 90);
    EXPECT_EQ(gl->compute_available(), std::string(c.method) != METHOD_COMPATIBILITY);
    ShaderLibrary lib(data_root());
    GlassScene s;
    Image plain = gl->screenshot(s.tree);
    auto pass = std::make_shared<FullPass>(c.path, lib, true);
    s.env->compositor = std::make_shared<Compositor>();
    s.env->compositor->add(pass);
    testing::internal::CaptureStderr();
    Image with = gl->screenshot(s.tree);
    s.box->set_position(Vec3(0.2f, 0, 0));
    s.box->set_position(Vec3(0, 0, 0));
    Image again = gl->screenshot(s.tree);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(pass->calls, 0);
    EXPECT_FALSE(gl->last_frame().motion_vectors);
    ASSERT_FALSE(with.is_empty());
    EXPECT_TRUE(with.pixels == plain.pixels);
    EXPECT_TRUE(again.pixels == plain.pixels);
  }
}

}  // namespace
}  // namespace vx
