// The mission's event script: each trigger type at its boundary with the guards, the start
// events, the order events fire in within a frame, the action runner's delays and its end,
// the radio line, and the group orders and warp-outs on a small mission of fighters and a
// capital ship.
#include "src/mission/mission_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "src/ai/ai_pilot.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/net.h"
#include "src/core/registry.h"
#include "src/data/ship_data.h"
#include "src/effects/portal.h"
#include "src/mission/mission_runner.h"
#include "src/mission/tunnel_run.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_part.h"
#include "src/ship/target_manager.h"
#include "tests/support/fakes.h"
#include "tests/support/math_expect.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

// The tests write durations in seconds and multiply by this to get the frame counts that run()
// takes, so half a second is 0.5 * 60 = 30 frames.
constexpr int FPS = 60;

Dict pos(float x, float y, float z) { return Dict::array({x, y, z}); }

// A ship definition placed at set-up (passive, so hostile fighters are not held back).
Dict placed(const char* gid, const char* ship, Dict at, Dict extra = Dict::object()) {
  Dict d{{"group", gid}, {"ship", ship}, {"faction", "hostile"}, {"passive", true}, {"pos", std::move(at)}};
  // Keys in extra are written over the defaults above, so a caller can add a count or replace any
  // of the five fields.
  for (auto it = extra.begin(); it != extra.end(); ++it) d[it.key()] = it.value();
  return d;
}

Dict event(Dict trigger, Dict actions) {
  return Dict{{"trigger", std::move(trigger)}, {"actions", std::move(actions)}};
}

// Reads the group's weak handles and keeps those whose ship still exists. A ship marked is_dead
// but not yet freed is therefore included, while an unknown group gives an empty list. The
// pointers are plain ones: ask again after running frames that may free a ship.
std::vector<CombatShip*> ships_of(const MissionRunner* r, const char* gid) {
  std::vector<CombatShip*> out;
  if (const ShipGroup* g = r->_groups.find(gid))
    for (const Weak<CombatShip>& w : g->ships)
      if (CombatShip* s = w.get()) out.push_back(s);
  return out;
}

// Gives the first AIPilot among the ship's direct children. Null means either no ship or a ship
// without a pilot, so tests that need a pilot assert on the result first.
AIPilot* pilot_of(const CombatShip* s) {
  if (!s) return nullptr;
  for (const auto& c : s->children())
    if (auto* p = dynamic_cast<AIPilot*>(c.get())) return p;
  return nullptr;
}

// Looks only at direct children of the runner, which is where the warp-out test expects its portal
// to hang.
std::vector<Portal*> portals_of(const MissionRunner* r) {
  std::vector<Portal*> out;
  for (const auto& c : r->children())
    if (auto* p = dynamic_cast<Portal*>(c.get())) out.push_back(p);
  return out;
}

// Parts go into _parts in call order, and the subsystem trigger's answer depends on which match
// comes first, so callers must add them in the order they want them searched.
ShipPart* add_part(CombatShip* cap, const std::string& id, bool armor, bool alive) {
  auto* p = cap->make_child<ShipPart>("Part");
  p->ship = cap;
  p->sub_id = id;
  p->is_armor = armor;
  p->alive = alive;
  cap->_parts.push_back(p);
  return p;
}

// Compares addresses only and does not read through s.
bool registered(const MissionWorld& w, const CombatShip* s) {
  for (CombatShip* r : w.tree.svc<Registry>()->ships())
    if (r == s) return true;
  return false;
}

int count_signals(const MissionWorld& w, const std::string& head) {
  // rfind with start position 0 can match only at the front, so this is a prefix test:
  // "radio_message Ops" counts Ops lines with any text, and "radio_message Ops: Go." narrows it to
  // one.
  return int(std::count_if(w.signals.begin(), w.signals.end(),
                           [&](const std::string& s) { return s.rfind(head, 0) == 0; }));
}

// The Diag lines that are exactly msg, the time stamp aside.
int diag_count(const MissionWorld& w, const std::string& msg) {
  int n = 0;
  // Three conditions must hold: the line ends in msg, a space stands before it unless it is the
  // whole line, and nothing but digits, dots and spaces precedes it. For "12.5 halt a" and msg
  // "halt a", 11 - 6 = 5 is both where msg starts and the first character outside the stamp set,
  // so it counts. In "12.5 no halt a" that character is also at 5 but msg starts at 8, so it does
  // not. The size check comes first because the later subtractions are unsigned and would wrap on
  // a short line.
  for (const std::string& l : w.diag_lines())
    n += l.size() >= msg.size() && l.compare(l.size() - msg.size(), msg.size(), msg) == 0 &&
         (l.size() == msg.size() || l[l.size() - msg.size() - 1] == ' ') &&
         l.find_first_not_of(" 0123456789.") == l.size() - msg.size();
  return n;
}

