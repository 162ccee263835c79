// The victory's two pictures through the real GL back end, offscreen: the last-kill orbit
// around the raider the player has just destroyed, then the jump-out's portal opening ahead
// of the player's ship in the side view. Skips without a GL context.
#include <gtest/gtest.h>

#include "tests/support/gl_test.h"

#include "engine/io/image.h"
#include "src/cutscene/cutscene_director.h"
#include "src/effects/portal.h"
#include "src/flow/debrief.h"
#include "src/mission/mission_end.h"
#include "src/ship/combat_ship.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

constexpr int W = 960, H = 540;

int frames(double seconds) { return int(std::lround(seconds * 60.0)); }

// Pixels brighter than the dark sky, over the whole picture.
int bright(const Image& img, int above) {
  int n = 0;
  for (int y = 0; y < img.height; y += 2)
    for (int x = 0; x < img.width; x += 2) {
      const uint8_t* p = img.at(x, y);
      n += p[0] + p[1] + p[2] > above;
    }
  return n;
}

Image shot(MissionWorld& w, GlRenderer* gl, int n) {
  for (int i = 0; i < n; ++i) {
    w.tree.advance(w.tree.physics_dt());
    if (i + 1 < n) gl->draw(w.tree);
  }
  return gl->screenshot(w.tree);
}

TEST(MissionEndGl, TheLastKillOrbitThenTheJumpOutPortal) {
  MissionWorld w;
  MAKE_GL_OR_SKIP(made, METHOD_FORWARD_PLUS, W, H);
  GlRenderer* gl = made.get();
  w.provide<Renderer>(std::move(made), "Renderer");
  w.tree.set_view_size(W, H);
  w.keep_mission_scene();
  MissionRunner* r = w.open_record(Dict{
      {"id", "last_kill_shot"},
      {"player_start", Dict::array({0, 0, 0})},
      {"spawns", Dict::array({Dict{{"group", "raider"}, {"ship", "fighter_interceptor"}, {"faction", "hostile"},
                                   {"pos", Dict::array({0, 0, -120})}, {"passive", true}}})},
      {"objectives", Dict::array({Dict{{"id", "kill"}, {"text", "Destroy the raider"}, {"type", "primary"}}})},
      {"events", Dict::array({Dict{{"trigger", Dict{{"type", "destroyed"}, {"group", "raider"}}},
                                   {"actions", Dict::array({Dict{{"type", "objective"}, {"id", "kill"}}})}}})},
  });
  w.run(1);
  r->_force_intro_done();
  const ShipGroup* g = r->_groups.find("raider");
  ASSERT_TRUE(g && g->first_live());
  g->first_live()->_die(r->player.get());
  w.run(2);
  ASSERT_TRUE(r->_win_cine);
  ASSERT_TRUE(r->find<CutsceneDirector>("Cutscene"));

  Image orbit = shot(w, gl, frames(1.6));
  ASSERT_FALSE(orbit.is_empty());
  EXPECT_EQ(save_png(orbit, testing::TempDir() + "/mission_last_kill_orbit.png"), 0);
  EXPECT_GT(bright(orbit, 150), 200) << "the blast and the caption show";

  // The end at 4.2 s, then the portal 4.7 s into the jump-out, fully open 0.9 s later.
  w.run(frames(LAST_KILL_DURATION - 1.6) + 2);
  ASSERT_TRUE(r->_ended);
  w.run(frames(JUMP_THROTTLE_AFTER + JUMP_BURNER_AFTER + JUMP_PORTAL_AFTER));
  Image jump = shot(w, gl, frames(JUMP_SHRINK_AFTER) - 4);
  ASSERT_FALSE(jump.is_empty());
  EXPECT_EQ(save_png(jump, testing::TempDir() + "/mission_jump_out_portal.png"), 0);
  Portal* portal = nullptr;
  for (const auto& c : r->children())
    if (auto* p = dynamic_cast<Portal*>(c.get())) portal = p;
  ASSERT_TRUE(portal);
  EXPECT_GT(bright(jump, 250), 300) << "the portal's disc and arc light the view";
}

}  // namespace
}  // namespace vx
