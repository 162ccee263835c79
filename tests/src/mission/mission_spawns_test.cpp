// The mission's ship groups: when each definition spawns (set-up, the run's start, an action),
// how one becomes ships (count on Hard, formation, names, escort stations, attack orders,
// hull factor, the runner's own marks), what a co-op client makes (nothing), and the arrival
// through portals of fighters and capital ships, timed frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "src/ai/ai_pilot.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/net.h"
#include "src/core/registry.h"
#include "src/data/ship_data.h"
#include "src/effects/portal.h"
#include "src/game/ship_spawner.h"
#include "src/mission/mission_runner.h"
#include "tests/support/fakes.h"
#include "tests/support/math_expect.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

// Looks at the ship's direct children and returns the first AIPilot among them. A null ship or one
// without a pilot gives null, so the tests assert on the result before they read its orders.
AIPilot* pilot_of(const CombatShip* s) {
  if (!s) return nullptr;
  for (const auto& c : s->children())
    if (auto* p = dynamic_cast<AIPilot*>(c.get())) return p;
  return nullptr;
}

// The group's ships that still exist, in spawn order.
std::vector<CombatShip*> ships_of(const MissionRunner* r, const char* gid) {
  // An unknown group id gives the same empty list as a group with no ships yet. Ships that have
  // been freed are left out, so an index here can be lower than the ship's index in the group's
  // own list.
  std::vector<CombatShip*> out;
  if (const ShipGroup* g = r->_groups.find(gid))
    for (const Weak<CombatShip>& w : g->ships)
      if (CombatShip* s = w.get()) out.push_back(s);
  return out;
}

// Portals are found as direct children of the runner, in child order. One that has closed and been
// freed drops out of the list, which is why Watch keeps its own record of those it has seen.
std::vector<Portal*> portals_of(const MissionRunner* r) {
  std::vector<Portal*> out;
  for (const auto& c : r->children())
    if (auto* p = dynamic_cast<Portal*>(c.get())) out.push_back(p);
  return out;
}

// Builds one spawn definition. The typed pairs make each entry a key and its value, so the result
// is an object whatever the values look like. A key given twice keeps its last value.
Dict def(std::initializer_list<std::pair<const std::string, Dict>> keys) {
  Dict d = Dict::object();
  for (const auto& [k, v] : keys) d[k] = v;
  return d;
}

Dict pos(float x, float y, float z) { return Dict::array({x, y, z}); }

// Frame by frame after some moment: when each portal opened, reached full size, began to
// close and was gone, and when each ship of a group showed and was set free.
struct Watch {
  // One portal's history. A time of -1 means the event has not been seen; real times are greater
  // than zero because t advances before the first sample.
  struct Seen {
    // Held weakly because the portal frees itself from the scene while the record lives on; the
    // reference reading null is how run() learns that it is gone.
    Weak<Portal> portal;
    double born = -1, full = -1, gone = -1;
    std::vector<std::pair<double, float>> scale;  // (time, scale) each frame it lived
    float radius = 0.0f;
    Color color{0.0f};
    Vec3 facing{0.0f};  // the disc's +Z
  };
  // One ship's history, with -1 again for an event not yet seen. Its index in ships is its index
  // in the group's own list, so a ship that is freed does not shift the others.
  struct Ship {
    double shown = -1, free = -1;
    Vec3 shown_at{0.0f};
    bool frozen_until_free = true;  // warping_in and invulnerable while shown and not yet free
  };
  std::vector<Seen> portals;
  std::vector<Ship> ships;
  double t = 0.0;

  // Advances the world a frame at a time and samples after each step, so a recorded time is the
  // end of the frame in which the change was first visible. The clock t carries on across calls;
  // time zero is when the Watch was made, so make it right beside the moment being timed.
  void run(MissionWorld& w, const char* gid, int frames) {
    for (int f = 0; f < frames; ++f) {
      w.run(1);
      t += w.dt();
      for (Portal* p : portals_of(w.runner)) {
        bool known = false;
        for (const Seen& s : portals) known = known || s.portal == p;
        if (known) continue;
        Seen s;
        s.portal = p;
        s.born = t;
        s.radius = p->radius();
        s.color = p->color();
        s.facing = normalized(p->world_transform().basis[2]);
        portals.push_back(s);
      }
      // Runs after new portals have been added, so a portal's scale is also sampled on the frame
      // it was first seen.
      for (Seen& s : portals) {
        Portal* p = s.portal.get();
        if (!p) {
          if (s.gone < 0) s.gone = t;
          continue;
        }
        const float k = p->transform().scale().x;
        s.scale.emplace_back(t, k);
        // The test allows for rounding in the easing: a scale within 1e-5 of 1 counts as full
        // size, and the first such frame is kept.
        if (s.full < 0 && k > 1.0f - 1e-5f) s.full = t;
      }
      // Before the group exists there is nothing to record about ships, but the portals above have
      // already been sampled for this frame.
      const ShipGroup* g = w.runner->_groups.find(gid);
      if (!g) continue;
      // The list grows as ships are added to the group and never shrinks, so earlier records stay
      // in place.
      if (ships.size() < g->ships.size()) ships.resize(g->ships.size());
      for (size_t i = 0; i < g->ships.size(); ++i) {
        CombatShip* s = g->ships[i].get();
        if (!s) continue;
        Ship& seen = ships[i];
        if (seen.shown < 0 && s->is_visible()) {
          seen.shown = t;
          seen.shown_at = s->world_position();
        }
        // Covers the time before a ship shows: while hidden it must already be warping in and
        // invulnerable. It comes after the visibility check, so the frame on which the ship
        // appears is judged by the block below instead.
        if (seen.shown < 0 && !(s->warping_in && s->invulnerable)) seen.frozen_until_free = false;
        if (seen.shown >= 0 && seen.free < 0) {
          if (!s->warping_in) {
            seen.free = t;
            // Both marks must clear on the same frame. A ship that is free but still shielded
            // fails, as does one that loses its shield while still warping in.
            if (s->invulnerable) seen.frozen_until_free = false;
          } else if (!s->invulnerable) {
            seen.frozen_until_free = false;
          }
        }
      }
    }
  }
};

