// The environment work on the real GL back end, offscreen at 1280 x 720: the builder's scene on
// both methods, with pixel checks of what each must and must not draw. Skips without GL.
#include <gtest/gtest.h>

#include "tests/support/gl_test.h"

#include <cmath>

#include "engine/io/image.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/view.h"
#include "tests/engine/render/environment_scene.h"

namespace vx {
namespace {

struct Rgb {
  float r, g, b;
  float sum() const { return r + g + b; }
};

[[maybe_unused]] Rgb patch(const Image& img, Vec2 at, int rad = 3) {
  Rgb s{0, 0, 0};
  int n = 0;
  for (int dy = -rad; dy <= rad; ++dy)
    for (int dx = -rad; dx <= rad; ++dx) {
      int x = std::clamp(int(at.x) + dx, 0, img.width - 1), y = std::clamp(int(at.y) + dy, 0, img.height - 1);
      const uint8_t* p = img.at(x, y);
      s.r += p[0], s.g += p[1], s.b += p[2], ++n;
    }
  return {s.r / n, s.g / n, s.b / n};
}

Image draw_scene(Renderer& r, test_scene::EnvironmentScene& s, int frames = 8) {
  for (int i = 0; i < frames - 1; ++i) r.draw(s.tree);
  return r.screenshot(s.tree);
}

TEST(GlEnvironment, BuilderSceneOnBothMethods) {
  for (const char* method : {METHOD_FORWARD_PLUS, METHOD_COMPATIBILITY}) {
    SCOPED_TRACE(method);
    MAKE_GL_OR_SKIP(gl, method, 1280, 720);
    test_scene::EnvironmentScene s;
    s.build(*gl);
    Image img = draw_scene(*gl, s);
    ASSERT_FALSE(img.is_empty());
    EXPECT_EQ(save_png(img, std::string("environment_") + method + ".png"), 0);
    bool high = std::string(method) == METHOD_FORWARD_PLUS;
    Camera& cam = *s.cam;

    // Shadow: the ground where the sun's light through a box lands, against the ground just
    // beside that shadow.
    Vec3 d = s.sun->direction();
    Vec3 top = s.near_boxes[0]->world_position() + Vec3(0, 0.5f, 0);
    Vec3 shade = top + d * (top.y / -d.y);
    Vec3 side = normalized(Vec3(-d.z, 0, d.x));
    Rgb in_shadow = patch(img, cam.to_screen(shade));
    Rgb beside = patch(img, cam.to_screen(shade + side * 2.6f));
    if (high)
      EXPECT_GT(beside.sum(), in_shadow.sum() + 60) << beside.sum() << " vs " << in_shadow.sum();
    else
      EXPECT_NEAR(beside.sum(), in_shadow.sum(), 20);

    // Glow: a halo just above the bright sphere, none above its dim twin.
    Rgb halo = patch(img, cam.to_screen(s.bright->world_position() + Vec3(0, 1.45f, 0)));
    Rgb none = patch(img, cam.to_screen(s.dim->world_position() + Vec3(0, 1.45f, 0)));
    Rgb sky = patch(img, Vec2(640, 40));
    EXPECT_GT(halo.sum(), none.sum() + 60) << halo.sum() << " vs " << none.sum();
    EXPECT_LT(none.sum(), sky.sum() + 25);

    // Fog: the far box has taken the fog's warm colour; the near ones keep their blue.
    Rgb near = patch(img, cam.to_screen(s.near_boxes[1]->world_position() + Vec3(0, 0, 1.0f)));
    Rgb far = patch(img, cam.to_screen(s.far_box->world_position() + Vec3(0, 0, 6.0f)));
    EXPECT_GT(near.b, near.r);
    EXPECT_GT(far.r, far.b + 10);
    // No sky affect: the background keeps its own dark colour.
    EXPECT_LT(sky.sum(), 60);
  }
}

TEST(GlEnvironment, OffscreenViewShowsOnAMaterialAndRenderScaleStretches) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 640, 360);
  SceneTree tree;
  Node* root = tree.root();
  auto* cam = root->make_child<Camera>();
  cam->set_position(Vec3(0, 0, 3));
  // The view: a green box on red, seen from its own camera, multisampled.
  auto* view = root->make_child<OffscreenView>("Screen", IVec2(256, 256));
  view->settings().msaa = 4;
  auto* venv = view->make_child<SceneEnvironment>();
  venv->background_color = rgb(0.6f, 0.0f, 0.0f);
  venv->ambient_color = rgb(1, 1, 1);
  auto* vcam = view->make_child<Camera>();
  vcam->set_position(Vec3(0, 0, 4));
  auto green = SurfaceMaterial::make();
  green->unshaded = true;
  green->albedo_color = rgb(0.0f, 0.8f, 0.0f);
  auto* vbox = view->make_child<MeshNode>("Box", Mesh::from_arrays(make_box({1.5f, 1.5f, 1.5f}), green));
  (void)vbox;
  // The main world shows the view's picture on a quad, and nothing of the view's world.
  auto screen_mat = SurfaceMaterial::make();
  screen_mat->unshaded = true;
  screen_mat->albedo_texture = view->texture();
  auto* quad = root->make_child<MeshNode>("Quad", Mesh::from_arrays(make_quad({2, 2}), screen_mat));
  (void)quad;
  for (float scale : {1.0f, 0.5f}) {
    SCOPED_TRACE(scale);
    gl->view().render_scale = scale;
    Image img = gl->screenshot(tree);
    ASSERT_EQ(img.width, 640);  // stretched back to the view's size
    ASSERT_EQ(img.height, 360);
    EXPECT_EQ(gl->last_frame().view.size, IVec2(int(640 * scale), int(360 * scale)));
    EXPECT_EQ(save_png(img, scale == 1.0f ? "offscreen_view_on_quad.png" : "offscreen_view_half_scale.png"), 0);
    Rgb centre = patch(img, cam->to_screen(Vec3(0, 0, 0)));
    Rgb edge = patch(img, cam->to_screen(Vec3(-0.9f, 0.9f, 0)));
    Rgb outside = patch(img, Vec2(10, 10));
    EXPECT_GT(centre.g, 150);  // the view's box
    EXPECT_LT(centre.r, 40);
    EXPECT_GT(edge.r, 150);  // the view's background
    EXPECT_LT(edge.g, 40);
    EXPECT_LT(outside.sum(), 10);  // the main world's own black background
  }
}

}  // namespace
}  // namespace vx
