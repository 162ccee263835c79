// How a mission ends, at a fixed 60 Hz step: the end line and summary, the player's death,
// the victory with and without the last-kill camera, the jump-out, the escort's death, a
// failed objective, the demo's plain ending, the wingmen's radio and the autopilot's queries,
// on a small mission of a wingman, two hostiles and an escort transport with a death camera.
#include "src/mission/mission_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "src/ai/ai_pilot.h"
#include "src/core/event_bus.h"
#include "src/core/game_state.h"
#include "src/core/net.h"
#include "src/cutscene/cutscene_director.h"
#include "src/effects/portal.h"
#include "src/flow/debrief.h"
#include "src/mission/mission_objectives.h"
#include "src/mission/mission_runner.h"
#include "src/ship/camera_rig.h"
#include "src/ship/combat_ship.h"
#include "src/ship/player_controller.h"
#include "tests/support/fakes.h"
#include "tests/support/math_expect.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

// Rounds rather than truncates, because a product such as 4.2 * 60 may land a hair under 252 in
// floating point and a plain cast would then lose a frame.
int frames(double seconds) { return int(std::lround(seconds * 60.0)); }

Dict pos(float x, float y, float z) { return Dict::array({x, y, z}); }

// Both event entries have empty action lists, so nothing in the record changes an objective and
// the tests set each state by hand. The first entry's empty "sub" must be passed over by
// objective_subsystem(), which should settle on "reactor". Two hostiles share one group, which
// lets a test tell the last kill from the one before it.
Dict end_mission(bool with_id = true) {
  Dict m{{"player_start", pos(0, 0, 0)},
         {"spawns", Dict::array({
                        Dict{{"group", "wing"}, {"ship", "fighter_assault"}, {"faction", "friendly"},
                             {"pos", pos(-18, 0, 14)}, {"wingman", true}, {"name", "Alpha 2"}},
                        Dict{{"group", "enemies"}, {"ship", "fighter_interceptor"}, {"faction", "hostile"},
                             {"pos", pos(0, 0, -2500)}, {"count", 2}, {"passive", true}},
                        Dict{{"group", "mule"}, {"ship", "transport"}, {"faction", "friendly"},
                             {"pos", pos(80, 0, -200)}, {"passive", true}, {"escort", true},
                             {"death_cam", true}, {"fail_objective", "protect"}, {"name", "CSV Mule"}},
                    })},
         {"objectives", Dict::array({Dict{{"id", "kill"}, {"text", "Destroy all hostiles"}, {"type", "primary"}},
                                     Dict{{"id", "protect"}, {"text", "Keep the Mule"}, {"type", "secondary"}}})},
         {"events", Dict::array({Dict{{"trigger", Dict{{"type", "subsystem"}, {"group", "enemies"}, {"sub", ""}}},
                                      {"actions", Dict::array()}},
                                 Dict{{"trigger", Dict{{"type", "subsystem"}, {"group", "cap"}, {"sub", "reactor"}}},
                                      {"actions", Dict::array()}}})}};
  // Leaving the id out exercises the fallbacks: the end line prints "?", the completion is filed
  // under the campaign node, and the summary's mission stays empty.
  if (with_id) m["id"] = "end_test";
  return m;
}

// The debrief as a stand-in scene while it lives, so the hand-off shows as a scene change;
// the real screen registered again after.
struct DebriefStandIn {
  // The path is freed before it is registered again, so a change to the debrief builds a bare
  // named node instead of the real screen. It must run after the real one has been registered, or
  // that registration would compete with this one.
  DebriefStandIn() {
    SceneRegistry::instance().remove(Debrief::PATH);
    SceneRegistry::instance().add(Debrief::PATH, [] { return std::make_unique<Node>("DebriefStandIn"); });
  }
  ~DebriefStandIn() { Debrief::register_scene(); }
};