// The portal's scale at the frame nearest t.
float scale_at(const Watch::Seen& s, double t) {
  // A portal with no samples gives 0, which fails the checks for a held or half-closed disc. When
  // two samples are equally near, the earlier one wins.
  float k = 0.0f;
  double best = 1e9;
  for (const auto& [at, v] : s.scale)
    if (std::abs(at - t) < best) {
      best = std::abs(at - t);
      k = v;
    }
  return k;
}

constexpr double FRAME = 1.0 / 60.0;
// Times are taken at frame ends, so the difference of two can be off by a frame or so. Two and a
// half frames, about 0.042 s, absorbs that and is still far below the 0.5 s between the Normal and
// Hard spacings.
constexpr double NEAR = 2.5 * FRAME;

// Follows the interceptors from the start of the run until their portals have gone. A Watch
// records the times, which are then compared with the first ship's, so the exact frame of the
// first spawn does not affect the rest.
TEST(MissionSpawns, TheSkirmishWingmanIsPlacedAndItsInterceptorsComeThroughPortalsOnceTheRunBegins) {
  struct Case {
    const char* difficulty;
    std::vector<Vec3> at;
    std::vector<double> due;  // after the first one
  };
  // Hard changes two things: a fourth ship, which begins a second row 18 higher, and a turn every
  // 1.0 s instead of 1.5 s. The last ship is therefore due at 3.0 s in both cases.
  const Case cases[] = {
      {"Normal", {{15, 0, -160}, {40, 0, -160}, {65, 0, -160}}, {0.0, 1.5, 3.0}},
      {"Hard", {{15, 0, -160}, {40, 0, -160}, {65, 0, -160}, {15, 18, -160}}, {0.0, 1.0, 2.0, 3.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.difficulty);
    MissionWorld w;
    // Set before the mission opens, because the number of ships is worked out when a definition
    // spawns and some spawn during set-up.
    w.tree.svc<GameState>()->difficulty = c.difficulty;
    auto* audio = w.provide(std::make_unique<RecordingAudio>(), "RecordingAudio");
    MissionRunner* r = w.open_node("nope");
    w.drop_player();
    w.hold_end_checks();

    // The wingman is friendly and has no delay or warp, so it is already in place after opening.
    // It stays a single ship on Hard too, since the extra ship goes to hostile groups.
    const std::vector<CombatShip*> wing = ships_of(r, "wing");
    ASSERT_EQ(wing.size(), 1u);
    EXPECT_EQ(wing[0]->pilot_name, "Alpha 2");
    EXPECT_EQ(wing[0]->faction, Faction::FRIENDLY);
    expect_vec(wing[0]->world_position(), Vec3(-18, 0, 14), 1e-4f);
    EXPECT_FALSE(wing[0]->warping_in);
    EXPECT_TRUE(wing[0]->is_visible());
    ASSERT_NE(pilot_of(wing[0]), nullptr);
    EXPECT_TRUE(pilot_of(wing[0])->is_wingman);
    EXPECT_TRUE(portals_of(r).empty()) << "the wingman does not warp";
    EXPECT_TRUE(w.has_diag_line("spawn_def wing (portal=false)"));

    // Until the run begins no interceptor exists.
    w.run(120);
    // Two seconds have passed without the run beginning. The group is known from set-up, but it
    // has no ships and its spawned flag is still false.
    ASSERT_NE(r->_groups.find("enemies"), nullptr);
    EXPECT_TRUE(r->_groups.find("enemies")->ships.empty());
    EXPECT_FALSE(r->_groups.find("enemies")->spawned);
    r->_begin_running();

    // Eleven seconds is long enough for the last portal: it opens about 3.0 s after the first and
    // lasts 7.3 s, so it is gone by about 10.3 s.
    Watch watch;
    watch.run(w, "enemies", 11 * 60);
    EXPECT_TRUE(w.has_diag_line("spawn_def enemies (portal=true)"));
    ASSERT_EQ(watch.ships.size(), c.at.size());
    ASSERT_EQ(watch.portals.size(), c.at.size());
    const double first = watch.ships[0].shown;
    EXPECT_NEAR(first, FRAME, NEAR) << "the held definition spawns on the next frame";
    // The ships share one class, so any of them gives the portal radius to compare with.
    const CombatShip* any = ships_of(r, "enemies").front();
    for (size_t i = 0; i < c.at.size(); ++i) {
      SCOPED_TRACE(i);
      const Watch::Ship& s = watch.ships[i];
      expect_vec(s.shown_at, c.at[i], 1e-3f);
      EXPECT_NEAR(s.shown - first, c.due[i], NEAR);
      // The ship shows when its portal appears and is held for 2.3 s, whatever its turn in the
      // group.
      EXPECT_NEAR(s.free - s.shown, 2.3, NEAR);
      EXPECT_TRUE(s.frozen_until_free) << "hidden, then frozen and invulnerable until it is through";
      const Watch::Seen& p = watch.portals[i];
      EXPECT_NEAR(p.born, s.shown, NEAR);
      EXPECT_FLOAT_EQ(p.radius, 1.2f * any->portal_radius());
      EXPECT_NEAR(p.full - p.born, 1.0, NEAR) << "opening";
      // The close starts 1.0 + 2.3 = 3.3 s after the portal appears, so 3.2 s is just before the
      // end of the hold. At 5.3 s the close is half done: 0.5 cubed is 0.125, and on the way from
      // 1 down to 0.05 the scale is 1 - 0.95 * 0.125 = 0.88125.
      EXPECT_GT(scale_at(p, p.born + 3.2), 1.0f - 1e-5f) << "holding";
      // Halfway through a 4-second cubic close.
      EXPECT_NEAR(scale_at(p, p.born + 1.0 + 2.3 + 2.0), 1.0f - 0.95f * 0.125f, 0.01f);
      EXPECT_NEAR(p.gone - p.born, 1.0 + 2.3 + 4.0, NEAR) << "closing";
      expect_vec(Vec3(p.color), Vec3(0.55f, 0.5f, 1.0f), 1e-6f);
      // Without a player they come along -Z, and the disc faces the way they come out.
      expect_vec(p.facing, Vec3(0, 0, -1), 1e-4f);
    }
    // One opening sound per ship. The pitch may vary by a tenth either way, so it is checked as a
    // range, while the level is exact.
    ASSERT_EQ(audio->count("portal_open"), int(c.at.size()));
    for (const RecordingAudio::Played& p : audio->played) {
      if (p.key != "portal_open") continue;
      EXPECT_GE(p.pitch, 0.9);
      EXPECT_LE(p.pitch, 1.1);
      EXPECT_EQ(p.db, -6.0);
    }
  }
}

// Puts one definition of each timing in a single record and checks who exists after set-up, after
// the run begins, and after an action. A definition without a faction is hostile, and a plain
// hostile fighter waits for the run, so lurker and sleeper need their flags to be there early.
TEST(MissionSpawns, WhenEachDefinitionSpawns) {
  MissionWorld w;
  MissionRunner* r = w.open_record(Dict{
      {"id", "when"},
      {"spawns", Dict::array({
                     def({{"group", "lurker"}, {"present", true}, {"pos", pos(0, 0, -300)}}),
                     def({{"group", "sleeper"}, {"passive", true}}),
                     def({{"group", "late"}, {"faction", "friendly"}, {"delay", 1.0}}),
                     def({{"group", "harbour"}, {"ship", "cap_corvette"}, {"faction", "friendly"},
                          {"warp", true}, {"pos", pos(0, 0, -600)}}),
                     def({{"group", "hostile_cap"}, {"ship", "cap_corvette"}, {"pos", pos(800, 0, -900)},
                          {"inert", true}}),
                     def({{"group", "wave2"}, {"spawn_on", "wave2"}, {"count", 2}}),
                     def({{"ship", "fighter_heavy"}, {"present", true}}),
                     def({{"faction", "neutral"}, {"ship", "transport"}}),
                 })},
  });
  // At set-up: the present and passive hostiles, the capitals (the friendly one through its
  // portal), the neutral; the default ids count the groups that exist.
  EXPECT_EQ(ships_of(r, "lurker").size(), 1u);
  EXPECT_FALSE(ships_of(r, "lurker")[0]->warping_in) << "in place during the intro";
  EXPECT_EQ(ships_of(r, "sleeper").size(), 1u);
  EXPECT_TRUE(ships_of(r, "late").empty());
  ASSERT_EQ(ships_of(r, "harbour").size(), 1u);
  EXPECT_TRUE(ships_of(r, "harbour")[0]->warping_in) << "warping in before the intro";
  EXPECT_EQ(ships_of(r, "hostile_cap").size(), 1u);
  EXPECT_FALSE(ships_of(r, "hostile_cap")[0]->drift_active) << "inert";
  EXPECT_TRUE(ships_of(r, "wave2").empty());
  // The seventh definition has no group id. Six groups exist by then, so it becomes g6, and the
  // next becomes g7.
  EXPECT_EQ(ships_of(r, "g6").size(), 1u);
  EXPECT_EQ(ships_of(r, "g7").size(), 1u);
  EXPECT_EQ(r->_groups.size(), 8u);
  // The one portal belongs to harbour, the capital with warp set. The hostile capital is simply
  // put in place.
  EXPECT_EQ(portals_of(r).size(), 1u);
  // Holds late, the one definition here that waits for the run to begin. The wave2 group is not in
  // it, since it waits for an action.
  EXPECT_EQ(r->_delayed_start.size(), 1u);

  r->_begin_running();
  // Fifty frames are 0.83 s, short of the 1.0 s delay; twenty more make 1.17 s, past it but well
  // inside the 2.3 s in which an arriving ship is still warping in.
  w.run(50);
  EXPECT_TRUE(ships_of(r, "late").empty());
  w.run(20);
  ASSERT_EQ(ships_of(r, "late").size(), 1u) << "one second after the run began";
  EXPECT_TRUE(ships_of(r, "late")[0]->warping_in) << "a delayed start comes through a portal";
  w.run(600);
  EXPECT_TRUE(ships_of(r, "wave2").empty()) << "only an action spawns it";
  EXPECT_FALSE(r->_groups.find("wave2")->spawned);

  r->_spawn_group("wave2");
  EXPECT_EQ(ships_of(r, "wave2").size(), 2u);
  EXPECT_TRUE(r->_groups.find("wave2")->spawned);
  // A repeat, a delayed repeat and an unknown id must all do nothing. The delay of 0.1 s is 6
  // frames, so the 20 frames below give it time to fire.
  r->_spawn_group("wave2");
  r->_spawn_group_after("wave2", 0.1);
  r->_spawn_group("nobody");
  w.run(20);
  EXPECT_EQ(ships_of(r, "wave2").size(), 2u) << "a definition spawns once";
  // The mark that stops a second spawn is written into the definition itself; the group's spawned
  // flag is a separate value.
  EXPECT_TRUE(dict_bool(r->_groups.find("wave2")->defs[0], "_spawned"));
}

TEST(MissionSpawns, HeldAndStaggeredArrivalsDoNothingOnceTheMissionHasEnded) {
  MissionWorld w;
  w.keep_mission_scene();  // the ships are read after the debrief's time
  MissionRunner* r = w.open_record(Dict{
      {"id", "ended"},
      {"spawns", Dict::array({def({{"group", "soon"}, {"count", 3}}),
                              def({{"group", "later"}, {"delay", 2.0}})})},
  });
  r->_begin_running();
  w.run(2);
  // All three ships exist after two frames, though the second and third are still hidden and
  // waiting for their turns. The test needs them to exist, so that it can tell a hidden ship from
  // one never made.
  ASSERT_EQ(ships_of(r, "soon").size(), 3u);
  w.capture_out([&] { r->_end_mission("failure"); });
  // Five seconds outlast both the 2.0 s delay of later and the turns of soon, so a timer that
  // ignored the end of the mission would show up here.
  w.run(300);
  EXPECT_TRUE(ships_of(r, "later").empty());
  EXPECT_TRUE(ships_of(r, "soon")[0]->is_visible());
  EXPECT_FALSE(ships_of(r, "soon")[1]->is_visible()) << "a turn after the end stays hidden";
  EXPECT_FALSE(ships_of(r, "soon")[2]->is_visible());
}

// Ships fill rows of three, 25 apart in x, with the middle column on the definition's position and
// the next row 18 higher. Two ships therefore stand at -25 and 0, not centred, while a single ship
// stands on the position itself.
TEST(MissionSpawns, TheFormationTheNamesAndTheCountOnHard) {
  struct Case {
    const char* name;
    const char* difficulty;
    Dict def;
    std::vector<Vec3> at;
    std::vector<std::string> names;
  };
  // The hostile cases set present so that their ships exist straight after opening, without
  // beginning the run. On Hard a lone interceptor, assault or heavy becomes two and its names gain
  // numbers; a bomber, or a friendly ship, stays alone and keeps its plain name.
  const Case cases[] = {
      {"rows of three", "Normal", def({{"faction", "friendly"}, {"count", 4}, {"pos", pos(100, 0, 50)}}),
       {{75, 0, 50}, {100, 0, 50}, {125, 0, 50}, {75, 18, 50}},
       {"F-22 Wasp 1", "F-22 Wasp 2", "F-22 Wasp 3", "F-22 Wasp 4"}},
      {"a named pair", "Normal", def({{"faction", "friendly"}, {"count", 2}, {"name", "Blue"}}),
       {{-25, 0, 0}, {0, 0, 0}}, {"Blue 1", "Blue 2"}},
      {"one ship, its class's name", "Normal", def({{"faction", "friendly"}, {"ship", "fighter_heavy"}}),
       {{0, 0, 0}}, {"F-90 Maul"}},
      {"a hostile interceptor on Hard", "Hard", def({{"present", true}, {"name", "Red"}}),
       {{-25, 0, 0}, {0, 0, 0}}, {"Red 1", "Red 2"}},
      {"a hostile assault on Hard", "Hard", def({{"present", true}, {"ship", "fighter_assault"}}),
       {{-25, 0, 0}, {0, 0, 0}}, {"F-50 Lance 1", "F-50 Lance 2"}},
      {"a hostile heavy on Hard", "Hard", def({{"present", true}, {"ship", "fighter_heavy"}, {"name", "H"}}),
       {{-25, 0, 0}, {0, 0, 0}}, {"H 1", "H 2"}},
      {"a hostile bomber on Hard", "Hard", def({{"present", true}, {"ship", "bomber"}, {"name", "B"}}),
       {{0, 0, 0}}, {"B"}},
      {"a friendly interceptor on Hard", "Hard", def({{"faction", "friendly"}, {"name", "F"}}),
       {{0, 0, 0}}, {"F"}},
      {"a hostile interceptor on Easy", "Easy", def({{"present", true}, {"name", "E"}}), {{0, 0, 0}}, {"E"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MissionWorld w;
    w.tree.svc<GameState>()->difficulty = c.difficulty;
    Dict d = c.def;
    d["group"] = "g";
    MissionRunner* r = w.open_record(Dict{{"id", "formation"}, {"spawns", Dict::array({d})}});
    const std::vector<CombatShip*> ships = ships_of(r, "g");
    ASSERT_EQ(ships.size(), c.at.size());
    for (size_t i = 0; i < ships.size(); ++i) {
      expect_vec(ships[i]->world_position(), c.at[i], 1e-4f);
      EXPECT_EQ(ships[i]->pilot_name, c.names[i]);
    }
  }
}

// Links are resolved when a ship spawns, so boss and bandit come before the groups that name them.
// The wave group comes last and has no ship yet, which gives lost an attack order with nothing to
// aim at.
TEST(MissionSpawns, EscortStationsAttackOrdersAndLinksThatNameNoLiveShip) {
  MissionWorld w;
  MissionRunner* r = w.open_record(Dict{
      {"id", "links"},
      {"spawns", Dict::array({
                     def({{"group", "boss"}, {"faction", "friendly"}, {"pos", pos(0, 0, 0)}}),
                     def({{"group", "bandit"}, {"present", true}, {"pos", pos(0, 0, -500)}}),
                     def({{"group", "guards"}, {"faction", "friendly"}, {"count", 2},
                          {"escort_group", "boss"}, {"attack", "bandit"}, {"pos", pos(0, 0, 40)}}),
                     def({{"group", "far"}, {"faction", "friendly"}, {"escort_group", "boss"},
                          {"lead_dist", 60}, {"guard_range", 800}, {"attack", "bandit"},
                          {"striker", false}, {"count", 3}}),
                     def({{"group", "lost"}, {"faction", "friendly"}, {"escort_group", "nobody"},
                          {"attack", "wave"}}),
                     def({{"group", "wave"}, {"spawn_on", "later"}}),
                 })},
  });
  CombatShip* boss = ships_of(r, "boss").at(0);
  CombatShip* bandit = ships_of(r, "bandit").at(0);
  struct Case {
    const char* gid;
    std::vector<Vec3> offsets;
    float guard;
    bool striker;
  };
  // Stations are 52 apart and centred on the leader, unlike the spawn formation: two ships stand
  // at -26 and 26, three at -52, 0 and 52. The height alternates between -8 and 8, and z is minus
  // lead_dist. The guards group shows the defaults: 100 ahead, a guard range of 500, and striker
  // on.
  const Case cases[] = {
      {"guards", {{-26, -8, -100}, {26, 8, -100}}, 500.0f, true},
      {"far", {{-52, -8, -60}, {0, 8, -60}, {52, -8, -60}}, 800.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gid);
    const std::vector<CombatShip*> ships = ships_of(r, c.gid);
    ASSERT_EQ(ships.size(), c.offsets.size());
    for (size_t i = 0; i < ships.size(); ++i) {
      const AIPilot* p = pilot_of(ships[i]);
      ASSERT_NE(p, nullptr);
      EXPECT_TRUE(p->is_wingman);
      EXPECT_EQ(p->leader.get(), boss);
      EXPECT_FLOAT_EQ(p->guard_range, c.guard);
      expect_vec(p->formation_offset, c.offsets[i], 1e-4f);
      EXPECT_EQ(p->order, AIPilot::Order::ATTACK_TARGET);
      EXPECT_EQ(p->order_target.get(), bandit);
      EXPECT_EQ(p->striker, c.striker);
    }
  }
  const AIPilot* lost = pilot_of(ships_of(r, "lost").at(0));
  ASSERT_NE(lost, nullptr);
  EXPECT_FALSE(lost->is_wingman) << "escort_group names no group";
  EXPECT_EQ(lost->leader.get(), nullptr);
  EXPECT_EQ(lost->order, AIPilot::Order::NONE) << "attack names a group with no ship yet";
  // Striker is on by default for a ship that was given a target; with no target found it stays
  // off.
  EXPECT_FALSE(lost->striker);

  // A group whose ships are all dead gives no target either.
  bandit->is_dead = true;
  // Replaces the definition while it is still unspawned, so the call by group id below uses the
  // new one. Both links name bandit, whose ship still exists but is marked dead, so it is the flag
  // that rules it out and not a missing ship.
  r->_groups.find("wave")->defs[0] = def({{"faction", "friendly"}, {"attack", "bandit"}, {"escort_group", "bandit"}});
  r->_spawn_group("wave");
  const AIPilot* late = pilot_of(ships_of(r, "wave").at(0));
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->order, AIPilot::Order::NONE);
  EXPECT_EQ(late->leader.get(), nullptr);
}

// The factor is hull_scale, 1 when absent, times the difficulty's share when hull_difficulty is
// set: 1.5 on Easy, 1.0 on Normal, 0.75 on Hard. With a scale of 2.0, Hard gives 2.0 * 0.75 = 1.5.
TEST(MissionSpawns, TheHullFactorAfterDifficulty) {
  struct Case {
    Dict def;
    double easy, normal, hard;
  };
  const Case cases[] = {
      {def({{"hull_difficulty", true}}), 1.5, 1.0, 0.75},
      {def({{"hull_difficulty", true}, {"hull_scale", 2.0}}), 3.0, 2.0, 1.5},
      {def({{"hull_scale", 2.0}}), 2.0, 2.0, 2.0},
      {Dict::object(), 1.0, 1.0, 1.0},
  };
  // One world serves all the cases because the factor is computed from the difficulty at the time
  // of the call.
  MissionWorld w;
  MissionRunner* r = w.open_record(Dict{{"id", "hull"}});
  GameState* gs = w.tree.svc<GameState>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.def.dump());
    gs->difficulty = "Easy";
    EXPECT_DOUBLE_EQ(r->_hull_scale_for(c.def), c.easy);
    gs->difficulty = "Normal";
    EXPECT_DOUBLE_EQ(r->_hull_scale_for(c.def), c.normal);
    gs->difficulty = "Hard";
    EXPECT_DOUBLE_EQ(r->_hull_scale_for(c.def), c.hard);
  }
  // What the ship gets.
  MissionWorld hard;
  hard.tree.svc<GameState>()->difficulty = "Hard";
  MissionRunner* rh = hard.open_record(Dict{
      {"id", "hull"},
      {"spawns", Dict::array({def({{"group", "h"}, {"faction", "friendly"}, {"hull_difficulty", true},
                                   {"hull_scale", 2.0}}),
                              def({{"group", "bad"}, {"faction", "friendly"}, {"hull_scale", "thick"}})})}});
  EXPECT_FLOAT_EQ(ships_of(rh, "h").at(0)->hull_scale, 1.5f);
  // A value of the wrong type falls back to 1.0 and is reported once; the ship still spawns.
  EXPECT_FLOAT_EQ(ships_of(rh, "bad").at(0)->hull_scale, 1.0f);
  EXPECT_EQ(hard.err_lines_with("option \"hull_scale\" has a value of the wrong type"), 1) << hard.err;
}

