// The tunnel through the real GL back end, offscreen, from a camera on the course: the walls
// drawn from inside (lighter above), a lamp band glowing warm, the sky through a vista window,
// a closing and a shut gate, a turned fan, the reactor behind its barrier, and the station's
// face seen from outside after the escape. Skips without a GL context.
#include <gtest/gtest.h>

#include "tests/support/gl_test.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/clock.h"

#include "engine/core/scene_tree.h"
#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "src/mission/tunnel_run.h"
#include "tests/support/picture_counts.h"

namespace vx {
namespace {

constexpr int W = 480, H = 270;

using test_support::luminance;

double mean_luminance(const Image& img, int y0, int y1) {
  long sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < img.width; ++x) sum += luminance(img, x, y);
  return double(sum) / double((y1 - y0) * img.width);
}

// The current camera of the shots: 70 degrees, seeing 5 km down the course.
Camera* add_camera(SceneTree& tree) {
  auto* cam = tree.root()->make_child<Camera>("Camera");
  cam->set_fov(70.0f);
  cam->set_far(5000.0f);
  cam->make_current();
  return cam;
}

// A tunnel in a tree drawn by the GL back end offscreen, round a plain node for the player;
// each test sets the tunnel up with its own block. Skips without a GL context.
class TunnelRunGl : public testing::Test {
 protected:
  void SetUp() override {
    tree.make_active();
    std::string why;
    gl = test_support::make_gl(METHOD_FORWARD_PLUS, W, H, &why);
    if (!gl) GTEST_SKIP() << "no GL context here: " << why;
    tree.set_view_size(W, H);
    player = tree.root()->make_child<WorldNode>("Player");
    tunnel = tree.root()->make_child<TunnelRun>();
  }
  SceneTree tree;
  std::unique_ptr<GlRenderer> gl;
  WorldNode* player = nullptr;
  TunnelRun* tunnel = nullptr;
};

TEST_F(TunnelRunGl, WallsLampsAndTheVistaShowFromInside) {
  tunnel->setup(Dict::parse(R"({"vistas": [1]})"), player);
  Camera* cam = add_camera(tree);

  // Down the course from 40 m before the band at 65 m.
  const Transform at = tunnel->frame_at(25.0);
  cam->set_transform(at);
  Image img = gl->screenshot(tree);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, testing::TempDir() + "/tunnel_down.png"), 0);
  // Walls everywhere round the middle, none of it black, the ceiling lighter than the floor.
  const double top = mean_luminance(img, 0, H / 6), bottom = mean_luminance(img, H - H / 6, H);
  EXPECT_GT(bottom, 90.0);
  EXPECT_GT(top, bottom * 1.1);
  // The band, where it stands clear of the wall: beside a tube corner (22.5 degrees), on the
  // chord between its own corners at 0 and 45 degrees.
  const Transform band = tunnel->frame_at(65.0);
  const float r = 0.965f * float(tunnel->radius_at(65.0)) * std::cos(PI / 8.0f);
  const float a = PI / 8.0f;
  const Vec2 p = cam->to_screen(band.xform(Vec3(std::cos(a), std::sin(a), 0.0f) * r));
  ASSERT_GT(p.x, 2.0f);
  ASSERT_LT(p.x, float(W - 2));
  int warm = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const uint8_t* px = img.at(int(p.x) + dx, int(p.y) + dy);
      warm += px[0] > 220 && px[0] >= px[2] + 20;
    }
  EXPECT_GT(warm, 0) << "no lamp colour near " << p.x << "," << p.y;

  // Up through the window of segment 1: the sky, darker than any wall.
  const int s0 = tunnel->vista_side(1);
  const float m = (float(s0) + 1.5f) / 8.0f * TAU;
  const double mid = tunnel->ring_offset(1, 7);
  for (int n = 0; n < 6; ++n) tunnel->on_physics_step(1.0 / 60.0);  // the player stays at 0
  const Transform f = tunnel->frame_at(mid);
  // Looking at the gap between the middle two bars, from the spine.
  const double gap = tunnel->ring_offset(1, 4) + (tunnel->ring_offset(1, 10) - tunnel->ring_offset(1, 4)) * 0.4;
  const Vec3 target = tunnel->frame_at(gap).xform(Vec3(std::cos(m), std::sin(m), 0.0f) * 40.0f);
  cam->set_transform(Transform(facing(target - f.origin, f.up()), f.origin));
  img = gl->screenshot(tree);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, testing::TempDir() + "/tunnel_vista.png"), 0);
  EXPECT_LT(luminance(img, W / 2, H / 2), 90) << "the window's middle shows the sky";
}

// A pixel of the machine material (grey, a little blue) rather than the brown wall.
bool machine_grey(const Image& img, const Vec2& p) {
  const uint8_t* px = img.at(int(p.x), int(p.y));
  return px[2] >= px[0] && px[0] > 40 && std::abs(int(px[0]) - int(px[1])) < 20;
}

