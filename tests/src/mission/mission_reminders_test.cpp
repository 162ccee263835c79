// The runner's reminders, stealth warning and scan cluster: reminder lines while their
// objective is open, however it closes, with their voice ids; the warning at its distance,
// its radio cooldown and detection; and a scan that marks its neighbours without chaining.
#include "src/mission/mission_reminders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "src/ai/ai_pilot.h"
#include "src/core/event_bus.h"
#include "src/mission/mission_runner.h"
#include "src/ship/combat_ship.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

Dict pos(float x, float y, float z) { return Dict::array({x, y, z}); }

Dict event(Dict trigger, Dict actions) {
  return Dict{{"trigger", std::move(trigger)}, {"actions", std::move(actions)}};
}

// Looks a group up by id and hands out its first ship as a plain pointer. The group keeps
// ownership, so the pointer holds just as long as the ship stays in it. An unknown group and a
// group with no ships both give null, which is why the tests assert on the result before they use
// it.
CombatShip* first_of(const MissionRunner* r, const char* gid) {
  const ShipGroup* g = r->_groups.find(gid);
  return g && !g->ships.empty() ? g->ships[0].get() : nullptr;
}

// hud_warn and voice_line as "warn <text>" and "voice <id> <text>", beside the world's own.
struct Listen {
  // Both handlers capture this, so a Listen has to stay at the address where it was built for as
  // long as the bus can call it. Nothing here copies or moves one: the tests make it a local or a
  // member of StealthWorld.
  explicit Listen(MissionWorld& w) {
    EventBus* bus = w.tree.svc<EventBus>();
    Node* node = w.tree.root()->make_child<Node>("Listen");
    bus->subscribe(node, bus->hud_warn, [this](const std::string& t) { heard.push_back("warn " + t); });
    bus->subscribe(node, bus->voice_line, [this](const std::string& id, const std::string&, const std::string& text) {
      heard.push_back("voice " + id + " " + text);
    });
  }
  // Compares whole lines, not parts of them, so a banner with one extra word counts as zero.
  int count(const std::string& line) const { return int(std::count(heard.begin(), heard.end(), line)); }
  std::vector<std::string> heard;
};

// The objective opens at second 40 and closes at 100, once by each of the three ways. The reminder
// has a delay of 15 and an interval of 25, and the expected seconds are 40, 65 and 90. The delay
// is already over when the objective opens, so it does not push the first line on to 55; the
// fourth line would fall at 115, after the close.
TEST(MissionReminders, SpeakFromTheirObjectiveOpeningEveryIntervalUntilItCloses) {
  const char* lines[] = {"Get moving, pilot.", "The target will not wait."};
  struct Close {
    const char* how;
    Dict action;
  };
  const Close closes[] = {
      {"complete", Dict{{"type", "objective"}, {"id", "o"}, {"state", "complete"}}},
      {"failed", Dict{{"type", "objective"}, {"id", "o"}, {"state", "failed"}}},
      {"cancelled", Dict{{"type", "cancel_objective"}, {"id", "o"}}},
  };
  for (const Close& c : closes) {
    SCOPED_TRACE(c.how);
    MissionWorld w;
    Listen listen(w);
    // Two of the three reminders must stay silent. The one from "Empty" has an open objective and
    // is due every second but has no lines, and the one from "Nobody" has a line but names an
    // objective that is never added. Either of them speaking would fail the speaker check in the
    // loop below.
    MissionRunner* r = w.open_record(Dict{
        {"id", "nag_test"},
        {"objectives", Dict::array()},
        {"events", Dict::array({
                       event(Dict{{"type", "time"}, {"at", 40.0}},
                             Dict::array({Dict{{"type", "add_objective"}, {"id", "o"}, {"text", "Go"}}})),
                       event(Dict{{"type", "time"}, {"at", 100.0}}, Dict::array({c.action})),
                   })},
        {"reminders", Dict::array({
                          Dict{{"objective", "o"}, {"delay", 15}, {"every", 25}, {"speaker", "Ops"},
                               {"lines", Dict::array({lines[0], lines[1]})}, {"voice_prefix", "m01_nag"}},
                          Dict{{"objective", "o"}, {"speaker", "Empty"}, {"delay", 0}, {"every", 1}},
                          Dict{{"objective", "nope"}, {"speaker", "Nobody"}, {"delay", 0}, {"lines", Dict::array({"x"})}},
                      })},
    });
    r->_begin_running();
    // One mission second a frame: each frame's tick sees the whole second.
    int second = 0;
    // Time is the first step of the tick, so a value written here is what the events and reminders
    // of the same frame work with. The hook assigns an absolute second instead of adding to the
    // clock, which lets 140 frames cover 140 mission seconds.
    MissionRunner::step_hooks.on_run_step = [&](std::string_view step) {
      if (step == "time") r->_time = double(second);
    };
    std::vector<int> spoken;
    // The cursor lives outside the frame loop, so each recorded signal is looked at once and is
    // booked to the second in which it arrived.
    size_t seen = 0;
    // Running on to 140 passes second 115, where a reminder that ignored the close would speak
    // again.
    for (second = 1; second <= 140; ++second) {
      w.run(1);
      for (; seen < w.signals.size(); ++seen) {
        const std::string& s = w.signals[seen];
        // Command's lines are the end checks' own once the objective closes.
        if (s.rfind("radio_message ", 0) != 0 || s.rfind("radio_message Command: ", 0) == 0) continue;
        EXPECT_EQ(s.rfind("radio_message Ops: ", 0), 0u) << s;
        spoken.push_back(second);
      }
    }
    // The hooks are static and this one refers to locals of the loop body, so it has to go before
    // they do.
    MissionRunner::step_hooks = {};
    EXPECT_EQ(spoken, (std::vector<int>{40, 65, 90}));
    // The test does not fix which line is picked at each turn. It adds up both correct pairings of
    // id and text, and the sum reaches 3 just when all three spoken lines carried the index of
    // their own text; a line sent with the other's id would leave it short.
    EXPECT_EQ(listen.count("voice m01_nag_0 " + std::string(lines[0])) +
                  listen.count("voice m01_nag_1 " + std::string(lines[1])),
              3)
        << "each line with its own index";
  }
}