TEST(MissionSpawns, TheRunnersOwnMarksAndUnknownShips) {
  for (const char* args : {"", "demo", "demo vuln_escort"}) {
    SCOPED_TRACE(args);
    std::vector<std::string> user;
    // Any non-empty case passes demo, and the last adds vuln_escort, which takes away the
    // protection that demo gives to friendly ships.
    if (*args) user.push_back("demo");
    if (std::string(args).find("vuln") != std::string::npos) user.push_back("vuln_escort");
    MissionWorld w(user);
    std::vector<std::vector<std::string>> escort_sets;
    EventBus* bus = w.tree.svc<EventBus>();
    Node* listener = w.tree.root()->make_child<Node>("EscortListener");
    // Subscribed before the record opens, because the escort list is announced during set-up. The
    // callback writes to escort_sets, which is declared after the world and so is destroyed before
    // it; the event must not be raised once this pass of the loop has ended.
    bus->subscribe(listener, bus->escort_set, [&](const std::vector<EventBus::Ship>& ships) {
      std::vector<std::string> names;
      for (const EventBus::Ship& s : ships) names.push_back(s.get() ? s.get()->pilot_name : "none");
      escort_sets.push_back(names);
    });
    MissionRunner* r = w.open_record(Dict{
        {"id", "marks"},
        {"spawns", Dict::array({
                       def({{"group", "mules"}, {"ship", "transport"}, {"faction", "friendly"},
                            {"count", 2}, {"name", "Mule"}, {"escort", true}, {"label", "Medicine"}}),
                       def({{"group", "mules"}, {"ship", "no_such_ship"}, {"faction", "friendly"},
                            {"count", 2}}),
                       def({{"group", "prey"}, {"present", true}, {"target", true}, {"yaw", 90}}),
                       def({{"group", "prey"}, {"present", true}, {"pos", pos(0, 0, -50)}}),
                       def({{"group", "arrival"}, {"faction", "friendly"}, {"warp", true}}),
                   })},
    });
    const std::vector<CombatShip*> mules = ships_of(r, "mules");
    ASSERT_EQ(mules.size(), 2u) << "the unknown ship id is skipped";
    // Each of the two ships asked for reports the unknown id. The group still counts as spawned,
    // thanks to its first definition.
    EXPECT_EQ(w.err_lines_with("Spawner: unknown ship id no_such_ship"), 2);
    EXPECT_TRUE(r->_groups.find("mules")->spawned);
    for (CombatShip* m : mules) {
      EXPECT_EQ(dict_string(m->meta(), "gid"), "mules");
      EXPECT_EQ(m->cargo_label, "Medicine");
      EXPECT_TRUE(m->scannable);
      EXPECT_EQ(m->invulnerable, std::string(args) == "demo") << "demo keeps friendly ships alive";
    }
    // The escorts are announced once, as a full list after both ships are made, not once per ship.
    ASSERT_EQ(escort_sets.size(), 1u);
    EXPECT_EQ(escort_sets[0], (std::vector<std::string>{"Mule 1", "Mule 2"}));
    EXPECT_EQ(r->_escorts.size(), 2u);

    const std::vector<CombatShip*> prey = ships_of(r, "prey");
    ASSERT_EQ(prey.size(), 2u);
    // The target flag belongs to a definition and not to its group: both prey ships share an id,
    // but only the first is marked.
    EXPECT_TRUE(prey[0]->is_objective_target);
    EXPECT_FALSE(prey[1]->is_objective_target) << "a later definition without the flag";
    EXPECT_FALSE(prey[0]->invulnerable);
    expect_vec(prey[0]->forward_dir(), Vec3(-1, 0, 0), 1e-5f);  // yaw 90: the nose turned left
    expect_vec(prey[1]->forward_dir(), Vec3(0, 0, -1), 1e-5f);
    // Shielded while it comes through, then as the demo has it.
    CombatShip* arrival = ships_of(r, "arrival").at(0);
    EXPECT_TRUE(arrival->warping_in);
    EXPECT_TRUE(arrival->invulnerable);
    // 150 frames are 2.5 s, just past the 2.3 s hold. Arrival must put the shield back to what the
    // demo arguments call for, not simply clear it.
    w.run(150);
    EXPECT_FALSE(arrival->warping_in);
    EXPECT_EQ(arrival->invulnerable, std::string(args) == "demo");
    listener->free_later();
  }
}

