// The meteor run: its counting rules over a table, then runs on a mission with a friendly
// transport "mothership": the rocks of a Normal run with the midway line beside the fourth,
// the clearing and its delay, the loss of the target between the last rock and the clearing,
// a target that never comes, and where the rocks start, how fast and hard they fly, and that
// one seed repeats them.
#include "src/mission/mission_meteor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "src/core/event_bus.h"
#include "src/core/game_state.h"
#include "src/core/registry.h"
#include "src/effects/asteroid.h"
#include "src/effects/asteroid_manager.h"
#include "src/mission/mission_runner.h"
#include "src/ship/combat_ship.h"
#include "tests/support/fakes.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

// Checks the meteor run from its bare arithmetic up to rocks flying in a running mission. The
// first two tests call the counting functions and the record reader without a world. The others
// build a MeteorWorld, which opens a mission with a meteor_run record and starts it at once, then
// step frames and compare the runner's meteor state with the radio lines, diagnostic lines, sounds
// and hazards that came out. Since the runner draws on the world's random generator, the seed is
// set before the mission opens.
constexpr int FPS = 60;

TEST(MissionMeteor, TheCountsOfARun) {
  struct Total {
    long long total;
    const char* difficulty;
    int want;
  };
  // The difficulty scales the total and the result is rounded, never below one: Hard takes three
  // quarters, so 12 gives 9 and 2 gives 1.5, rounded to 2. For 12, Insane gives the same count as
  // Normal. The 2^40 row has a total too large for an int, yet its result must fit one.
  const Total totals[] = {
      {12, "Easy", 6},  {12, "Normal", 8}, {12, "Hard", 9}, {12, "Insane", 8}, {1, "Normal", 1},
      {0, "Hard", 1},   {-4, "Easy", 1},   {2, "Hard", 2},  {3, "Normal", 2},  {1LL << 40, "Hard", 805306367},
  };
  for (const Total& t : totals) {
    SCOPED_TRACE(std::to_string(t.total) + " on " + t.difficulty);
    EXPECT_EQ(meteor_total(t.total, t.difficulty), t.want);
  }

  // The batches one after another until the total is reached.
  auto batches = [](const MeteorBlock& cfg, int total) {
    std::string out;
    for (int spawned = 0; spawned < total;) {
      const int b = meteor_batch(cfg, total, spawned);
      // A batch of nothing would repeat this loop for ever; the added word ends it and makes the
      // comparison fail instead.
      if (b <= 0) return out + "stuck";
      out += (out.empty() ? "" : " ") + std::to_string(b);
      spawned += b;
    }
    return out;
  };
  struct Batches {
    const char* what;
    int final_burst;
    bool tail_double;
    int total;
    const char* want;
  };
  // A batch never goes past the total. In the last row five singles leave three rocks, more than
  // the burst of two, so the pair goes first; that makes seven, and the burst shrinks to the one
  // left.
  const Batches rows[] = {
      {"singles", 0, false, 4, "1 1 1 1"},
      {"tail_double: a pair from 5 of 8, then the one left", 0, true, 8, "1 1 1 1 1 2 1"},
      {"final_burst 3: the last three at once", 3, false, 8, "1 1 1 1 1 3"},
      {"final_burst over the total: all at once", 9, false, 8, "8"},
      {"both: the burst takes what the pair leaves", 2, true, 8, "1 1 1 1 1 2 1"},
  };
  for (const Batches& r : rows) {
    SCOPED_TRACE(r.what);
    MeteorBlock cfg;
    cfg.final_burst = r.final_burst;
    cfg.tail_double = r.tail_double;
    EXPECT_EQ(batches(cfg, r.total), r.want);
  }

  const MeteorBlock cfg;  // 9 s down to 3 s
  // The gap runs in a straight line with the rocks thrown: after 4 of 8 it is 9 + (3 - 9) * 4 / 8
  // = 6 s.
  EXPECT_DOUBLE_EQ(meteor_gap(cfg, 8, 0), 9.0);
  EXPECT_DOUBLE_EQ(meteor_gap(cfg, 8, 4), 6.0);
  EXPECT_DOUBLE_EQ(meteor_gap(cfg, 8, 8), 3.0);
  // Half the total, rounded down, so 9 gives 4 as 8 does.
  EXPECT_EQ(meteor_midway(8), 4);
  EXPECT_EQ(meteor_midway(9), 4);
  EXPECT_EQ(meteor_midway(1), 0) << "a run of one speaks before its rock";
}