TEST(MissionReminders, TheRecordReadsItsDefaults) {
  // The second entry is a number, not text. It becomes an empty string instead of being dropped,
  // because voice ids are built from the position in the list and a dropped entry would shift
  // those after it.
  const ReminderDef d = ReminderDef::read(Dict{{"lines", Dict::array({"a", 5})}});
  EXPECT_EQ(d.objective, "");
  EXPECT_DOUBLE_EQ(d.delay, 15.0);
  EXPECT_DOUBLE_EQ(d.every, 25.0);
  EXPECT_EQ(d.speaker, "Command");
  EXPECT_EQ(d.lines, (std::vector<std::string>{"a", ""})) << "an entry that is no text keeps its place";
  EXPECT_EQ(d.color, Dict::array({0.5f, 1.0f, 0.6f}));
  EXPECT_TRUE(d.voices.empty());
  // With a prefix there is one voice id per line, made of the prefix, an underscore and the index
  // from zero. Without one, as in the record above, the list of voices stays empty.
  const ReminderDef v = ReminderDef::read(Dict{{"lines", Dict::array({"a", "b"})}, {"voice_prefix", "p"},
                                               {"color", Dict::array({1, 0, 0})}});
  EXPECT_EQ(v.voices, (std::vector<std::string>{"p_0", "p_1"}));
  EXPECT_EQ(v.color, Dict::array({1.0, 0.0, 0.0}));
}