// A client takes its ships from the host, so it makes none, but it still marks the definitions as
// used. Without the marks, its record of what has spawned would differ from the host's.
TEST(MissionSpawns, ACoopClientMakesNoShipAndMarksEveryDefinition) {
  MissionWorld w;
  Net* net = w.tree.svc<Net>();
  net->stand_in_online = true;
  net->stand_in_host = false;
  MissionRunner* r = w.open_record(Dict{
      {"id", "client"},
      {"spawns", Dict::array({def({{"group", "wing"}, {"faction", "friendly"}}),
                              def({{"group", "enemies"}, {"count", 3}}),
                              def({{"group", "late"}, {"delay", 1.0}}),
                              def({{"group", "cap"}, {"ship", "cap_corvette"}, {"warp", true}}),
                              def({{"group", "wave"}, {"spawn_on", "w"}})})},
  });
  w.drop_player();  // the pilot's own ship aside
  r->_begin_running();
  w.run(300);
  int ships = 0;
  for (CombatShip* s : w.tree.svc<Registry>()->ships()) ships += s != nullptr;
  EXPECT_EQ(ships, 0) << "no ship at all";
  EXPECT_TRUE(portals_of(r).empty());
  EXPECT_TRUE(r->_delayed_start.empty());
  // The wave group is left out because its action has not come yet; it gets its mark from the
  // replayed call below.
  for (const char* gid : {"wing", "enemies", "late", "cap"}) {
    SCOPED_TRACE(gid);
    EXPECT_TRUE(dict_bool(r->_groups.find(gid)->defs[0], "_spawned"));
    EXPECT_FALSE(r->_groups.find(gid)->spawned) << "nothing spawned on this machine";
  }
  EXPECT_FALSE(w.has_diag_line("spawn_def"));
  r->_spawn_group("wave");  // the host's spawn action, replayed
  EXPECT_TRUE(dict_bool(r->_groups.find("wave")->defs[0], "_spawned"));
  EXPECT_TRUE(ships_of(r, "wave").empty());
}