TEST(MissionMeteor, TheBlockReadsItsDefaultsAndItsRadioRecords) {
  // An empty record is valid and yields a complete run from the defaults.
  const MeteorBlock d = MeteorBlock::read(Dict::object());
  EXPECT_EQ(d.target, "mothership");
  EXPECT_EQ(d.total, 12);
  EXPECT_EQ(d.objective, "clear_ring");
  EXPECT_FLOAT_EQ(d.spawn_dist, 950.0f);
  EXPECT_FLOAT_EQ(d.speed, 60.0f);
  EXPECT_FLOAT_EQ(d.damage, 350.0f);
  EXPECT_FALSE(d.has_damage_frac);
  EXPECT_FALSE(d.lost_radio.present);

  // Values of the wrong shape do not stop the reading: a bad colour falls back to the default and
  // a radio entry that is no record counts as absent.
  const MeteorBlock m = MeteorBlock::read(Dict{
      {"color", Dict::array({1, 2})},  // not three numbers: the rock's default
      {"lost_radio", Dict{{"text", "Lost her."}}},
      {"midway_radio", Dict{{"speaker", "Ops"}, {"color", Dict::array({0, 0, 1})}}},
      {"cleared_radio", "not a record"},
  });
  EXPECT_FLOAT_EQ(m.color.g, 0.32f);
  ASSERT_TRUE(m.lost_radio.present);
  // A radio record may leave out fields; the speaker and colour it lacks are filled in, while
  // those it gives, as in midway_radio, are kept.
  EXPECT_EQ(m.lost_radio.speaker, "Command");
  EXPECT_EQ(m.lost_radio.text, "Lost her.");
  EXPECT_EQ(m.lost_radio.color, Dict::array({1.0f, 0.3f, 0.3f}));
  EXPECT_EQ(m.midway_radio.speaker, "Ops");
  EXPECT_EQ(m.midway_radio.color, Dict::array({0.0, 0.0, 1.0}));
  EXPECT_FALSE(m.cleared_radio.present);
}

// A mission of a friendly transport "mothership" at the origin (1400 hull), the player far
// behind it, the objective "clear_ring" and the run given; the run begun at once.
struct MeteorWorld {
  explicit MeteorWorld(Dict run, const char* difficulty = "Normal", Dict spawn_extra = Dict::object(),
                       uint64_t seed = MissionWorld::SEED) {
    // Seed, audio and difficulty are set before the mission opens, because opening it may already
    // draw random numbers and the run's total depends on the difficulty.
    w.tree.rng().seed_with(seed);
    audio = w.provide(std::make_unique<RecordingAudio>(), "RecordingAudio");
    w.tree.svc<GameState>()->difficulty = difficulty;
    Dict ship{{"group", "mothership"}, {"ship", "transport"}, {"faction", "friendly"}, {"passive", true},
              {"pos", Dict::array({0, 0, 0})}};
    // Extra keys replace or extend the ship's own, which lets a test double the hull or hold the
    // spawn back.
    for (auto it = spawn_extra.begin(); it != spawn_extra.end(); ++it) ship[it.key()] = it.value();
    r = w.open_record(Dict{
        {"id", "meteor_test"},
        {"player_start", Dict::array({0, 300, 4000})},
        {"spawns", Dict::array({ship})},
        {"objectives", Dict::array({Dict{{"id", "clear_ring"}, {"text", "Keep the ring clear"}, {"type", "primary"}}})},
        {"meteor_run", std::move(run)},
    });
    // Called before any frame has run, so the tests need not sit through the intro first.
    r->_begin_running();
  }
  CombatShip* target() const { return r->_meteor_target(); }
  // Keeps the registry's order, on which watch_throws relies to tell new rocks from old. The
  // pointers are good only until a rock is freed, so fetch them again after stepping.
  std::vector<Asteroid*> rocks() const {
    std::vector<Asteroid*> out;
    for (AsteroidBody* b : w.tree.svc<Registry>()->hazards())
      if (auto* a = dynamic_cast<Asteroid*>(b)) out.push_back(a);
    return out;
  }
  // Compares the whole signal, speaker and text, and returns a count, so a line spoken twice shows
  // up as 2.
  int said(const std::string& line) const {
    int n = 0;
    for (const std::string& s : w.signals) n += s == "radio_message " + line;
    return n;
  }
  // Matches any part of a line, but only among the lines the log still holds.
  int diag_with(const std::string& text) const {
    int n = 0;
    for (const std::string& l : w.diag_lines()) n += l.find(text) != std::string::npos;
    return n;
  }
  // Owns the audio and the runner, which the two pointers below merely refer to.
  MissionWorld w;
  RecordingAudio* audio = nullptr;
  MissionRunner* r = nullptr;
};

