// The intro of a mission, frame by frame at 60 Hz: the warp-in's steps and what each one sets,
// the mission's own cutscene before it, a ship freed mid-intro, the safety step before and
// after the hand-over, and the co-op client's wait for the host.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/canvas_layer.h"
#include "engine/render/camera.h"
#include "src/core/net.h"
#include "src/core/net_game.h"
#include "src/effects/portal.h"
#include "src/mission/mission_runner.h"
#include "src/ship/camera_rig.h"
#include "src/ship/player_controller.h"
#include "tests/support/fakes.h"
#include "tests/support/math_expect.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

// Plays the opening of a mission one physics frame at a time and checks ship, camera, HUD,
// controls and portal as its steps fall due. The tests open a record in a MissionWorld, move it on
// through a Clock, and read the runner's state between frames. A step is found either by its
// effect, such as a portal among the runner's children, or by its line in the diagnostic log.
// Warp-in steps are timed from the "intro warp-in start" line rather than from the opening, since
// a cutscene or a co-op wait moves the whole sequence back.
constexpr double FRAME = 1.0 / 60.0;
// About 0.042 s. A step is seen only at the end of the frame it falls in, so a difference of two
// such times can be off by a frame or so either way.
constexpr double NEAR = 2.5 * FRAME;

// Looks at direct children only and returns the first match. The pointer does not keep the portal
// alive, so look again, or hold a Weak, once frames have passed.
Portal* portal_of(const MissionRunner* r) {
  for (const auto& c : r->children())
    if (auto* p = dynamic_cast<Portal*>(c.get())) return p;
  return nullptr;
}

// A runner without a HUDLayer child counts as one whose HUD is hidden.
bool hud_shown(const MissionRunner* r) {
  auto* layer = dynamic_cast<CanvasLayer*>(r->find_child("HUDLayer"));
  return layer && layer->is_visible();
}

// Null once the ship is gone; the tests dereference the result directly, so call it so only while
// the ship lives.
PlayerController* controls(const MissionRunner* r) {
  CombatShip* s = r->player.get();
  return s ? s->find<PlayerController>("PlayerController") : nullptr;
}

// Steps frame by frame, at most `limit` seconds, until `done` holds; the mission time of
// that frame counted from the world's opening (t, advanced here), or -1.
struct Clock {
  MissionWorld& w;
  double t = 0.0;
  // Steps before it asks, so a condition that already holds still costs one frame. The limit is
  // compared with t itself, not with the time since this call: at t = 29 the default leaves one
  // second.
  double until(const std::function<bool()>& done, double limit = 30.0) {
    while (t < limit) {
      w.run(1);
      t += FRAME;
      if (done()) return t;
    }
    return -1.0;
  }
  void run_to(double at) {
    // The half frame absorbs the rounding of the summed t. For 3.0, t = 2.983 gives 2.992 and
    // steps once more, then t = 3.0 gives 3.008 and stops after 180 frames. A time already reached
    // runs nothing.
    while (t + 0.5 * FRAME < at) {
      w.run(1);
      t += FRAME;
    }
  }
};