// A running mission with its end observable: text output and signals gather in w, sounds in audio,
// and arrival at the debrief shows as the current scene's name. The constructor leaves the mission
// past its intro, so a test's first frame already belongs to play.
struct EndWorld {
  explicit EndWorld(std::vector<std::string> args = {}, Dict record = end_mission()) : w(std::move(args)) {
    audio = w.provide(std::make_unique<RecordingAudio>(), "RecordingAudio");
    r = w.open_record(record);
    // The intro starts on the first frame; the ship is handed over at once after it.
    w.run(1);
    // Some set-ups are already running after one frame, so the intro is cut short only where it is
    // still holding the ship.
    if (!r->_running) r->_force_intro_done();
    gs = w.tree.svc<GameState>();
  }
  std::vector<CombatShip*> ships(const char* gid) const { return w.ships(gid); }
  CombatShip* first(const char* gid) const { return w.first(gid); }
  // Matches the whole recorded line, speaker included, so "Command: Alpha 2 is down." is not
  // counted for a longer message containing it.
  int radio(const std::string& line) const {
    return int(std::count(w.signals.begin(), w.signals.end(), "radio_message " + line));
  }
  int end_lines() const {
    int n = 0;
    // Stepping one character past each hit keeps the search from finding the same line again; npos
    // ends the loop before the increment is reached.
    for (size_t at = 0; (at = w.out.find("[VOXMERION] mission ", at)) != std::string::npos; ++at) ++n;
    return n;
  }
  // The end routine called between frames, its line recorded.
  void end(const std::string& result) {
    // The end line is printed during the call itself, outside the frames that w.run() drives, so
    // the call needs its own capture for the text to reach w.out.
    w.capture_out([&] { r->_end_mission(result); });
  }
  void force_end(const std::string& result) {
    w.capture_out([&] { r->debug_force_end(result); });
  }
  // The scene pointer is tested first because there may be no current scene while one is being
  // exchanged for another.
  bool at_debrief() const { return w.tree.current_scene() && w.tree.current_scene()->name() == "DebriefStandIn"; }
  // A hostile dying by the given killer, as the ship's own death reports it.
  void kill(CombatShip* s, CombatShip* by = nullptr) {
    // The flag goes up before the signal, so listeners already see a dead ship. With no killer
    // given, they receive an empty weak reference.
    s->is_dead = true;
    w.tree.svc<EventBus>()->ship_destroyed.emit(Weak<CombatShip>(s), Weak<CombatShip>(by));
  }
  // Runs until pred holds (at most cap frames); the frames it took.
  template <class P>
  int run_until(P pred, int cap) {
    // The condition is tested before the first frame, so one that already holds costs 0 frames. A
    // result equal to cap usually means it never came true, which the callers catch by comparing
    // the frame count with the expected time.
    int n = 0;
    while (!pred() && n < cap) {
      w.run(1);
      ++n;
    }
    return n;
  }

  MissionWorld w;  // registers the screens, the real debrief among them
  // Must stay declared after w: construction then swaps out a debrief that w has already
  // registered, and destruction, in reverse order, restores the real one while w still exists.
  DebriefStandIn debrief;
  RecordingAudio* audio = nullptr;
  MissionRunner* r = nullptr;
  GameState* gs = nullptr;
};

// The second end() asks for the opposite result on purpose: the single line, the "success" summary
// and the absent failure call show that the first result stands.
TEST(MissionEnd, TheEndLineTheSummaryAndTheCompletionOnce) {
  for (bool with_id : {true, false}) {
    SCOPED_TRACE(with_id ? "with an id" : "without an id");
    EndWorld e({"demo"}, end_mission(with_id));
    // Used as the completion key only when the record has no id; with one, "end_test" wins over
    // "m07".
    e.gs->current_node = "m07";
    e.gs->stats.kills = 3;
    e.gs->stats.friendly_losses = 1;
    e.r->_rewards = {"Lancer"};
    e.r->_reward_ids = Dict::array({Dict{{"kind", "ship"}, {"id", "fighter_lancer"}}});
    e.end("success");
    e.end("fail");
    const std::string id = with_id ? "end_test" : "?";
    EXPECT_NE(e.w.out.find("[VOXMERION] mission " + id + " ended: success  kills=3 losses=1\n"), std::string::npos)
        << e.w.out;
    EXPECT_EQ(e.end_lines(), 1);
    EXPECT_EQ(e.radio("Command: Mission accomplished. Return to base."), 1);
    EXPECT_EQ(e.radio("Command: Mission failed."), 0);
    const std::string key = with_id ? "end_test" : "m07";
    EXPECT_TRUE(std::find(e.gs->completed_missions.begin(), e.gs->completed_missions.end(), key) != e.gs->completed_missions.end());
    // Demo: no jump-out, the debrief 3.0 s after the end.
    e.w.run(frames(DEBRIEF_DELAY) - 1);
    EXPECT_FALSE(e.at_debrief());
    e.w.run(2);
    EXPECT_TRUE(e.at_debrief());
    const Dict& s = e.gs->last_summary;
    EXPECT_EQ(dict_string(s, "result"), "success");
    EXPECT_EQ(dict_string(s, "mission"), with_id ? "end_test" : "");
    EXPECT_EQ(dict_int(dict_object(s, "stats"), "kills"), 3);
    EXPECT_EQ(dict_array(s, "rewards").dump(), "[\"Lancer\"]");
    EXPECT_EQ(dict_array(s, "reward_ids").size(), 1u);
  }
}

