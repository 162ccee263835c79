/*
 * Checks how a camera maps world points to pixels and back, how its setters bound bad values, and
 * which camera a tree treats as current. The first two tests place a camera, project points with
 * to_screen() and compare the results with known pixels or with the rays through those pixels;
 * only points in front of the camera are projected. The last test moves cameras between two trees,
 * so its steps build on each other and must keep their order.
 */
#include "engine/render/camera.h"

#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"

namespace vx {
namespace {

TEST(Camera, ToScreenAndIsBehindAheadBehindAndBeside) {
  SceneTree tree;
  auto* cam = tree.root()->make_child<Camera>();
  cam->set_viewport_size(Vec2(1920, 1080));
  cam->set_position(Vec3(10, 0, 0));
  cam->turn_to(Vec3(10, 0, -100));  // along -Z from (10, 0, 0)
  struct Case {
    const char* name;
    Vec3 p;
    bool behind;
    bool on_screen;
  } cases[] = {
      {"ahead, centre", Vec3(10, 0, -50), false, true},
      {"ahead, upper right", Vec3(13, 2, -10), false, true},
      {"behind", Vec3(10, 0, 50), true, false},
      {"beside, just ahead", Vec3(200, 0, -1), false, false},
      {"beside, exactly level", Vec3(200, 0, 0), true, false},
      {"inside the near plane", Vec3(10, 0, -0.01f), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The near plane decides, not the camera's position: a point 0.01 in front counts as behind,
    // one 1 in front does not. Points behind have no expected pixel, so only the others are
    // projected.
    EXPECT_EQ(cam->is_behind(c.p), c.behind);
    if (!c.behind) {
      Vec2 s = cam->to_screen(c.p);
      bool inside = s.x >= 0 && s.x < 1920 && s.y >= 0 && s.y < 1080;
      EXPECT_EQ(inside, c.on_screen) << s.x << ", " << s.y;
    }
  }
  EXPECT_NEAR(cam->to_screen(Vec3(10, 0, -50)).x, 960.0f, 1e-3f);
  EXPECT_NEAR(cam->to_screen(Vec3(10, 0, -50)).y, 540.0f, 1e-3f);
  Vec2 ur = cam->to_screen(Vec3(13, 2, -10));
  EXPECT_GT(ur.x, 960.0f);  // right is +x on screen
  EXPECT_LT(ur.y, 540.0f);  // up is -y on screen
}

TEST(Camera, PixelRaysPassThroughWhatTheyShow) {
  Camera cam;
  cam.set_viewport_size(Vec2(1280, 720));
  cam.set_fov(70.0f);
  cam.set_transform(Transform(facing(Vec3(1, -0.3f, -1)), Vec3(3, 4, 5)));
  const Vec3 points[] = {Vec3(20, 0, -10), Vec3(8, 3, -2), Vec3(15, -6, -20)};
  for (const Vec3& p : points) {
    ASSERT_FALSE(cam.is_behind(p));
    Vec2 px = cam.to_screen(p);
    Vec3 dir = cam.ray_direction(px);
    Vec3 want = normalized(p - cam.ray_origin(px));
    // Two unit vectors whose dot product is within 1e-5 of 1 differ by at most about 0.26 degrees.
    EXPECT_NEAR(glm::dot(dir, want), 1.0f, 1e-5f);
  }
  // The centre pixel looks straight ahead.
  EXPECT_NEAR(glm::dot(cam.ray_direction(Vec2(640, 360)), cam.forward()), 1.0f, 1e-6f);
  // Scale on the camera's node changes nothing of the view.
  Camera scaled;
  scaled.set_viewport_size(Vec2(1280, 720));
  scaled.set_fov(70.0f);
  Transform t = cam.transform();
  // Mat3(3.0f) has 3 on its diagonal, so the axes grow threefold and keep their directions.
  t.basis = t.basis * Mat3(3.0f);
  scaled.set_transform(t);
  EXPECT_NEAR(glm::length(scaled.to_screen(points[0]) - cam.to_screen(points[0])), 0.0f, 1e-2f);
}

TEST(Camera, LimitsAndDefaults) {
  Camera c;
  EXPECT_EQ(c.far_plane(), 20000.0f);
  EXPECT_EQ(c.viewport_size(), Vec2(1280, 720));
  // Out-of-range angles are clamped rather than refused: 0 becomes 1 and 500 becomes 179.
  c.set_fov(0.0f);
  EXPECT_EQ(c.fov(), 1.0f);
  c.set_fov(500.0f);
  EXPECT_EQ(c.fov(), 179.0f);
  c.set_viewport_size(Vec2(0, -3));  // never a zero-sized view
  EXPECT_EQ(c.viewport_size(), Vec2(1, 1));
  c.set_far(0.0f);
  EXPECT_GT(c.far_plane(), c.near_plane());
}

TEST(Camera, CurrentCameraAcrossTrees) {
  SceneTree a, b;
  auto cam1 = std::make_unique<Camera>("One");
  cam1->make_current();  // asked before it is in a tree
  Camera* one = a.root()->add_child(std::move(cam1));
  Camera* two = a.root()->make_child<Camera>("Two");
  EXPECT_EQ(Camera::current_in(&a), one);
  two->make_current();
  EXPECT_EQ(Camera::current_in(&a), two);
  // Moved to another tree, a camera that was current does not stay current in two trees.
  auto moved = a.root()->remove_child(two);
  // With the current camera gone, the tree falls back to the one it still holds; One does not have
  // to ask again.
  EXPECT_EQ(Camera::current_in(&a), one);
  EXPECT_EQ(Camera::current_in(&b), nullptr);
  b.root()->add_child(std::move(moved));
  EXPECT_EQ(Camera::current_in(&b), two);
  EXPECT_EQ(Camera::current_in(&a), one);
  one->clear_current();
  EXPECT_EQ(Camera::current_in(&a), nullptr);
  EXPECT_EQ(Camera::current_in(nullptr), nullptr);
}

}  // namespace
}  // namespace vx