TEST(MissionIntro, TheWarpInStepByStep) {
  MissionWorld w;
  auto* audio = w.provide(std::make_unique<RecordingAudio>(), "RecordingAudio");
  // The start lies off the origin, so the later check of the portal against the ship's position
  // cannot pass with a portal left at zero.
  MissionRunner* r = w.open_record(Dict{{"id", "intro"}, {"player_start", Dict::array({30, 0, -40})}});
  CombatShip* ship = r->player.get();
  ASSERT_NE(ship, nullptr);
  CameraRig* cam = r->camera.get();
  ASSERT_NE(cam, nullptr);
  ASSERT_NE(controls(r), nullptr);
  EXPECT_EQ(r->_intro, MissionRunner::Intro::WAITING);
  EXPECT_TRUE(ship->is_visible()) << "nothing changes before the next frame";
  EXPECT_FALSE(w.has_diag_line("intro warp-in start"));

  Clock c{w};
  const double start = c.until([&] { return w.has_diag_line("intro warp-in start"); });
  EXPECT_NEAR(start, FRAME, 1e-9) << "from the frame after set-up";
  EXPECT_EQ(r->_intro, MissionRunner::Intro::WARP_IN);
  EXPECT_FALSE(controls(r)->enabled);
  EXPECT_FALSE(ship->is_visible());
  EXPECT_TRUE(ship->invulnerable);
  EXPECT_EQ(ship->in_throttle, 0.0f);
  EXPECT_EQ(ship->in_turn, Vec3(0.0f));
  EXPECT_FALSE(hud_shown(r));
  EXPECT_TRUE(cam->cinematic);
  EXPECT_FLOAT_EQ(cam->cinematic_speed, 1.2f);
  expect_vec(cam->cinematic_offset, Vec3(11, 4, -17), 1e-4f);  // the ship's frame is the world's

  const double portal_at = c.until([&] { return portal_of(r) != nullptr; });
  EXPECT_NEAR(portal_at - start, 2.2, NEAR);
  Portal* portal = portal_of(r);
  ASSERT_NE(portal, nullptr);
  // The portal goes away by itself before the test ends; the raw pointer must not be used after
  // that, and this one turns null to show it.
  const Weak<Portal> wp(portal);
  EXPECT_FLOAT_EQ(portal->radius(), ship->portal_radius());
  expect_vec(Vec3(portal->color()), Vec3(0.55f, 0.6f, 1.0f), 1e-6f);
  expect_vec(portal->world_position(), ship->world_position(), 1e-3f);
  expect_vec(normalized(portal->world_transform().forward()), ship->forward_dir(), 1e-4f);  // along the nose
  ASSERT_EQ(audio->count("portal_open"), 1);
  for (const RecordingAudio::Played& p : audio->played)
    if (p.key == "portal_open") {
      EXPECT_EQ(p.pitch, 1.0);
      EXPECT_EQ(p.db, -3.0);
    }
  EXPECT_FALSE(ship->is_visible());

  // Opening 1.2 s to its full size.
  c.run_to(portal_at + 0.6);
  // Halfway through the opening the scale must still be short of full, which rules out a portal
  // that appears at its final size.
  EXPECT_LT(portal->transform().scale().x, 0.99f);
  c.run_to(portal_at + 1.2 + 2 * FRAME);
  EXPECT_GT(portal->transform().scale().x, 1.0f - 1e-5f);

  // The portal is fully open at 2.2 + 1.2 = 3.4 s, so the ship appears 1.2 s after that. It flies
  // out under throttle but stays invulnerable and out of the player's hands until the hand-over 3
  // s later.
  const double shown_at = c.until([&] { return ship->is_visible(); });
  EXPECT_NEAR(shown_at - start, 4.6, NEAR);
  EXPECT_FLOAT_EQ(ship->in_throttle, 0.32f);
  EXPECT_TRUE(ship->invulnerable);
  EXPECT_FALSE(controls(r)->enabled);
  EXPECT_FALSE(r->_running);

  // At 7.6 s the warp-in ends by itself, ahead of the safety step at 9.0 s, so what follows is the
  // work of the normal path.
  const double handover = c.until([&] { return r->_running; });
  EXPECT_NEAR(handover - start, 7.6, NEAR);
  EXPECT_TRUE(w.has_diag_line("intro handover"));
  EXPECT_EQ(r->_intro, MissionRunner::Intro::HANDED_OVER);
  EXPECT_EQ(ship->in_throttle, 0.0f);
  EXPECT_FALSE(ship->invulnerable);
  EXPECT_FALSE(cam->cinematic);
  EXPECT_TRUE(controls(r)->enabled);
  EXPECT_TRUE(hud_shown(r));
  const std::vector<std::string> lines = w.diag_lines();
  size_t at = 0;
  // The search resumes where the last match was found, so a line logged too early is not found
  // again and leaves the index at the end, which fails the check.
  for (const char* want : {"intro warp-in start", "intro handover", "begin_running (combat on)"}) {
    while (at < lines.size() && lines[at].find(want) == std::string::npos) ++at;
    EXPECT_LT(at, lines.size()) << want << " in order";
  }

  // The portal holds 5 s and closes in 5 s: 11.2 s in all.
  c.run_to(portal_at + 11.2 - 3 * FRAME);
  EXPECT_NE(wp.get(), nullptr);
  c.run_to(portal_at + 11.2 + 3 * FRAME);
  EXPECT_EQ(wp.get(), nullptr);
}