// Only the dead flag is set, with no destroyed signal, so the runner has to notice the death in
// its own frame step. The end is flagged at once, but the line and summary wait for the sequence
// to finish.
TEST(MissionEnd, ThePlayersDeathSideViewBreakUpAndDebrief) {
  EndWorld e;
  CombatShip* own = e.r->player.get();
  ASSERT_TRUE(own);
  own->velocity = Vec3(0, 0, -50);
  own->in_throttle = 1.0f;
  own->is_dead = true;
  e.w.run(1);
  EXPECT_TRUE(e.r->_ended);
  EXPECT_TRUE(e.r->_player_dying);
  CameraRig* cam = e.r->camera.get();
  ASSERT_TRUE(cam);
  EXPECT_TRUE(cam->cinematic);
  EXPECT_FLOAT_EQ(cam->cinematic_speed, DEATH_BLEND);
  EXPECT_EQ(own->in_throttle, 0.0f);
  EXPECT_EQ(e.end_lines(), 0);
  // The break-up at 1.6 s (headless: the plain one, the ship hidden, the explosion sound).
  e.w.run(frames(DEATH_BREAKUP_AT) - 2);
  EXPECT_EQ(e.audio->count("explosion"), 0);
  e.w.run(2);
  EXPECT_EQ(e.audio->count("explosion"), 1);
  // Rich effects: the ship's own break-up; otherwise it is hidden behind the blast.
  EXPECT_TRUE(own->_fdying || !own->is_visible());
  // The summary, the line and the debrief at 5.8 s.
  e.w.run(frames(DEATH_DEBRIEF_AFTER) - 2);
  EXPECT_FALSE(e.at_debrief());
  EXPECT_EQ(e.end_lines(), 0);
  e.w.run(2);
  EXPECT_EQ(e.end_lines(), 1);
  EXPECT_NE(e.w.out.find("[VOXMERION] mission end_test ended: fail  kills=0 losses=0"), std::string::npos);
  EXPECT_EQ(e.radio("Command: Alpha 1 is down... mission failed."), 1);
  // The line is printed one frame before the new scene is checked, giving the scene change time to
  // take effect.
  e.w.run(1);
  EXPECT_TRUE(e.at_debrief());
  EXPECT_EQ(dict_string(e.gs->last_summary, "result"), "fail");
}

