// The mission runner's co-op hooks, with a host and a client of one small mission in one
// process (tests/support/coop_pair.h), every record carried as JSON text: the host's mission
// and HUD state applied on the client, its action lists and ending cameras replayed, its end,
// the replicas adopted into groups, the wingman a joining pilot takes over, and the host's
// records of the wrong form, which change nothing of the client's progress.
#include "src/mission/mission_coop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/game_state.h"
#include "src/core/registry.h"
#include "src/effects/effects.h"
#include "src/flow/debrief.h"
#include "src/mission/mission_docking.h"
#include "src/mission/mission_end.h"
#include "src/mission/mission_objectives.h"
#include "src/mission/mission_runner.h"
#include "src/ship/combat_ship.h"
#include "tests/support/coop_pair.h"

namespace vx {
namespace {

// Runs each case on a fresh host and client pair: the host is changed or advanced first, then its
// state goes over through send_mission_state, send_hud or deliver, and the client is read
// directly. Records the host would not write are handed straight to the client through the pair's
// apply_ calls. The client's signals and captured output pile up as a case goes on, so a check
// either compares with a count taken before or expects an exact total. Times are given in seconds
// and turned into whole frames at 60 a second, usually with a few frames added to clear a
// boundary.
int frames(double seconds) { return int(std::lround(seconds * 60.0)); }

Dict pos(float x, float y, float z) { return Dict::array({x, y, z}); }

Dict event(Dict trigger, Dict actions) { return Dict{{"trigger", std::move(trigger)}, {"actions", std::move(actions)}}; }

// A wingman, an escort transport, two far-off hostiles, a group that waits for an action and
// a station to dock at; three events (start, a time, the hostiles gone).
Dict coop_mission() {
  // The order of the lists matters to the cases: events are sent by index, so start is 0, the time
  // event is 1 and the hostiles' event is 2, and the objectives go out as kill, then guard. The
  // group "late" has a definition but no ship until an action asks for it, which lets a replayed
  // spawn be told from a real one. Exactly one ship is marked as an escort.
  return Dict{
      {"id", "coop_pair"},
      {"player_start", pos(0, 0, 0)},
      {"spawns", Dict::array({
                     Dict{{"group", "wing"}, {"ship", "fighter_assault"}, {"faction", "friendly"},
                          {"pos", pos(-18, 0, 14)}, {"wingman", true}, {"name", "Alpha 2"}},
                     Dict{{"group", "mule"}, {"ship", "transport"}, {"faction", "friendly"}, {"pos", pos(80, 0, -200)},
                          {"passive", true}, {"escort", true}, {"name", "Mule"}},
                     Dict{{"group", "enemies"}, {"ship", "fighter_interceptor"}, {"faction", "hostile"},
                          {"pos", pos(0, 0, -2500)}, {"count", 2}, {"passive", true}},
                     Dict{{"group", "late"}, {"ship", "fighter_interceptor"}, {"faction", "hostile"},
                          {"pos", pos(0, 0, -800)}, {"spawn_on", "action"}},
                     Dict{{"group", "st"}, {"ship", "station_drum"}, {"faction", "neutral"}, {"pos", pos(300, 0, -600)}},
                 })},
      {"objectives", Dict::array({Dict{{"id", "kill"}, {"text", "Destroy all hostiles"}, {"type", "primary"}},
                                  Dict{{"id", "guard"}, {"text", "Keep the Mule"}, {"type", "secondary"}}})},
      {"events", Dict::array({
                     event(Dict{{"type", "start"}}, Dict::array({Dict{{"type", "banner"}, {"text", "Go"}}})),
                     event(Dict{{"type", "time"}, {"at", 1.0}},
                           Dict::array({Dict{{"type", "radio"}, {"text", "One second in."}}})),
                     event(Dict{{"type", "destroyed"}, {"group", "enemies"}},
                           Dict::array({Dict{{"type", "objective"}, {"id", "kill"}, {"state", "complete"}}})),
                 })},
  };
}

// The debrief as a stand-in scene while it lives, so the hand-off shows as a scene change.
struct DebriefStandIn {
  // The path is cleared before the bare node is registered under it. The node's name is what
  // client_at_debrief compares, so the two strings must stay the same.
  DebriefStandIn() {
    SceneRegistry::instance().remove(Debrief::PATH);
    SceneRegistry::instance().add(Debrief::PATH, [] { return std::make_unique<Node>("DebriefStandIn"); });
  }
  // The scene registry is one instance for the whole process, so the real screen has to go back
  // for whatever runs next.
  ~DebriefStandIn() { Debrief::register_scene(); }
};

// The pair with the client's escort and docking signals recorded.
struct Coop {
  // The subscriptions are made after the pair has been built, so the two vectors miss whatever was
  // emitted while the missions were set up; the pair's own signal log is the place to look for
  // that. Both lambdas write into this object, and the recorder node is the owner they are
  // subscribed under.
  Coop() : pair(coop_mission()) {
    pair.on_client([&] {
      EventBus* bus = pair.client->tree.svc<EventBus>();
      Node* rec = pair.client->tree.root()->make_child<Node>("CoopRecorder");
      recorder = rec;
      bus->subscribe(rec, bus->escort_set, [this](const std::vector<EventBus::Ship>& s) { escort_sets.push_back(s); });
      bus->subscribe(rec, bus->dock_timer, [this](float rem, float total) { timers.emplace_back(rem, total); });
    });
  }
  // This body runs before any member is destroyed, so the client's world still exists here. The
  // recorder is held weakly, and one that has already gone is passed over.
  ~Coop() {
    pair.on_client([&] {
      if (Node* n = recorder.get()) n->free_later();
    });
  }
  MissionRunner* host() const { return pair.host_runner; }
  MissionRunner* client() const { return pair.client_runner; }
  GameState* client_state() const { return pair.client->tree.svc<GameState>(); }
  // Counts whole-text matches since the client's log began, not since the last call.
  int client_signals(const std::string& text) const {
    return int(std::count(pair.client->signals.begin(), pair.client->signals.end(), text));
  }
  // Calling rfind with position 0 can match only at the very start, so this is a prefix test that
  // does not search the rest of the text.
  int client_signals_starting(const std::string& prefix) const {
    return int(std::count_if(pair.client->signals.begin(), pair.client->signals.end(),
                             [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
  }
  // There may be no current scene, which counts as not being at the debrief.
  bool client_at_debrief() const {
    const Node* s = pair.client->tree.current_scene();
    return s && s->name() == "DebriefStandIn";
  }
  // Counts the summary lines the end routine prints. Stepping one character past a match keeps the
  // next find from returning the same one again.
  int end_lines(const std::string& out) const {
    int n = 0;
    for (size_t at = 0; (at = out.find("[VOXMERION] mission ", at)) != std::string::npos; ++at) ++n;
    return n;
  }

  // Declared before the pair, so the recorder that fills them never outlives them.
  std::vector<std::vector<EventBus::Ship>> escort_sets;
  std::vector<std::pair<float, float>> timers;
  CoopPair pair;
  // As a later member it is also destroyed before the pair, so the real screen is registered again
  // while both worlds still stand.
  DebriefStandIn debrief;  // after the worlds, which register the real screen as they start
  Weak<Node> recorder;
};

int state_of(const MissionRunner* r, const char* id) { return r->_objective_state(id); }

// --- the mission state ---

TEST(CoopHooks, TheMissionStateSetsTimeFiredAndObjectivesAndNothingElse) {
  Coop c;
  // That is 75 + 1 = 76 frames, about 1.267 s: past the time event at 1 s, and a value that
  // rounding to tenths visibly changes, to 1.3.
  c.pair.run_host(frames(1.25) + 1);  // the time event fires at 1 s
  c.pair.on_host([&] { c.host()->_set_objective("guard", OBJECTIVE_COMPLETE); });
  const double host_time = c.host()->_time;
  ASSERT_GT(host_time, 1.25);
  ASSERT_LT(host_time, 1.3);

  // Taken before the record is sent, so that a directive list emitted by applying it would show as
  // a higher count.
  const size_t lists_before = size_t(c.client_signals_starting("directive_updated "));
  c.client()->_running = false;  // whatever the host's flag says, the client's is its own
  const Dict m = c.pair.send_mission_state();
  EXPECT_DOUBLE_EQ(dict_number(m, "time"), 1.3) << "rounded to 0.1 s";
  // The hostiles are still alive, so index 2 is absent.
  EXPECT_EQ(m["fired"], Dict::array({0, 1}));
  // The second number of each pair is the objective's state: 0 is active and 1 is complete, as the
  // client's states below confirm.
  EXPECT_EQ(m["obj"], Dict::array({Dict::array({"kill", 0}), Dict::array({"guard", 1})}));
  EXPECT_TRUE(dict_bool(m, "running"));

  // The client takes the rounded figure, so its clock may differ from the host's by up to half a
  // tenth.
  EXPECT_NEAR(c.client()->_time, 1.3, 1e-9);
  EXPECT_TRUE(dict_bool(c.client()->_events[0], "fired"));
  EXPECT_TRUE(dict_bool(c.client()->_events[1], "fired"));
  EXPECT_FALSE(dict_bool(c.client()->_events[2], "fired"));
  EXPECT_EQ(state_of(c.client(), "guard"), OBJECTIVE_COMPLETE);
  EXPECT_EQ(state_of(c.client(), "kill"), OBJECTIVE_ACTIVE);
  // The record said running was true, yet the client's false stands.
  EXPECT_FALSE(c.client()->_running);
  EXPECT_EQ(size_t(c.client_signals_starting("directive_updated ")), lists_before) << "the HUD state carries the list";
  EXPECT_EQ(c.client_state()->stats.objectives_secondary, 0) << "a state set, not a completion counted";
  c.client()->_running = true;

  // Indices outside the client's list, and entries that are no indices, are passed over; a
  // record without "time" keeps the client's.
  c.pair.apply_mission_state(Dict{{"fired", Dict::array({2.0, 3, 99, -1, "0", 1.5, Dict::array({2})})}});
  // Event 2 was the one still unfired, so its change proves that 2.0 was accepted.
  EXPECT_TRUE(dict_bool(c.client()->_events[2], "fired")) << "2.0 is a whole number";
  // The index 3 equals the size of the list, the first value out of range; neither it nor 99 makes
  // the list grow.
  EXPECT_EQ(c.client()->_events.size(), 3u);
  EXPECT_NEAR(c.client()->_time, 1.3, 1e-9);
}

// --- the HUD state ---

TEST(CoopHooks, TheHudStateCarriesTheDirectivesAndTheEscortsThatHaveReplicas) {
  Coop c;
  CombatShip* mule = c.pair.host->first("mule");
  ASSERT_TRUE(mule);
  ASSERT_EQ(c.host()->_escorts.size(), 1u);

  // Not shared yet: no net id, no entry.
  Dict h = c.pair.send_hud();
  EXPECT_EQ(h["esc"], Dict::array());
  EXPECT_EQ(h["dir"], c.host()->_last_directives);
  // Both worlds load the same mission, so the two lists dump to the same text and are counted
  // together.
  EXPECT_EQ(c.client_signals("directive_updated " + c.host()->_last_directives.dump()), 2)
      << "the client's own list at set-up, then the host's";

  // An id whose replica has not been made yet is skipped, and picked up by the next state.
  const int64_t id = c.pair.share(mule, "", false);
  h = c.pair.send_hud();
  EXPECT_EQ(h["esc"], Dict::array({Dict::array({id, "Mule"})}));
  ASSERT_FALSE(c.escort_sets.empty());
  // The unknown id is left out of the set altogether; the signal still goes out, with an empty
  // list.
  EXPECT_TRUE(c.escort_sets.back().empty());
  CombatShip* replica = c.pair.make_replica(id, mule);
  // Nothing has to be remembered about the id that was skipped: the whole escort list is sent
  // again each time, and this time it resolves.
  c.pair.send_hud();
  ASSERT_EQ(c.escort_sets.back().size(), 1u);
  EXPECT_EQ(c.escort_sets.back()[0].get(), replica);
  EXPECT_EQ(replica->pilot_name, "Mule") << "named from the pair while its own was empty";
  EXPECT_EQ(c.client()->escorts().size(), 1u);

  // A bare number, a name that does not replace one the replica has, and entries of the wrong
  // form.
  replica->pilot_name = "CSV Mule";
  c.pair.apply_hud(Dict{{"esc", Dict::array({id, Dict::array({id, "Other"}), "1", Dict::array({"1", "x"}),
                                             Dict::array(), 1.5, Dict::object()})}});
  // Of the seven entries two are usable, the bare id and the pair with "Other". Both lead to the
  // same replica, and it is listed twice: duplicates are not merged.
  ASSERT_EQ(c.escort_sets.back().size(), 2u);
  EXPECT_EQ(replica->pilot_name, "CSV Mule");
  // Without "dir" the list is empty; entries that are no records are dropped.
  const int empty_lists = c.client_signals("directive_updated []");
  c.pair.apply_hud(Dict::object());
  EXPECT_EQ(c.client_signals("directive_updated []"), empty_lists + 1);
  c.pair.apply_hud(Dict{{"dir", Dict::array({Dict{{"text", "A"}}, 5, "B"})}});
  // The number 5 and the text "B" are gone, and the one record left is passed on as it came.
  EXPECT_EQ(c.client_signals(std::string("directive_updated ") + R"([{"text":"A"}])"), 1);
}

TEST(CoopHooks, TheDockingCountdownReachesTheClientAndClearsWhenTheHoldEnds) {
  Coop c;
  // Before any docking the host reports [0, 0], and the client clears its countdown.
  Dict h = c.pair.send_hud();
  EXPECT_EQ(h["dock"], Dict::array({0.0, 0.0}));
  ASSERT_FALSE(c.timers.empty());
  EXPECT_EQ(c.timers.back(), std::make_pair(0.0f, 0.0f));

  // The 0.5 is the length of the hold in seconds and comes back as the second number of "dock".
  c.pair.on_host([&] { c.host()->_dock_group("mule", Vec3(300, 0, -560), DOCK_YAW_KEEP * 2, 0.5, "st"); });
  c.pair.run_host(1);
  h = c.pair.send_hud();
  EXPECT_EQ(h["dock"], Dict::array({0.0, 0.0})) << "the glide shows no countdown";
  // With the frame already run this makes 1 + 96 + 2 = 99 frames, about 1.65 s, which must land
  // after the glide and before the half-second hold runs out. A change to the glide's length would
  // need a new figure here.
  c.pair.run_host(frames(1.6) + 2);
  ASSERT_GT(c.host()->_dock_t, 0.0) << "in the hold";
  h = c.pair.send_hud();
  ASSERT_EQ(h["dock"].size(), 2u);
  EXPECT_NEAR(h["dock"][0].get<double>(), c.host()->_dock_t, 1e-9);
  EXPECT_DOUBLE_EQ(h["dock"][1].get<double>(), 0.5);
  // The record carries the remaining time as a double while the client's signal passes a float,
  // hence the wider tolerance.
  EXPECT_NEAR(c.timers.back().first, float(c.host()->_dock_t), 1e-5);
  EXPECT_FLOAT_EQ(c.timers.back().second, 0.5f);

  // 30 + 2 frames outlast the 0.5 s hold, wherever in it the countdown stood.
  c.pair.run_host(frames(0.5) + 2);
  ASSERT_TRUE(c.host()->_docked);
  h = c.pair.send_hud();
  EXPECT_EQ(h["dock"], Dict::array({0.0, 0.0})) << "after the docking has finished";
  EXPECT_EQ(c.timers.back(), std::make_pair(0.0f, 0.0f));
  // A "dock" of the wrong form reads as none.
  c.timers.clear();
  c.pair.apply_hud(Dict{{"dock", Dict::array({"3", 5})}});
  c.pair.apply_hud(Dict{{"dock", Dict::array({3})}});
  // Two records give two signals, each clearing the countdown. A text in the first place and a
  // list of one number are both read as no docking, so a bad record clears the display and does
  // not leave the old figure standing.
  EXPECT_EQ(c.timers, (std::vector<std::pair<float, float>>{{0.0f, 0.0f}, {0.0f, 0.0f}}));
}

// --- replayed actions and cutscenes ---

TEST(CoopHooks, ReplayedActionsSpawnAndDockNothingAndActLocally) {
  Coop c;
  Registry* reg = c.pair.client->tree.svc<Registry>();
  // The registry's list can hold empty entries, so only live pointers are counted, here and again
  // after the replay.
  const size_t ships_before = c.pair.on_client([&] {
    size_t n = 0;
    for (CombatShip* s : reg->ships()) n += s ? 1 : 0;
    return n;
  });
  GameState* gs = c.client_state();
  // A copy, so that the later comparison is with the list as it stood before the replay.
  const std::vector<std::string> ships_before_unlock = gs->unlocked_ships;
  // The order counts: "bonus" has to be added before it can be completed, and its completion is
  // what hands out the reward. The reward mixes one real weapon with an unknown ship, an unknown
  // weapon and a number.
  c.pair.apply_actions(Dict::array({
      Dict{{"type", "spawn"}, {"group", "late"}, {"delay", 0}},
      Dict{{"type", "dock"}, {"group", "mule"}, {"to", pos(0, 0, 0)}},
      Dict{{"type", "radio"}, {"speaker", "Command"}, {"text", "Hold here."}},
      Dict{{"type", "add_objective"}, {"id", "bonus"}, {"objective_type", "secondary"},
           {"reward", Dict{{"ships", Dict::array({"x"})}, {"weapons", Dict::array({"torpedo", "x", 5})}}}},
      Dict{{"type", "objective"}, {"id", "bonus"}, {"state", "complete"}},
  }));
  // The definition is marked as used, but the group itself does not count as spawned, since no
  // ship was made for it here.
  EXPECT_TRUE(dict_bool(c.client()->_groups.find("late")->defs[0], "_spawned"));
  EXPECT_FALSE(c.client()->_groups.find("late")->spawned);
  // The spawn has a delay of 0, so two seconds are ample for a ship to appear if the client made
  // one.
  c.pair.run_client(frames(2.0));
  const size_t ships_after = c.pair.on_client([&] {
    size_t n = 0;
    for (CombatShip* s : reg->ships()) n += s ? 1 : 0;
    return n;
  });
  EXPECT_EQ(ships_after, ships_before) << "the host's ships come as replicas";
  // The transport named by the dock action has not started a glide on the client.
  EXPECT_FALSE(c.client()->_dock_glide);
  EXPECT_EQ(c.client_signals("radio_message Command: Hold here."), 1);
  // Only the reward the weapon table knows is granted.
  EXPECT_TRUE(gs->is_weapon_unlocked("torpedo"));
  EXPECT_FALSE(gs->is_weapon_unlocked("x"));
  EXPECT_EQ(gs->unlocked_ships, ships_before_unlock);
  // The unknown ids are missing from the list of granted rewards too, not just from the unlocks.
  EXPECT_EQ(c.client()->_reward_ids, Dict::array({Dict{{"kind", "weapon"}, {"id", "torpedo"}}}));
  EXPECT_EQ(gs->stats.objectives_secondary, 1) << "a replayed completion counts for the client too";
}

TEST(CoopHooks, AnEndActionGoesThroughTheEndRoutineAndNothingFollowsIt) {
  Coop c;
  // The end comes first in the list, so the banner behind it tests that the rest of the same list
  // is abandoned.
  c.pair.apply_actions(Dict::array({Dict{{"type", "end"}, {"result", "fail"}},
                                    Dict{{"type", "banner"}, {"text", "dropped"}}}));
  EXPECT_TRUE(c.client()->_ended);
  // An end that arrives as an action runs the client's full end routine, which prints its summary
  // line. The host's end record, in a later case, prints none.
  EXPECT_EQ(c.end_lines(c.pair.client->out), 1) << "the end routine's own line";
  EXPECT_EQ(c.client_signals("radio_message Command: Mission failed."), 1);
  // A separate list sent after the end, as opposed to the rest of the list that contained it.
  c.pair.apply_actions(Dict::array({Dict{{"type", "banner"}, {"text", "late"}}}));
  EXPECT_EQ(c.client_signals("hud_banner late"), 0) << "nothing once ended";
  EXPECT_EQ(c.client_signals("hud_banner dropped"), 0);
  // The host's end after it changes nothing.
  c.pair.apply_end("success", Dict{{"result", "success"}});
  EXPECT_EQ(c.client_signals("radio_message Command: Mission accomplished."), 0);
  // The client ended by its own routine, so DEBRIEF_DELAY applies here and not COOP_DEBRIEF_DELAY.
  c.pair.run_client(frames(DEBRIEF_DELAY) + 2);
  EXPECT_TRUE(c.client_at_debrief());
}

TEST(CoopHooks, TheHostsEndingCameraPlaysOnTheClientAndTheHudStaysHidden) {
  Coop c;
  // The cast gives null both for a missing node and for one of another type, and the assertion
  // below stops the case in either event.
  auto* hud = dynamic_cast<CanvasLayer*>(c.client()->find_child("HUDLayer"));
  ASSERT_TRUE(hud && hud->is_visible());
  // The host's last-kill camera is mirrored ("cut"), then its end ("mend") follows it.
  c.pair.on_host([&] { c.host()->_start_last_kill_cam(); });
  ASSERT_EQ(c.pair.deliver(), 1);
  EXPECT_TRUE(c.client()->find_child("Cutscene"));
  EXPECT_FALSE(hud->is_visible());
  // Both worlds advance together, so the client's copy of the camera runs out along with the
  // host's. When the host's finishes, its mission ends, and that end is the next record to
  // deliver.
  c.pair.run(frames(LAST_KILL_DURATION) + 3);
  ASSERT_TRUE(c.host()->_ended);
  EXPECT_FALSE(c.client()->find_child("Cutscene"));
  // An ordinary cutscene action shows the HUD again when it finishes, but here the mission is
  // over.
  EXPECT_FALSE(hud->is_visible()) << "the ending cameras do not hand play back";
  ASSERT_EQ(c.pair.deliver(), 1);
  EXPECT_TRUE(c.client()->_ended);
  // The client was alive and its camera had finished, so the host's success sends it into the
  // jump.
  EXPECT_TRUE(c.pair.client->has_diag_line("jump_out start"));
  // A configuration that is no record plays nothing.
  c.pair.apply_cutscene(Dict::array({1, 2}));
  EXPECT_FALSE(c.client()->find_child("Cutscene"));
}

// --- the host's end ---

TEST(CoopHooks, TheHostsEndJumpsOutOrHandsOffToTheDebriefWithTheHostsSummary) {
  // The state of the client's own ship when the host's end arrives, which decides between the jump
  // and the plain wait for the debrief.
  enum class Own { ALIVE, DEAD, IN_CUTSCENE };
  struct Case {
    const char* name;
    const char* result;
    Own own;
    bool jumps;
  };
  // The first row meets all the conditions for a jump, and each of the others breaks exactly one
  // of them.
  const Case cases[] = {
      {"success, alive, no cutscene", "success", Own::ALIVE, true},
      {"failure", "fail", Own::ALIVE, false},
      {"success, own ship dead", "success", Own::DEAD, false},
      {"success, a cutscene playing", "success", Own::IN_CUTSCENE, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Coop c;
    GameState* gs = c.client_state();
    // Copies of the saved progress, compared at the end: a mission the host finished is not
    // entered as completed by the client.
    const std::vector<std::string> completed = gs->completed_missions;
    const Dict stars = gs->mission_stars;
    if (k.own == Own::DEAD) c.client()->player.get()->is_dead = true;
    // The shot holds for 30 s, so it is certain to be still playing when the end arrives.
    if (k.own == Own::IN_CUTSCENE)
      c.pair.apply_cutscene(Dict{{"shots", Dict::array({Dict{{"type", "hold"}, {"duration", 30.0}}})}});
    c.pair.on_host([&] {
      // The value 7 marks the host's figures, so that finding it in the client's summary shows
      // whose run was reported.
      c.pair.host->tree.svc<GameState>()->stats.kills = 7;
      c.pair.host->capture_out([&] { c.host()->_end_mission(k.result); });
    });
    ASSERT_EQ(c.pair.deliver(), 1);
    const bool success = std::string(k.result) == "success";
    EXPECT_EQ(c.client_signals(success ? "radio_message Command: Mission accomplished."
                                       : "radio_message Command: Mission failed."),
              1);
    EXPECT_EQ(c.pair.client->has_diag_line("jump_out start"), k.jumps);
    if (!k.jumps) {
      // Two frames short of the delay the debrief must not be there, and four frames later it
      // must, which pins the hand-off to within two frames either side of COOP_DEBRIEF_DELAY.
      c.pair.run_client(frames(COOP_DEBRIEF_DELAY) - 2);
      EXPECT_FALSE(c.client_at_debrief());
      c.pair.run_client(4);
    } else {
      // Seven seconds is an upper limit for the jump and the hand-off after it; the exact moment
      // is not checked.
      c.pair.run_client(frames(7.0));
    }
    ASSERT_TRUE(c.client_at_debrief());
    EXPECT_EQ(dict_string(gs->last_summary, "result"), k.result);
    EXPECT_EQ(dict_string(gs->last_summary, "mission"), "coop_pair");
    EXPECT_EQ(dict_int(dict_object(gs->last_summary, "stats"), "kills"), 7) << "the host's run";
    // The client reaches the debrief without running the end routine itself, so it prints no
    // summary line of its own.
    EXPECT_EQ(c.end_lines(c.pair.client->out), 0);
    EXPECT_EQ(gs->completed_missions, completed);
    EXPECT_EQ(gs->mission_stars, stars);
  }
}

// --- replicas and joining pilots ---

TEST(CoopHooks, AReplicaJoinsItsGroupAndAMissingGroupIsMade) {
  Coop c;
  CombatShip* foe = c.pair.host->first("enemies");
  ASSERT_TRUE(foe);
  // Unlike the escort case, sharing with the default arguments makes the replica at once, as the
  // next lookup relies on.
  const int64_t id = c.pair.share(foe);
  CombatShip* replica = c.pair.client_game->get_ghost(id);
  ASSERT_TRUE(replica);
  replica->set_world_position(Vec3(10, 20, 30));
  c.pair.on_client([&] {
    // The five calls cover a group that does not exist yet, the same ship again, a second group
    // that does exist, an empty name and a null ship.
    c.client()->net_adopt_ghost("reinforcements", replica);
    c.client()->net_adopt_ghost("reinforcements", replica);
    c.client()->net_adopt_ghost("enemies", replica);
    c.client()->net_adopt_ghost("", replica);
    c.client()->net_adopt_ghost("enemies", nullptr);
  });
  const ShipGroup* made = c.client()->_groups.find("reinforcements");
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->spawned);
  // A group made for a replica has no definitions, so there is nothing in it for the client to
  // spawn.
  EXPECT_TRUE(made->defs.empty());
  // Adopted twice, listed once.
  EXPECT_EQ(made->ships.size(), 1u);
  // The replica now stands in both groups, as joining one does not take it out of the other, and
  // the null added no entry.
  EXPECT_EQ(c.client()->_groups.find("enemies")->ships.size(), 1u);
  EXPECT_FALSE(c.client()->_groups.find(""));
  EXPECT_EQ(c.client()->group_center("reinforcements"), Vec3(10, 20, 30));
}

TEST(CoopHooks, AJoiningPilotTakesTheSpareWingmansPlace) {
  Coop c;
  MissionRunner* h = c.host();
  CombatShip* wing = c.pair.host->first("wing");
  CombatShip* mule = c.pair.host->first("mule");
  ASSERT_TRUE(wing && mule);
  c.pair.on_host([&] {
    EXPECT_EQ(h->net_spare_ai(), wing) << "not the player's ship";
    wing->net_ghost = true;
    EXPECT_EQ(h->net_spare_ai(), nullptr) << "a replica is nobody's to give";
    wing->net_ghost = false;
    // An escort is never handed over, even one flying as a wingman.
    h->_escorts.emplace_back(wing);
    EXPECT_EQ(h->net_spare_ai(), nullptr);
    // The service may be absent, so the count falls back to 0 here and its presence is asserted
    // only after the removal.
    Effects* fx = c.pair.host->tree.svc<Effects>();
    const size_t blasts = fx ? fx->active_blasts().size() : 0;
    h->net_remove_ai(nullptr);
    // The ship is still in the escort list from the step above, so this also covers taking it out
    // there. Left in, the list would go on naming a ship that is gone.
    h->net_remove_ai(wing);
    EXPECT_TRUE(std::none_of(h->_escorts.begin(), h->_escorts.end(),
                             [&](const Weak<CombatShip>& w) { return w.get() == wing; }));
    EXPECT_EQ(h->_escorts.size(), 1u) << "the mule stays";
    EXPECT_TRUE(h->_groups.find("wing")->ships.empty());
    // It leaves the group and the registry at once, while the object itself lasts until the next
    // frame.
    EXPECT_FALSE(c.pair.host->tree.svc<Registry>()->is_registered(wing));
    ASSERT_TRUE(fx);
    EXPECT_GT(fx->active_blasts().size(), blasts) << "it goes up where it was";
  });
  // The weak reference can still be made from the raw pointer because the ship is not freed until
  // a frame runs, so this has to stay ahead of run_host.
  const Weak<CombatShip> gone(wing);
  c.pair.run_host(1);
  EXPECT_FALSE(gone.get()) << "freed";
  c.pair.on_host([&] { EXPECT_EQ(h->net_spare_ai(), nullptr) << "no wingman left: the pilot simply adds a ship"; });
}

// --- the host's records of the wrong form ---

TEST(CoopHooks, MalformedHostRecordsChangeNothingOfTheClientsProgress) {
  struct Case {
    const char* name;
    // Each case sends its own record, straight into the client's side of the pair.
    std::function<void(CoopPair&)> send;
    bool ends = false;  // the debrief follows: its summary is checked
  };
  const Case cases[] = {
      {"a state 7", [](CoopPair& p) { p.apply_mission_state(Dict{{"obj", Dict::array({Dict::array({"guard", 7})})}}); }},
      {"a state \"1\"",
       [](CoopPair& p) { p.apply_mission_state(Dict{{"obj", Dict::array({Dict::array({"guard", "1"})})}}); }},
      {"states of the wrong form",
       [](CoopPair& p) {
         // Five bad entries in one record: no state, a bare text, a number for the id, a fraction
         // and a negative state. The "time" that is a text must leave the clock alone as well.
         p.apply_mission_state(Dict{{"obj", Dict::array({Dict::array({"guard"}), "guard", Dict::array({1, 1}),
                                                         Dict::array({"guard", 1.5}), Dict::array({"guard", -1})})},
                                    {"time", "soon"}});
       }},
      {"a record that is no object", [](CoopPair& p) { p.apply_mission_state(Dict::array({"guard", 1})); }},
      {"a reward id x",
       [](CoopPair& p) {
         // The objective itself is well formed and does complete; only its reward names things
         // that do not exist.
         p.apply_actions(Dict::array({Dict{{"type", "add_objective"}, {"id", "bonus"},
                                           {"reward", Dict{{"ships", Dict::array({"x"})}, {"weapons", Dict::array({"x"})}}}},
                                      Dict{{"type", "objective"}, {"id", "bonus"}, {"state", "complete"}}}));
       }},
      {"a summary whose stats is a text",
       [](CoopPair& p) {
         // Here the keys are the expected ones and the values are partly wrong, so the client has
         // to sort the good entries from the bad within each list.
         p.apply_end("fail", Dict{{"result", "fail"}, {"mission", "coop_pair"}, {"stats", "lots"},
                                  {"rewards", Dict::array({"Gold", 3})},
                                  {"reward_ids", Dict::array({Dict{{"kind", "ship"}, {"id", "x"}}, Dict{{"kind", "car"}, {"id", "y"}}, 4})},
                                  {"extra", true}});
       },
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Coop c;
    GameState* gs = c.client_state();
    const std::vector<std::string> ships = gs->unlocked_ships, weapons = gs->unlocked_weapons,
                                   completed = gs->completed_missions;
    const Dict stars = gs->mission_stars;
    // Taken before the record is sent; these are the figures the debrief must fall back on when
    // "stats" is a text.
    const Dict own_stats = gs->stats.to_dict();
    const double time = c.client()->_time;
    k.send(c.pair);
    EXPECT_EQ(state_of(c.client(), "guard"), OBJECTIVE_ACTIVE);
    EXPECT_EQ(c.client()->_time, time);
    EXPECT_EQ(gs->unlocked_ships, ships);
    EXPECT_EQ(gs->unlocked_weapons, weapons);
    EXPECT_EQ(gs->completed_missions, completed);
    EXPECT_EQ(gs->mission_stars, stars);
    if (k.ends) {
      c.pair.run_client(frames(COOP_DEBRIEF_DELAY) + 2);
      ASSERT_TRUE(c.client_at_debrief());
      // The debrief shows the client's own figures where the host's were malformed, and of the
      // host's lists only what has their form.
      EXPECT_EQ(gs->last_summary["stats"], own_stats);
      EXPECT_EQ(gs->last_summary["rewards"], Dict::array({"Gold"}));
      // The entry with kind "ship" is kept although no ship is called "x": the summary checks an
      // entry's form, not whether its id is known. The kind "car" and the bare 4 are dropped.
      EXPECT_EQ(gs->last_summary["reward_ids"], Dict::array({Dict{{"kind", "ship"}, {"id", "x"}}}));
      // Keys the summary does not know are not copied across.
      EXPECT_FALSE(dict_has(gs->last_summary, "extra"));
    }
  }
}

TEST(CoopHooks, TheSummaryIsTakenKeyByKey) {
  // The numbers are all different, so a value in the result shows which field it fell back to.
  const Dict own{{"result", "fail"},
                 {"mission", "m"},
                 {"stats", RunStats{1, 2, 3, 4, 5, 6, 7.5}.to_dict()},
                 {"rewards", Dict::array()},
                 {"reward_ids", Dict::array()}};
  // Each field tests one rule. The "result" is a number and not a text, so the client's "fail"
  // stays, while "mission" is taken. In the stats 30.0 passes as the whole number 30, but "20",
  // 0.5 and 1e300 are refused and give way to the client's 2, 4 and 5.
  const Dict host{{"result", 1},
                  {"mission", "h"},
                  {"stats", Dict{{"kills", 10}, {"shots_fired", "20"}, {"shots_hit", 30.0}, {"friendly_losses", 0.5},
                                 {"objectives_primary", 1e300}, {"time", 99.25}, {"bogus", 1}}}};
  const Dict out = coop_summary(host, own);
  EXPECT_EQ(out["result"], "fail");
  EXPECT_EQ(out["mission"], "h");
  // "objectives_secondary" was not sent and keeps the client's 6, the time may be a fraction, and
  // "bogus" is left out.
  EXPECT_EQ(out["stats"], (Dict{{"kills", 10}, {"shots_fired", 2}, {"shots_hit", 30}, {"friendly_losses", 4},
                                {"objectives_primary", 5}, {"objectives_secondary", 6}, {"time", 99.25}}));
  // A record that is no object at all leaves the client's summary whole.
  EXPECT_EQ(coop_summary(Dict::array(), own), own);
}

}  // namespace
}  // namespace vx
