// Headset output through the real GL back end, offscreen: a lit box seen by both eyes of the
// fake headset lands where the eye distance puts it, and the window mirrors the left eye.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/io/image.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "tests/engine/xr/xr_fixture.h"
#include "tests/support/gl_test.h"

namespace vx {
namespace {

struct Blob {
  double x = 0.0;  // mean column of the box's pixels
  int count = 0;
};

// The box's pixels (reddish: the background is blue-black) in columns [from, from + width).
Blob find_box(const Image& img, int from, int width) {
  Blob b;
  for (int y = 0; y < img.height; ++y)
    for (int x = from; x < from + width; ++x) {
      const uint8_t* p = img.at(x, y);
      if (p[0] > 80 && p[0] > p[2] + 40) {
        b.x += x - from;
        ++b.count;
      }
    }
  if (b.count) b.x /= b.count;
  return b;
}

TEST(GlHeadset, ALitBoxAppearsInBothEyesShiftedByTheEyeDistance) {
  MAKE_GL_OR_SKIP(gl, "forward_plus", 320, 240);
  test_support::XrRig rig;
  const int eye = 240;
  const float distance = 0.064f, depth = 0.8f;
  rig.fake->set_eye_size({eye, eye});
  rig.fake->set_eye_distance(distance);
  rig.fake->set_head_pose(Transform::at(Vec3(0.0f, 1.6f, 0.0f)));
  rig.head->make_current();
  Node* root = rig.tree.root();
  auto* env = root->make_child<SceneEnvironment>();
  env->background_color = rgb(0.02f, 0.03f, 0.08f);
  env->ambient_color = rgb(0.3f, 0.3f, 0.35f);
  env->ambient_energy = 0.2f;
  auto* sun = root->make_child<SunLight>();
  sun->set_basis(facing(Vec3(-0.4f, -0.7f, -0.6f)));
  auto* box = root->make_child<MeshNode>("Box", Mesh::from_arrays(make_box({0.2f, 0.2f, 0.2f})));
  auto mat = SurfaceMaterial::make();
  mat->albedo_color = rgb(0.9f, 0.35f, 0.1f);
  box->set_material_override(mat);
  box->set_position(Vec3(0.0f, 1.6f, -depth));
  box->set_basis(basis_from_euler(Vec3(0.4f, 0.6f, 0.0f)));

  gl->set_headset_output(true);
  rig.step();
  ASSERT_TRUE(gl->draw(rig.tree));
  ASSERT_EQ(gl->views_drawn(), 2);
  Image pair;
  ASSERT_TRUE(gl->read_headset(pair));
  ASSERT_EQ(pair.width, 2 * eye);
  ASSERT_EQ(pair.height, eye);
  if (const char* dir = std::getenv("VX_SHOT_DIR")) save_png(pair, std::string(dir) + "/headset_pair.png");

  Blob left = find_box(pair, 0, eye), right = find_box(pair, eye, eye);
  ASSERT_GT(left.count, 200);
  ASSERT_GT(right.count, 200);
  // 90 degrees across 240 pixels: the focal length is 120 px, so the disparity of a point
  // 0.8 m ahead is 0.064 x 120 / 0.8 = 9.6 px, the left eye seeing it further right.
  double expected = distance * (eye / 2.0) / depth;
  EXPECT_NEAR(left.x - right.x, expected, 1.5);

  // The window shows the left eye, fitted into its 320 x 240 between black bars.
  Image window;
  ASSERT_TRUE(gl->read_color(window));
  EXPECT_EQ(window.at(5, 120)[0] + window.at(5, 120)[1] + window.at(5, 120)[2], 0);
  Blob mirror = find_box(window, 40, eye);
  EXPECT_NEAR(mirror.x, left.x, 1.0);

  gl->set_headset_output(false);
  rig.step();
  ASSERT_TRUE(gl->draw(rig.tree));
  EXPECT_EQ(gl->views_drawn(), 1);
  EXPECT_FALSE(gl->read_headset(pair));
}

}  // namespace
}  // namespace vx
