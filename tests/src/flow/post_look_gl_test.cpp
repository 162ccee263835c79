// The post-process look through the real GL back end, offscreen: a built scene of white bars
// on grey seen during a fast camera pan on "forward_plus" (the compute blur), the cinematic
// layer's grain, vignette, letterbox and camera blur on "gl_compatibility", and the same pan
// in VR, which gets neither. Each test skips when no GL context can be made. The PNGs go to the test's
// temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "tests/support/gl_test.h"

#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/ui/ui_stage.h"
#include "src/effects/motion_blur_effect.h"
#include "src/ship/camera_rig.h"
#include "tests/src/flow/cinematic_test_util.h"
#include "tests/src/util/space_test_util.h"

namespace vx {
namespace {

constexpr int W = 640, H = 360;
constexpr float PAN = 0.05f;  // radians in one frame: a fast pan, about 30 px here

int lum(const Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return p[0] + p[1] + p[2];
}

double mean_lum(const Image& img, int x0, int y0, int w, int h) {
  double s = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) s += lum(img, x, y);
  return s / (w * h);
}

// How sharp the bars' edges are: the steepest step over two pixels along a row through the
// bars, averaged over rows. A sharp edge steps from background to bar at once; a blurred one
// ramps over the motion.
double edge_steepness(const Image& img) {
  double sum = 0;
  int rows = 0;
  for (int y = H / 2 - 30; y <= H / 2 + 30; y += 5, ++rows) {
    int steepest = 0;
    for (int x = 0; x + 2 < W; ++x) steepest = std::max(steepest, std::abs(lum(img, x + 2, y) - lum(img, x, y)));
    sum += steepest;
  }
  return sum / rows;
}

// A mission-style built scene on a grey background: white bars ahead, the sky taken out so the
// background is flat.
struct LookScene {
  SceneTree tree;
  GlRenderer* gl = nullptr;
  Node* scene = nullptr;
  CameraRig* cam = nullptr;
  CinematicPost* post = nullptr;

  bool start(const char* method, bool vr, bool with_post, std::string* why) {
    test_space::reset_space_scene();
    tree.make_active();
    tree.set_ticks_per_second(60);
    tree.set_view_size(W, H);
    auto r = test_support::make_gl(method, W, H, why);
    if (!r) return false;
    gl = r.get();
    tree.services().provide<Renderer>(tree, std::move(r), "Renderer");
    tree.services().provide(tree, std::make_unique<UiStage>(), "UiStage");
    test_flow::give_settings(tree, "post_look");
    if (vr) tree.services().provide(tree, std::make_unique<XRMode>(), "XRMode")->active = true;
    scene = tree.root()->make_child<Node>("Mission");
    SpaceScene::build_environment(scene, false);
    if (Node* sky = scene->find_child("Skybox")) sky->free_later();
    SpaceScene::scene.env->background_color = rgb(0.18f, 0.18f, 0.18f);
    SpaceScene::scene.env->glow_enabled = false;  // keeps the bars' edges where they are
    auto white = SurfaceMaterial::make();
    white->unshaded = true;
    white->albedo_color = rgb(0.9f, 0.9f, 0.9f);
    for (int i = -4; i <= 4; ++i) {
      auto* bar = scene->make_child<MeshNode>("Bar", Mesh::from_arrays(make_box({0.6f, 3.0f, 0.6f}), white));
      bar->set_position(Vec3(float(i) * 2.0f, 0.0f, -10.0f));
    }
    cam = scene->make_child<CameraRig>();
    cam->set_fov(60.0f);
    if (with_post) post = tree.root()->make_child<CinematicPost>();
    tree.advance(1.0 / 60.0);
    return true;
  }
  ~LookScene() {
    test_space::reset_space_scene();
    MotionBlurEffect::set_strength(1.0f);
  }