// Short gaps and a 2 s clear delay keep the tests brief. Entries in extra win over these, as with
// the total of 3 in the test of the lost target.
Dict quick_run(Dict extra = Dict::object()) {
  Dict run{{"start", 1.0},
           {"interval_start", 1.0},
           {"interval_end", 0.5},
           {"damage_frac", 0.25},
           {"midway_radio", Dict{{"text", "Half of them."}}},
           {"cleared_radio", Dict{{"text", "Ring is clear."}}},
           {"clear_radio2", Dict{{"speaker", "Ops"}, {"text", "Stand down."}}},
           {"lost_radio", Dict{{"text", "We lost her."}}},
           {"clear_delay", 2.0}};
  for (auto it = extra.begin(); it != extra.end(); ++it) run[it.key()] = it.value();
  return run;
}

TEST(MissionMeteor, ANormalRunThrowsEightRocksSpeaksMidwayWithTheFourthAndCompletesAfterTheClearing) {
  MeteorWorld m(quick_run());
  MissionRunner* r = m.r;
  ASSERT_TRUE(r->_meteor.active);
  EXPECT_EQ(r->_meteor.total, 8);
  ASSERT_NE(m.target(), nullptr);
  EXPECT_FLOAT_EQ(m.target()->hull_max, 1400.0f);

  // Takes the number of rocks thrown by the frame in which the line is first heard, which ties the
  // line to the fourth rock rather than to a time.
  int at_midway = -1;
  // The time limit ends the loop if the run stalls; the check of the count after it then fails.
  for (int i = 0; i < 12 * FPS && r->_meteor.spawned < 8; ++i) {
    m.w.run(1);
    if (at_midway < 0 && m.said("Command: Half of them.") == 1) at_midway = r->_meteor.spawned;
  }
  EXPECT_EQ(at_midway, 4);
  ASSERT_EQ(r->_meteor.spawned, 8);
  EXPECT_LT(r->_time, 10.0) << "gaps from 1 s down to 0.5 s";
  EXPECT_EQ(m.diag_with("hazard spawned "), 8);
  EXPECT_EQ(m.diag_with("hazard spawned 1/8 r="), 1);
  // The share of the hull is turned into points when the rock is thrown: 0.25 * 1400 = 350.
  EXPECT_EQ(m.diag_with(" dmg=350 (hull_max=1400) dist=950"), 8);
  int warns = 0;
  for (const RecordingAudio::Played& p : m.audio->played) warns += p.key == "warn" && p.pitch == 1.0 && p.db == -12.0;
  EXPECT_EQ(warns, 8);
  const std::vector<Asteroid*> rocks = m.rocks();
  // A rock needs almost 16 s for 950 m at 60 m/s, and the loop above ends before 12 s.
  ASSERT_EQ(rocks.size(), 8u) << "none has reached the transport yet";
  for (const Asteroid* a : rocks) {
    EXPECT_FLOAT_EQ(a->hazard_damage, 350.0f);
    EXPECT_FLOAT_EQ(a->hazard_speed, 60.0f);
    EXPECT_EQ(a->parent(), r) << "no asteroid field: under the runner";
    EXPECT_GE(a->radius, 16.0f);
    EXPECT_LE(a->radius, 28.0f);
  }
  EXPECT_EQ(m.said("Command: Ring is clear."), 0) << "rocks still fly";
  EXPECT_EQ(r->_objective_state("clear_ring"), OBJECTIVE_ACTIVE);

  // The player shoots them all down.
  for (Asteroid* a : rocks) a->shatter();
  m.w.run(3);
  EXPECT_EQ(m.said("Command: Ring is clear."), 1);
  EXPECT_EQ(r->_objective_state("clear_ring"), OBJECTIVE_ACTIVE) << "the clear delay runs";
  // Brings the count to 113 frames since the rocks were shattered, just short of the 120 of the
  // clear delay; the next 20 make it 133 and cross it.
  m.w.run(2 * FPS - 10);
  EXPECT_EQ(m.said("Ops: Stand down."), 0);
  m.w.run(20);
  EXPECT_EQ(m.said("Ops: Stand down."), 1);
  EXPECT_EQ(m.said("Command: Ring is clear."), 1);
  EXPECT_EQ(r->_objective_state("clear_ring"), OBJECTIVE_COMPLETE);
  EXPECT_TRUE(r->_meteor.done);
  EXPECT_EQ(m.said("Command: Half of them."), 1);
  EXPECT_EQ(m.said("Command: We lost her."), 0);
}