TEST_F(TunnelRunGl, AClosingGateAndATurningFanFromInsideTheTube) {
  ManualClock gates;
  tunnel->clock = &gates;
  tunnel->setup(Dict::parse(R"({"segments": 8, "gates": [{"at_seg": 1}], "fans": [{"at_seg": 3, "blades": 3}]})"), player);
  Camera* cam = add_camera(tree);

  // The gate from 45 m before it: half shut (phase 0.5) and then shut (0.75).
  const double gate = tunnel->_gates[0].off;
  const float r = float(tunnel->radius_at(gate));
  const Transform g = tunnel->frame_at(gate);
  cam->set_transform(tunnel->frame_at(gate - 45.0));
  for (double t : {2.5, 3.75}) {
    gates.set(t);
    tunnel->_tick_hazards(0.0);
    Image img = gl->screenshot(tree);
    ASSERT_FALSE(img.is_empty());
    const bool shut = t > 3.0;
    EXPECT_EQ(save_png(img, testing::TempDir() + (shut ? "/tunnel_gate_shut.png" : "/tunnel_gate_closing.png")), 0);
    // Just above the upper half's inner edge, on its near face: grey either way (open 0.5
    // puts the edge at 0.59 r, shut at 0.005 r).
    const float edge = shut ? 0.005f * r : 0.59f * r;
    EXPECT_TRUE(machine_grey(img, cam->to_screen(g.xform(Vec3(0.0f, edge + 0.1f * r, 3.0f))))) << t;
    // On the axis: the far tube through the gap, or the gate's red lips meeting.
    const Vec2 axis = cam->to_screen(g.xform(Vec3(0.0f, 0.0f, 3.2f)));
    const uint8_t* mid = img.at(int(axis.x), int(axis.y));
    if (shut) {
      EXPECT_GT(int(mid[0]), int(mid[1]) + 60) << "red lips where the halves meet";
    } else {
      EXPECT_FALSE(machine_grey(img, axis)) << "the gap shows the tube beyond";
    }
  }

  // The fan from 30 m before it, turned for a second: a blade, and the tube between blades.
  const double fan = tunnel->_fans[0].off;
  const float fr = float(tunnel->radius_at(fan));
  player->set_position(tunnel->frame_at(fan).origin);
  for (int n = 0; n < 4; ++n) tunnel->on_physics_step(0.25);
  const double a = TunnelRun::carrier_angle(*tunnel->_fans[0].carriers[0].get());
  EXPECT_NEAR(a, 0.9, 0.01);
  cam->set_transform(tunnel->frame_at(fan - 30.0));
  Image img = gl->screenshot(tree);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, testing::TempDir() + "/tunnel_fan.png"), 0);
  const Transform f = tunnel->frame_at(fan);
  auto at = [&](double ang) {
    return cam->to_screen(f.xform(Vec3(float(std::cos(ang)), float(std::sin(ang)), 0.0f) * (0.6f * fr)));
  };
  EXPECT_TRUE(machine_grey(img, at(a))) << "the first blade, turned 0.9 rad";
  EXPECT_FALSE(machine_grey(img, at(a + PI / 3.0))) << "between two blades";
}

TEST_F(TunnelRunGl, TheReactorBehindItsBarrierAndTheFinaleOutside) {
  tunnel->setup(Dict::parse(R"({"segments": 6, "reactor": {"at_seg": 2}})"), player);
  auto* sun = tree.root()->make_child<SunLight>();
  sun->set_basis(facing(normalized(Vec3(0.3f, -0.6f, -1.0f))));
  sun->energy = 1.5f;
  Camera* cam = add_camera(tree);

  // From 40 m before the reactor: the glowing orb in its ring, the barrier's red beyond.
  const double at = tunnel->_reactor_off;
  cam->set_transform(tunnel->frame_at(at - 40.0));
  Image img = gl->screenshot(tree);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, testing::TempDir() + "/tunnel_reactor.png"), 0);
  const Vec2 orb = cam->to_screen(tunnel->frame_at(at).origin);
  const uint8_t* px = img.at(int(orb.x), int(orb.y));
  EXPECT_GT(int(px[0]), 230) << "the orb glows";
  EXPECT_GT(int(px[0]), int(px[2]) + 80);
  // Beside the orb, between it and the wall: the barrier disc tints the tube beyond red.
  const Vec2 beside = cam->to_screen(tunnel->frame_at(at + 38.0).xform(Vec3(0.0f, -22.0f, 0.0f)));
  const uint8_t* b = img.at(int(beside.x), int(beside.y));
  EXPECT_GT(int(b[0]), int(b[2]) + 40) << beside.x << "," << beside.y;

  // The finale: out of the mouth, looking back across the station's face and its blocks.
  const Transform mouth = tunnel->frame_at(tunnel->_total);
  const Vec3 out = normalized(mouth.forward());
  tunnel->_build_exterior(mouth.origin, out);
  const Vec3 eye = mouth.origin + out * 1400.0f + mouth.up() * 900.0f;
  cam->set_transform(Transform(facing(mouth.origin - out * 20.0f - eye, out), eye));
  img = gl->screenshot(tree);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, testing::TempDir() + "/tunnel_finale.png"), 0);
  // The lit face fills the lower half of the view: grey, neither black nor the clear colour.
  int grey = 0;
  for (int y = H / 2; y < H; y += 8)
    for (int x = 0; x < W; x += 8) {
      const uint8_t* p = img.at(x, y);
      grey += p[0] > 25 && std::abs(int(p[0]) - int(p[2])) < 30;
    }
  EXPECT_GT(grey, (W / 8) * (H / 16) * 3 / 4);
}

}  // namespace
}  // namespace vx
