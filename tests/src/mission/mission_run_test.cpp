// The mission runner's run: begin-running, the tick and its order, what a co-op client keeps,
// the end line and the victory countdown, the one-shot delays, and the HUD layers with the VR
// question.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/canvas_layer.h"
#include "src/ai/ai_pilot.h"
#include "src/core/game_state.h"
#include "src/core/net.h"
#include "src/core/xr_mode.h"
#include "src/effects/sun_glare.h"
#include "src/flow/cinematic_post.h"
#include "src/mission/mission_runner.h"
#include "src/hud/touch_controls.h"
#include "src/hud/vr_hud_anchor.h"
#include "tests/support/fake_xr.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

// The steps of begin-running and of the tick, as the runner names them.
struct RunLog {
  // Collects step names through the static hook. It copies each name into a string, since a
  // string_view does not own its text. Build it before the mission is opened if the steps that
  // set-up itself causes should be seen too.
  RunLog() {
    MissionRunner::step_hooks.on_run_step = [this](std::string_view s) { steps.emplace_back(s); };
  }
  // The hook captures this, so it must not outlast the log.
  ~RunLog() { MissionRunner::step_hooks.on_run_step = nullptr; }
  // Hands the steps over and leaves the list empty, so each call returns just what was logged
  // since the last one. The tests use this to tell begin-running apart from the first tick.
  std::vector<std::string> take() { return std::exchange(steps, {}); }
  std::vector<std::string> steps;
};

// One complete tick of a running mission, where the order is part of the contract: time moves
// before the events that compare against it, and the end conditions come last.
const std::vector<std::string> FULL_TICK = {"time",      "directives", "events",    "docking",
                                            "reminders", "meteor run", "proximity", "end conditions"};

// Looks for the wanted texts as parts of the lines, in order, with other lines allowed between
// them. One line can satisfy at most one wanted text, so two texts that share a line are not both
// found there. An empty wanted list is always satisfied.
bool contains_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
  size_t i = 0;
  for (const std::string& l : lines)
    if (i < want.size() && l.find(want[i]) != std::string::npos) ++i;
  return i == want.size();
}

TEST(MissionRunnerRun, NothingRunsUntilTheRunBeginsThenTheTickKeepsItsOrder) {
  MissionWorld w;
  // Set to true beforehand, so that the false below can only come from the set-up.
  AIPilot::all.combat_active = true;
  RunLog log;
  MissionRunner* r = w.open_record(Dict{{"id", "wait"}});
  EXPECT_FALSE(AIPilot::all.combat_active) << "combat off at set-up";
  // 400 frames are about 6.7 seconds at 60 a second, short of the hand-over, so the mission clock
  // must still stand at exactly zero.
  w.run(400);  // the intro hands the ship over at 7.6 s
  EXPECT_FALSE(r->_running);
  EXPECT_EQ(r->_time, 0.0);
  EXPECT_EQ(w.tree.svc<GameState>()->stats.time, 0.0);
  EXPECT_TRUE(log.steps.empty());
  EXPECT_FALSE(w.has_diag_line("begin_running"));

  r->_begin_running();
  EXPECT_TRUE(r->_running);
  EXPECT_TRUE(AIPilot::all.combat_active);
  EXPECT_TRUE(w.has_diag_line("begin_running (combat on)"));
  EXPECT_FALSE(w.has_diag_line("play_track")) << "no track named";
  EXPECT_EQ(log.take(), std::vector<std::string>{"start events"});
  w.run(1);
  EXPECT_EQ(log.take(), FULL_TICK);
  // With the single frame above this makes 60 frames, one second of mission time. The tolerance is
  // for adding up sixty small steps; the mirrored value below must match exactly.
  w.run(59);
  EXPECT_NEAR(r->_time, 1.0, 1e-9);
  EXPECT_EQ(w.tree.svc<GameState>()->stats.time, r->_time) << "mission time mirrored";
}