// Both kills come right before the objective completes, and that closeness selects the orbit
// instead of the plain countdown.
TEST(MissionEnd, TheLastKillPlaysTheOrbitThenTheJumpOut) {
  EndWorld e;
  CombatShip* own = e.r->player.get();
  std::vector<CombatShip*> foes = e.ships("enemies");
  ASSERT_EQ(foes.size(), 2u);
  e.kill(foes[0]);
  e.kill(foes[1]);
  const Vec3 last = foes[1]->world_position();
  e.r->_set_objective("kill", OBJECTIVE_COMPLETE);
  e.w.run(1);
  EXPECT_TRUE(e.r->_win_cine);
  EXPECT_EQ(e.radio("Command: That's the last of them. Good work."), 1);
  EXPECT_EQ(e.radio("Command: All objectives complete. Good work."), 0);
  EXPECT_TRUE(own->invulnerable);
  auto* cut = e.r->find<CutsceneDirector>("Cutscene");
  ASSERT_TRUE(cut);
  expect_vec(e.r->_last_kill_pos, last);
  // 4.2 s of orbit, then the end with success and the jump-out.
  e.w.run(frames(LAST_KILL_DURATION) + 1);
  EXPECT_EQ(e.end_lines(), 1);
  EXPECT_NE(e.w.out.find("ended: success"), std::string::npos);
  ASSERT_TRUE(e.w.has_diag_line("jump_out start"));
  // Each wait adds its frames to t, so every check measures from the end of the mission and a late
  // step shows in all the later ones too.
  int t = 0;  // frames since the end
  t += e.run_until([&] { return own->in_throttle == 1.0f; }, 400);
  EXPECT_NEAR(t, frames(JUMP_THROTTLE_AFTER), 2);
  t += e.run_until([&] { return own->in_afterburner; }, 400);
  EXPECT_NEAR(t, frames(JUMP_THROTTLE_AFTER + JUMP_BURNER_AFTER), 2);
  // Waits for the count to rise above its present value, so a portal sound played earlier in the
  // mission cannot satisfy it.
  const int sounds = e.audio->count("portal_open");
  t += e.run_until([&] { return e.audio->count("portal_open") > sounds; }, 400);
  EXPECT_NEAR(t, frames(JUMP_THROTTLE_AFTER + JUMP_BURNER_AFTER + JUMP_PORTAL_AFTER), 2);
  EXPECT_EQ(e.audio->played.back().db, JUMP_PORTAL_DB);
  ASSERT_TRUE(own->visual());
  // Taken before the shrink starts, since the final size is checked as a fraction of the model's
  // own scale, which need not be 1.
  const float full = own->visual()->transform().scale().x;
  t += e.run_until([&] { return own->visual()->transform().scale().x < full; }, 400);
  // 4.7 s is when the portal opens, the sum of the three waits above.
  EXPECT_NEAR(t, frames(4.7 + JUMP_SHRINK_AFTER), 2);
  EXPECT_TRUE(own->is_visible());
  e.w.run(frames(JUMP_SHRINK_DUR) + 1);
  // A fixed run returns no count, so its frames are added by hand to keep t true.
  t += frames(JUMP_SHRINK_DUR) + 1;
  EXPECT_NEAR(own->visual()->transform().scale().x, full * JUMP_SHRINK_TO, 1e-4f);
  t += e.run_until([&] { return !own->is_visible(); }, 400);
  EXPECT_NEAR(t, frames(6.1), 3);
  t += e.run_until([&] { return e.at_debrief(); }, 400);
  EXPECT_NEAR(t, frames(6.7), 3);
}

TEST(MissionEnd, OtherwiseTheCountdownAndADeathInItFails) {
  for (bool die : {false, true}) {
    SCOPED_TRACE(die ? "dies in the countdown" : "waits it out");
    EndWorld e;
    e.r->_set_objective("kill", OBJECTIVE_COMPLETE);  // no kill just before
    e.w.run(1);
    EXPECT_FALSE(e.r->_win_cine);
    EXPECT_EQ(e.radio("Command: All objectives complete. Good work."), 1);
    EXPECT_NEAR(e.r->_victory_t, VICTORY_GRACE - 1.0 / 60.0, 1e-9);  // counted from its own frame
    if (die) {
      e.w.run(60);
      e.r->player.get()->is_dead = true;
      // Long enough to cover the whole death sequence of 5.8 s. A single line, reading "fail",
      // shows that the pending victory did not also report.
      e.w.run(frames(6.0));
      EXPECT_EQ(e.end_lines(), 1);
      EXPECT_NE(e.w.out.find("ended: fail"), std::string::npos);
    } else {
      // One frame of the countdown has already run, so this stops one frame short of its end and
      // the next two frames cross it.
      e.w.run(frames(VICTORY_GRACE) - 2);
      EXPECT_EQ(e.end_lines(), 0);
      e.w.run(2);
      EXPECT_EQ(e.end_lines(), 1);
      EXPECT_NE(e.w.out.find("ended: success"), std::string::npos);
    }
  }
}