// --- capital arrival ---

TEST(MissionSpawns, ACapitalIsCarriedThroughItsPortal) {
  struct Case {
    const char* ship;
    double transit;
    bool inert;
  };
  const Case cases[] = {{"cap_corvette", 5.625, false}, {"cap_destroyer", 16.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ship);
    MissionWorld w;
    const Vec3 base(100, 0, -700);
    MissionRunner* r = w.open_record(Dict{
        {"id", "capital"},
        {"spawns", Dict::array({def({{"group", "cap"}, {"ship", c.ship}, {"faction", "friendly"},
                                     {"pos", pos(base.x, base.y, base.z)}, {"inert", c.inert}})})},
    });
    w.drop_player();
    w.hold_end_checks();
    r->_begin_running();  // the capital stays still only while frozen
    CombatShip* cap = ships_of(r, "cap").at(0);
    const float length = 2.0f * w.tree.svc<GameData>()->get_ship(c.ship)->radius;
    // Ties the case to the ship's data: a transit of 5.625 s means a length of 90, and the
    // destroyer is at the upper limit of 16 s. If a radius changes, this fails first and explains
    // the timing failures after it.
    EXPECT_NEAR(std::clamp(length / 16.0, 4.0, 16.0), c.transit, 1e-9);
    r->_warp_in_ship(cap, base, base, true, c.inert);
    const Vec3 dir(0, 0, -1);
    ASSERT_EQ(portals_of(r).size(), 1u);
    Portal* portal = portals_of(r)[0];
    EXPECT_FLOAT_EQ(portal->radius(), 1.5f * cap->portal_radius());
    expect_vec(portal->world_position(), base, 1e-3f);
    EXPECT_TRUE(cap->warping_in);
    EXPECT_TRUE(cap->invulnerable);
    // The ship starts with its nose at the portal's plane and ends with its tail there. For the
    // corvette, half the length is 45, so its centre goes from z = -655 through -700 to -745.
    expect_vec(cap->world_position(), base - dir * (0.5f * length), 1e-3f);
    expect_vec(cap->forward_dir(), dir, 1e-5f);

    // The portal is freed during the test, so from here its life is followed through a weak
    // reference and the raw pointer is not used again.
    const Weak<Portal> wp(portal);
    // 1.2 s is 72 frames. The run stops two short of that, when the ship must not have moved.
    const int open_frames = int(std::lround(1.2 * 60));
    w.run(open_frames - 2);
    expect_vec(cap->world_position(), base - dir * (0.5f * length), 1e-3f);  // waits for the portal
    // A third of the way in time, a sine ease-out has covered half the way: the centre is in
    // the portal's plane.
    w.run(int(std::lround(c.transit / 3.0 * 60)) + 2);
    // The sine of a third of a right angle is 0.5, which is why the halfway point comes at a third
    // of the time. The tolerance is 2% of the length, 1.8 for the corvette.
    expect_vec(cap->world_position(), base, 0.02f * length);
    w.run(int(std::lround(c.transit * 2.0 / 3.0 * 60)) - 4);
    // The runs stop a few frames before the expected end and then step past it, so the moment is
    // checked from both sides. For the corvette, arrival is due at 72 + 337.5 = 409.5 frames; the
    // checks fall at 406 and 412.
    EXPECT_TRUE(cap->warping_in);
    w.run(6);
    EXPECT_FALSE(cap->warping_in);
    EXPECT_FALSE(cap->invulnerable);
    const Vec3 stop = base + dir * (0.5f * length);
    expect_vec(cap->world_position(), stop, 0.5f);  // it may have begun to drift
    // The drift centre is the exact stopping point, so it is held to a tighter tolerance than the
    // ship, which may already be moving around it.
    expect_vec(cap->drift_center, stop, 1e-2f);
    EXPECT_EQ(cap->drift_active, !c.inert);
    // The portal holds the transit and 2 s more, then takes 4 s to close.
    w.run(int(std::lround((2.0 + 4.0) * 60)) - 4);
    // For the corvette the portal lasts 1.2 + 5.625 + 2 + 4 = 12.825 s, or 769.5 frames; it must
    // still exist at 768 and be gone at 774.
    EXPECT_NE(wp.get(), nullptr);
    w.run(6);
    EXPECT_EQ(wp.get(), nullptr);
  }
}