// Neither case calls _begin_running, yet both are running straight after set-up: one through the
// user argument, the other through the mere presence of an "arcade" block, even an empty one. Six
// frames then give 0.1 seconds.
TEST(MissionRunnerRun, DemoAndTheArcadeRunFromSetUp) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Dict record;
  };
  const Case cases[] = {
      {"demo", {"demo"}, Dict{{"id", "d"}}},
      {"arcade", {}, Dict{{"id", "a"}, {"arcade", Dict::object()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MissionWorld w(c.args);
    MissionRunner* r = w.open_record(c.record);
    EXPECT_TRUE(r->_running);
    EXPECT_TRUE(AIPilot::all.combat_active);
    w.run(6);
    EXPECT_NEAR(r->_time, 0.1, 1e-9);
  }
}

TEST(MissionRunnerRun, BeginRunningPlaysTheTrackAndStartsTheHeldSpawnsOnce) {
  MissionWorld w;
  RunLog log;
  MissionRunner* r = w.open_record(Dict{{"id", "tracked"}, {"music", "battle_03.ogg"}});
  // Both entries are put in the queue by hand before the run begins. _begin_running takes them in
  // queue order within the one call, "wing" first although its last value is larger, and leaves
  // the queue empty.
  r->_delayed_start.push_back({"wing", 0, 2.0});
  r->_delayed_start.push_back({"bandits", 0, 0.0});
  r->_begin_running();
  EXPECT_TRUE(contains_in_order(w.diag_lines(), {"begin_running (combat on)", "play_track battle_03.ogg",
                                                 "play_track done"}));
  EXPECT_EQ(log.take(), (std::vector<std::string>{"start events", "delayed spawn wing", "delayed spawn bandits"}));
  EXPECT_TRUE(r->_delayed_start.empty());

  const size_t lines = w.diag_lines().size();
  // The guard has to cover the whole call: a repeat must not restart the track, start the events
  // again or log any step.
  r->_begin_running();
  EXPECT_EQ(w.diag_lines().size(), lines) << "a second call does nothing";
  EXPECT_TRUE(log.steps.empty());
}

TEST(MissionRunnerRun, ACoopClientKeepsOnlyTimeAndDirectives) {
  struct Case {
    const char* name;
    bool host;
    std::vector<std::string> begin;
    std::vector<std::string> tick;
  };
  // The host goes through the same steps as a single player. The client keeps its clock and
  // directives but starts no events and no held spawns.
  const Case cases[] = {
      {"client", false, {}, {"time", "directives"}},
      {"host", true, {"start events", "delayed spawn wing"}, FULL_TICK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MissionWorld w;
    Net* net = w.tree.svc<Net>();
    ASSERT_NE(net, nullptr);
    // Both values are set before the mission is opened, so set-up and run see the same role.
    // Online but not host is what makes a client.
    net->stand_in_online = true;
    net->stand_in_host = c.host;
    RunLog log;
    MissionRunner* r = w.open_record(Dict{{"id", "coop"}, {"music", "t.ogg"}});
    r->_delayed_start.push_back({"wing", 0, 0.0});
    r->_begin_running();
    EXPECT_TRUE(AIPilot::all.combat_active);
    EXPECT_TRUE(w.has_diag_line("play_track t.ogg")) << "the track plays for everyone";
    EXPECT_EQ(log.take(), c.begin);
    // The expected result is the host flag itself: the host's queue is used up, while the client's
    // entry stays in it.
    EXPECT_EQ(r->_delayed_start.empty(), c.host) << "a client spawns nothing";
    w.run(1);
    EXPECT_EQ(log.take(), c.tick);
    EXPECT_GT(r->_time, 0.0);
  }
}

TEST(MissionRunnerRun, TheEndLineComesOnceAndNothingAdvancesAfterIt) {
  struct Case {
    Dict record;
    std::string line;
  };
  // A record without an id is still reported, with a question mark in place of the id.
  const Case cases[] = {
      {Dict{{"id", "ends"}}, "[VOXMERION] mission ends ended: failure  kills=3 losses=1\n"},
      {Dict::object(), "[VOXMERION] mission ? ended: failure  kills=3 losses=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MissionWorld w({"demo"});
    RunLog log;
    MissionRunner* r = w.open_record(c.record);
    w.run(10);
    GameState* gs = w.tree.svc<GameState>();
    gs->stats.kills = 3;
    gs->stats.friendly_losses = 1;
    // Two endings in a row: the first one wins. The comparison takes everything from the first
    // "[VOXMERION]" to the end of the output, so a second line or the word success would fail it.
    w.capture_out([&] {
      r->_end_mission("failure");
      r->_end_mission("success");
    });
    EXPECT_EQ(w.out.substr(w.out.find("[VOXMERION]")), c.line);
    EXPECT_TRUE(r->_ended);
    const double t = r->_time;
    // Drops the steps of the ten frames before the end, so that the empty list after 60 more
    // frames proves that no step ran any more.
    log.take();
    w.run(60);
    EXPECT_EQ(r->_time, t);
    EXPECT_EQ(gs->stats.time, t);
    EXPECT_TRUE(log.steps.empty());
  }
  {
    SCOPED_TRACE("the script ends the mission: the tick stops there");
    MissionWorld w({"demo"});
    MissionRunner* r = w.open_record(Dict{{"id", "scripted"}});
    std::vector<std::string> steps;
    // Ends the mission from inside the tick, as a script action would. The runner has to check for
    // the end after its events: going on would log "docking" and the steps after it for a mission
    // that is over.
    MissionRunner::step_hooks.on_run_step = [&](std::string_view s) {
      steps.emplace_back(s);
      if (s == "events") r->_end_mission("success");
    };
    w.run(1);
    MissionRunner::step_hooks.on_run_step = nullptr;
    EXPECT_EQ(steps, (std::vector<std::string>{"time", "directives", "events"}));
  }
}

TEST(MissionRunnerRun, TheVictoryCountdownEndsWithSuccessOnce) {
  MissionWorld w({"demo"});
  MissionRunner* r = w.open_record(Dict{{"id", "won"}});
  // Half a second is 30 frames. After 29 the countdown still has one frame left, and two more
  // carry it past zero with one frame to spare for rounding.
  r->_victory_t = 0.5;
  w.run(29);
  EXPECT_FALSE(r->_ended);
  w.run(2);
  EXPECT_TRUE(r->_ended);
  w.run(60);
  const std::string line = "[VOXMERION] mission won ended: success  kills=0 losses=0\n";
  ASSERT_NE(w.out.find(line), std::string::npos) << w.out;
  EXPECT_EQ(w.out.find(line), w.out.rfind(line)) << "once";

  MissionWorld idle({"demo"});
  MissionRunner* ri = idle.open_record(Dict{{"id", "idle"}});
  idle.run(120);
  EXPECT_FALSE(ri->_ended) << "a negative countdown is not counting";
  // The value stays at exactly -1, so the tick leaves an idle countdown alone instead of counting
  // it further down.
  EXPECT_EQ(ri->_victory_t, -1.0);
}

// --- one-shot delays ---

TEST(MissionRunnerDelays, TheEndCancelsAllButAnEndingsStepsAndPauseHoldsThem) {
  MissionWorld w({"demo"});
  MissionRunner* r = w.open_record(Dict{{"id", "delays"}});
  std::vector<std::string> fired;
  // Three delays against 60 frames a second: "early" is due after 6 frames, the other two after
  // 30. The mission ends at frame 10, which drops "spawn" because it was given no flag. "debrief"
  // is marked RUN_ON and still fires in the 30 frames that follow.
  r->after(0.5, [&] { fired.push_back("spawn"); });
  r->after(0.5, [&] { fired.push_back("debrief"); }, MissionRunner::AtEnd::RUN_ON);
  r->after(0.1, [&] { fired.push_back("early"); });
  w.run(10);
  EXPECT_EQ(fired, std::vector<std::string>{"early"});
  r->_end_mission("failure");
  w.run(30);
  EXPECT_EQ(fired, (std::vector<std::string>{"early", "debrief"}));

  // A delay can also be added after the end, provided it is marked RUN_ON.
  r->after(0.1, [&] { fired.push_back("paused"); }, MissionRunner::AtEnd::RUN_ON);
  w.tree.set_paused(true);
  w.run(60);
  EXPECT_EQ(fired.size(), 2u) << "a paused game holds its delays";
  w.tree.set_paused(false);
  // Six frames make up the 0.1 seconds and the seventh is spare. None of the 60 paused frames
  // counted toward the delay.
  w.run(7);
  EXPECT_EQ(fired.back(), "paused");
}

TEST(MissionRunnerDelays, AFreedRunnersDelaysNeverFire) {
  MissionWorld w({"demo"});
  MissionRunner* r = w.open_record(Dict{{"id", "freed"}});
  int fired = 0;
  // RUN_ON is the flag that outlives the end of a mission, so this shows that even such a delay
  // goes when its runner does.
  r->after(0.2, [&] { ++fired; }, MissionRunner::AtEnd::RUN_ON);
  w.tree.change_scene(std::make_unique<Node>("Debrief"));
  // The scene change frees the runner, so the world's plain pointer to it is cleared before any
  // more frames run.
  w.runner = nullptr;
  w.run(60);
  EXPECT_EQ(fired, 0);
}

// --- the HUD ---

CanvasLayer* layer(const MissionRunner* r, const char* name) {
  return dynamic_cast<CanvasLayer*>(r->find_child(name));
}

// Counts direct children only, and a class derived from T counts as T. The glare can therefore be
// looked for under the HUD layer and not under the runner.
template <class T>
int children_of_type(const Node* n) {
  int k = 0;
  for (const auto& c : n->children())
    if (dynamic_cast<const T*>(c.get())) ++k;
  return k;
}

TEST(MissionRunnerHud, TheLayersTheGlareAndShowHud) {
  MissionWorld w;
  MissionRunner* r = w.open_record(Dict{{"id", "hud"}});
  CanvasLayer* hud = layer(r, "HUDLayer");
  CanvasLayer* touch = layer(r, "TouchLayer");
  ASSERT_NE(hud, nullptr);
  ASSERT_NE(touch, nullptr);
  EXPECT_EQ(hud->layer(), 1);
  EXPECT_EQ(touch->layer(), 10);
  EXPECT_EQ(children_of_type<CinematicPost>(r), 1);
  EXPECT_EQ(children_of_type<SunGlare>(hud), 1) << "without the 3D glare the 2D one lies in the HUD layer";
  EXPECT_EQ(children_of_type<TouchControls>(touch), 1);

  r->_show_hud(false);
  EXPECT_FALSE(hud->is_visible());
  EXPECT_FALSE(touch->is_visible());
  r->_show_hud(true);
  EXPECT_TRUE(hud->is_visible());
  EXPECT_TRUE(touch->is_visible());
  EXPECT_EQ(w.tree.svc<XRMode>()->hud_anchor(), nullptr) << "no VR, no VR HUD";
}

// VR alone does not replace the flat HUD; a cockpit rig must stand as well. With the rig there is
// an anchor and neither flat layer. Without it the two layers are built as on a screen, so the
// player is not left without a HUD.
TEST(MissionRunnerHud, InVrTheVrHudIsTheOnlyOneWhenItStands) {
  for (bool rig : {true, false}) {
    SCOPED_TRACE(rig ? "a cockpit rig stands" : "no rig");
    MissionWorld w;
    provide_fake_xr(w.tree);
    XRMode* xr = w.tree.svc<XRMode>();
    ASSERT_NE(xr, nullptr);
    // Has to be set before the mission is opened, because set-up decides which HUD to build.
    xr->active = true;
    // The player step builds the rig before the HUD step; without a ship there is none.
    if (!rig) w.drop_ship_table();
    MissionRunner* r = w.open_record(Dict{{"id", "vr"}});
    EXPECT_TRUE(w.has_diag_line("MR ready (xr=true)"));
    EXPECT_EQ(layer(r, "HUDLayer") != nullptr, !rig);
    EXPECT_EQ(layer(r, "TouchLayer") != nullptr, !rig);
    EXPECT_EQ(xr->hud_anchor() != nullptr, rig);
    if (rig) {
      EXPECT_EQ(children_of_type<CinematicPost>(r), 0);
    }
    // The one call has to reach whichever HUD was built: the anchor in the first pass, the flat
    // layers in the second.
    r->_show_hud(false);
    if (rig) {
      EXPECT_FALSE(xr->hud_anchor()->is_visible());
    } else {
      EXPECT_FALSE(layer(r, "HUDLayer")->is_visible());
    }
  }
}

}  // namespace
}  // namespace vx