// A hostile fighter and a hostile capital far off, both harmless, and the warning at 600 m.
struct StealthWorld {
  explicit StealthWorld(Dict stealth) : listen(w) {
    r = w.open_record(Dict{
        {"id", "stealth_test"},
        {"spawns", Dict::array({
                       Dict{{"group", "h"}, {"ship", "fighter_interceptor"}, {"faction", "hostile"}, {"passive", true},
                            {"alertable", false}, {"unarmed", true}, {"pos", pos(0, 0, -9000)}},
                       Dict{{"group", "cap"}, {"ship", "cap_corvette"}, {"faction", "hostile"}, {"inert", true},
                            {"unarmed", true}, {"pos", pos(9000, 0, 0)}},
                   })},
        {"stealth", std::move(stealth)},
    });
    r->_begin_running();
    fighter = first_of(r, "h");
    capital = first_of(r, "cap");
    // Placed just before the warning looks, so nothing moves them in between.
    MissionRunner::step_hooks.on_run_step = [this](std::string_view step) {
      const CombatShip* own = r->player.get();
      if (step != "meteor run" || !own || !fighter || !capital) return;
      const Vec3 p = own->world_position();
      fighter->set_world_position(p + Vec3(fighter_d, 0.0f, 0.0f));
      capital->set_world_position(p + Vec3(0.0f, 0.0f, capital_d));
    };
  }
  // The static hook holds this, so it must be cleared before the members it reads are gone.
  ~StealthWorld() { MissionRunner::step_hooks = {}; }
  // One frame with the two at these distances from the player.
  void frame(float fighter_at, float capital_at = 9000.0f) {
    fighter_d = fighter_at;
    capital_d = capital_at;
    w.run(1);
  }
  // Counts the radio line as the world records it, speaker included. The stealth records here name
  // no speaker, so "Control" is the default for this warning, while a reminder without one speaks
  // as "Command".
  int radios() const {
    return int(std::count(w.signals.begin(), w.signals.end(), "radio_message Control: Stay low."));
  }
  // The order of these members matters: listen is built from w and subscribes on its bus, so w has
  // to be declared first.
  MissionWorld w;
  Listen listen;
  MissionRunner* r = nullptr;
  CombatShip* fighter = nullptr;
  CombatShip* capital = nullptr;
  float fighter_d = 9000.0f, capital_d = 9000.0f;
};

// The warning text used when the stealth record gives no "warn_banner", with the prefix that
// Listen puts in front.
const std::string BANNER = "warn ENEMY CLOSE — YOU MAY BE SPOTTED";

