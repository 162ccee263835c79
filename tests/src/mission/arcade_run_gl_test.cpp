// The wave gallery through the real GL back end, offscreen: the second wave of the first
// sector on its rails from the player's chase camera (the ship holding still, as a flying
// one soon leaves the rails behind), then the sky and planet of a re-rolled
// sector against the old ones. Skips without a GL context.
#include <gtest/gtest.h>

#include "tests/support/gl_test.h"

#include <cstdlib>

#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "src/mission/arcade_run.h"
#include "src/ship/camera_rig.h"
#include "src/util/space_scene.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

constexpr int W = 960, H = 540;

int lum(const Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return p[0] + p[1] + p[2];
}

// The frames stepped without drawing but for the last few, then the picture.
Image shot(MissionWorld& w, GlRenderer* gl, int frames) {
  for (int i = 0; i < frames; ++i) {
    w.tree.advance(w.tree.physics_dt());
    if (i + 4 >= frames && i + 1 < frames) gl->draw(w.tree);
  }
  return gl->screenshot(w.tree);
}

// The brightest pixel within r of a screen point, against the mean of the frame's border.
int peak_near(const Image& img, Vec2 at, int r) {
  int best = 0;
  for (int y = int(at.y) - r; y <= int(at.y) + r; ++y)
    for (int x = int(at.x) - r; x <= int(at.x) + r; ++x)
      if (x >= 0 && y >= 0 && x < W && y < H) best = std::max(best, lum(img, x, y));
  return best;
}

TEST(ArcadeRunGl, WaveTwoOnItsRailsThenANewSector) {
  MissionWorld w;
  MAKE_GL_OR_SKIP(made, METHOD_FORWARD_PLUS, W, H);
  GlRenderer* gl = made.get();
  w.provide<Renderer>(std::move(made), "Renderer");
  w.tree.set_view_size(W, H);
  w.open_record(Dict{{"id", "arcade_gl"}, {"player_start", Dict::array({0, 0, 0})}, {"asteroids", false},
                     {"arcade", Dict{{"waves", true}, {"static", true}}}});
  auto* a = w.runner->find<ArcadeRun>("Arcade");
  ASSERT_NE(a, nullptr);
  CameraRig* rig = w.runner->camera.get();
  ASSERT_NE(rig, nullptr);

  // Through the warm-up and the first wave, shot down at once.
  for (int i = 0; i < 200 && !(a->_stage == ArcadeRun::ST_WAVE && a->_wave_num == 1); ++i) w.step(1);
  ASSERT_EQ(a->_wave_num, 1);
  for (auto& sf : a->_stage_foes)
    if (CombatShip* s = sf.ship.get()) s->force_destroy();
  for (int i = 0; i < 200 && a->_wave_num != 2; ++i) w.step(1);
  ASSERT_EQ(a->_wave_num, 2);
  ASSERT_EQ(a->_stage_foes.size(), 5u);

  // Five seconds in: the attackers have ridden in from the ends of their rails.
  const Image wave = shot(w, gl, 300);
  ASSERT_FALSE(wave.is_empty());
  EXPECT_EQ(save_png(wave, testing::TempDir() + "/arcade_wave2.png"), 0);
  int seen = 0;
  for (const auto& sf : a->_stage_foes) {
    const CombatShip* s = sf.ship.get();
    ASSERT_NE(s, nullptr);
    if (rig->is_behind(s->world_position())) continue;
    const Vec2 p = rig->to_screen(s->world_position());
    if (p.x < 0 || p.y < 0 || p.x >= W || p.y >= H) continue;
    // A lit hull or its engine glow stands out from the dark sky around it.
    if (peak_near(wave, p, 12) > 180) ++seen;
  }
  EXPECT_GE(seen, 3) << "attackers on their rails in view";

  // The same fixed view before and after the re-roll: the sky changes; then the new planet.
  auto* cam = w.runner->make_child<Camera>();
  cam->set_far(CameraRig::FAR_PLANE);
  cam->make_current();
  cam->turn_to(Vec3(0.0f, 0.3f, 1.0f));  // away from where the gallery flies
  const Image before = shot(w, gl, 4);
  a->reroll_sector();
  const Image after = shot(w, gl, 4);
  ASSERT_FALSE(before.is_empty());
  ASSERT_FALSE(after.is_empty());
  EXPECT_EQ(save_png(before, testing::TempDir() + "/arcade_sky_before.png"), 0);
  EXPECT_EQ(save_png(after, testing::TempDir() + "/arcade_sky_after.png"), 0);
  long diff = 0;
  for (int y = 0; y < H; y += 4)
    for (int x = 0; x < W; x += 4) diff += std::abs(lum(after, x, y) - lum(before, x, y));
  EXPECT_GT(double(diff) / ((W / 4) * (H / 4)), 6.0) << "a new sky";

  const WorldNode* planet = w.runner->find<WorldNode>("Planet");
  ASSERT_NE(planet, nullptr);
  const Vec3 centre = planet->world_position();
  cam->turn_to(centre);
  const Image world = shot(w, gl, 4);
  ASSERT_FALSE(world.is_empty());
  EXPECT_EQ(save_png(world, testing::TempDir() + "/arcade_new_planet.png"), 0);
  const Vec2 mid = cam->to_screen(centre);
  const Vec2 beside = cam->to_screen(centre + normalized(glm::cross(centre - cam->world_position(), UP)) * 2400.0f);
  EXPECT_NE(lum(world, int(mid.x), int(mid.y)), lum(world, int(beside.x), int(beside.y)))
      << "the planet stands out from the sky";
}

}  // namespace
}  // namespace vx