// The same kills and objective as in the last-kill test, so the demo argument alone accounts for
// the missing orbit and jump-out.
TEST(MissionEnd, DemoHasNoLastKillCameraAndNoJumpOut) {
  EndWorld e({"demo"});
  std::vector<CombatShip*> foes = e.ships("enemies");
  for (CombatShip* f : foes) e.kill(f);
  e.r->_set_objective("kill", OBJECTIVE_COMPLETE);
  e.w.run(1);
  EXPECT_FALSE(e.r->_win_cine);
  e.w.run(frames(VICTORY_GRACE) + 1);
  EXPECT_EQ(e.end_lines(), 1);
  EXPECT_FALSE(e.w.has_diag_line("jump_out start"));
  e.w.run(frames(DEBRIEF_DELAY) + 1);
  EXPECT_TRUE(e.at_debrief());
}

TEST(MissionEnd, AnEscortsDeathPlaysItsShotsFailsItsObjectiveAndEnds) {
  EndWorld e;
  CombatShip* mule = e.first("mule");
  ASSERT_TRUE(mule);
  ASSERT_TRUE(mule->death_cinematic);
  e.kill(mule);
  EXPECT_TRUE(e.r->_mule_dying);
  EXPECT_EQ(e.gs->stats.friendly_losses, 1);
  EXPECT_TRUE(e.r->player.get()->invulnerable);
  ASSERT_TRUE(e.r->find<CutsceneDirector>("Cutscene"));
  // The end checks wait while it plays, even for a failed primary.
  e.r->_set_objective("kill", OBJECTIVE_FAILED);
  e.w.run(frames(ESCORT_BREAKUP_AT) - 2);
  EXPECT_FALSE(mule->_cap_dying);
  e.w.run(3);
  EXPECT_TRUE(mule->_cap_dying);
  EXPECT_EQ(e.end_lines(), 0);
  // The break-up happens during the three shots, so its time is taken off their total. With the
  // one frame already run past it, this stops three frames after the last shot.
  e.w.run(frames(ESCORT_SHOT_WIDE + ESCORT_SHOT_TRACK + ESCORT_SHOT_NEAR - ESCORT_BREAKUP_AT) + 2);
  EXPECT_EQ(e.end_lines(), 1);
  EXPECT_NE(e.w.out.find("ended: fail"), std::string::npos);
  EXPECT_EQ(e.r->_objective_state("protect"), OBJECTIVE_FAILED);
  EXPECT_EQ(e.radio("Command: Mission failed."), 1);
  e.w.run(frames(DEBRIEF_DELAY) + 1);
  EXPECT_TRUE(e.at_debrief());
}

TEST(MissionEnd, AFailedPrimaryEndsAtOnceAndTheDebriefFollows) {
  EndWorld e;
  e.r->_set_objective("kill", OBJECTIVE_FAILED);
  e.w.run(1);
  EXPECT_EQ(e.end_lines(), 1);
  EXPECT_NE(e.w.out.find("ended: fail"), std::string::npos);
  e.w.run(frames(DEBRIEF_DELAY) - 2);
  EXPECT_FALSE(e.at_debrief());
  e.w.run(3);
  EXPECT_TRUE(e.at_debrief());
}

TEST(MissionEnd, WithoutADebriefSceneTheSummaryIsStoredAndTheMissionStays) {
  EndWorld e({"demo"});
  // With no debrief to change to, the mission must remain the current scene, yet the summary has
  // to be stored all the same.
  e.w.keep_mission_scene();
  e.end("fail");
  e.w.run(frames(DEBRIEF_DELAY) + 2);
  EXPECT_EQ(e.w.tree.current_scene(), e.r);
  EXPECT_EQ(dict_string(e.gs->last_summary, "result"), "fail");
}

TEST(MissionEnd, TheCoopHostSendsTheEnd) {
  EndWorld e({"demo"});
  Net* net = e.w.tree.svc<Net>();
  ASSERT_TRUE(net);
  net->stand_in_online = true;
  net->stand_in_host = true;
  // Emptied just before the end, so the last message examined below can only come from the end
  // onwards.
  net->stand_in_sent.clear();
  e.end("success");
  ASSERT_FALSE(net->stand_in_sent.empty());
  const Dict& m = net->stand_in_sent.back();
  EXPECT_EQ(dict_string(m, "t"), "mend");
  EXPECT_EQ(dict_string(m, "r"), "success");
  EXPECT_EQ(dict_string(dict_object(m, "sum"), "mission"), "end_test");
  // Back offline before the world is torn down.
  net->stand_in_online = false;
}

// --- losses and the wingmen's radio ---