TEST(MissionStealth, TheWarningShowsInsideItsDistanceAndSpeaksOncePerCooldown) {
  StealthWorld s(Dict{{"warn_dist", 600}, {"warn_radio", Dict{{"text", "Stay low."}}}});
  ASSERT_NE(s.fighter, nullptr);
  ASSERT_NE(s.capital, nullptr);
  struct Row {
    const char* what;
    float fighter, capital;
    bool in;
  };
  // The rows run in this order in one world and build on each other: in, out, in, out. The limit
  // itself is outside, so 599 m warns and 600 m does not, and a capital ship counts just as a
  // fighter does. On the way out the runner sends an empty warning, which Listen records as "warn
  // " and which takes the banner down.
  const Row rows[] = {
      {"a fighter at 599 m", 599.0f, 9000.0f, true},
      {"a fighter at 600 m", 600.0f, 9000.0f, false},
      {"a capital at 599 m", 9000.0f, 599.0f, true},
      {"both far", 5000.0f, 5000.0f, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    s.frame(row.fighter, row.capital);
    EXPECT_EQ(s.r->_prox_in, row.in);
    ASSERT_FALSE(s.listen.heard.empty());
    EXPECT_EQ(s.listen.heard.back(), row.in ? BANNER : "warn ");
  }
  // Two entries, in the first and third rows, gave two banners.
  EXPECT_EQ(s.listen.count(BANNER), 2);
  EXPECT_EQ(s.radios(), 1) << "the capital came back within the cooldown: the banner alone";

  // Past the 12 seconds the radio speaks again; staying inside says nothing more.
  for (int i = 0; i < 12 * 60; ++i) s.frame(5000.0f);
  // The step to 300 m is an entry and brings one banner and one radio line. The step to 200 m is
  // still inside, so both counts rise by one and not by two.
  s.frame(300.0f);
  s.frame(200.0f);
  EXPECT_EQ(s.radios(), 2);
  EXPECT_EQ(s.listen.count(BANNER), 3);

  // Detection switches it off for good.
  const size_t before = s.listen.heard.size();
  // The player is inside with the banner up when the signal comes. The next frame takes the banner
  // down with a single empty warning even though the fighter is still at 100 m.
  s.w.tree.svc<EventBus>()->player_detected.emit(s.fighter);
  s.frame(100.0f);
  EXPECT_FALSE(s.r->_prox_in);
  ASSERT_EQ(s.listen.heard.size(), before + 1);
  EXPECT_EQ(s.listen.heard.back(), "warn ");
  // Crosses the limit on every frame. Before the detection each entry would have raised the
  // banner; now the list of heard lines must not grow at all.
  for (int i = 0; i < 30; ++i) s.frame(i % 2 ? 100.0f : 5000.0f);
  EXPECT_EQ(s.listen.heard.size(), before + 1);
  EXPECT_EQ(s.radios(), 2);
}

TEST(MissionStealth, WithoutADistanceOrARadioRecordItStaysQuiet) {
  {
    // An empty stealth record has no "warn_dist", so even 50 m raises nothing. The block destroys
    // this world before the next one is built, so its destructor clears the shared hook before the
    // second world sets its own.
    StealthWorld s(Dict::object());
    for (int i = 0; i < 5; ++i) s.frame(50.0f);
    EXPECT_TRUE(s.listen.heard.empty());
  }
  StealthWorld s(Dict{{"warn_dist", 600}, {"warn_banner", "CLOSE"}});
  s.frame(100.0f);
  EXPECT_EQ(s.listen.heard, (std::vector<std::string>{"warn CLOSE"}));
  EXPECT_EQ(s.radios(), 0);
  EXPECT_EQ(s.r->_prox_cd, 0.0) << "no line, no cooldown";
}

// "a" is scanned and the cluster reaches 300 m. "near" at 250 m and "edge" at 299 m are marked;
// "chain" lies 400 m from "a" and stays unmarked although it is just 150 m from the freshly marked
// "near".
TEST(MissionScanCluster, AScanMarksEveryUnscannedNeighbourCloserThanTheClusterWithoutChaining) {
  MissionWorld w;
  // A null label leaves the key out of the record, and it is this missing label that makes "plain"
  // a pod that cannot be scanned.
  auto pod = [](const char* gid, Dict at, const char* label = "Pod") {
    Dict d{{"group", gid}, {"ship", "cargo_container"}, {"faction", "neutral"}, {"pos", std::move(at)}};
    if (label) d["label"] = label;
    return d;
  };
  MissionRunner* r = w.open_record(Dict{
      {"id", "scan_test"},
      {"scan_cluster", 300},
      {"spawns", Dict::array({
                     pod("a", pos(0, 0, -800)),
                     pod("near", pos(250, 0, -800)),     // 250 m from a
                     pod("edge", pos(0, 299, -800)),     // 299 m from a
                     pod("chain", pos(400, 0, -800)),    // 400 m from a, 150 m from near
                     pod("plain", pos(0, 100, -800), nullptr),  // not scannable
                 })},
  });
  CombatShip* a = first_of(r, "a");
  ASSERT_NE(a, nullptr);
  int scans = 0;
  EventBus* bus = w.tree.svc<EventBus>();
  Node* node = w.tree.root()->make_child<Node>("Scans");
  bus->subscribe(node, bus->scan_complete, [&](EventBus::Ship) { ++scans; });

  // The emit only announces a scan, so the flag on the scanned ship itself is set by hand. The run
  // is never begun in this test: the runner answers the signal from set-up on.
  a->is_scanned = true;
  bus->scan_complete.emit(a);
  EXPECT_TRUE(first_of(r, "near")->is_scanned);
  EXPECT_TRUE(first_of(r, "edge")->is_scanned);
  EXPECT_FALSE(first_of(r, "chain")->is_scanned) << "a marked pod does not reach its own neighbours";
  EXPECT_FALSE(first_of(r, "plain")->is_scanned);
  EXPECT_EQ(scans, 1) << "the marks raise no signal";

  // Off, nothing is marked; nor by the scan of a ship that cannot be scanned.
  r->_scan_cluster = 0.0;
  bus->scan_complete.emit(first_of(r, "near"));
  EXPECT_FALSE(first_of(r, "chain")->is_scanned);
  r->_scan_cluster = 300.0;
  bus->scan_complete.emit(first_of(r, "plain"));
  EXPECT_FALSE(first_of(r, "chain")->is_scanned);
  // The same emit as with the cluster off, now at 300 m, does mark "chain". So it was the setting
  // that held the mark back before, not the distance or the ship.
  bus->scan_complete.emit(first_of(r, "near"));
  EXPECT_TRUE(first_of(r, "chain")->is_scanned);
}

}  // namespace
}  // namespace vx
