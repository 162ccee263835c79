// The intro cinematic: its puppets' paths and facing, the two explosions, the shots' timing and
// the capped clock, skipping by keys and pad, the title card and the leave, the fallbacks of a
// missing ship, and a plain start that plays it and then opens the menu. Headless, through the
// screens' rig on the source tree's data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/canvas_layer.h"
#include "src/ai/ai_pilot.h"
#include "src/core/event_bus.h"
#include "src/cutscene/cutscene_director.h"
#include "src/flow/intro_cinematic.h"
#include "src/ship/combat_ship.h"
#include "tests/support/math_expect.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

using Path = IntroCinematic::Path;

ScreenRigOptions on_intro() {
  return {.scene = IntroCinematic::PATH, .fixture = "../..", .args = {}};
}

// Frames of `step` seconds until the scene clock reaches t (the clock is capped per frame, so
// steps above MAX_STEP advance it by MAX_STEP).
void run_to(ScreenRig& rig, IntroCinematic* intro, double t, double step = 0.05) {
  while (rig.scene_as<IntroCinematic>() == intro && intro->clock() < t) {
    const double d = std::max(std::min(step, t - intro->clock()), 1e-9);
    rig.clock.advance(d);
    rig.tree.advance(d);
  }
}

bool near(const Vec3& a, const Vec3& b, float tol) { return glm::length(a - b) <= tol; }

