// A meteor run drawn through the real GL back end, offscreen: rocks thrown at a friendly
// transport, seen from off its side as they close in. Each rock is drawn where it
// flies (the shot differs from the same view without the rocks around every rock's centre),
// and the transport stays in the picture. Skips without a GL context.
#include <gtest/gtest.h>

#include "tests/support/gl_test.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "src/core/registry.h"
#include "src/effects/asteroid.h"
#include "src/effects/asteroid_manager.h"
#include "tests/support/mission_world.h"
#include "tests/support/picture_counts.h"

namespace vx {
namespace {

constexpr int W = 960, H = 540;

using test_support::diff_around;

TEST(MissionMeteorGl, RocksInboundOnATransportAreDrawnWhereTheyFly) {
  MissionWorld w;
  MAKE_GL_OR_SKIP(made, METHOD_FORWARD_PLUS, W, H);
  GlRenderer* gl = made.get();
  w.provide<Renderer>(std::move(made), "Renderer");
  w.tree.set_view_size(W, H);
  w.tree.svc<GameState>()->difficulty = "Hard";
  MissionRunner* r = w.open_record(Dict{
      {"id", "meteor_shot"},
      {"player_start", Dict::array({0, 0, 6000})},
      {"spawns", Dict::array({Dict{{"group", "mothership"}, {"ship", "transport"}, {"faction", "friendly"},
                                   {"passive", true}, {"pos", Dict::array({0, 0, 0})}}})},
      {"objectives", Dict::array({Dict{{"id", "clear_ring"}, {"text", "Keep the ring clear"}, {"type", "primary"}}})},
      // Nine rocks on Hard, one every 0.4 s, 420 m out.
      {"meteor_run", Dict{{"total", 12}, {"start", 0.0}, {"interval_start", 0.4}, {"interval_end", 0.4},
                          {"spawn_dist", 420}, {"speed", 60}}},
  });
  r->_begin_running();
  CombatShip* transport = r->_meteor_target();
  ASSERT_NE(transport, nullptr);

  // Off its side and a little behind, high enough to see the ring the rocks come from ahead.
  const Vec3 nose = transport->forward_dir();
  const Vec3 side = glm::normalize(glm::cross(nose, UP));
  const Vec3 look = transport->world_position() + nose * 150.0f;
  auto* cam = r->make_child<Camera>();
  cam->set_position(transport->world_position() + side * 55.0f - nose * 45.0f + UP * 14.0f);
  cam->make_current();
  cam->turn_to(look);

  const int frames = 4 * 60;
  for (int i = 0; i < frames; ++i) {
    w.tree.advance(w.tree.physics_dt());
    if (i + 3 >= frames) gl->draw(w.tree);
  }
  ASSERT_EQ(r->_meteor.spawned, 9);
  std::vector<Asteroid*> rocks;
  for (AsteroidBody* b : w.tree.svc<Registry>()->hazards())
    if (auto* a = dynamic_cast<Asteroid*>(b)) rocks.push_back(a);
  ASSERT_EQ(rocks.size(), 9u) << "none has reached the transport yet";

  const Image shot = gl->screenshot(w.tree);
  ASSERT_FALSE(shot.is_empty());
  EXPECT_EQ(save_png(shot, testing::TempDir() + "/mission_meteor_inbound.png"), 0);

  for (Asteroid* a : rocks) a->hide();
  gl->draw(w.tree);
  const Image empty = gl->screenshot(w.tree);
  ASSERT_FALSE(empty.is_empty());
  EXPECT_EQ(save_png(empty, testing::TempDir() + "/mission_meteor_inbound_empty.png"), 0);

  int in_view = 0;
  for (const Asteroid* a : rocks) {
    const Vec3 to = a->world_position() - cam->world_position();
    if (glm::dot(to, cam->world_transform().forward()) <= 0.0f) continue;  // behind the camera
    const Vec2 at = cam->to_screen(a->world_position());
    if (at.x < 4.0f || at.y < 4.0f || at.x > float(W - 4) || at.y > float(H - 4)) continue;
    ++in_view;
    SCOPED_TRACE(testing::Message() << "rock at " << at.x << ", " << at.y);
    EXPECT_GT(diff_around(shot, empty, at, 2), 8.0) << "the rock is drawn where it flies";
  }
  EXPECT_GE(in_view, 3) << "those from ahead come into the view";
  // The transport is in the picture, in front of the sky.
  const Vec2 ship = cam->to_screen(transport->world_position());
  ASSERT_GT(ship.x, 0.0f);
  transport->hide();
  gl->draw(w.tree);
  const Image no_ship = gl->screenshot(w.tree);
  EXPECT_GT(diff_around(empty, no_ship, ship, 6), 8.0) << "the transport is drawn";
}

}  // namespace
}  // namespace vx