TEST(MissionIntro, TheMissionsCutscenePlaysFirstWithTheShipHidden) {
  MissionWorld w;
  // The two shots last 1.0 + 1.5 = 2.5 s, the length expected below.
  const Dict cutscene{{"shots", Dict::array({Dict{{"type", "hold"}, {"duration", 1.0}, {"pos", Dict::array({0, 20, 80})}},
                                             Dict{{"duration", 1.5}, {"group", "player"}}})}};
  MissionRunner* r = w.open_record(Dict{{"id", "cut"}, {"cutscene", cutscene}});
  CombatShip* ship = r->player.get();
  ASSERT_NE(ship, nullptr);
  Clock c{w};
  c.run_to(FRAME);
  EXPECT_EQ(r->_intro, MissionRunner::Intro::CUTSCENE);
  ASSERT_NE(r->find_child("Cutscene"), nullptr);
  EXPECT_FALSE(ship->is_visible());
  EXPECT_TRUE(ship->invulnerable);
  EXPECT_FALSE(controls(r)->enabled);
  EXPECT_FALSE(hud_shown(r));
  EXPECT_FALSE(r->camera.get()->is_current()) << "the director's camera shows the shots";

  const double start = c.until([&] { return w.has_diag_line("intro warp-in start"); });
  // The cutscene began on the first frame, so that frame is taken off before comparing with its
  // length.
  EXPECT_NEAR(start - FRAME, 2.5, NEAR) << "the warp-in follows the cutscene's end";
  EXPECT_EQ(r->find_child("Cutscene"), nullptr);
  EXPECT_TRUE(r->camera.get()->is_current());
  EXPECT_FALSE(ship->is_visible());
  const double handover = c.until([&] { return r->_running; });
  EXPECT_NEAR(handover - start, 7.6, NEAR);
}

TEST(MissionIntro, AShipFreedMidIntroStopsIt) {
  // One time for each stage: before the portal opens at 2.2 s, with it open and the ship hidden,
  // and with the ship flying out after 4.6 s.
  for (double freed_at : {1.0, 3.0, 5.0}) {
    SCOPED_TRACE(freed_at);
    MissionWorld w;
    MissionRunner* r = w.open_record(Dict{{"id", "freed"}});
    Clock c{w};
    c.run_to(freed_at);
    const bool portal = portal_of(r) != nullptr;
    w.drop_player();
    // Past the hand-over and the 9.0 s step, yet before a portal opened at 2.2 s closes at about
    // 13.4 s. Running longer would break the comparison of portals below.
    c.run_to(12.0);
    EXPECT_FALSE(r->_running) << "the intro stopped; the safety step has no ship to free";
    EXPECT_FALSE(w.has_diag_line("intro handover"));
    EXPECT_EQ(portal_of(r) != nullptr, portal) << "no portal opens after (one opened before lives on)";
  }
}

TEST(MissionIntro, TheSafetyStepCompletesAStalledIntroAndNothingAfterTheHandOver) {
  {
    SCOPED_TRACE("mid warp-in");
    MissionWorld w;
    MissionRunner* r = w.open_record(Dict{{"id", "stalled"}});
    CombatShip* ship = r->player.get();
    Clock c{w};
    c.run_to(3.0);
    ASSERT_FALSE(ship->is_visible());
    // Leaves the ship at a fifth of its size, so the unit basis vector checked below proves that
    // the forced finish also restores the scale.
    ship->set_scale(Vec3(0.2f));
    r->_force_intro_done();
    EXPECT_TRUE(ship->is_visible());
    EXPECT_FALSE(ship->invulnerable);
    expect_vec(ship->world_transform().basis[0], Vec3(1, 0, 0), 1e-5f);
    EXPECT_FALSE(r->camera.get()->cinematic);
    EXPECT_TRUE(controls(r)->enabled);
    EXPECT_TRUE(hud_shown(r));
    EXPECT_TRUE(r->_running);
    EXPECT_EQ(r->_intro, MissionRunner::Intro::HANDED_OVER);
    // The warp-in's later steps find the intro over.
    c.run_to(10.0);
    EXPECT_EQ(ship->in_throttle, 0.0f) << "not flown out of the portal";
    EXPECT_FALSE(w.has_diag_line("intro handover"));
  }
  {
    SCOPED_TRACE("a dead ship");
    MissionWorld w;
    MissionRunner* r = w.open_record(Dict{{"id", "dead"}});
    Clock c{w};
    c.run_to(3.0);
    r->player.get()->is_dead = true;
    r->_force_intro_done();
    EXPECT_FALSE(r->_running);
    EXPECT_FALSE(r->player.get()->is_visible());
  }
  {
    SCOPED_TRACE("after the hand-over");
    MissionWorld w;
    MissionRunner* r = w.open_record(Dict{{"id", "handed"}});
    CombatShip* ship = r->player.get();
    Clock c{w};
    // A few frames after the hand-over at about 7.62 s and well before the safety step at 9.0 s.
    c.run_to(7.7);
    ASSERT_EQ(r->_intro, MissionRunner::Intro::HANDED_OVER);
    // What a cutscene or the autopilot sets after the hand-over stays when the 9.0 s step comes.
    ship->invulnerable = true;
    controls(r)->set_active(false);
    r->_show_hud(false);
    r->camera.get()->cinematic_side();
    c.run_to(9.5);
    EXPECT_TRUE(ship->invulnerable);
    EXPECT_FALSE(controls(r)->enabled);
    EXPECT_FALSE(hud_shown(r));
    EXPECT_TRUE(r->camera.get()->cinematic);
  }
}