  // A few still frames (so the anti-aliasing history is of a still picture), then one turned
  // by `pan`, which is read back.
  Image pan(float pan) {
    cam->set_basis(Mat3(1.0f));
    for (int i = 0; i < 4; ++i) {
      tree.advance(1.0 / 60.0);
      gl->draw(tree);
    }
    cam->set_basis(Mat3(glm::rotate(Mat4(1.0f), pan, Vec3(0, 1, 0))));
    tree.advance(1.0 / 60.0);
    return gl->screenshot(tree);
  }
};

std::string shot(const char* name) { return std::string(testing::TempDir()) + "/" + name; }

TEST(PostLookGl, AFastPanBlursOnForwardPlus) {
  LookScene s;
  std::string why;
  if (!s.start(METHOD_FORWARD_PLUS, false, true, &why)) GTEST_SKIP() << "no GL context here: " << why;
  ASSERT_TRUE(SpaceScene::scene.env->compositor);
  ASSERT_EQ(SpaceScene::scene.env->compositor->passes().size(), 1u);
  MotionBlurEffect::set_strength(0.0f);
  const Image sharp = s.pan(PAN);
  MotionBlurEffect::set_strength(1.0f);
  const Image blurred = s.pan(PAN);
  const Image still = s.pan(0.0f);
  ASSERT_FALSE(blurred.is_empty());
  EXPECT_EQ(save_png(sharp, shot("post_pan_sharp.png")), 0);
  EXPECT_EQ(save_png(blurred, shot("post_pan_blur.png")), 0);
  EXPECT_EQ(save_png(still, shot("post_still.png")), 0);
  const double e_sharp = edge_steepness(sharp), e_blur = edge_steepness(blurred),
               e_still = edge_steepness(still);
  std::printf("edge steepness: pan unblurred %.0f, pan blurred %.0f, still %.0f\n", e_sharp, e_blur, e_still);
  EXPECT_LT(e_blur, 0.5 * e_sharp);
  EXPECT_GT(e_still, 0.8 * e_sharp) << "a still camera does not blur";
}

TEST(PostLookGl, GrainVignetteAndBarsOnCompatibility) {
  LookScene s;
  std::string why;
  if (!s.start(METHOD_COMPATIBILITY, false, false, &why)) GTEST_SKIP() << "no GL context here: " << why;
  const Image plain = s.pan(0.0f);
  s.post = s.tree.root()->make_child<CinematicPost>();
  s.cam->cinematic = true;
  for (int i = 0; i < 30; ++i) s.tree.advance(1.0 / 60.0);
  ASSERT_FLOAT_EQ(s.post->letterbox(), 1.0f);
  const Image look = s.pan(0.0f);
  ASSERT_FALSE(look.is_empty());
  EXPECT_EQ(save_png(plain, shot("post_compat_plain.png")), 0);
  EXPECT_EQ(save_png(look, shot("post_compat_look.png")), 0);
  // The bars: 0.11 of the height each, black.
  const int bar = int(std::lround(0.11 * H));
  EXPECT_LT(mean_lum(look, 0, 0, W, bar - 2), 3.0);
  EXPECT_LT(mean_lum(look, 0, H - bar + 2, W, bar - 2), 3.0);
  EXPECT_GT(mean_lum(look, 0, bar + 2, W, 4), 60.0);
  // The vignette: the corners of the picture (just inside the bars) darker than its middle
  // background, which the plain shot has alike.
  const double corner = mean_lum(look, 0, bar + 2, 12, 12), middle = mean_lum(look, W / 2 - 6, bar + 40, 12, 12);
  EXPECT_LT(corner, 0.85 * middle) << corner << " vs " << middle;
  EXPECT_NEAR(mean_lum(plain, 0, bar + 2, 12, 12), mean_lum(plain, W / 2 - 6, bar + 40, 12, 12), 3.0);
  // The grain: neighbouring background pixels differ where the plain shot is flat.
  auto roughness = [](const Image& img) {
    double d = 0;
    for (int x = W / 2 - 60; x < W / 2 + 60; ++x) d += std::abs(lum(img, x + 1, 70) - lum(img, x, 70));
    return d / 120.0;
  };
  EXPECT_GT(roughness(look), 4.0);
  EXPECT_LT(roughness(plain), 0.5);
}

TEST(PostLookGl, TheLayerBlursASteadyPanOnCompatibility) {
  LookScene s;
  std::string why;
  if (!s.start(METHOD_COMPATIBILITY, false, true, &why)) GTEST_SKIP() << "no GL context here: " << why;
  const Image still = s.pan(0.0f);
  // Each step turns on by PAN: the layer's blur builds up over a few steps.
  for (int i = 1; i <= 5; ++i) {
    s.cam->set_basis(Mat3(glm::rotate(Mat4(1.0f), PAN * float(i), Vec3(0, 1, 0))));
    s.tree.advance(1.0 / 60.0);
  }
  ASSERT_GT(glm::length(s.post->blur_dir()), 0.02f);
  const Image panning = s.gl->screenshot(s.tree);
  ASSERT_FALSE(panning.is_empty());
  EXPECT_EQ(save_png(panning, shot("post_compat_pan.png")), 0);
  const double e_still = edge_steepness(still), e_pan = edge_steepness(panning);
  std::printf("edge steepness on compatibility: still %.0f, panning %.0f\n", e_still, e_pan);
  EXPECT_LT(e_pan, 0.6 * e_still);
}

TEST(PostLookGl, InVrNeitherBlurNorLayer) {
  LookScene s;
  std::string why;
  if (!s.start(METHOD_FORWARD_PLUS, true, true, &why)) GTEST_SKIP() << "no GL context here: " << why;
  EXPECT_TRUE(!SpaceScene::scene.env->compositor || SpaceScene::scene.env->compositor->passes().empty());
  EXPECT_EQ(s.tree.root()->find_child("CinematicPost"), nullptr);
  const Image img = s.pan(PAN);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, shot("post_vr_pan.png")), 0);
  std::printf("edge steepness in VR: %.0f\n", edge_steepness(img));
  EXPECT_GT(edge_steepness(img), 140.0);  // a blurred pan gives about 80, a sharp one about 200
  EXPECT_NEAR(mean_lum(img, 0, 0, 12, 12), mean_lum(img, W / 2 - 6, 40, 12, 12), 3.0);
}

}  // namespace
}  // namespace vx
