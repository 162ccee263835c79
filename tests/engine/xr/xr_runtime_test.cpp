// The XR front end on the fake runtime: tracked nodes under an origin, button events,
// untracked hands, re-centring, and the scripted start.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/xr/xr_fixture.h"

namespace vx {
namespace {

using test_support::XrRig;

constexpr float DEG = 3.14159265f / 180.0f;

void expect_near(const Vec3& a, const Vec3& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(XrTracking, HeadAndHandsUnderAMovedOriginGiveWorldPoses) {
  XrRig rig;
  // The origin sits at a seat 10 m along +X, turned to face +X (yawed -90 degrees).
  Transform seat(basis_from_axis_angle(UP, -90.0f * DEG), Vec3(10.0f, 2.0f, 0.0f));
  rig.origin->set_transform(seat);
  Transform head = Transform::at(Vec3(0.0f, 0.6f, 0.1f));
  Transform aim(basis_from_axis_angle(UP, 20.0f * DEG), Vec3(0.2f, 0.3f, -0.4f));
  rig.fake->set_head_pose(head);
  rig.fake->set_aim_pose(RIGHT_HAND, aim);
  rig.step();

  // Local (0, 0.6, 0.1) in a frame whose -Z is world +X: 0.1 m back is 0.1 m towards -X.
  expect_near(rig.head->world_position(), Vec3(9.9f, 2.6f, 0.0f));
  expect_near(rig.head->forward(), Vec3(1.0f, 0.0f, 0.0f));
  expect_near(rig.right->world_position(), (seat * aim).origin);
  expect_near(-rig.right->world_transform().basis[2], (seat * aim).forward());
  EXPECT_TRUE(rig.right->is_tracked());
}

TEST(XrTracking, AHeldButtonGivesOnePressAndOneRelease) {
  XrRig rig;
  std::vector<std::string> seen;
  rig.left->button_pressed.connect([&](const std::string& b) { seen.push_back("+" + b); });
  rig.left->button_released.connect([&](const std::string& b) { seen.push_back("-" + b); });
  rig.fake->set_button(LEFT_HAND, "menu_button", true);
  for (int i = 0; i < 5; ++i) {
    rig.step();
    EXPECT_TRUE(rig.left->is_down("menu_button"));
  }
  rig.fake->set_button(LEFT_HAND, "menu_button", false);
  for (int i = 0; i < 5; ++i) rig.step();
  EXPECT_EQ(seen, (std::vector<std::string>{"+menu_button", "-menu_button"}));
  EXPECT_FALSE(rig.right->is_down("menu_button"));  // the other hand heard nothing
}

TEST(XrTracking, AnUntrackedHandReadsZeroAndLetsGo) {
  XrRig rig;
  rig.fake->set_input_float(RIGHT_HAND, "trigger", 0.8f);
  rig.fake->set_input_vec2(RIGHT_HAND, "primary", Vec2(0.5f, -1.0f));
  rig.fake->set_button(RIGHT_HAND, "trigger_click", true);
  rig.fake->set_aim_pose(RIGHT_HAND, Transform::at(Vec3(1, 1, 1)));
  int released = 0;
  rig.right->button_released.connect([&](const std::string&) { ++released; });
  rig.step();
  EXPECT_FLOAT_EQ(rig.right->input_float("trigger"), 0.8f);
  EXPECT_EQ(rig.right->input_vec2("primary"), Vec2(0.5f, -1.0f));
  EXPECT_EQ(rig.right->input_float("no_such_input"), 0.0f);

  rig.fake->set_hand_tracked(RIGHT_HAND, false);
  rig.step();
  EXPECT_FALSE(rig.right->is_tracked());
  EXPECT_EQ(rig.right->input_float("trigger"), 0.0f);
  EXPECT_EQ(rig.right->input_vec2("primary"), Vec2(0.0f));
  EXPECT_FALSE(rig.right->is_down("trigger_click"));
  EXPECT_EQ(rig.fake->aim_pose(RIGHT_HAND), Transform{});
  EXPECT_EQ(released, 1);  // what it held went up with the tracking
  expect_near(rig.right->world_position(), Vec3(1, 1, 1));  // stays where it was last seen
}

TEST(XrTracking, RecentringTurnsTheHeadingForwardAndKeepsTiltAndHeight) {
  XrRig rig;
  Transform head(basis_from_euler(Vec3(10.0f * DEG, 30.0f * DEG, 0.0f)), Vec3(0.4f, 1.7f, -0.2f));
  rig.fake->set_head_pose(head);
  rig.fake->set_aim_pose(LEFT_HAND, head * Transform::at(Vec3(0, -0.3f, -0.4f)));
  rig.step();
  rig.fake->recenter();
  rig.step();

  Transform h = rig.fake->head_pose();
  Vec3 f = h.forward();
  EXPECT_NEAR(std::atan2(-f.x, -f.z), 0.0f, 1e-4f);   // heading
  EXPECT_NEAR(std::asin(f.y), 10.0f * DEG, 1e-4f);    // pitch
  expect_near(h.origin, Vec3(0.0f, 1.7f, 0.0f));      // height kept, centred on the floor
  // The hands turn with the space: still 0.4 m ahead of the head along its own forward.
  Transform rel = h.affine_inverse_rotation() * rig.fake->aim_pose(LEFT_HAND);
  expect_near(rel.origin, Vec3(0, -0.3f, -0.4f));
  expect_near(rig.head->world_position(), Vec3(0.0f, 1.7f, 0.0f));
}

TEST(XrTracking, RecentringWithNoHeadingChangesNothing) {
  XrRig rig;
  Transform up(basis_from_axis_angle(Vec3(1, 0, 0), 90.0f * DEG), Vec3(0.3f, 1.5f, 0.0f));
  rig.fake->set_head_pose(up);
  rig.step();
  rig.fake->recenter();
  expect_near(rig.fake->head_pose().origin, up.origin);
}

TEST(XrRuntimes, ScriptedStartFailsThenComesUpAndIsFoundByName) {
  XrRig rig(FakeXrScript{.failures = 2});
  auto* service = rig.tree.svc<XrRuntimes>();
  EXPECT_EQ(service->find("OpenXR"), rig.fake);
  EXPECT_EQ(service->find("Other"), nullptr);
  EXPECT_FALSE(rig.fake->is_initialised());
  rig.step();
  EXPECT_EQ(rig.fake->calls().updates, 0);  // not updated while down
  EXPECT_FALSE(rig.right->is_tracked());
  EXPECT_FALSE(rig.fake->initialise());
  EXPECT_FALSE(rig.fake->initialise());
  EXPECT_TRUE(rig.fake->initialise());
  EXPECT_TRUE(rig.fake->initialise());  // already up
  EXPECT_EQ(rig.fake->calls().initialise, 4);
  rig.step();
  EXPECT_TRUE(rig.right->is_tracked());
  rig.fake->shut_down();
  EXPECT_FALSE(rig.right->is_tracked());
  EXPECT_EQ(rig.fake->calls().shut_down, 1);
}

TEST(XrRuntimes, NodesWithoutTheServiceReadZero) {
  SceneTree tree;
  auto* hand = tree.root()->make_child<TrackedController>("Hand", LEFT_HAND);
  auto* head = tree.root()->make_child<HeadCamera>();
  tree.advance(1.0 / 60.0);
  EXPECT_FALSE(hand->is_tracked());
  EXPECT_EQ(hand->input_float("trigger"), 0.0f);
  EXPECT_EQ(head->headset(), nullptr);
}

}  // namespace
}  // namespace vx
