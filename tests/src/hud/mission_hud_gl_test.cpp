// The flight HUD's mission rows and the two camera overlays over the developer battle, through
// the real GL back end, offscreen, at 1280 x 720: directives, escort card, radio lines and a
// banner; the zoom scope at full zoom (the player holds the zoom key); the missile camera in
// flight and its IMPACT card (with the flight HUD's layer hidden, so they show alone). Skips without a GL context. The pictures are left in the test
// folder (battle_mission_rows.png, battle_zoom_scope.png, battle_missile_cam.png,
// battle_missile_impact.png) for a person to look at.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/canvas_layer.h"
#include "engine/input/input_event.h"
#include "engine/render/camera.h"
#include "src/core/event_bus.h"
#include "src/core/registry.h"
#include "src/game/battle_scene.h"
#include "src/hud/combat_hud.h"
#include "src/hud/missile_cam_hud.h"
#include "src/hud/zoom_scope.h"
#include "src/ship/camera_rig.h"
#include "src/ship/combat_ship.h"
#include "src/ship/target_manager.h"
#include "tests/support/picture_counts.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

using test_support::bright_in;
using test_support::luminance;

void save(const Image& img, const char* name) {
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/" + name), 0) << name;
}

// Mean r + g + b over a rectangle.
double mean_in(const Image& img, Vec2 from, Vec2 to) {
  double sum = 0.0;
  int n = 0;
  for (int y = int(from.y); y < int(to.y); ++y)
    for (int x = int(from.x); x < int(to.x); ++x, ++n) sum += luminance(img, x, y);
  return n ? sum / n : 0.0;
}

// Pixels of the overlays' green (0.5, 1.0, 0.6), which the battle's whites and blues are not.
int green_in(const Image& img, Vec2 from, Vec2 to) {
  int n = 0;
  for (int y = int(from.y); y < int(to.y); ++y)
    for (int x = int(from.x); x < int(to.x); ++x) {
      const uint8_t* px = img.at(x, y);
      n += px[1] > 150 && px[1] > px[0] + 50 && px[1] > px[2] + 30;
    }
  return n;
}

struct BattleRig {
  BattleRig() : rig({.scene = BattleScene::PATH, .fixture = "../..", .args = {}}) {}
  bool start(std::string* why) {
    if (rig.start_code != 0) {
      *why = rig.start_error;
      return false;
    }
    if (rig.capture(why).is_empty()) return false;
    rig.frames(120);  // the fight under way
    return true;
  }
  EventBus& bus() { return *rig.tree.svc<EventBus>(); }
  ScreenRig rig;
};

TEST(MissionHudGl, DirectivesRadioAndBannerOverTheBattle) {
  BattleRig b;
  std::string why;
  if (!b.start(&why)) GTEST_SKIP() << "no GL context here: " << why;
  Dict list = Dict::array();
  list.push_back({{"text", "Destroy the raiders"}, {"state", 0}, {"progress", "2/5"}});
  list.push_back({{"text", "Protect the hauler"}, {"state", 1}});
  list.push_back({{"text", "Keep the gate open"}, {"state", 2}});
  b.bus().directive_updated.emit(list);
  CombatShip* wing = nullptr;
  for (CombatShip* s : b.rig.tree.svc<Registry>()->ships())
    if (s->faction == Faction::FRIENDLY && !s->is_player && !s->is_dead) wing = s;
  ASSERT_NE(wing, nullptr);
  b.bus().escort_set.emit({Weak<CombatShip>(wing)});
  b.bus().radio_message.emit("Command", "Raiders inbound from the gate.", rgb(0.7f, 0.9f, 1.0f));
  b.bus().radio_message.emit(wing->pilot_name, "On your wing.", rgb(0.6f, 1.0f, 0.7f));
  b.bus().hud_banner.emit("WAVE 2");
  b.bus().dock_timer.emit(24.0f, 40.0f);
  // A frame where the banner's pulse is near its brightest.
  auto* hud = b.rig.scene_as<BattleScene>()->find<CombatHUD>("HUDLayer/CombatHUD");
  ASSERT_NE(hud, nullptr);
  for (int i = 0; i < 60 && std::fabs(std::sin(4.0 * hud->_time)) < 0.8; ++i) b.rig.frames(1);
  const Image shot = b.rig.capture();
  ASSERT_FALSE(shot.is_empty());
  save(shot, "battle_mission_rows.png");
  struct Place {
    const char* name;
    Vec2 from, to;
    int at_least;
  };
  for (const Place& k : {Place{"directive lines", {24, 34}, {300, 90}, 200},
                         Place{"escort card", {20, 144}, {244, 194}, 150},
                         Place{"radio lines", {24, 458}, {400, 488}, 150},
                         Place{"banner", {560, 186}, {720, 220}, 100},
                         Place{"docking timer", {500, 92}, {780, 125}, 150}}) {
    EXPECT_GT(bright_in(shot, k.from, k.to, 250), k.at_least) << k.name;
  }
}

