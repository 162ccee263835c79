// The intro of the fallback mission through the real GL back end, offscreen, from the chase
// camera's side view: at 3.0 s the portal stands open where the hidden ship waits, at 5.0 s
// the ship is out of it. Skips without a GL context.
#include <gtest/gtest.h>

#include "tests/support/gl_test.h"

#include <cstdio>
#include <cstdlib>

#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "src/effects/portal.h"
#include "src/ship/camera_rig.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

constexpr int W = 960, H = 540;

int lum(const Image& img, const Vec2& at) {
  const uint8_t* p = img.at(int(at.x), int(at.y));
  return p[0] + p[1] + p[2];
}

// How many pixels of a square around a screen point differ between two shots by more than
// 20 per channel on average: the pale hull over the bright disc differs little at its middle
// but clearly at its shaded edges and the shimmer's.
int changed_around(const Image& a, const Image& b, const Vec2& at, int half) {
  int n = 0;
  for (int y = int(at.y) - half; y <= int(at.y) + half; ++y)
    for (int x = int(at.x) - half; x <= int(at.x) + half; ++x) {
      if (x < 0 || y < 0 || x >= W || y >= H) continue;
      const uint8_t* p = a.at(x, y);
      const uint8_t* q = b.at(x, y);
      int d = 0;
      for (int c = 0; c < 3; ++c) d += std::abs(int(p[c]) - int(q[c]));
      n += d > 60;
    }
  return n;
}

Portal* portal_of(const MissionRunner* r) {
  for (const auto& c : r->children())
    if (auto* p = dynamic_cast<Portal*>(c.get())) return p;
  return nullptr;
}

TEST(MissionIntroGl, ThePortalOpensAndTheShipComesOutOfIt) {
  MissionWorld w;
  MAKE_GL_OR_SKIP(made, METHOD_FORWARD_PLUS, W, H);
  GlRenderer* gl = made.get();
  w.provide<Renderer>(std::move(made), "Renderer");
  w.tree.set_view_size(W, H);
  MissionRunner* r = w.open_node("nope");
  CombatShip* ship = r->player.get();
  ASSERT_NE(ship, nullptr);
  CameraRig* cam = r->camera.get();
  ASSERT_NE(cam, nullptr);

  auto run_to = [&](int frame, int& at) {
    for (; at < frame; ++at) {
      w.tree.advance(w.tree.physics_dt());
      if (at + 3 >= frame) gl->draw(w.tree);
    }
  };
  int frame = 0;
  run_to(180, frame);
  ASSERT_TRUE(cam->is_current());
  ASSERT_TRUE(cam->cinematic);
  Portal* portal = portal_of(r);
  ASSERT_NE(portal, nullptr);
  ASSERT_FALSE(ship->is_visible());
  const Image open = gl->screenshot(w.tree);
  ASSERT_FALSE(open.is_empty());
  EXPECT_EQ(save_png(open, testing::TempDir() + "/mission_intro_portal.png"), 0);
  // The disc's glow against the sky beside it, a portal's width away.
  const Vec2 centre = cam->to_screen(portal->world_position());
  const Vec3 side = normalized(glm::cross(cam->world_transform().forward(), UP));
  const Vec2 beside = cam->to_screen(portal->world_position() + side * (2.5f * portal->radius()));
  ASSERT_GT(centre.x, 0.0f);
  ASSERT_LT(centre.x, float(W));
  ASSERT_GT(beside.x, 0.0f);
  ASSERT_LT(beside.x, float(W));
  EXPECT_GT(lum(open, centre), lum(open, beside) + 150) << "the portal glows where the ship waits";

  run_to(300, frame);
  ASSERT_TRUE(ship->is_visible());
  EXPECT_GT(ship->in_throttle, 0.0f);
  const Image out = gl->screenshot(w.tree);
  ASSERT_FALSE(out.is_empty());
  EXPECT_EQ(save_png(out, testing::TempDir() + "/mission_intro_ship.png"), 0);
  // The same view without the ship, for what lies behind it.
  ship->hide();
  gl->draw(w.tree);
  const Image empty = gl->screenshot(w.tree);
  ship->show();
  const Vec2 at = cam->to_screen(ship->world_position());
  ASSERT_GT(at.x, 0.0f);
  ASSERT_LT(at.x, float(W));
  const int changed = changed_around(out, empty, at, 60);
  EXPECT_GT(changed, 400) << "the ship is drawn as it leaves the portal";
  std::printf("intro ship: %d pixels of 14641 changed\n", changed);
  EXPECT_GT(glm::length(ship->world_position() - portal->world_position()), 1.0f) << "it has flown out";
}

}  // namespace
}  // namespace vx
