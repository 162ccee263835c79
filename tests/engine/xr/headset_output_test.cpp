// Headset output through the null back end: one walk, two recorded eye views while it is on,
// one flat view when it is off or the runtime goes away.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include "engine/io/image.h"
#include "engine/render/mesh_node.h"
#include "engine/render/null_renderer.h"
#include "engine/render/primitives.h"
#include "tests/engine/xr/xr_fixture.h"

namespace vx {
namespace {

using test_support::XrRig;

// The XrRig base is built first, so the tree, head and fake runtime exist when this constructor
// uses them. The box stands 4 m ahead at head height, in view of both eyes.
struct HeadsetScene : XrRig {
  NullRenderer renderer;
  HeadsetScene() {
    head->make_current();
    fake->set_head_pose(Transform::at(Vec3(0.0f, 1.6f, 0.0f)));
    fake->set_eye_size({200, 100});
    auto* box = tree.root()->make_child<MeshNode>("Box", Mesh::from_arrays(make_box({1, 1, 1})));
    box->set_position(Vec3(0.0f, 1.6f, -4.0f));
  }
  // The tree steps before the draw so that the nodes hold this frame's poses. A failed assertion
  // here leaves only this helper, not the calling test.
  void frame() {
    step();
    ASSERT_TRUE(renderer.draw(tree));
  }
};

TEST(HeadsetOutput, DrawsTwoEyesApartByTheEyeDistanceWhileOn) {
  HeadsetScene s;
  s.fake->set_eye_distance(0.07f);
  s.frame();
  EXPECT_EQ(s.renderer.views_drawn(), 1);  // off by default
  EXPECT_EQ(s.fake->calls().eyes_begun, 0);

  s.renderer.set_headset_output(true);
  s.frame();
  ASSERT_EQ(s.renderer.views_drawn(), 2);
  const FrameView& l = s.renderer.eye_frame(0).view;
  const FrameView& r = s.renderer.eye_frame(1).view;
  // With the head unturned, the whole 0.07 m must lie along x, so length and x difference are both
  // checked.
  EXPECT_NEAR(glm::length(r.camera_position - l.camera_position), 0.07f, 1e-5f);
  EXPECT_NEAR(r.camera_position.x - l.camera_position.x, 0.07f, 1e-5f);  // right is to the right
  EXPECT_NEAR(l.camera_position.y, 1.6f, 1e-5f);
  EXPECT_EQ(s.renderer.eye_frame(0).target, s.fake->eye_target(0).get());
  EXPECT_EQ(s.renderer.eye_frame(1).target, s.fake->eye_target(1).get());
  EXPECT_EQ(s.renderer.eye_frame(0).draws.size(), 1u);
  EXPECT_EQ(s.renderer.eye_frame(1).draws.size(), 1u);
  // Two frames have run, but the first was flat and began no eyes.
  EXPECT_EQ(s.fake->calls().eyes_begun, 1);
  EXPECT_EQ(s.fake->calls().eyes_ended, 1);
  Image pair;
  ASSERT_TRUE(s.renderer.read_headset(pair));
  // The eyes are joined side by side, 2 x 200 columns.
  EXPECT_EQ(pair.width, 400);
  EXPECT_EQ(pair.height, 100);

  s.renderer.set_headset_output(false);
  s.frame();
  EXPECT_EQ(s.renderer.views_drawn(), 1);
  EXPECT_EQ(s.renderer.last_frame().target, nullptr);
  EXPECT_FALSE(s.renderer.read_headset(pair));
}

// Headset output stays switched on throughout; only the runtime and then the current camera
// change.
TEST(HeadsetOutput, ALostRuntimeOrAFlatCameraDrawsFlatAtOnce) {
  HeadsetScene s;
  s.renderer.set_headset_output(true);
  s.frame();
  ASSERT_EQ(s.renderer.views_drawn(), 2);
  s.fake->lose_session();
  s.frame();
  EXPECT_EQ(s.renderer.views_drawn(), 1);
  // Still the one pair from the first frame, so the lost session began none.
  EXPECT_EQ(s.fake->calls().eyes_begun, 1);

  // The runtime comes back up first, which leaves the flat camera as the only reason for a single
  // view.
  ASSERT_TRUE(s.fake->initialise());
  auto* flat = s.tree.root()->make_child<Camera>("Chase");
  flat->make_current();
  s.frame();
  EXPECT_EQ(s.renderer.views_drawn(), 1);
}

}  // namespace
}  // namespace vx
