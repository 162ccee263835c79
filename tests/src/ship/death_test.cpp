// The deaths of ships, the capital break-up and its shockwave, and the co-op replica with the
// capital net state.
#include <gtest/gtest.h>

#include <limits>

#include "src/core/game_data.h"
#include "src/ship/ship_part.h"
#include "tests/support/ship_world.h"

namespace vx {
namespace {

// Fixture for these tests: it records each ship_destroyed signal in arrival order and keeps a
// capital design ready. No capital exists until a test passes &w.cap to spawn.
struct DeathWorld : ShipWorld {
  DeathWorld() {
    // With no shields a hit reaches the hull whole, so 1000 damage kills a fighter outright and
    // the shockwave's hull sum comes out exact.
    fighter.shield_per_sector = 0.0f;
    // The stored pointers are raw and outlive the ships they name. Compare them, but don't
    // dereference them once steps have run, because a dead ship gets freed while its entry stays.
    bus->ship_destroyed.connect(scene, [this](Weak<CombatShip> s, Weak<CombatShip> k) {
      destroyed.push_back({s.get(), k.get()});
    });
    // Copied after the shields were zeroed, so the capital inherits that as well.
    cap = fighter;
    cap.id = "cap";
    cap.display_name = "Cap";
    cap.is_capital = true;
    cap.radius = 200.0f;
    cap.capital_shield = 0.0f;
    // The two sections add up to a hull of 2000, which the replica test counts down from.
    cap.armor_sections = {{"bow", 1000.0f, Vec3(0, 0, -100), std::nullopt},
                          {"stern", 1000.0f, Vec3(0, 0, 100), std::nullopt}};
    SubsystemEntry e;
    e.id = "engine_1";
    e.type = "engine";
    e.hp = 100.0f;
    e.offset = Vec3(0, 0, 150);
    // In the capital net state this engine is part 2, after the two armour sections at 0 and 1.
    cap.subsystems = {e};
  }
  struct Death {
    CombatShip *ship, *killer;
  };
  std::vector<Death> destroyed;
  ShipData cap;
};

TEST(Deaths, ThePlayerOnlyMarksItselfDead) {
  DeathWorld w;
  CombatShip* p = w.spawn_player();
  CombatShip* e = w.spawn(Faction::HOSTILE, Vec3(0, 0, -100));
  p->in_afterburner = true;
  p->take_damage(0, 1000, p->world_position(), e);
  EXPECT_TRUE(p->is_dead);
  EXPECT_FALSE(p->in_afterburner);
  EXPECT_TRUE(w.destroyed.empty());
  EXPECT_TRUE(w.registry->is_registered(p));
  w.step(300);
  EXPECT_FALSE(p->is_freeing());
}

TEST(Deaths, ThePlayersBreakUpRunsOnlyWithRichEffectsAndKeepsTheShip) {
  DeathWorld w;
  CombatShip* p = w.spawn_player();
  p->_die(nullptr);
  p->begin_player_death_fx();  // rich effects off: nothing
  EXPECT_EQ(w.effects->fires, 0);
  // The switch is read when the effect is requested, so the same call that did nothing above now
  // starts the break-up.
  w.effects->cinematic = true;
  p->begin_player_death_fx();
  p->begin_player_death_fx();  // one runs already
  EXPECT_EQ(w.effects->fires, 1);
  w.step(int(2.5f / w.dt()));
  EXPECT_FALSE(p->is_freeing());
  EXPECT_EQ(w.effects->debris.size(), 1u);
  EXPECT_TRUE(w.destroyed.empty());
  EXPECT_TRUE(w.registry->is_registered(p));
}

TEST(Deaths, ADeathCameraShipStopsAndCreditsNoKill) {
  DeathWorld w;
  CombatShip* p = w.spawn_player(Vec3(0, 0, 100));
  CombatShip* s = w.spawn(Faction::HOSTILE, Vec3(0), [](CombatShip& c) { c.death_cinematic = true; });
  s->velocity = Vec3(0, 0, -40);
  int died = 0;
  s->died.connect(s, [&](Weak<CombatShip>) { ++died; });
  s->_die(p);
  EXPECT_TRUE(s->is_dead && s->disarmed);
  // The ship keeps a quarter of its speed: -40 becomes -10.
  EXPECT_FLOAT_EQ(s->velocity.z, -10.0f);
  // The death is announced at once, before any break-up, which is why the later break-up is told
  // not to announce it.
  ASSERT_EQ(w.destroyed.size(), 1u);
  EXPECT_EQ(died, 1);
  // The killer passed in is the player, yet no kill is counted, unlike in a plain fighter death.
  EXPECT_EQ(w.state->stats.kills, 0);
  EXPECT_FALSE(w.registry->is_registered(s));
  // The mission breaks it up later without a second announcement.
  s->begin_capital_breakup(false);
  EXPECT_EQ(w.destroyed.size(), 1u);
}

TEST(Deaths, APlainFighterDeathExplodesCreditsAndLeavesAWreck) {
  DeathWorld w;
  CombatShip* p = w.spawn_player(Vec3(0, 0, 100));
  CombatShip* s = w.spawn(Faction::HOSTILE, Vec3(0));
  // A weak pointer is needed to see the wreck go, since the raw one would dangle after the free.
  const Weak<CombatShip> ws(s);
  s->take_damage(0, 1000, s->world_position(), p);
  EXPECT_TRUE(s->is_dead);
  EXPECT_TRUE(s->is_wreck());
  ASSERT_EQ(w.destroyed.size(), 1u);
  EXPECT_EQ(w.destroyed[0].killer, p);
  EXPECT_EQ(w.state->stats.kills, 1);
  EXPECT_EQ(w.effects->chunks.size(), 1u);
  EXPECT_EQ(w.effects->explosions.size(), 1u);
  EXPECT_EQ(w.audio->count("explosion"), 1);
  EXPECT_FALSE(w.registry->is_registered(s));
  s->_die(p);  // dead already: nothing
  EXPECT_EQ(w.destroyed.size(), 1u);
  // Together with the next wait this brackets the wreck's life: still there after about 3.1 s,
  // gone by about 3.3 s.
  w.step(int(3.1f / w.dt()));
  EXPECT_NE(ws.get(), nullptr);
  w.step(int(0.2f / w.dt()));
  EXPECT_EQ(ws.get(), nullptr);
}

TEST(Deaths, AFighterHasItsWreckMadeReadyWhenBuiltACapitalNot) {
  DeathWorld w;
  w.spawn(Faction::HOSTILE, Vec3(0, 0, -2000));  // no model: nothing to cut
  // The maker is static and shared by all ships. It is set only after the first spawn, so that
  // ship has no model, and cleared again so later tests build none.
  CombatShip::visual_maker = CombatShip::procedural_visual();
  CombatShip* f = w.spawn(Faction::HOSTILE, Vec3(0));
  w.spawn(Faction::HOSTILE, Vec3(0, 0, 2000), {}, &w.cap);
  CombatShip::visual_maker = nullptr;
  ASSERT_NE(f->visual(), nullptr);
  // Both later ships were spawned with the maker set, so the single entry shows that the capital
  // was skipped.
  ASSERT_EQ(w.effects->prepared.size(), 1u);
  EXPECT_EQ(w.effects->prepared[0], f->visual());
}

TEST(Deaths, TheCinematicDeathPopsAndFreesTheShip) {
  DeathWorld w;
  w.effects->cinematic = true;
  CombatShip* s = w.spawn(Faction::HOSTILE, Vec3(0));
  const Weak<CombatShip> ws(s);
  s->_die(nullptr);
  EXPECT_EQ(w.destroyed.size(), 1u);
  EXPECT_EQ(w.effects->fires, 1);
  w.step(int(2.3f / w.dt()));
  EXPECT_EQ(ws.get(), nullptr);
  EXPECT_EQ(w.effects->debris.size(), 1u);
  EXPECT_EQ(w.effects->chunks.size(), 1u);  // the debris made nothing: chunks instead
}

TEST(Deaths, CapitalBreakUpShockwaveAndASecondKill) {
  DeathWorld w;
  CombatShip* p = w.spawn_player(Vec3(0, 0, 1000));
  CombatShip* c = w.spawn(Faction::HOSTILE, Vec3(0), {}, &w.cap);
  CombatShip* f = w.spawn(Faction::HOSTILE, Vec3(150, 0, 0));  // the player's blast spares friends
  const Weak<CombatShip> wc(c);
  c->force_destroy(p);
  // A dying capital is in a state of its own: doomed and out of the registry at once, but not yet
  // is_dead, and its destruction is announced only when the break-up ends.
  EXPECT_TRUE(c->_cap_dying);
  EXPECT_FALSE(c->is_dead);
  EXPECT_TRUE(c->is_doomed());
  EXPECT_TRUE(c->invulnerable && c->disarmed);
  EXPECT_FALSE(w.registry->is_registered(c));
  EXPECT_FLOAT_EQ(c->section_hp[0].second, 0.0f);
  EXPECT_TRUE(w.destroyed.empty());
  // Killed again while breaking up: nothing changes.
  c->_die(nullptr);
  c->take_damage(0, 1000, Vec3(0), nullptr);
  // The second kill names no attacker. The first must survive it, because the kill is credited to
  // that ship at the end.
  EXPECT_EQ(c->last_attacker.get(), p);
  for (const Weak<ShipPart>& part : c->_parts) EXPECT_FALSE(part->is_detectable());
  int steps = 0;
  // The loop ends when the capital is freed; the step limit keeps a break-up that never ends from
  // hanging the test.
  while (wc.get() && steps < 400) {
    // The fighter drifts with the capital's push but keeps its place for the shockwave.
    f->set_position(c->world_position() + Vec3(150, 0, 0));
    w.step();
    ++steps;
  }
  EXPECT_EQ(wc.get(), nullptr);
  EXPECT_GE(float(steps) * w.dt(), 2.5f);
  EXPECT_LE(float(steps) * w.dt(), 4.9f);
  ASSERT_EQ(w.destroyed.size(), 1u);
  EXPECT_EQ(w.destroyed[0].killer, p);
  EXPECT_EQ(w.state->stats.kills, 1);
  // Radius 300: f = 0.5, (130, 110); the fighter has no shields, so 110 reaches the hull.
  EXPECT_NEAR(f->hull, 200.0f - 110.0f, 0.5f);
  EXPECT_GE(w.effects->explosions.size(), 13u);  // the first blast and 12..20 pops
}

// --- replicas ---

struct NetWorld : DeathWorld {
  NetWorld() { CombatShip::net_clock = &clock; }
  // The clock pointer is static, so it must be cleared before the clock member goes; a
  // destructor's body runs before its members are destroyed.
  ~NetWorld() { CombatShip::net_clock = nullptr; }
  ManualClock clock;
};

TEST(Replica, FollowsInThePastThenRunsOn250msAndHolds) {
  NetWorld w;
  CombatShip* s = w.spawn(Faction::HOSTILE, Vec3(0), [](CombatShip& c) { c.net_ghost = true; });
  w.step();
  EXPECT_EQ(s->world_position(), Vec3(0));  // nothing before the first snapshot
  w.clock.set(10.0);
  // A snapshot carries no time of its own, so the clock has to be set before each call.
  s->net_apply(Vec3(0, 0, 0), Mat3(1.0f), Vec3(0, 0, -100));
  w.clock.set(10.1);
  s->net_apply(Vec3(0, 0, -10), Mat3(1.0f), Vec3(0, 0, -100));
  // 120 ms behind: 10.08 -> 80 % of the way.
  w.clock.set(10.2);
  w.step();
  EXPECT_NEAR(s->world_position().z, -8.0f, 1e-3f);
  // Past the newest: run on along its velocity for at most 250 ms.
  w.clock.set(10.32);
  w.step();
  // The view time is 10.32 - 0.12 = 10.20, 0.1 s past the newest snapshot: -10 - 100 * 0.1 = -20.
  EXPECT_NEAR(s->world_position().z, -20.0f, 1e-3f);
  w.clock.set(11.5);
  w.step();
  // Now 1.28 s past the newest, but the run-on stops at 0.25 s: -10 - 100 * 0.25 = -35.
  EXPECT_NEAR(s->world_position().z, -35.0f, 1e-3f);
  EXPECT_FLOAT_EQ(s->in_throttle, 1.0f);
  for (int i = 0; i < 8; ++i) s->net_apply(Vec3(0), Mat3(1.0f), Vec3(0));
  // Ten snapshots were applied in all and six are kept.
  EXPECT_EQ(s->net_snapshots().size(), 6u);
}

TEST(Replica, SnapshotsWithoutFiniteNumbersOrOrientationAreDropped) {
  NetWorld w;
  CombatShip* s = w.spawn(Faction::HOSTILE, Vec3(0), [](CombatShip& c) { c.net_ghost = true; });
  w.step();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  s->net_apply(Vec3(nan, 0, 0), Mat3(1.0f), Vec3(0));
  s->net_apply(Vec3(0), Mat3(1.0f), Vec3(0, inf, 0));
  // All zeros are finite numbers but give no orientation, so this needs a check apart from the one
  // for NaN and infinity.
  s->net_apply(Vec3(0), Mat3(0.0f), Vec3(0));
  Mat3 bad(1.0f);
  bad[1].y = nan;
  s->net_apply(Vec3(0), bad, Vec3(0));
  EXPECT_TRUE(s->net_snapshots().empty());
  EXPECT_EQ(s->world_position(), Vec3(0));
  s->net_apply(Vec3(1, 2, 3), Mat3(1.0f), Vec3(0));
  EXPECT_EQ(s->net_snapshots().size(), 1u);
  // The first good snapshot places the ship immediately, with no step in between.
  EXPECT_EQ(s->world_position(), Vec3(1, 2, 3));
}

TEST(Replica, CapitalStateRoundTripAndBadEntriesIgnored) {
  NetWorld w;
  CombatShip* host = w.spawn(Faction::HOSTILE, Vec3(0), {}, &w.cap);
  // The fraction tests rounding: 699.6 is left in the bow and 1699.6 in the hull, sent as 700 and
  // 1700, where cutting off would give 699 and 1699.
  host->_part_hit(host->armor_parts()[0], 0, 300.4f, nullptr);
  host->get_subsystems()[0]->apply_damage(1e6f);
  const Dict rec = host->net_capital_state();
  EXPECT_EQ(rec["hull"].get<long long>(), 1700);
  EXPECT_EQ(rec["sh"][0][0].get<std::string>(), "bow");
  EXPECT_EQ(rec["sh"][0][1].get<long long>(), 700);
  EXPECT_EQ(rec["dp"], Dict::array({2}));

  CombatShip* rep = w.spawn(Faction::HOSTILE, Vec3(0, 0, 2000), [](CombatShip& c) { c.net_ghost = true; }, &w.cap);
  std::vector<std::string> radio;
  w.bus->radio_message.connect(rep, [&](const std::string&, const std::string& t, Color) { radio.push_back(t); });
  rep->net_apply_capital(rec);
  EXPECT_FLOAT_EQ(rep->hull, 1700.0f);
  EXPECT_FLOAT_EQ(rep->section_hp[0].second, 700.0f);
  EXPECT_FALSE(rep->get_subsystems()[0]->alive);
  EXPECT_EQ(radio.size(), 1u);  // the part's end plays on the client too
  // A destroyed part, an index beyond the list, unknown sections and bad values: ignored.
  Dict bad = Dict::parse(R"({"dp": [2, 9, -1, "x", 1.5],
      "sh": [["keel", 5000], ["stern", "lots"], ["bow"], [3, 1]],
      "hull": "x", "cs": null})");
  // JSON text has no way to write NaN, so this entry is added after parsing.
  bad["sh"].push_back(Dict::array({"stern", std::numeric_limits<double>::quiet_NaN()}));
  rep->net_apply_capital(bad);
  // Part 2 is already destroyed on the replica, so naming it again must not replay its end.
  EXPECT_EQ(radio.size(), 1u);
  ASSERT_EQ(rep->section_hp.size(), 2u);
  EXPECT_FLOAT_EQ(rep->section_hp[1].second, 1000.0f);
  EXPECT_FLOAT_EQ(rep->hull, 1700.0f);
  // The next armour hit sums only the real sections.
  w.state->difficulty = "Normal";
  // The hull is summed anew from the sections: 700 + 900 = 1600. A stray "keel" entry let in above
  // would show up here.
  rep->_part_hit(rep->armor_parts()[1], 0, 100.0f, nullptr);
  EXPECT_FLOAT_EQ(rep->hull, 1600.0f);
  // "hull" and "cs" are kept when absent.
  rep->net_apply_capital(Dict::object());
  EXPECT_FLOAT_EQ(rep->hull, 1600.0f);
}

}  // namespace
}  // namespace vx