TEST(MissionIntro, AShipHandedOverEarlyIsNotTakenBack) {
  const Dict cutscene{{"shots", Dict::array({Dict{{"type", "hold"}, {"duration", 2.5}, {"pos", Dict::array({0, 20, 80})}}})}};
  struct Case {
    const char* name;
    bool with_cutscene;
    double handed_at;  // seconds after set-up; 0: before the intro's first frame
  };
  const Case cases[] = {
      {"before the first frame", false, 0.0},
      {"during the mission's cutscene", true, 1.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MissionWorld w;
    Dict mission{{"id", "early"}};
    if (k.with_cutscene) mission["cutscene"] = cutscene;
    MissionRunner* r = w.open_record(mission);
    CombatShip* ship = r->player.get();
    ASSERT_NE(ship, nullptr);
    Clock c{w};
    // For 0.0 this runs no frame at all, so the forced finish comes while the intro is still
    // waiting.
    c.run_to(k.handed_at);
    r->_force_intro_done();
    ASSERT_TRUE(r->_running);
    // Past the cutscene's end, where a warp-in would hold the ship, then past every step it
    // would have taken.
    for (double at : {3.0, 10.0}) {
      SCOPED_TRACE(at);
      c.run_to(at);
      EXPECT_EQ(r->_intro, MissionRunner::Intro::HANDED_OVER);
      EXPECT_FALSE(w.has_diag_line("intro warp-in start"));
      // A portal lasts 11.2 s, so one opened at any time before this look would still be found.
      EXPECT_EQ(portal_of(r), nullptr);
      EXPECT_TRUE(ship->is_visible());
      EXPECT_FALSE(ship->invulnerable);
      EXPECT_TRUE(controls(r)->enabled);
      EXPECT_FALSE(r->camera.get()->cinematic);
      EXPECT_TRUE(r->camera.get()->is_current());
    }
  }
}

TEST(MissionIntro, ACoopClientWaitsForTheHostOrEightSeconds) {
  struct Case {
    const char* name;
    double synced_at;  // negative: never
    double start;      // the warp-in's start
  };
  // The sync is noticed on the frame after it is set, hence the extra FRAME; without one the
  // client gives up waiting at 8 s.
  const Case cases[] = {
      {"synced at 3 s", 3.0, 3.0 + FRAME},
      {"never synced", -1.0, 8.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MissionWorld w;
    Net* net = w.tree.svc<Net>();
    // Online but not host makes this a client. The flags are set before the mission opens, so the
    // runner finds them from its set-up on.
    net->stand_in_online = true;
    net->stand_in_host = false;
    NetGame* ng = w.tree.svc<NetGame>();
    ng->stand_in_synced = false;
    MissionRunner* r = w.open_record(Dict{{"id", "client"}});
    EXPECT_EQ(ng->stand_in_mission_root.get(), r) << "handed to co-op replication";
    Clock c{w};
    if (k.synced_at > 0) {
      c.run_to(k.synced_at);
      EXPECT_FALSE(w.has_diag_line("intro warp-in start"));
      ng->stand_in_synced = true;
    }
    const double start = c.until([&] { return w.has_diag_line("intro warp-in start"); });
    EXPECT_NEAR(start, k.start, NEAR);
  }
}

}  // namespace
}  // namespace vx