TEST(IntroCinematic, PathsInterpolatePerSegmentAndHoldOutside) {
  const Path path = {{22.0, {-760, 70, -1500}}, {38.0, {-40, 0, -1280}}, {56.0, {760, -40, -1080}}};
  struct Case {
    double t;
    Vec3 want;
  } cases[] = {
      {0.0, {-760, 70, -1500}},   {21.9, {-760, 70, -1500}}, {22.0, {-760, 70, -1500}},
      {30.0, {-400, 35, -1390}},  {38.0, {-40, 0, -1280}},   {47.0, {360, -20, -1180}},
      {56.0, {760, -40, -1080}},  {80.0, {760, -40, -1080}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(near(IntroCinematic::path_position(path, c.t), c.want, 1e-3f)) << "t=" << c.t;
  // Two keys at one time: no division by zero, the later key from then on.
  const Path jump = {{10.0, {0, 0, 0}}, {10.0, {100, 0, 0}}, {20.0, {100, 0, 100}}};
  EXPECT_TRUE(near(IntroCinematic::path_position(jump, 10.0), Vec3(0, 0, 0), 1e-3f));
  EXPECT_TRUE(near(IntroCinematic::path_position(jump, 15.0), Vec3(100, 0, 50), 1e-3f));
  EXPECT_TRUE(near(IntroCinematic::path_position({}, 5.0), Vec3(0.0f), 0.0f));
}

TEST(IntroCinematic, FacingLooksAheadWithWorldUpAndHoldsAtRest) {
  const Path path = {{22.0, {0, 0, 0}}, {32.0, {100, 0, 0}}};
  // Moving along +X: a ship's nose (-Z of its basis) points +X, its up stays world up.
  std::optional<Mat3> f = IntroCinematic::path_facing(path, 25.0);
  ASSERT_TRUE(f.has_value());
  EXPECT_TRUE(near(-(*f)[2], Vec3(1, 0, 0), 1e-4f));
  EXPECT_TRUE(near((*f)[1], Vec3(0, 1, 0), 1e-4f));
  // 0.6 s before the start it already looks along the first segment.
  EXPECT_TRUE(IntroCinematic::path_facing(path, 21.5).has_value());
  // At rest (before 21.4 s, after the end) and for steps under 0.01 m: no facing.
  EXPECT_FALSE(IntroCinematic::path_facing(path, 10.0).has_value());
  EXPECT_FALSE(IntroCinematic::path_facing(path, 40.0).has_value());
  const Path creep = {{0.0, {0, 0, 0}}, {100.0, {0.001f, 0, 0}}};
  EXPECT_FALSE(IntroCinematic::path_facing(creep, 50.0).has_value());
}

TEST(IntroCinematic, TheShotsAndTheCappedClock) {
  const std::vector<double> starts = IntroCinematic::shot_starts(IntroCinematic::shot_list());
  EXPECT_EQ(starts, (std::vector<double>{0, 6, 12, 18, 23, 28, 33, 38, 43, 49, 54, 61}));

  ScreenRig rig(on_intro());
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  auto* intro = rig.scene_as<IntroCinematic>();
  ASSERT_NE(intro, nullptr);
  CutsceneDirector* d = intro->director();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(AIPilot::all.combat_active);
  EXPECT_EQ(d->shot_index(), 0);
  // A slow frame of 0.2 s moves the clock and the shot by 0.05 s alike.
  const double clock = intro->clock();
  const double shot = d->shot_time() * d->shot_duration();
  rig.clock.advance(0.2);
  rig.tree.advance(0.2);
  EXPECT_NEAR(intro->clock() - clock, 0.05, 1e-9);
  EXPECT_NEAR(d->shot_time() * d->shot_duration() - shot, 0.05, 1e-6);
  // At 60 frames a second each shot is on when its start comes. The director drops what is
  // left of a shot's last frame, so it may trail the scene clock by a frame per shot.
  for (size_t i = 1; i + 1 < starts.size(); ++i) {
    run_to(rig, intro, starts[i] - 0.05, ScreenRig::FRAME);
    EXPECT_EQ(d->shot_index(), int(i) - 1) << "at " << starts[i] - 0.05 << " s";
    run_to(rig, intro, starts[i] + 0.25, ScreenRig::FRAME);
    EXPECT_EQ(d->shot_index(), int(i)) << "at " << starts[i] + 0.25 << " s";
  }
  // The captions: the speakers as written, the closing line on the last shot.
  EXPECT_EQ(dict_array(IntroCinematic::shot_list(), "shots")[0]["speaker"], "2291");
}

TEST(IntroCinematic, PuppetsStandStillOutsideTheBattleAndTwoBlowUp) {
  struct Boom {
    Vec3 at;
    float scale;
  };
  std::vector<Boom> booms;
  ScreenRig rig(on_intro());
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  rig.tree.svc<EventBus>()->explosion.connect(
      [&booms](Vec3 p, float s, Vec3, Vec3) { booms.push_back({p, s}); });
  auto* intro = rig.scene_as<IntroCinematic>();
  ASSERT_NE(intro, nullptr);
  for (const char* g : {"relay", "etd_cap", "csu_cap", "alpha", "etd2", "red", "csu2"})
    ASSERT_NE(intro->puppet(g), nullptr) << g;
  EXPECT_TRUE(near(intro->point_of("relay"), IntroCinematic::KELVO_POS, 1e-3f));
  // The station's procedural drum is fitted to its record's size times the spawn's scale.
  const Vec3 half = intro->puppet("relay")->size_half;
  EXPECT_NEAR(2.0f * std::max({half.x, half.y, half.z}), 2.0f * 60.0f * 1.4f, 1.0f);
  EXPECT_TRUE(near(intro->point_of("mars"), IntroCinematic::MARS_POS, 1e-3f));

  // Before 22 s: at the first key, already facing along the path as it will be at 22.1 s.
  CombatShip* alpha = intro->puppet("alpha");
  const Path alpha_path = IntroCinematic::default_cast()[2].path;
  const Mat3 start_facing = *IntroCinematic::path_facing(alpha_path, IntroCinematic::T0 + 0.1);
  run_to(rig, intro, 12.0);
  EXPECT_TRUE(near(alpha->world_position(), Vec3(-760, 70, -1500), 1e-3f));
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(near(alpha->world_transform().basis[c], start_facing[c], 1e-4f));

  run_to(rig, intro, 39.9);
  CombatShip* csu2 = intro->puppet("csu2");
  ASSERT_NE(csu2, nullptr);
  EXPECT_TRUE(csu2->is_visible());
  EXPECT_TRUE(near(csu2->world_position(), Vec3(223.7f, -30.4f, -1350.2f), 0.15f))
      << csu2->world_position().x << " " << csu2->world_position().y << " "
      << csu2->world_position().z;
  EXPECT_TRUE(booms.empty());

  run_to(rig, intro, 40.0);
  ASSERT_EQ(booms.size(), 1u);
  EXPECT_NEAR(booms[0].scale, 11.7f, 1e-4f);  // 2.6 x max(4.5, 4)
  // Where it stood at 40 s, its second key.
  EXPECT_TRUE(near(booms[0].at, Vec3(220, -30, -1350), 1e-2f));
  EXPECT_EQ(rig.sounds->count("explosion"), 1);
  for (const auto& p : rig.sounds->played)
    if (p.key == "explosion") {
      EXPECT_DOUBLE_EQ(p.pitch, 1.0);
      EXPECT_DOUBLE_EQ(p.db, -2.0);
    }
  EXPECT_FALSE(csu2->is_visible());  // hidden, left where it blew up
  EXPECT_EQ(intro->puppet("csu2"), nullptr);
  EXPECT_TRUE(near(intro->point_of("csu2"), Vec3(0.0f), 0.0f));
  EXPECT_FLOAT_EQ(intro->radius_of("csu2"), 8.0f);
  run_to(rig, intro, 45.0);
  EXPECT_TRUE(near(csu2->world_position(), booms[0].at, 1e-3f));

  run_to(rig, intro, 49.95);
  EXPECT_EQ(booms.size(), 1u);
  run_to(rig, intro, 50.0);
  ASSERT_EQ(booms.size(), 2u);
  EXPECT_EQ(intro->puppet("etd2"), nullptr);

  // After 56 s everything still standing holds at its last key.
  run_to(rig, intro, 58.0);
  EXPECT_TRUE(near(alpha->world_position(), Vec3(760, -40, -1080), 1e-3f));
  const Mat3 end_facing = alpha->world_transform().basis;
  run_to(rig, intro, 60.0);
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(near(alpha->world_transform().basis[c], end_facing[c], 1e-6f));
  EXPECT_EQ(booms.size(), 2u);
}

TEST(IntroCinematic, CancelOrPauseLeavesAtOnce) {
  struct Press {
    const char* name;
    std::function<void(ScreenRig&)> press;
  } presses[] = {
      {"Escape", [](ScreenRig& r) { r.key(Key::ESCAPE); }},
      {"pad B", [](ScreenRig& r) { r.pad(PadButton::FACE_RIGHT); }},
      {"pad Start", [](ScreenRig& r) { r.pad(PadButton::START); }},
      {"the pause action", [](ScreenRig& r) { r.action("pause"); }},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(p.name);
    ScreenRig rig(on_intro());
    auto* intro = rig.scene_as<IntroCinematic>();
    ASSERT_NE(intro, nullptr);
    Weak<IntroCinematic> alive(intro);
    rig.frames(30);
    EXPECT_FALSE(AIPilot::all.combat_active);
    p.press(rig);
    EXPECT_EQ(rig.scene_path(), MAIN_SCENE);
    EXPECT_TRUE(AIPilot::all.combat_active);
    EXPECT_EQ(alive.get(), nullptr);  // the intro went with the scene change: nothing of it to read
  }
}

TEST(IntroCinematic, AConfirmAfterTheGraceEndsTheShotsWithTheTitleCard) {
  struct Press {
    const char* name;
    std::function<void(ScreenRig&)> press;
  } presses[] = {
      {"Enter", [](ScreenRig& r) { r.key(Key::ENTER); }},
      {"pad A", [](ScreenRig& r) { r.pad(PadButton::FACE_BOTTOM); }},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(p.name);
    ScreenRig rig(on_intro());
    auto* intro = rig.scene_as<IntroCinematic>();
    ASSERT_NE(intro, nullptr);
    Weak<IntroCinematic> alive(intro);
    rig.frames(30);  // 0.5 s: inside the grace, nothing happens
    p.press(rig);
    EXPECT_EQ(rig.scene_as<IntroCinematic>(), intro);
    EXPECT_EQ(intro->director()->shot_index(), 0);
    EXPECT_FALSE(intro->director()->is_done());
    EXPECT_EQ(intro->title_card(), nullptr);

    rig.frames(60);  // 1.5 s
    p.press(rig);
    EXPECT_TRUE(intro->director()->is_done());
    CanvasLayer* card = intro->title_card();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->layer(), 30);
    const Label* title = card->find<Label>("CenterBox/Title");
    const Label* subtitle = card->find<Label>("CenterBox/Subtitle");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(title->text(), "VOXMERION");
    EXPECT_EQ(subtitle->text(), "THE KELVO WAR");
    // The card stands 4.0 s: still there just before, the menu just after.
    int frames = 0;
    while (rig.scene_as<IntroCinematic>() == intro && frames < 600) {
      rig.frames(1);
      ++frames;
    }
    EXPECT_NEAR(frames * ScreenRig::FRAME, 4.0, 2.5 * ScreenRig::FRAME);
    EXPECT_EQ(rig.scene_path(), MAIN_SCENE);
    EXPECT_TRUE(AIPilot::all.combat_active);
    EXPECT_EQ(alive.get(), nullptr);  // the intro went with the scene change: nothing of it to read
  }
}

TEST(IntroCinematic, CancelDuringTheCardLeavesAndAFinishWhileLeavingShowsNoCard) {
  {
    ScreenRig rig(on_intro());
    auto* intro = rig.scene_as<IntroCinematic>();
    ASSERT_NE(intro, nullptr);
    Weak<IntroCinematic> alive(intro);
    intro->director()->finished.emit();
    ASSERT_NE(intro->title_card(), nullptr);
    rig.frames(30);
    rig.key(Key::ESCAPE);
    EXPECT_EQ(rig.scene_path(), MAIN_SCENE);
    EXPECT_EQ(alive.get(), nullptr);  // the intro went with the scene change: nothing of it to read
  }
  {
    ScreenRig rig(on_intro());
    auto* intro = rig.scene_as<IntroCinematic>();
    ASSERT_NE(intro, nullptr);
    intro->_leave();
    intro->director()->finished.emit();
    EXPECT_EQ(intro->title_card(), nullptr);
    intro->_leave();  // once only
    EXPECT_EQ(intro->scene_changes(), 1);
    rig.frames(1);
    EXPECT_EQ(rig.scene_path(), MAIN_SCENE);
  }
}

TEST(IntroCinematic, MissingShipsAreLeftOut) {
  ScreenRig rig;
  auto scene = std::make_unique<IntroCinematic>();
  IntroCinematic* intro = scene.get();
  intro->relay_ship = "no_such_station";
  for (IntroCinematic::PuppetDef& def : intro->cast)
    if (def.group == "red") def.ship = "no_such_fighter";
  rig.tree.change_scene(std::move(scene));
  rig.frames(1);
  ASSERT_EQ(rig.scene_as<IntroCinematic>(), intro);
  EXPECT_EQ(intro->puppet("red"), nullptr);
  EXPECT_EQ(intro->puppet("relay"), nullptr);
  EXPECT_NE(intro->puppet("alpha"), nullptr);
  // The shots on the lost group circle the origin; the station's point stays KELVO_POS.
  EXPECT_TRUE(near(intro->runner()->group_center("red"), Vec3(0.0f), 0.0f));
  EXPECT_FLOAT_EQ(intro->runner()->group_radius("red"), 8.0f);
  EXPECT_TRUE(near(intro->point_of("kelvo"), IntroCinematic::KELVO_POS, 0.0f));
  // The show goes on to its end.
  run_to(rig, intro, 41.0);
  EXPECT_EQ(intro->explosions(), 1);
}

TEST(IntroCinematic, APlainStartPlaysItThenOpensTheMenu) {
  ScreenRig rig({.scene = "", .fixture = "../..", .args = {}});
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  EXPECT_EQ(rig.scene_path(), IntroCinematic::PATH);
  EXPECT_EQ(std::string(START_SCENE), IntroCinematic::PATH);
  auto* intro = rig.scene_as<IntroCinematic>();
  ASSERT_NE(intro, nullptr);
  rig.frames(60 * 60);  // 60 s: the last shot plays
  EXPECT_EQ(rig.scene_as<IntroCinematic>(), intro);
  EXPECT_EQ(intro->title_card(), nullptr);
  rig.frames(60 * 2);  // 62 s: the card stands
  EXPECT_NE(intro->title_card(), nullptr);
  int frames = 62 * 60;
  while (rig.scene_path() == IntroCinematic::PATH && frames < 70 * 60) {
    rig.frames(1);
    ++frames;
  }
  // 61 s of shots and 4 s of card; the director may trail by a frame a shot.
  EXPECT_NEAR(frames * ScreenRig::FRAME, 65.0, 0.25);
  EXPECT_EQ(rig.scene_path(), MAIN_SCENE);
  EXPECT_TRUE(AIPilot::all.combat_active);
}

}  // namespace
}  // namespace vx