TEST(MissionHudGl, ZoomScopeAtFullZoom) {
  BattleRig b;
  std::string why;
  if (!b.start(&why)) GTEST_SKIP() << "no GL context here: " << why;
  auto* rig = dynamic_cast<CameraRig*>(Camera::current_in(&b.rig.tree));
  ASSERT_NE(rig, nullptr);
  ZoomScope* scope = rig->scope();
  ASSERT_NE(scope, nullptr);
  const Image wide = b.rig.capture();
  EXPECT_FALSE(scope->is_visible());
  b.rig.input().inject(action_event("zoom_view", true));
  for (int i = 0; i < 240 && scope->amount() < 0.999f; ++i) b.rig.frames(1);
  ASSERT_TRUE(scope->is_visible());
  EXPECT_GT(scope->amount(), 0.999f);
  const Image shot = b.rig.capture();
  b.rig.input().inject(action_event("zoom_view", false));
  ASSERT_FALSE(shot.is_empty());
  save(shot, "battle_zoom_scope.png");
  // The letterbox bars (72 px) are near black; the label is lit in cyan below the brackets.
  EXPECT_LT(mean_in(shot, {0, 0}, {1280, 60}), 30.0);
  EXPECT_LT(mean_in(shot, {0, 662}, {1280, 720}), 30.0);
  EXPECT_GT(bright_in(shot, {560, 590}, {720, 620}, 250), 60) << "the ZOOM label";
  // The vignette: the corners inside the bars darker than in the wide view.
  EXPECT_LT(mean_in(shot, {0, 80}, {120, 200}), mean_in(wide, {0, 80}, {120, 200}) + 1.0);
}

TEST(MissionHudGl, MissileCameraInFlightAndItsImpactCard) {
  BattleRig b;
  std::string why;
  if (!b.start(&why)) GTEST_SKIP() << "no GL context here: " << why;
  const Camera* cam = Camera::current_in(&b.rig.tree);
  ASSERT_NE(cam, nullptr);
  // The nearest hostile in front of the camera as the target.
  const CombatShip* target = nullptr;
  float best = 1e9f;
  for (CombatShip* s : b.rig.tree.svc<Registry>()->ships()) {
    if (s->faction != Faction::HOSTILE || s->is_dead || cam->is_behind(s->world_position())) continue;
    const float d = glm::length(s->world_position() - cam->world_position());
    if (d < best) best = d, target = s;
  }
  // The flight HUD's layer hidden, so the picture shows the overlay alone.
  auto* scene = b.rig.scene_as<BattleScene>();
  auto* hud_layer = scene->find<CanvasLayer>("HUDLayer");
  ASSERT_NE(hud_layer, nullptr);
  hud_layer->set_visible(false);
  auto* overlay = scene->make_child<MissileCamHUD>();
  const Vec3 at = cam->world_position();
  const Vec3 vel = cam->forward() * 320.0f;
  std::optional<Vec3> tp;
  if (target) tp = target->world_position();
  overlay->set_state(cam, at, vel, tp, 30.0f, 320.0f, best, best / 320.0f, 2.4f, true, true,
                     0.6f);
  const Image flight = b.rig.capture();
  ASSERT_FALSE(flight.is_empty());
  save(flight, "battle_missile_cam.png");
  EXPECT_GT(green_in(flight, {610, 330}, {670, 390}), 20) << "the reticle";
  EXPECT_GT(bright_in(flight, {128, 55}, {400, 75}, 250), 60) << "GUIDED  MSL";
  EXPECT_GT(bright_in(flight, {560, 620}, {720, 660}, 250), 40) << "fuel bar and caption";
  EXPECT_LT(mean_in(flight, {0, 0}, {1280, 36}), 30.0) << "the letterbox";

  overlay->set_state(cam, at, Vec3(0.0f), std::nullopt, 0, 0, 0, 0, 3.0f, false);
  const Image impact = b.rig.capture();
  save(impact, "battle_missile_impact.png");
  int red = 0;
  for (int y = 40; y < 72; ++y)
    for (int x = 540; x < 740; ++x) {
      const uint8_t* px = impact.at(x, y);
      red += px[0] > 150 && px[0] > px[1] + 40;
    }
  EXPECT_GT(red, 100) << "IMPACT";
  EXPECT_LT(green_in(impact, {610, 330}, {670, 390}), 5) << "no reticle after the hit";
  overlay->free_later();
}

}  // namespace
}  // namespace vx