// The fixture: two fighters "a" at the player's front, a capital "cap", a group "late" that
// waits for its spawn action, and two objectives of which "done" is complete.
struct ScriptWorld {
  explicit ScriptWorld(Dict events = Dict::array()) {
    // The recording audio is put in place before the mission opens, so sounds played from set-up
    // onwards are recorded too.
    audio = w.provide(std::make_unique<RecordingAudio>(), "RecordingAudio");
    r = w.open_record(Dict{
        {"id", "script_test"},
        {"spawns", Dict::array({placed("a", "fighter_interceptor", pos(0, 0, -500), Dict{{"count", 2}}),
                                placed("cap", "cap_corvette", pos(600, 0, -900), Dict{{"inert", true}}),
                                placed("late", "fighter_interceptor", pos(0, 0, -800),
                                       Dict{{"spawn_on", "action"}})})},
        {"objectives", Dict::array({Dict{{"id", "x"}, {"text", "X"}, {"type", "primary"}},
                                    Dict{{"id", "done"}, {"text", "Done"}, {"type", "secondary"}}})},
        {"events", std::move(events)},
    });
    // Set once the record is open and its objectives exist. "x" is left active, which gives the
    // guards one finished and one open objective to be tried against.
    r->_set_objective("done", OBJECTIVE_COMPLETE);
  }
  // Asks the runner about a single trigger directly, past the event list, so tests can put many
  // questions to one frozen state without running a frame.
  bool eval(const Dict& trigger) const { return r->_eval_trigger(trigger); }
  MissionWorld w;
  RecordingAudio* audio = nullptr;
  MissionRunner* r = nullptr;
};