TEST(MissionMeteor, TheTargetLostAfterTheLastRockButBeforeTheClearingFailsTheRun) {
  MeteorWorld m(quick_run(Dict{{"total", 3}}));
  m.w.keep_mission_scene();  // the failed primary ends the run; it is read 3 s on
  MissionRunner* r = m.r;
  // Three on Normal come down to two.
  ASSERT_EQ(r->_meteor.total, 2);
  for (int i = 0; i < 5 * FPS && r->_meteor.spawned < 2; ++i) m.w.run(1);
  ASSERT_EQ(r->_meteor.spawned, 2);
  ASSERT_FALSE(m.rocks().empty());
  // Puts up a banner first, so that the loss has one to clear.
  m.w.tree.svc<EventBus>()->hud_banner.emit("INCOMING");
  m.target()->force_destroy();
  m.w.run(1);
  EXPECT_TRUE(r->_meteor.done);
  EXPECT_EQ(r->_objective_state("clear_ring"), OBJECTIVE_FAILED);
  EXPECT_EQ(m.said("Command: We lost her."), 1);
  ASSERT_GE(m.w.signals.size(), 2u);
  EXPECT_NE(std::find(m.w.signals.begin(), m.w.signals.end(), "hud_banner "), m.w.signals.end())
      << "the banner is cleared";
  // Once lost nothing more: not the clearing when the rocks are gone, nor a second loss.
  for (Asteroid* a : m.rocks()) a->shatter();
  m.w.run(3 * FPS);
  EXPECT_EQ(m.said("Command: Ring is clear."), 0);
  EXPECT_EQ(m.said("Command: We lost her."), 1);
  EXPECT_EQ(r->_objective_state("clear_ring"), OBJECTIVE_FAILED);
}

TEST(MissionMeteor, ATargetThatNeverComesIsWaitedForEverySecondAndARunOfOneSpeaksMidwayAtOnce) {
  // The spawn_on entry keeps the transport out of the mission until the test spawns its group by
  // hand.
  MeteorWorld m(quick_run(Dict{{"total", 1}, {"start", 0.0}}), "Normal", Dict{{"spawn_on", "action"}});
  MissionRunner* r = m.r;
  ASSERT_EQ(r->_meteor.total, 1);
  m.w.run(1);
  EXPECT_EQ(m.said("Command: Half of them."), 1) << "half of one is none";
  // With no target the throw is put off, not counted: next_t always lies ahead by at most a
  // second, and spawned stays at 0.
  for (int s = 0; s < 4; ++s) {
    m.w.run(FPS);
    EXPECT_EQ(r->_meteor.spawned, 0);
    EXPECT_GT(r->_meteor.next_t, r->_time);
    EXPECT_LE(r->_meteor.next_t - r->_time, 1.0 + 1e-9);
  }
  // A target that has not come yet is not a lost one, so the run stays open and the objective
  // active.
  EXPECT_FALSE(r->_meteor.done);
  EXPECT_EQ(r->_objective_state("clear_ring"), OBJECTIVE_ACTIVE);
  EXPECT_EQ(m.diag_with("hazard spawned"), 0);

  // It comes at last: its rock within the second.
  r->_spawn_group("mothership");
  // The next try is at most a second away; the extra frame covers the one in which it falls due.
  m.w.run(FPS + 1);
  EXPECT_EQ(r->_meteor.spawned, 1);
  EXPECT_EQ(m.diag_with("hazard spawned 1/1 r="), 1);
}

// Each rock as it was thrown: its offset from the target and the target's nose then.
struct Throw {
  Vec3 offset, nose;
  float radius;
};

