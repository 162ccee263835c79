/*
 * Checks the helpers that measure, scale and frame models for the developer scenes, mostly on
 * boxes whose sizes can be worked out by hand. Bounds drive both the scaling of a model to a
 * length and the distance of the camera. The framing and loading tests open a mission in a
 * GameWorld, as they need a running tree; the others work on loose nodes.
 */
#include "src/dev/dev_measures.h"

#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "tests/src/ship/model_fixture.h"
#include "tests/support/game_world.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

// A node holding one box of the given size at an offset.
std::unique_ptr<WorldNode> box_node(Vec3 size, Vec3 offset = Vec3(0.0f)) {
  auto root = std::make_unique<WorldNode>("Subject");
  auto* m = root->make_child<MeshNode>("Box", Mesh::from_arrays(make_box(size)));
  m->set_position(offset);
  return root;
}

TEST(DevMeasures, FitBoundsAndTriangles) {
  auto subject = box_node(Vec3(2.0f, 1.0f, 4.0f));
  subject->set_scale(Vec3(3.0f));
  ASSERT_TRUE(dev::fit_to_length(subject.get(), 8.5f));
  // The longest side is 4, so the scale becomes 8.5 / 4 = 2.125 whatever it was before.
  EXPECT_NEAR(subject->transform().scale().x, 8.5f / 4.0f, 1e-5f);  // replaced, not multiplied
  subject->set_scale(Vec3(2.0f));
  ASSERT_TRUE(dev::fit_to_length(subject.get(), 8.0f, 0.001f, true));
  // The side is measured without the node's own scale: 8 / 4 = 2, times the 2 already set, gives
  // 4.
  EXPECT_NEAR(subject->transform().scale().x, 4.0f, 1e-5f);  // multiplied
  // Below the floor nothing is scaled (a flat or empty model would blow up).
  auto tiny = box_node(Vec3(0.0005f));
  EXPECT_FALSE(dev::fit_to_length(tiny.get(), 8.0f, 0.001f));
  EXPECT_EQ(tiny->transform().scale(), Vec3(1.0f));

  auto placed = box_node(Vec3(2.0f), Vec3(10.0f, 0.0f, 0.0f));
  placed->set_position(Vec3(0.0f, 5.0f, 0.0f));
  bool found = false;
  Bounds b = dev::world_bounds(placed.get(), false, &found);
  EXPECT_TRUE(found);
  // The offset of the box and the place of its parent add up: (10, 0, 0) + (0, 5, 0).
  expect_vec(b.center(), Vec3(10.0f, 5.0f, 0.0f), 1e-5f);
  expect_vec(b.size, Vec3(2.0f), 1e-5f);
  static_cast<MeshNode*>(placed->child(0))->hide();
  dev::world_bounds(placed.get(), true, &found);
  EXPECT_FALSE(found);  // only the shown ones when asked
  WorldNode empty("Empty");
  b = dev::world_bounds(&empty, false, &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(b.size, Vec3(0.0f));

  // The box was hidden above and is still counted, so the triangle count does not depend on
  // visibility.
  EXPECT_EQ(dev::triangle_count(placed.get()), 12);  // a box: 6 faces of 2
  MeshArrays loose;
  // Six corners without indices make 6 / 3 = 2 triangles, which brings the total to 12 + 2 = 14.
  loose.positions = {Vec3(0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0), Vec3(0, 0, 1), Vec3(1, 0, 0)};
  placed->make_child<MeshNode>("Loose", Mesh::from_arrays(loose));
  EXPECT_EQ(dev::triangle_count(placed.get()), 14);  // unindexed: corners / 3
}

TEST(DevMeasures, FramingPutsTheCameraAlongItsDirectionLookingAtTheCentre) {
  GameWorld w;
  Node* scene = w.open_mission();
  auto* cam = scene->make_child<Camera>();
  const Bounds b{Vec3(-1.0f, -2.0f, -2.0f), Vec3(2.0f, 4.0f, 4.0f)};  // diagonal 6
  // The box is centred on the origin with diagonal sqrt(4 + 16 + 16) = 6, so the camera stands 6 *
  // 1.5 = 9 away. The direction has length 2 and must be normalised, or the distance would come
  // out as 18.
  dev::frame_by_bounds(cam, b, Vec3(0.0f, 0.0f, 2.0f), 1.5f);
  expect_vec(cam->position(), Vec3(0.0f, 0.0f, 9.0f), 1e-4f);
  expect_vec(-cam->world_transform().basis[2], Vec3(0.0f, 0.0f, -1.0f), 1e-4f);
  // A tiny subject still keeps the camera a metre off.
  dev::frame_by_bounds(cam, Bounds{Vec3(0.0f), Vec3(0.01f)}, Vec3(1.0f, 0.0f, 0.0f), 2.0f);
  // Twice the diagonal would be only about 0.035, so the one metre minimum applies, measured from
  // the centre at 0.005.
  EXPECT_NEAR(glm::length(cam->position() - Vec3(0.005f)), 1.0f, 1e-4f);
  // Straight down still gives a valid view.
  dev::frame_by_bounds(cam, b, Vec3(0.0f, 1.0f, 0.0f), 1.0f);
  // Looking along the usual up axis leaves a view without a sideways direction unless another up
  // vector is used.
  expect_vec(-cam->world_transform().basis[2], Vec3(0.0f, -1.0f, 0.0f), 1e-4f);
}

TEST(DevMeasures, MarkerDotsMoveWithTheShip) {
  WorldNode ship("Ship");
  MeshNode* dot = dev::add_marker_dot(&ship, Vec3(1.0f, 0.0f, -2.0f), 0.25f, Color(1, 0, 0, 1));
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->parent(), &ship);
  ship.set_position(Vec3(0.0f, 10.0f, 0.0f));
  expect_vec(dot->world_position(), Vec3(1.0f, 10.0f, -2.0f), 1e-5f);
  // The size given is a radius, so 0.25 makes a dot 0.5 across.
  EXPECT_NEAR(dot->mesh()->bounds().size.x, 0.5f, 1e-3f);
  auto* mat = dynamic_cast<SurfaceMaterial*>(dot->mesh()->surface(0).material.get());
  ASSERT_NE(mat, nullptr);
  EXPECT_TRUE(mat->unshaded);
}

TEST(DevMeasures, MediumModelFromBytesOrNothing) {
  DataDir data;
  data.write("models/good_med.glbdata", glb_bytes(box_corners(1.0f, 2.0f, 3.0f)));
  data.write("models/empty_med.glbdata", {});
  data.write_text("models/broken_med.glbdata", "glTF but not really");
  data.write("models/good_skel.glb", glb_bytes(box_corners(1.0f, 1.0f, 1.0f)));
  GameWorld w;
  w.os.set_data_root(data.root);
  w.use_os();
  Node* scene = w.open_mission();
  auto model = dev::load_med(*scene, "good");
  ASSERT_NE(model, nullptr);
  EXPECT_GT(dev::triangle_count(model.get()), 0);
  // "../models/good" would lead to the good file if it were simply joined to the folder, so a null
  // result shows that the key itself is refused. "Good" shows that case matters.
  for (const char* key : {"empty", "broken", "missing", "", "../models/good", "Good"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(dev::load_med(*scene, key), nullptr);
  }
}

}  // namespace
}  // namespace vx