TEST(MissionEvents, EveryTriggerTypeAtItsBoundaryAndTheGuards) {
  ScriptWorld s;
  MissionRunner* r = s.r;
  const std::vector<CombatShip*> a = ships_of(r, "a");
  ASSERT_EQ(a.size(), 2u);
  // With a full hull of 100 the hulls below read as 60 % and 40 %. The average is exactly 50 %, so
  // a group average would not be below 0.5. The trigger is expected to hold because one ship is,
  // and that ship is the second, so looking at the first alone would not do either.
  for (CombatShip* f : a) f->hull_max = 100.0f;
  a[0]->hull = 60.0f;
  a[1]->hull = 40.0f;
  // Fixes the second fighter at a known point, from which the group_near cases measure their 40 m.
  a[1]->set_world_position(Vec3(0, 0, -500));
  CombatShip* cap = ships_of(r, "cap").at(0);
  // At 30 % the capital is under the default threshold of 0.5, so in its two hp_below cases only
  // the unless_sub guard can decide the answer.
  cap->hull = 0.3f * cap->hull_max;
  // The first "gen" is an armour section (not a subsystem), then a live one, then a dead one.
  cap->_parts.clear();
  // The live "gen" sits between two dead entries on purpose. Counting the armour section, or
  // taking the last match, would report it destroyed, while the table expects it alive. "bridge"
  // has a single dead entry and serves as the destroyed one.
  add_part(cap, "gen", true, false);
  add_part(cap, "gen", false, true);
  add_part(cap, "gen", false, false);
  add_part(cap, "bridge", false, false);
  CombatShip* own = r->player.get();
  ASSERT_NE(own, nullptr);
  own->set_world_position(Vec3(0.0f));
  // Read back after the move, so the distances in the table are offsets from where the ship really
  // stands.
  const Vec3 p = own->world_position();
  const Vec3 a1 = a[1]->world_position();
  // The time cases turn on this value: at 10.0 is met because the comparison includes equality, at
  // 10.001 is not.
  r->_time = 10.0;

  struct Case {
    const char* what;
    Dict trigger;
    bool want;
  };
  // The boundaries differ by type. player_far is strict: 300 m away is not far at dist 300.0 but
  // is at 299.9. group_near includes its limit: 40 m is near at 40.0 and not at 39.9. hp_below is
  // strict, so a ship at 40 % is not below 0.4. In the last host case the capital is 320 m from
  // the point ahead of itself, which is outside 319. A group still waiting for its spawn does not
  // count as destroyed, nor does an unknown one, and an empty destroyed_all list is not met.
  const Case cases[] = {
      {"time at the moment", Dict{{"type", "time"}, {"at", 10.0}}, true},
      {"time just before", Dict{{"type", "time"}, {"at", 10.001}}, false},
      {"time without at", Dict{{"type", "time"}}, true},
      {"after a complete objective", Dict{{"type", "time"}, {"after", "done"}}, true},
      {"after an open objective", Dict{{"type", "time"}, {"after", "x"}}, false},
      {"after an id of no objective", Dict{{"type", "time"}, {"after", "nope"}}, false},
      {"unless a complete objective", Dict{{"type", "time"}, {"unless_obj", "done"}}, false},
      {"unless an open objective", Dict{{"type", "time"}, {"unless_obj", "x"}}, true},
      {"destroyed: live ships", Dict{{"type", "destroyed"}, {"group", "a"}}, false},
      {"destroyed: waiting for its spawn", Dict{{"type", "destroyed"}, {"group", "late"}}, false},
      {"destroyed: no such group", Dict{{"type", "destroyed"}, {"group", "nope"}}, false},
      {"destroyed_all: empty list", Dict{{"type", "destroyed_all"}, {"groups", Dict::array()}}, false},
      {"destroyed_all: a live group", Dict{{"type", "destroyed_all"}, {"groups", Dict::array({"a"})}}, false},
      {"hp_below 0.5 over 60 % and 40 %", Dict{{"type", "hp_below"}, {"group", "a"}}, true},
      {"hp_below 0.4: not below", Dict{{"type", "hp_below"}, {"group", "a"}, {"pct", 0.4}}, false},
      {"hp_below: unless a live part", Dict{{"type", "hp_below"}, {"group", "cap"}, {"unless_sub", "gen"}}, true},
      {"hp_below: unless a destroyed part",
       Dict{{"type", "hp_below"}, {"group", "cap"}, {"unless_sub", "bridge"}}, false},
      {"subsystem: the first match is alive", Dict{{"type", "subsystem"}, {"group", "cap"}, {"sub", "gen"}}, false},
      {"subsystem: destroyed", Dict{{"type", "subsystem"}, {"group", "cap"}, {"sub", "bridge"}}, true},
      {"subsystem: no such part", Dict{{"type", "subsystem"}, {"group", "cap"}, {"sub", "dish"}}, false},
      {"subsystem: not on a fighter", Dict{{"type", "subsystem"}, {"group", "a"}, {"sub", "gen"}}, false},
      {"scanned: nothing scannable", Dict{{"type", "scanned"}, {"group", "a"}}, false},
      {"objective complete", Dict{{"type", "objective"}, {"id", "done"}}, true},
      {"objective open, asked active", Dict{{"type", "objective"}, {"id", "x"}, {"state", "active"}}, true},
      {"objective of no record", Dict{{"type", "objective"}, {"id", "nope"}, {"state", "active"}}, false},
      {"all_primary complete", Dict{{"type", "all_primary"}}, false},
      {"all_primary active", Dict{{"type", "all_primary"}, {"state", "active"}}, true},
      {"player_dead", Dict{{"type", "player_dead"}}, false},
      {"player_far at the distance", Dict{{"type", "player_far"}, {"pos", MissionRunner::_arr(p + Vec3(300, 0, 0))},
                                          {"dist", 300.0}}, false},
      {"player_far past it", Dict{{"type", "player_far"}, {"pos", MissionRunner::_arr(p + Vec3(300, 0, 0))},
                                  {"dist", 299.9}}, true},
      {"group_near at the distance", Dict{{"type", "group_near"}, {"group", "a"},
                                          {"pos", MissionRunner::_arr(a1 + Vec3(0, 0, 40))}, {"dist", 40.0}}, true},
      {"group_near beyond", Dict{{"type", "group_near"}, {"group", "a"},
                                 {"pos", MissionRunner::_arr(a1 + Vec3(0, 0, 40))}, {"dist", 39.9}}, false},
      {"group_near: a dead host falls back to pos",
       Dict{{"type", "group_near"}, {"group", "a"}, {"host", "late"}, {"pos", MissionRunner::_arr(a1)}, {"dist", 1.0}},
       true},
      {"group_near: the host point",
       Dict{{"type", "group_near"}, {"group", "cap"}, {"host", "cap"}, {"host_dist", 320.0}, {"dist", 319.0}}, false},
      {"tunnel_escaped without a tunnel", Dict{{"type", "tunnel_escaped"}}, false},
      {"tunnel_kills without a tunnel", Dict{{"type", "tunnel_kills"}, {"count", 0}}, false},
      {"detected, unset", Dict{{"type", "detected"}}, false},
      {"docked, unset", Dict{{"type", "docked"}}, false},
      {"start in the pass", Dict{{"type", "start"}}, false},
      {"an unknown type", Dict{{"type", "sometime"}, {"at", 0}}, false},
      {"no type", Dict::object(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(s.eval(c.trigger), c.want) << c.what;

  // The host point is 320 m ahead of the capital's nose.
  const Vec3 host_point = cap->world_position() + cap->forward_dir() * 320.0f;
  expect_vec(r->_host_dock_point("cap", 320.0, Vec3(0.0f)), host_point, 1e-3f);
  // "late" has no ship yet, so the fallback point comes back untouched, hence the zero tolerance.
  expect_vec(r->_host_dock_point("late", 320.0, Vec3(1, 2, 3)), Vec3(1, 2, 3), 0.0f);

  // These flags are set only after the table has run, because the table expects detected and
  // docked to be unset.
  r->_detected = true;
  r->_resupplied = true;
  r->_docked = true;
  for (const char* t : {"detected", "resupplied", "docked"}) EXPECT_TRUE(s.eval(Dict{{"type", t}})) << t;

  // A scannable ship that has not been scanned holds the trigger back. The second fighter is not
  // made scannable here, and it does not stop the trigger once the first is scanned.
  a[0]->scannable = true;
  EXPECT_FALSE(s.eval(Dict{{"type", "scanned"}, {"group", "a"}}));
  a[0]->is_scanned = true;
  EXPECT_TRUE(s.eval(Dict{{"type", "scanned"}, {"group", "a"}}));

  // Dead ships are not live; the group counts as destroyed while they still exist.
  for (CombatShip* f : a) f->is_dead = true;
  EXPECT_TRUE(s.eval(Dict{{"type", "destroyed"}, {"group", "a"}}));
  EXPECT_TRUE(s.eval(Dict{{"type", "destroyed_all"}, {"groups", Dict::array({"a"})}}));
  EXPECT_FALSE(s.eval(Dict{{"type", "destroyed_all"}, {"groups", Dict::array({"a", "cap"})}}));
  // Both hulls, at 60 % and 40 %, would be under 1.0 if they were asked, so the false answer shows
  // that dead ships are skipped.
  EXPECT_FALSE(s.eval(Dict{{"type", "hp_below"}, {"group", "a"}, {"pct", 1.0}})) << "dead ships are not asked";
  EXPECT_FALSE(r->_group_alive("a"));
  EXPECT_TRUE(r->_group_alive("cap"));

  // Comes last because the triggers above need the player's ship, and own must not be used after
  // this.
  s.w.drop_player();
  EXPECT_TRUE(s.eval(Dict{{"type", "player_dead"}}));
  EXPECT_FALSE(s.eval(Dict{{"type", "player_far"}, {"dist", 0.0}})) << "no ship is far from anything";
}

// The start event carries an after guard on "x", which is still open. It has to fire all the same,
// which shows that guards are not consulted for start events.
TEST(MissionEvents, StartEventsRunOnceAsTheRunBeginsWhateverTheirGuards) {
  ScriptWorld s(Dict::array({
      event(Dict{{"type", "start"}, {"after", "x"}},
            Dict::array({Dict{{"type", "radio"}, {"speaker", "Ops"}, {"text", "Go."}}})),
      event(Dict{{"type", "time"}, {"at", 0.0}}, Dict::array({Dict{{"type", "banner"}, {"text", "B"}}})),
  }));
  MissionRunner* r = s.r;
  ASSERT_EQ(r->_events.size(), 2u);
  EXPECT_FALSE(dict_bool(r->_events[0], "fired"));
  // Frames before _begin_running must leave the script alone, even though the second event's time
  // of 0.0 is already met.
  s.w.run(3);
  EXPECT_EQ(count_signals(s.w, "radio_message Ops"), 0) << "not before the run";
  r->_begin_running();
  // Counted without running a frame: _begin_running runs the start events inside the call itself.
  // The time event has to wait for the first pass.
  EXPECT_EQ(count_signals(s.w, "radio_message Ops: Go."), 1);
  EXPECT_TRUE(dict_bool(r->_events[0], "fired"));
  EXPECT_FALSE(dict_bool(r->_events[1], "fired")) << "the pass has not run yet";
  // Ten more frames repeat neither event, since fired is kept in the event and holds it back.
  s.w.run(10);
  EXPECT_EQ(count_signals(s.w, "radio_message Ops"), 1);
  EXPECT_EQ(count_signals(s.w, "hud_banner B"), 1);
  // A start event leaves no "trigger fired" line, only the lines of its actions. A reader of the
  // log should look for the action.
  EXPECT_FALSE(s.w.has_diag_line("trigger fired: start"));
  EXPECT_TRUE(s.w.has_diag_line("trigger fired: time"));
  EXPECT_TRUE(s.w.has_diag_line("  action radio "));
}

TEST(MissionEvents, AnEventSeesWhatAnEarlierOneDidInTheSameFrameAndALaterOnesOnTheNext) {
  // A time trigger without at is met on the first frame, so the position in the list alone decides
  // when the follower can react.
  const Dict completes = event(Dict{{"type", "time"}}, Dict::array({Dict{{"type", "objective"}, {"id", "x"}}}));
  const Dict follows = event(Dict{{"type", "objective"}, {"id", "x"}},
                             Dict::array({Dict{{"type", "banner"}, {"text", "after x"}}}));
  struct Case {
    Dict events;
    int completer, follower;
    int follower_frame;  // the frame the follower fires on, counting the first as 1
  };
  // With the completer at index 0, the follower is asked after "x" is complete and fires on frame
  // 1. With the order swapped, it is asked while "x" is still active, and its turn comes again on
  // frame 2.
  const Case cases[] = {{Dict::array({completes, follows}), 0, 1, 1}, {Dict::array({follows, completes}), 1, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.follower_frame);
    ScriptWorld s(c.events);
    s.r->_begin_running();
    s.w.run(1);
    EXPECT_TRUE(dict_bool(s.r->_events[size_t(c.completer)], "fired"));
    EXPECT_EQ(dict_bool(s.r->_events[size_t(c.follower)], "fired"), c.follower_frame == 1);
    s.w.run(1);
    EXPECT_TRUE(dict_bool(s.r->_events[size_t(c.follower)], "fired"));
    EXPECT_EQ(count_signals(s.w, "hud_banner after x"), 1);
  }
}

// The first list holds a delayed action before the end and an immediate one after it, which covers
// both ways an action can be lost: its delay runs out in an ended mission, or the list is cut
// before reaching it.
TEST(MissionEvents, AnEndDropsTheRestOfItsListAndTheFramesStepsAndDelayedActionsFindItEnded) {
  ScriptWorld s(Dict::array({
      event(Dict{{"type", "time"}, {"at", 0.5}},
            Dict::array({Dict{{"type", "radio"}, {"text", "too late"}, {"delay", 3}},
                         Dict{{"type", "end"}, {"result", "failure"}, {"delay", 0}},
                         Dict{{"type", "banner"}, {"text", "never"}}})),
      event(Dict{{"type", "time"}, {"at", 0.5}}, Dict::array({Dict{{"type", "banner"}, {"text", "later event"}}})),
  }));
  std::vector<std::string> steps;
  // Step names are copied into steps in the order they run, so the last entry tells where the
  // final frame stopped.
  MissionRunner::step_hooks.on_run_step = [&](std::string_view st) { steps.emplace_back(st); };
  s.r->_begin_running();
  // Thirty frames reach 0.5 s and one more makes sure the pass has seen it.
  s.w.run(int(0.5 * FPS) + 1);
  EXPECT_TRUE(s.r->_ended);
  EXPECT_NE(s.w.out.find("[VOXMERION] mission script_test ended: failure  kills=0 losses=0"), std::string::npos)
      << s.w.out;
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back(), "events") << "nothing after the script in the frame that ended";
  EXPECT_TRUE(std::find(steps.begin(), steps.end(), "docking") != steps.end()) << "earlier frames ran on";
  EXPECT_TRUE(s.w.has_diag_line("  action end "));
  EXPECT_FALSE(s.w.has_diag_line("  action banner ")) << "dropped with everything behind the end";
  // The second event has the same time as the first, yet it must stay unfired because the end
  // stops the pass between them.
  EXPECT_FALSE(dict_bool(s.r->_events[1], "fired"));
  // Four seconds outlast the radio line's delay of three, so its absence is not a matter of
  // waiting too briefly.
  s.w.run(4 * FPS);
  EXPECT_EQ(count_signals(s.w, "hud_banner"), 0);
  EXPECT_EQ(count_signals(s.w, "radio_message Command: too late"), 0) << "its delay found the mission ended";

  // A delayed end drops what follows it as well, and ends the mission when its time comes.
  ScriptWorld d;
  d.r->_begin_running();
  d.w.capture_out([&] {
    d.r->_run_actions(Dict::array({Dict{{"type", "end"}, {"delay", 1.0}}, Dict{{"type", "banner"}, {"text", "no"}}}));
  });
  // 58 frames fall short of the one-second delay, and the 3 added below make 61, just past it. The
  // action names no result, and the mission then ends as a success.
  d.w.run(FPS - 2);
  EXPECT_FALSE(d.r->_ended);
  d.w.run(3);
  EXPECT_TRUE(d.r->_ended);
  EXPECT_NE(d.w.out.find("ended: success"), std::string::npos);
  EXPECT_EQ(count_signals(d.w, "hud_banner"), 0);
}

TEST(MissionEvents, DelaysAreTakenWhenTheListRunsAndSpawnWaitsFiveSecondsUnlessTold) {
  ScriptWorld s;
  MissionRunner* r = s.r;
  r->_begin_running();
  auto late_spawned = [&] { return r->_groups.find("late")->spawned; };
  // The three actions are listed out of time order: spawn falls due at 5 s, radio at 2 s,
  // objective at 1 s. Their delays are counted from this call and not added to one another.
  r->_run_actions(Dict::array({Dict{{"type", "spawn"}, {"group", "late"}},
                               Dict{{"type", "radio"}, {"speaker", "Ops"}, {"text", "T"}, {"delay", 2.0},
                                    {"color", Dict::array({1, 0, 0})}, {"voice", "ops_t"}},
                               Dict{{"type", "objective"}, {"id", "x"}, {"delay", 1.0}}}));
  EXPECT_FALSE(late_spawned());
  // The frames add up across the test: 58 is before the objective's 60, 62 after it, and 122 is
  // past the radio's 120.
  s.w.run(FPS - 2);
  EXPECT_EQ(r->_objective_state("x"), OBJECTIVE_ACTIVE);
  s.w.run(4);
  EXPECT_EQ(r->_objective_state("x"), OBJECTIVE_COMPLETE);
  s.w.run(FPS);
  EXPECT_EQ(count_signals(s.w, "radio_message Ops: T"), 1);
  // 294 - 120 - 2 = 172 frames bring the total to 294, or 4.9 s. The 12 frames that follow reach
  // 306, or 5.1 s, so the spawn is pinned between the two.
  s.w.run(int(4.9 * FPS) - 2 * FPS - 2);
  EXPECT_FALSE(late_spawned());
  s.w.run(int(0.2 * FPS));
  EXPECT_TRUE(late_spawned());

  ScriptWorld now;
  now.r->_begin_running();
  // An explicit delay of 0 replaces the five-second default and spawns inside the call, so the
  // group is checked without a frame in between.
  now.r->_run_actions(Dict::array({Dict{{"type", "spawn"}, {"group", "late"}, {"delay", 0}}}));
  EXPECT_TRUE(now.r->_groups.find("late")->spawned);
  EXPECT_EQ(ships_of(now.r, "late").size(), 1u);
  EXPECT_FALSE(now.eval(Dict{{"type", "destroyed"}, {"group", "late"}}));

  // Unknown actions and the delay-less types write their line and nothing else happens late.
  now.r->_run_actions(Dict::array({Dict{{"type", "sing"}, {"id", "aria"}, {"delay", 1.0}}, Dict{{"id", "bare"}},
                                   Dict{{"type", "cancel_objective"}, {"id", "x"}, {"delay", 5.0}}}));
  EXPECT_TRUE(now.w.has_diag_line("  action sing aria"));
  EXPECT_TRUE(now.w.has_diag_line("  action ? bare"));
  EXPECT_EQ(now.r->_objective_state("x"), OBJECTIVE_CANCELLED) << "cancelling takes no delay";
}

TEST(MissionEvents, TheRadioLineItsColourAndVoice) {
  MissionWorld w;
  MissionRunner* r = w.open_record(Dict{{"id", "radio"}});
  std::vector<std::string> voices;
  std::vector<Color> colours;
  EventBus* bus = w.tree.svc<EventBus>();
  bus->subscribe(r, bus->voice_line, [&](const std::string& v, const std::string& who, const std::string& text) {
    voices.push_back(v + "|" + who + "|" + text);
  });
  bus->subscribe(r, bus->radio_message, [&](const std::string&, const std::string&, Color c) { colours.push_back(c); });
  r->_say("Ops", "One", Dict::array({0.2, 0.4, 0.6}), "ops_one");
  // One entry that is not a number rejects the whole colour: the default is used, not a mix of the
  // two good components. No voice is named either, so no voice_line follows and voices stays at
  // one entry.
  r->_say("Ops", "Two", Dict::array({0.2, "red", 0.6}));
  // A radio action with no fields still sends a message, with Command as speaker, empty text and
  // the default colour.
  r->_run_actions(Dict::array({Dict{{"type", "radio"}}}));
  ASSERT_EQ(colours.size(), 3u);
  EXPECT_EQ(colours[0], Color(0.2f, 0.4f, 0.6f, 1.0f));
  EXPECT_EQ(colours[1], RADIO_COLOR_DEFAULT);
  EXPECT_EQ(colours[2], RADIO_COLOR_DEFAULT);
  EXPECT_EQ(voices, std::vector<std::string>{"ops_one|Ops|One"});
  EXPECT_EQ(w.signals.back(), "radio_message Command: ");
}

TEST(MissionEvents, GroupOrdersReachTheirPilots) {
  ScriptWorld s;
  MissionRunner* r = s.r;
  const std::vector<CombatShip*> a = ships_of(r, "a");
  CombatShip* cap = ships_of(r, "cap").at(0);
  for (CombatShip* f : a) ASSERT_NE(pilot_of(f), nullptr);

  r->_run_actions(Dict::array({Dict{{"type", "order"}, {"group", "a"}, {"order", "cover"}}}));
  for (CombatShip* f : a) {
    EXPECT_EQ(pilot_of(f)->order, AIPilot::Order::COVER_ME);
    EXPECT_EQ(pilot_of(f)->order_target.get(), nullptr) << "the player has no target";
  }
  auto* tm = r->player.get()->find<TargetManager>("TargetManager");
  ASSERT_NE(tm, nullptr);
  // Chosen by hand on the player's own target manager. From here on orders carry this ship as
  // order_target, where the cover order above carried null.
  tm->target = cap;
  EXPECT_EQ(r->_tm_target(), cap);
  struct Named {
    const char* name;
    AIPilot::Order order;
  };
  // A name that is not recognised becomes ENGAGE, as "anything" shows, and the target is handed
  // over whatever the order is.
  for (const Named& n : {Named{"attack_player_target", AIPilot::Order::ATTACK_TARGET},
                         Named{"form", AIPilot::Order::FORM_UP}, Named{"anything", AIPilot::Order::ENGAGE}}) {
    r->_order_group("a", n.name);
    EXPECT_EQ(pilot_of(a[0])->order, n.order) << n.name;
    EXPECT_EQ(pilot_of(a[0])->order_target.get(), cap) << n.name;
  }

  // Gives the pilot a patrol point to lose, since clearing an empty list would prove nothing.
  pilot_of(a[0])->patrol_points = {Vec3(1, 2, 3)};
  a[1]->is_dead = true;  // an existing ship: the alert reaches it too
  r->_run_actions(Dict::array({Dict{{"type", "alert"}, {"group", "a"}}}));
  for (CombatShip* f : a) {
    EXPECT_FALSE(pilot_of(f)->passive);
    EXPECT_TRUE(pilot_of(f)->patrol_points.empty());
    EXPECT_EQ(pilot_of(f)->order, AIPilot::Order::ENGAGE);
    EXPECT_EQ(pilot_of(f)->order_target.get(), nullptr);
  }
  // The count of 2 includes the fighter marked dead. Alert reaches ships that still exist, whereas
  // halt below passes over dead ones.
  EXPECT_TRUE(s.w.has_diag_line("alert done: 2 ships -> engage"));

  // Sets the movement flags and throttle to values halt has to undo. The second pilot is made not
  // passive so that being left alone is visible too.
  a[0]->cruise = a[0]->advance = true;
  a[0]->in_throttle = 1.0f;
  pilot_of(a[1])->passive = false;
  r->_run_actions(Dict::array({Dict{{"type", "halt"}, {"group", "a"}}}));
  EXPECT_FALSE(a[0]->cruise || a[0]->advance || a[0]->drift_active);
  EXPECT_EQ(a[0]->in_throttle, 0.0f);
  EXPECT_TRUE(pilot_of(a[0])->passive);
  EXPECT_EQ(pilot_of(a[0])->order, AIPilot::Order::NONE);
  EXPECT_FALSE(pilot_of(a[1])->passive) << "a dead ship is not halted";
  EXPECT_TRUE(s.w.has_diag_line("halt a"));

  // A capital without a pilot gets a passive one flying to the point.
  ASSERT_EQ(pilot_of(cap), nullptr);
  r->_run_actions(Dict::array({Dict{{"type", "move"}, {"group", "cap"}, {"to", pos(10, 20, -30)}}}));
  AIPilot* made = pilot_of(cap);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->name(), "AIPilot");
  // Skill 0.5 is jittered by at most 0.1, so 0.4 to 0.6 is accepted, with a little slack for float
  // rounding.
  EXPECT_NEAR(made->skill, 0.5f, 0.1f + 1e-6f);  // jittered as every pilot is on entering
  EXPECT_TRUE(made->passive);
  EXPECT_FALSE(made->alertable || made->is_wingman);
  ASSERT_EQ(made->patrol_points.size(), 1u);
  expect_vec(made->patrol_points[0], Vec3(10, 20, -30), 0.0f);
  EXPECT_EQ(made->order, AIPilot::Order::NONE);
  EXPECT_TRUE(s.w.has_diag_line("move cap -> (10.0, 20.0, -30.0)"));
  // To a host point, worked out when the list runs.
  const Vec3 ahead = cap->world_position() + cap->forward_dir() * 100.0f;
  r->_run_actions(Dict::array({Dict{{"type", "move"}, {"group", "a"}, {"to_host", "cap"}, {"host_dist", 100}}}));
  expect_vec(pilot_of(a[0])->patrol_points.at(0), ahead, 1e-3f);

  // Unknown groups: nothing, and no line.
  for (const char* t : {"order", "alert", "halt", "move", "warp_out"})
    r->_run_actions(Dict::array({Dict{{"type", t}, {"group", "nope"}}}));
  // Still one line from the real halt earlier: the unknown groups added none.
  EXPECT_EQ(diag_count(s.w, "halt a"), 1);
  for (const char* line : {"halt nope", "move nope -> (0.0, 0.0, 0.0)", "alert done: 0 ships -> engage"})
    EXPECT_EQ(diag_count(s.w, line), 0) << line;
}

TEST(MissionEvents, WarpedOutFightersAreGoneAtOnceAndACapitalAfterItsTransit) {
  ScriptWorld s;
  RecordingAudio* audio = s.audio;
  MissionRunner* r = s.r;
  r->_begin_running();
  const std::vector<CombatShip*> a = ships_of(r, "a");
  // Fighters leave the registry inside this call, with one sound for each ship, but the objects
  // live until the next frame. That is why the loop below can still use the pointers in a.
  r->_run_actions(Dict::array({Dict{{"type", "warp_out"}, {"group", "a"}}}));
  for (CombatShip* f : a) EXPECT_FALSE(registered(s.w, f));
  EXPECT_EQ(audio->count("warp"), 2);
  for (const auto& p : audio->played)
    if (p.key == "warp") {
      EXPECT_EQ(p.db, -6.0);
    }
  s.w.run(1);
  EXPECT_TRUE(ships_of(r, "a").empty());
  // Having left by warp counts as destroyed for the trigger, so a script cannot tell the two apart
  // by it.
  EXPECT_TRUE(s.eval(Dict{{"type", "destroyed"}, {"group", "a"}}));
  EXPECT_EQ(r->_groups.find("a")->ships.size(), 2u) << "the handles stay";

  CombatShip* cap = ships_of(r, "cap").at(0);
  // Weak handles to the ship and, below, to its portal let the test see when they are freed
  // without touching freed memory.
  const Weak<CombatShip> wc(cap);
  const Vec3 start = cap->world_position();
  const Vec3 d = cap->forward_dir();
  const float length = 2.0f * cap->data->radius;
  // Transit is the ship's length at 16 m/s, held between 4 and 16 s. A radius of 40 gives 80 / 16
  // = 5 s, while a radius of 20 gives 2.5 s and is raised to 4.
  const double transit = std::clamp(double(length) / 16.0, 4.0, 16.0);
  r->_warp_out_group("cap");
  ASSERT_EQ(portals_of(r).size(), 1u);
  Portal* portal = portals_of(r)[0];
  const Weak<Portal> wp(portal);
  // The portal stands half a length ahead of the ship's centre, at its nose, so passing through
  // takes one full length of travel.
  expect_vec(portal->world_position(), start + d * (0.5f * length), 1e-3f);
  EXPECT_FLOAT_EQ(portal->radius(), 1.5f * cap->portal_radius());
  ASSERT_EQ(audio->count("portal_open"), 1);
  for (const auto& p : audio->played)
    if (p.key == "portal_open") {
      EXPECT_EQ(p.db, -4.0);
    }
  EXPECT_FALSE(registered(s.w, cap));
  // Leaving uses the same warping_in flag as arriving, and the ship cannot be hurt meanwhile.
  EXPECT_TRUE(cap->warping_in && cap->invulnerable);
  EXPECT_FALSE(cap->drift_active);

  // The ship goes 1.2 s of portal opening plus the transit after the order. With a transit of 5 s
  // that is 6.2 * 60 = 372 frames.
  const int freed_at = int(std::lround((1.2 + transit) * FPS));
  // 70 frames, two short of the 1.2 s opening, during which the ship must not have moved.
  s.w.run(int(1.2 * FPS) - 2);
  expect_vec(cap->world_position(), start, 1e-3f);
  // Brings the total to four frames before the ship is freed. Even for the shortest transit, 240
  // frames, those four are under 2 % of the way, inside the 3 % of length allowed below.
  s.w.run(freed_at - int(1.2 * FPS) - 2);
  ASSERT_NE(wc.get(), nullptr);
  EXPECT_TRUE(r->_group_alive("cap")) << "live through its transit";
  EXPECT_FALSE(s.eval(Dict{{"type", "destroyed"}, {"group", "cap"}}));
  expect_vec(cap->world_position(), start + d * length, 0.03f * length);  // nearly through
  s.w.run(4);
  EXPECT_EQ(wc.get(), nullptr);
  EXPECT_TRUE(s.eval(Dict{{"type", "destroyed"}, {"group", "cap"}}));
  // The portal lasts its opening, the transit and 2 s, then closes in 5 s.
  const int portal_frames = int(std::lround((1.2 + transit + 2.0 + 5.0) * FPS));
  // Stops six frames short of the portal's own end. For a 5 s transit that end is 13.2 * 60 = 792
  // frames after the order, well after the ship's at 372.
  s.w.run(portal_frames - freed_at - 6);
  EXPECT_NE(wp.get(), nullptr);
  s.w.run(6);
  EXPECT_EQ(wp.get(), nullptr);
}

TEST(MissionEvents, TheTunnelTriggersReadTheTunnelsResults) {
  MissionWorld w;
  MissionRunner* r = w.open_record(Dict{{"id", "tunnel"}, {"tunnel", Dict{{"segments", 6}, {"seed", 3}}}});
  auto* tunnel = dynamic_cast<TunnelRun*>(r->_tunnel.get());
  ASSERT_NE(tunnel, nullptr);
  CombatShip* own = r->player.get();
  ASSERT_NE(own, nullptr);
  auto eval = [&](Dict t) { return r->_eval_trigger(t); };
  EXPECT_FALSE(eval(Dict{{"type", "tunnel_escaped"}}));
  EXPECT_FALSE(eval(Dict{{"type", "tunnel_reactor"}}));
  // With no kills yet, a missing count is not met but a count of 0 is, so the default asks for at
  // least one kill.
  EXPECT_FALSE(eval(Dict{{"type", "tunnel_kills"}}));
  EXPECT_TRUE(eval(Dict{{"type", "tunnel_kills"}, {"count", 0}}));
  tunnel->escaped = true;
  tunnel->reactor_destroyed = true;
  // The results are written straight into the tunnel, and three kills meet a count of 3 but not 4.
  tunnel->foes_killed = 3;
  EXPECT_TRUE(eval(Dict{{"type", "tunnel_escaped"}}));
  EXPECT_TRUE(eval(Dict{{"type", "tunnel_reactor"}}));
  EXPECT_TRUE(eval(Dict{{"type", "tunnel_kills"}, {"count", 3}}));
  EXPECT_FALSE(eval(Dict{{"type", "tunnel_kills"}, {"count", 4}}));
  // Two and a half segments along the course.
  const float along = float(2.5 * tunnel->_seg_len);
  // The curve is in the tunnel's own space, so the point goes through its world transform before
  // the ship is put there. At 2.5 segments along, segment 2 is reached and 3 is not.
  own->set_world_position(tunnel->world_transform().xform(tunnel->_curve.point_at(along)));
  EXPECT_TRUE(eval(Dict{{"type", "tunnel_progress"}, {"seg", 2}}));
  EXPECT_FALSE(eval(Dict{{"type", "tunnel_progress"}, {"seg", 3}}));
  w.drop_player();
  EXPECT_FALSE(eval(Dict{{"type", "tunnel_progress"}})) << "no ship, no progress";
}

TEST(MissionEvents, ACoopClientRunsNoScriptItselfButReplaysTheHostsLists) {
  const Dict mission{
      {"id", "client"},
      {"spawns", Dict::array({placed("late", "fighter_interceptor", pos(0, 0, -800), Dict{{"spawn_on", "action"}})})},
      {"events", Dict::array({event(Dict{{"type", "start"}}, Dict::array({Dict{{"type", "banner"}, {"text", "S"}}})),
                              event(Dict{{"type", "time"}}, Dict::array({Dict{{"type", "banner"}, {"text", "T"}}}))})},
  };
  MissionWorld w;
  Net* net = w.tree.svc<Net>();
  // The client role is set before the record opens, so that the mission is set up as a client's
  // from the beginning.
  net->stand_in_online = true;
  net->stand_in_host = false;
  MissionRunner* r = w.open_record(mission);
  w.drop_player();
  r->_begin_running();
  // Thirty frames would be ample for the time event, which has no at. Neither it nor the start
  // event may fire, as a client takes its action lists from the host.
  w.run(30);
  EXPECT_EQ(count_signals(w, "hud_banner"), 0);
  for (const Dict& ev : r->_events) EXPECT_FALSE(dict_bool(ev, "fired"));
  // A replayed list runs its actions on the client, delays included. For the spawn only the
  // definition is marked _spawned, and the group stays unspawned. The dock order names a group
  // with no ships here and has to pass without one.
  r->_run_actions(Dict::array({Dict{{"type", "spawn"}, {"group", "late"}, {"delay", 0}},
                               Dict{{"type", "banner"}, {"text", "host"}, {"delay", 0.5}},
                               Dict{{"type", "dock"}, {"group", "late"}}}));
  EXPECT_TRUE(dict_bool(r->_groups.find("late")->defs[0], "_spawned"));
  EXPECT_FALSE(r->_groups.find("late")->spawned) << "the host's ships come as replicas";
  // The banner's delay of 0.5 s is 30 frames, and one more lets it fire.
  w.run(31);
  EXPECT_EQ(count_signals(w, "hud_banner host"), 1);
}

}  // namespace
}  // namespace vx