// The Diag lines of the throws go to `lines` (the log keeps only its last few).
std::vector<Throw> watch_throws(MeteorWorld& m, int frames, std::set<std::string>* lines = nullptr) {
  std::vector<Throw> out;
  size_t seen = 0;
  // Samples inside the frame, at the run's own step, because a rock covers 1 m in a frame at 60
  // m/s, more than the 0.5 m the distance check allows.
  MissionRunner::step_hooks.on_run_step = [&](std::string_view step) {
    if (step != "meteor run") return;
    const CombatShip* t = m.target();
    std::vector<Asteroid*> rocks = m.rocks();
    // Rocks from index seen onward are new. This holds only while no rock leaves the registry, so
    // watch no longer than the first one's flight.
    for (size_t i = seen; i < rocks.size(); ++i)
      out.push_back({rocks[i]->world_position() - t->world_position(), t->forward_dir(), rocks[i]->radius});
    seen = rocks.size();
    // The log is read on every step, so the same line turns up many times; the set keeps it once,
    // cut to start at the count.
    if (lines)
      for (const std::string& l : m.w.diag_lines())
        if (const size_t at = l.find("hazard spawned "); at != std::string::npos) lines->insert(l.substr(at));
  };
  m.w.run(frames);
  // The hook is shared by all runners and refers to locals of this function, so it must be cleared
  // before they go out of scope.
  MissionRunner::step_hooks = {};
  return out;
}

TEST(MissionMeteor, RocksStartFarOutMostlyAheadAndFlatterThanWideAndFlyAtTheirSpeed) {
  // 40 on Hard: 30 rocks, one a frame, 120 hull points each whatever the hull.
  MeteorWorld m(Dict{{"total", 40}, {"start", 0.0}, {"interval_start", 0.0}, {"interval_end", 0.0},
                     {"damage", 120}},
                "Hard", Dict{{"hull_scale", 2.0}});
  std::set<std::string> lines;
  // The 40 frames leave ten to spare for 30 rocks at one a frame.
  const std::vector<Throw> throws = watch_throws(m, 40, &lines);
  ASSERT_EQ(throws.size(), 30u);
  double ahead = 0.0, wide = 0.0, high = 0.0;
  for (const Throw& t : throws) {
    EXPECT_NEAR(glm::length(t.offset), 950.0f, 0.5f);
    const Vec3 d = glm::normalize(t.offset);
    // The cosine of the angle to the nose: 1 is dead ahead, -1 dead astern, and directions spread
    // evenly all round would average about 0.
    ahead += glm::dot(d, t.nose);
    wide += std::fabs(d.x);
    high += std::fabs(d.y);
  }
  ahead /= double(throws.size());
  EXPECT_GT(ahead, 0.35) << "mostly from ahead of the target";
  EXPECT_LT(high, 0.8 * wide) << "flatter than wide";
  ASSERT_EQ(lines.size(), 30u);
  // The hull is 1400 * 2 = 2800, but damage given in points stays at 120.
  for (const std::string& l : lines) EXPECT_NE(l.find(" dmg=120 (hull_max=2800) dist=950"), std::string::npos) << l;
  EXPECT_EQ(lines.count("hazard spawned 30/30 r=" + std::to_string(int(std::lround(throws.back().radius))) +
                        " dmg=120 (hull_max=2800) dist=950"),
            1u);

  // One physics step on: each flies at the target at 60 m/s.
  m.w.run(1);
  const Vec3 at = m.target()->world_position();
  for (const Asteroid* a : m.rocks()) {
    const Vec3 v = a->linear_velocity();
    EXPECT_NEAR(glm::length(v), 60.0f, 0.5f);
    EXPECT_GT(glm::dot(glm::normalize(v), glm::normalize(at - a->world_position())), 0.99f);
  }
}

TEST(MissionMeteor, OneSeedThrowsTheSameRocks) {
  auto first_rocks = [](uint64_t seed) {
    MeteorWorld m(Dict{{"total", 4}, {"start", 0.0}, {"interval_start", 0.0}, {"interval_end", 0.0}}, "Hard",
                  Dict::object(), seed);
    // The throws hold plain values, so they outlive the world that is torn down on return.
    return watch_throws(m, 6);
  };
  const std::vector<Throw> a = first_rocks(7), b = first_rocks(7), c = first_rocks(8);
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), a.size());
  ASSERT_EQ(c.size(), a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    // Compared exactly, with no tolerance: the same seed must give the same draws in the same
    // order, so an extra draw ahead of the rocks in one run would show here.
    EXPECT_EQ(a[i].offset, b[i].offset);
    EXPECT_EQ(a[i].radius, b[i].radius);
  }
  EXPECT_NE(a[0].offset, c[0].offset) << "another seed, other rocks";
}

}  // namespace
}  // namespace vx