TEST(MissionLosses, AWingmansLossCriticalCallAndKillBarks) {
  EndWorld e;
  CombatShip* wing = e.first("wing");
  ASSERT_TRUE(wing && e.r->_is_wingman(wing));
  EventBus* bus = e.w.tree.svc<EventBus>();
  bus->ship_critical.emit(Weak<CombatShip>(wing));
  EXPECT_EQ(e.radio("Alpha 2: Alpha 2, taking heavy fire. Quarter hull left, I need support!"), 1);

  // Two kills within 2.5 s: one bark, drawn from the list, from the wingman.
  std::vector<CombatShip*> foes = e.ships("enemies");
  e.kill(foes[0], wing);
  // Moves the mission clock by hand without running a frame, placing the second kill 1.0 s after
  // the first and so inside the 2.5 s gap.
  e.r->_time += 1.0;
  e.kill(foes[1], wing);
  int barks = 0;
  // The bark is drawn at random, so every recorded signal is compared with every entry of the list
  // and the matches are summed.
  for (const std::string& s : e.w.signals)
    for (const char* b : KILL_BARKS) barks += s == std::string("radio_message Alpha 2: ") + b;
  EXPECT_EQ(barks, 1);

  e.kill(wing);
  EXPECT_EQ(e.gs->stats.friendly_losses, 1);
  EXPECT_EQ(e.radio("Alpha 2: Alpha 2, I'm hit! I'm hit, going down!"), 1);
  e.w.run(frames(LOSS_CONFIRM_DELAY) - 2);
  EXPECT_EQ(e.radio("Command: Alpha 2 is down."), 0);
  e.w.run(3);
  EXPECT_EQ(e.radio("Command: Alpha 2 is down."), 1);
}

TEST(MissionLosses, NoRadioAfterTheEnd) {
  EndWorld e({"demo"});
  CombatShip* wing = e.first("wing");
  e.kill(wing);  // the confirmation is due 1.3 s later
  e.end("fail");
  EventBus* bus = e.w.tree.svc<EventBus>();
  bus->ship_critical.emit(Weak<CombatShip>(wing));
  e.kill(e.ships("enemies")[0], wing);
  // 2.0 s outlasts the confirmation's 1.3 s but stays short of the 3.0 s debrief, so the silence
  // is not owed to the mission having been left.
  e.w.run(frames(2.0));
  EXPECT_EQ(e.radio("Command: Alpha 2 is down."), 0);
  for (const std::string& s : e.w.signals) EXPECT_EQ(s.find("radio_message Alpha 2: Alpha 2, taking"), std::string::npos);
}

// --- the autopilot's queries ---

TEST(MissionQueries, ForceEndTargetsAndSubsystem) {
  EndWorld e({"demo"});
  // The first "subsystem" event with a non-empty "sub".
  EXPECT_EQ(e.r->objective_subsystem().dump(), Dict({{"sub", "reactor"}, {"group", "cap"}, {"done", false}}).dump());
  // Hostile transports and capitals and marked ships; not hostile fighters or friendlies.
  std::vector<Weak<CombatShip>> targets = e.r->objective_targets();
  // Two hostile fighters are present, so the empty list shows that being hostile is not enough.
  EXPECT_TRUE(targets.empty());
  CombatShip* mule = e.first("mule");
  // Turning the transport hostile makes it a target by type, while the friendly wingman qualifies
  // by its mark alone; together they give the 2 expected.
  mule->faction = Faction::HOSTILE;
  CombatShip* wing = e.first("wing");
  wing->is_objective_target = true;
  targets = e.r->objective_targets();
  ASSERT_EQ(targets.size(), 2u);
  // Compares addresses: the query hands out the runner's own list, not a copy.
  EXPECT_EQ(&e.r->escorts(), &e.r->_escorts);
  mule->faction = Faction::FRIENDLY;

  e.force_end("success");
  // Forcing a success completes the primary objective but leaves the secondary as it was.
  EXPECT_EQ(e.r->_objective_state("kill"), OBJECTIVE_COMPLETE);
  EXPECT_EQ(e.r->_objective_state("protect"), OBJECTIVE_ACTIVE);
  EXPECT_EQ(e.end_lines(), 1);
  e.force_end("fail");
  EXPECT_EQ(e.end_lines(), 1);
}

}  // namespace
}  // namespace vx