TEST(MissionSpawns, TheArrivalDirectionFacesThePlayerLevelledOrTheNearestEnemyCapital) {
  MissionWorld w;
  MissionRunner* r = w.open_record(Dict{
      {"id", "dir"},
      {"spawns", Dict::array({def({{"group", "foe"}, {"ship", "cap_corvette"}, {"pos", pos(0, 0, -2000)},
                                   {"inert", true}}),
                              def({{"group", "far_foe"}, {"ship", "cap_corvette"}, {"pos", pos(0, 0, 3000)},
                                   {"inert", true}}),
                              def({{"group", "own"}, {"ship", "cap_corvette"}, {"faction", "friendly"},
                                   {"inert", true}, {"pos", pos(0, 0, 5000)}}),
                              def({{"group", "attacker"}, {"ship", "cap_corvette"}, {"faction", "friendly"},
                                   {"advance", true}, {"spawn_on", "go"}, {"pos", pos(500, 0, 0)}}),
                              def({{"group", "ahead"}, {"faction", "friendly"}, {"spawn_on", "go"},
                                   {"ahead", 200}, {"warp", true}})})},
  });
  // A stand-in for the player's ship, above and to the side of the origin, nose along +X.
  CombatShip* own = Spawner::spawn(r, "fighter_assault", Faction::FRIENDLY, Vec3(300, 400, 0),
                                   Dict{{"basis", Dict::array({pos(0, 0, 1), pos(0, 1, 0), pos(-1, 0, 0)})}});
  ASSERT_NE(own, nullptr);
  // Must be set before the two spawns below, since both the place "ahead" of the player and the
  // direction of arrival are taken from it.
  r->player = own;
  r->_spawn_group("attacker", true);
  r->_spawn_group("ahead");
  // "advance": toward the nearer hostile capital, not the friendly one or the farther foe.
  CombatShip* attacker = ships_of(r, "attacker").at(0);
  // The nearer foe is about 2062 away and the farther one about 3041. The heading is the plain
  // direction from (500, 0, 0) to (0, 0, -2000).
  expect_vec(attacker->forward_dir(), normalized(Vec3(-500, 0, -2000)), 1e-4f);
  // "ahead" of the player's nose; it came through a portal facing the player, the height
  // counting 0.3.
  CombatShip* ahead = ships_of(r, "ahead").at(0);
  // The nose is the negative of the basis's third axis, (-1, 0, 0), so it points along +X; 200
  // ahead of (300, 400, 0) is (500, 400, 0).
  expect_vec(ahead->world_position(), Vec3(500, 400, 0), 1e-3f);
  // Other arrivals may have portals open as well, so the right one is picked by its position.
  Portal* portal = nullptr;
  for (Portal* p : portals_of(r))
    if (glm::length(p->world_position() - Vec3(500, 400, 0)) < 1e-3f) portal = p;
  ASSERT_NE(portal, nullptr);
  expect_vec(normalized(portal->world_transform().basis[2]), Vec3(-1, 0, 0), 1e-4f);
  // Beside the player's height: from (0, 0, 0) to (300, 400, 0) is levelled to (300, 120, 0).
  r->_warp_in_ship(ships_of(r, "own").at(0), Vec3(0.0f), Vec3(0.0f), false, true);
  // The height difference of 400 counts as 400 * 0.3 = 120, so the ship comes out climbing gently
  // and not at the player's steep angle.
  expect_vec(ships_of(r, "own").at(0)->forward_dir(), normalized(Vec3(300, 120, 0)), 1e-4f);
}

}  // namespace
}  // namespace vx
