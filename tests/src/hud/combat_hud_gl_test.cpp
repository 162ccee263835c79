// The developer battle through the real GL back end, offscreen, at 1280 x 720, with its flight
// HUD: the crosshair, brackets on the nearest ships, the ring on the robot's target with the
// lock closing in, an off-screen indicator for a wingman in distress behind the camera, and the
// instruments; then the glide and autopilot notices with the developer readout. Skips without
// a GL context. The pictures are left in the test folder (battle_hud.png,
// battle_hud_notices.png) for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/canvas/canvas.h"
#include "engine/render/camera.h"
#include "src/core/dbg.h"
#include "src/core/event_bus.h"
#include "src/core/registry.h"
#include "src/game/battle_scene.h"
#include "src/hud/combat_hud.h"
#include "src/ship/combat_ship.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

int colourful_in(const Image& img, Vec2 from, Vec2 to) {
  int n = 0;
  for (int y = std::max(0, int(from.y)); y < std::min(img.height, int(to.y)); ++y)
    for (int x = std::max(0, int(from.x)); x < std::min(img.width, int(to.x)); ++x) {
      const uint8_t* px = img.at(x, y);
      n += px[0] + px[1] + px[2] > 200;
    }
  return n;
}

TEST(CombatHudGl, TheBattleWithItsHud) {
  // The packed data of the source tree itself (shaders, fonts, data tables).
  ScreenRig rig({.scene = BattleScene::PATH, .fixture = "../..", .args = {}});
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  std::string why;
  if (rig.capture(&why).is_empty()) GTEST_SKIP() << "no GL context here: " << why;
  auto* scene = rig.scene_as<BattleScene>();
  ASSERT_NE(scene, nullptr);
  auto* hud = scene->find<CombatHUD>("HUDLayer/CombatHUD");
  ASSERT_NE(hud, nullptr);
  hud->set_recording(true);

  // The robot keeps a hostile targeted and locks on: wait for a frame with the lock half
  // built, the target well inside the view and another ship bracketed.
  struct Seen {
    int brackets = 0, pointers = 0, lock_arcs = 0, rings = 0;
  };
  auto seen = [&] {
    Seen n;
    for (const CanvasCall& c : hud->recorded().calls()) {
      n.brackets += c.kind == CanvasCallKind::LINE && std::fabs(c.color.a - 0.28f) < 1e-4f;
      n.pointers += c.kind == CanvasCallKind::POLYGON && c.points.size() == 3;
      n.lock_arcs += c.kind == CanvasCallKind::ARC && c.color == rgb(1.0f, 0.8f, 0.3f);
      n.rings += c.kind == CanvasCallKind::ARC && std::fabs(c.width - 1.5f) < 1e-4f;
    }
    return n;
  };
  bool ready = false;
  CombatShip* wing = nullptr;
  for (int i = 0; i < 60 * 60 && !ready; ++i) {
    rig.frames(1);
    CombatShip* t = hud->_lock_target.get();
    const Camera* cam = hud->_cam.get();
    if (!t || !cam || hud->_lock_done || hud->_lock_t < 0.3f || hud->_lock_t > 0.8f) continue;
    const Vec3 at = t->world_position();
    if (cam->is_behind(at)) continue;
    const Vec2 p = cam->to_screen(at);
    if (p.x < 200 || p.x > 1080 || p.y < 150 || p.y > 570) continue;
    // A wingman to call for help, put behind the camera for the picture: one out of view
    // takes no bracket away when it moves, one in view takes its own.
    wing = nullptr;
    bool in_view = false;
    for (CombatShip* s : rig.tree.svc<Registry>()->ships()) {
      if (s->faction != Faction::FRIENDLY || s->is_player || s->is_dead) continue;
      const Vec3 w = s->world_position();
      const Vec2 q = cam->to_screen(w);
      const bool shown = !cam->is_behind(w) && q.x >= 0 && q.y >= 0 && q.x < 1280 && q.y < 720;
      if (!wing || (in_view && !shown)) {
        wing = s;
        in_view = shown;
      }
    }
    ready = wing && seen().brackets >= (in_view ? 16 : 8);
  }
  ASSERT_TRUE(ready) << "the robot never built a lock on a target in view among other ships";

  // The wingman in distress, put just behind the camera (for this one picture).
  wing->hull = wing->hull_max * 0.3f;
  rig.tree.svc<EventBus>()->ship_critical.emit(Weak<CombatShip>(wing));
  const Camera* cam = hud->_cam.get();
  wing->set_position(cam->world_position() - cam->forward() * 40.0f +
                     normalized(cam->world_transform().basis[0]) * 15.0f);
  hud->request_redraw();

  Image shot = rig.capture();
  ASSERT_FALSE(shot.is_empty());
  EXPECT_EQ(save_png(shot, std::string(testing::TempDir()) + "/battle_hud.png"), 0);

  // What the HUD drew for that picture.
  const Seen n = seen();
  EXPECT_GE(n.brackets, 8) << "at least one plain bracket";
  EXPECT_EQ(n.lock_arcs, 1);
  EXPECT_GE(n.rings, 1) << "the target ring";
  EXPECT_GE(n.pointers, 2) << "the indicator's two pointers";
  // The crosshair's green is in the picture around the centre.
  EXPECT_GT(colourful_in(shot, {560, 250}, {720, 470}), 20);

  // The instruments: the target panel, the radar with its blips, the speed dial's needle, the
  // status gauges, the power pips and the weapon lines, each legible in its own place.
  const std::vector<CanvasCall>& calls = hud->recorded().calls();
  auto has = [&](const char* s) {
    return std::any_of(calls.begin(), calls.end(), [s](const CanvasCall& c) {
      return c.kind == CanvasCallKind::STRING && c.text == s;
    });
  };
  for (const char* caption : {"DIST", "CLS", "STATUS", "PWR", "m/s"}) EXPECT_TRUE(has(caption));
  int blips = 0, needles = 0;
  for (const CanvasCall& c : calls) {
    blips += c.kind == CanvasCallKind::CIRCLE && std::fabs(c.radius - 2.2f) < 1e-4f;
    needles += c.kind == CanvasCallKind::LINE && std::fabs(c.width - 2.5f) < 1e-4f;
  }
  EXPECT_GE(blips, 3) << "the battle's ships on the radar";
  EXPECT_EQ(needles, 1);
  struct Place {
    const char* name;
    Vec2 from, to;
  };
  for (const Place& k : {Place{"target panel", {1030, 20}, {1260, 140}},
                         Place{"radar", {576, 576}, {704, 704}},
                         Place{"speed dial", {355, 562}, {495, 702}},
                         Place{"status gauges", {14, 558}, {282, 654}},
                         Place{"power pips", {720, 588}, {816, 710}},
                         Place{"weapon lines", {14, 494}, {282, 544}}}) {
    EXPECT_GT(colourful_in(shot, k.from, k.to), 60) << k.name;
  }

  // The notices and the developer readout over the same fight, in a second picture
  // (battle_hud_notices.png).
  rig.tree.svc<Dbg>()->enabled = true;
  rig.tree.svc<EventBus>()->autopilot_changed.emit(true);
  rig.tree.svc<Registry>()->player()->glide = true;
  rig.frames(1);
  Image notices = rig.capture();
  ASSERT_FALSE(notices.is_empty());
  EXPECT_EQ(save_png(notices, std::string(testing::TempDir()) + "/battle_hud_notices.png"), 0);
  EXPECT_GT(colourful_in(notices, {20, 276}, {560, 436}), 300) << "the debug lines";
  EXPECT_GT(colourful_in(notices, {560, 8}, {720, 30}), 30) << "the autopilot notice";
  rig.tree.svc<Dbg>()->enabled = false;
}

}  // namespace
}  // namespace vx
