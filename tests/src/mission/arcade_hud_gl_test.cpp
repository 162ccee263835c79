// The gallery's HUD through the real GL back end, offscreen: the score, a banner, the hint,
// the buttons and the reticle bracketing a foe with its lead mark, aimed by an injected mouse
// motion; then in touch mode with the missile button and the touch hint. Skips without a GL
// context.
#include <gtest/gtest.h>

#include "tests/support/gl_test.h"

#include <algorithm>
#include <string>

#include "engine/input/input_event.h"
#include "engine/input/input_state.h"
#include "engine/io/image.h"
#include "src/core/touch.h"
#include "src/hud/arcade_hud.h"
#include "src/mission/arcade_run.h"
#include "src/ship/camera_rig.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

constexpr int W = 960, H = 540;

// Pixels within r of at that are mostly orange (the bracket's colour).
int orange_near(const Image& img, Vec2 at, int r) {
  int n = 0;
  for (int y = int(at.y) - r; y <= int(at.y) + r; ++y)
    for (int x = int(at.x) - r; x <= int(at.x) + r; ++x) {
      if (x < 0 || y < 0 || x >= W || y >= H) continue;
      const uint8_t* p = img.at(x, y);
      if (p[0] > 150 && p[1] > 60 && p[1] < 170 && p[2] < 110) ++n;
    }
  return n;
}

// Pixels of the cyan-ish HUD colours in a box.
int cyan_in(const Image& img, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(H, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(W, x1); ++x) {
      const uint8_t* p = img.at(x, y);
      if (p[2] > 150 && p[1] > 120 && p[0] < 170) ++n;
    }
  return n;
}

template <class GL>
Image gallery_shot(MissionWorld& w, GL made, bool touch, const std::string& png) {
  auto* gl = made.get();
  w.provide<Renderer>(std::move(made), "Renderer");
  w.tree.set_view_size(W, H);
  if (touch) w.tree.svc<Touch>()->active = true;
  w.open_record(Dict{{"id", "arcade_hud_gl"}, {"player_start", Dict::array({0, 0, 0})}, {"asteroids", false},
                     {"arcade", Dict{{"static", true}, {"max_active", 1}}}});
  auto* a = w.runner->find<ArcadeRun>("Arcade");
  EXPECT_NE(a, nullptr);
  if (!a) return Image();
  a->_spawn_t = 1e9;
  w.step(170);  // past the title card
  CameraRig* rig = w.runner->camera.get();
  const Vec3 f = rig->forward(), r = normalized(rig->world_transform().basis[0]);
  CombatShip* foe = a->make_endless_foe("fighter_heavy", rig->world_position() + f * 160.0f + r * 40.0f, -r, 30.0, false);
  EXPECT_NE(foe, nullptr);
  if (!foe) return Image();
  // One drawn frame first: the camera projects for the view it has drawn.
  w.tree.advance(w.tree.physics_dt());
  gl->draw(w.tree);
  const Vec2 at = rig->to_screen(foe->world_position()) + Vec2(-25.0f, 10.0f);
  if (auto* input = w.tree.svc<InputState>()) input->inject(mouse_motion_event(at, Vec2(3.0f, 0.0f)));
  a->_show_banner("SECTOR 1 — WAVE 1");
  for (int i = 0; i < 3; ++i) {
    w.tree.advance(w.tree.physics_dt());
    gl->draw(w.tree);
  }
  Image img = gl->screenshot(w.tree);
  EXPECT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, testing::TempDir() + "/" + png), 0);
  EXPECT_EQ(a->_current_target.get(), foe) << "the injected motion aims at the foe";
  EXPECT_NEAR(a->_aim.x, at.x, 1e-3f);
  EXPECT_NEAR(a->_aim.y, at.y, 1e-3f);
  EXPECT_EQ(a->_hud.get()->title_label(), nullptr) << "the title card is gone";
  ArcadeHUD::_Reticle* ret = a->_hud.get()->reticle();
  EXPECT_TRUE(ret->tgt.has_value() && ret->lead.has_value());
  if (ret->tgt) {
    const float b = std::max(ret->tgt_r + 10.0f, 16.0f);
    EXPECT_GT(orange_near(img, *ret->tgt + Vec2(b, b), 4), 3) << "a corner bracket";
    EXPECT_GT(orange_near(img, *ret->tgt - Vec2(b, b), 4), 3) << "the opposite bracket";
  }
  EXPECT_GT(cyan_in(img, int(ret->aim.x) - 16, int(ret->aim.y) - 16, int(ret->aim.x) + 16, int(ret->aim.y) + 16), 10)
      << "the reticle's ring";
  EXPECT_GT(cyan_in(img, W / 2 - 90, 12, W / 2 + 90, 50), 20) << "the score line";
  EXPECT_GT(cyan_in(img, W / 2 - 200, 68, W / 2 + 200, 115), 20) << "the banner";
  return img;
}

TEST(ArcadeHudGl, ReticleBracketsAFoeUnderTheScoreAndBanner) {
  MissionWorld w;
  MAKE_GL_OR_SKIP(made, METHOD_FORWARD_PLUS, W, H);
  const Image img = gallery_shot(w, std::move(made), false, "arcade_hud.png");
  ASSERT_FALSE(img.is_empty());
  // "‹ Menu" at the top left and the mouse hint along the bottom.
  int lit_menu = 0, lit_hint = 0;
  for (int y = 16; y < 60; ++y)
    for (int x = 16; x < 136; ++x) lit_menu += img.at(x, y)[1] > 60;
  for (int y = H - 38; y < H - 12; ++y)
    for (int x = W / 2 - 250; x < W / 2 + 250; ++x) lit_hint += img.at(x, y)[1] > 90;
  EXPECT_GT(lit_menu, 40);
  EXPECT_GT(lit_hint, 40);
}

TEST(ArcadeHudGl, TouchModeShowsTheMissileButton) {
  MissionWorld w;
  MAKE_GL_OR_SKIP(made, METHOD_FORWARD_PLUS, W, H);
  const Image img = gallery_shot(w, std::move(made), true, "arcade_hud_touch.png");
  ASSERT_FALSE(img.is_empty());
  int lit = 0;
  for (int y = H - 140; y < H - 74; ++y)
    for (int x = W - 168; x < W - 24; ++x) lit += img.at(x, y)[1] > 60;
  EXPECT_GT(lit, 40) << "◈ MSL at the bottom right";
}

}  // namespace
}  // namespace vx
