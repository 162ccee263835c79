// The autopilot's modes and choices: engaging and handing back (invulnerability, controls,
// radio and signal order), a dead ship, the one missile listener, the wait while combat is
// off, the target priority, the pause after a kill, spared capitals, the subsystem order,
// flare bursts, and, in a whole mission, the developer keys and the demo's own engagement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input_event.h"
#include "engine/input/input_state.h"
#include "src/control/surface_mode.h"
#include "src/ship/camera_rig.h"
#include "src/mission/mission_objectives.h"
#include "tests/src/dev/autopilot_world.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

// --- engaging and handing back ---

TEST(Autopilot, EngagesAndHandsBackTheShipAsItWas) {
  for (bool was_invuln : {false, true}) {
    SCOPED_TRACE(was_invuln ? "a demo ship, invulnerable" : "an ordinary ship");
    ApWorld w;
    w.player->invulnerable = was_invuln;
    w.player->glide = true;
    EXPECT_FALSE(w.ap->is_auto());

    w.ap->set_mode(Autopilot::Mode::AUTO);
    EXPECT_TRUE(w.ap->is_auto());
    EXPECT_TRUE(w.ap->is_engaged());
    EXPECT_TRUE(w.player->invulnerable);
    EXPECT_FALSE(w.player->glide);
    EXPECT_FALSE(w.pc->enabled);
    // Engaging again changes nothing and says nothing.
    w.ap->set_mode(Autopilot::Mode::AUTO);

    w.player->in_turn = Vec3(0.5f, -0.5f, 0.2f);
    w.player->in_throttle = 0.7f;
    CombatWorld::weapons(w.player)->firing_primary = true;
    w.ap->toggle();
    EXPECT_FALSE(w.ap->is_auto());
    EXPECT_EQ(w.player->invulnerable, was_invuln);
    EXPECT_TRUE(w.pc->enabled);
    EXPECT_EQ(w.player->in_turn, Vec3(0.0f));
    EXPECT_FALSE(CombatWorld::weapons(w.player)->firing_primary);
    EXPECT_FLOAT_EQ(w.player->in_throttle, 0.7f);  // left for the controls to write

    const std::vector<std::string> want = {
        "radio AUTO-PILOT: Engaged \xE2\x80\x94 flying the objective.", "autopilot on", "autopilot off",
        "radio AUTO-PILOT: Disengaged \xE2\x80\x94 you have control."};
    EXPECT_EQ(w.said, want);
    for (const Color& c : w.radio_colors) EXPECT_EQ(c, Color(0.45f, 0.85f, 1.0f, 1.0f));
  }
}

TEST(Autopilot, StaysOffWithoutALiveShip) {
  ApWorld w;
  w.player->is_dead = true;
  w.ap->set_mode(Autopilot::Mode::AUTO);
  EXPECT_FALSE(w.ap->is_auto());
  w.ap->toggle();
  EXPECT_FALSE(w.ap->is_auto());
  EXPECT_TRUE(w.said.empty());
  EXPECT_TRUE(w.pc->enabled);

  // The ship gone altogether: the same.
  w.player->free_later();
  w.step();
  w.ap->set_mode(Autopilot::Mode::AUTO);
  EXPECT_FALSE(w.ap->is_auto());
  EXPECT_TRUE(w.said.empty());
}

TEST(Autopilot, FliesTheRegistrysPlayerAndListensForMissilesOnce) {
  ApWorld w;
  const size_t listeners = w.bus->incoming_missile.listener_count();
  w.ap->setup(w.player, w.host);
  w.ap->setup(w.player, w.host);
  EXPECT_EQ(w.bus->incoming_missile.listener_count(), listeners);

  // Another ship given to setup: the registry's player wins.
  CombatShip* other = w.spawn(Faction::FRIENDLY, Vec3(50, 0, 0), {}, {});
  w.ap->setup(other, w.host);
  EXPECT_EQ(w.ap->ship.get(), w.player);
  EXPECT_EQ(w.ap->weapons.get(), CombatWorld::weapons(w.player));
  EXPECT_EQ(w.ap->controller.get(), w.pc);
}

TEST(Autopilot, WaitsWhileCombatIsOff) {
  ApWorld w;
  w.hostile(Vec3(0, 0, -300));
  w.ap->set_mode(Autopilot::Mode::AUTO);
  AIPilot::all.combat_active = false;
  w.bus->incoming_missile.emit(Weak<Projectile>());
  w.player->in_turn = Vec3(1.0f);
  w.player->in_throttle = 1.0f;
  CombatWorld::weapons(w.player)->firing_primary = true;
  w.step(30);
  EXPECT_EQ(w.player->in_turn, Vec3(0.0f));
  EXPECT_EQ(w.player->in_throttle, 0.0f);
  EXPECT_FALSE(CombatWorld::weapons(w.player)->firing_primary);
  // No timer ran and nothing was chosen.
  EXPECT_FLOAT_EQ(w.ap->_incoming, Autopilot::INCOMING_HOLD);
  EXPECT_EQ(w.ap->_flare_burst, Autopilot::FLARE_BURST);
  EXPECT_EQ(w.ap->_retask_t, 0.0f);
  EXPECT_EQ(w.ap->_ap_target.get(), nullptr);
}

// --- what to work on ---

TEST(AutopilotTargets, EscortAttackerBeforeNearbyHostile) {
  ApWorld w;
  CombatShip* escort = w.spawn(Faction::FRIENDLY, Vec3(2000, 0, 0), {}, {});
  w.host->escort_list = {escort};
  // 900 m from the escort with its nose on it; another hostile 300 m from the player looking away.
  CombatShip* raider = w.hostile(Vec3(2000, 0, 900), Vec3(0, 0, -1));
  CombatShip* near = w.hostile(Vec3(0, 0, -300), Vec3(0, 0, -1));
  w.ap->_pick_target();
  EXPECT_EQ(w.ap->_ap_target.get(), raider);
  EXPECT_EQ(CombatWorld::targets(w.player)->target.get(), raider);

  // A dead escort is not defended: the nearby threat comes next.
  escort->is_dead = true;
  w.ap->_ap_target = nullptr;
  w.ap->_pick_target();
  EXPECT_EQ(w.ap->_ap_target.get(), near);
}

TEST(AutopilotTargets, TheRockNearestItsImpact) {
  ApWorld w;
  CombatShip* mule = w.spawn(Faction::FRIENDLY, Vec3(0, 0, -2000), {}, {});
  w.hostile(Vec3(0, 0, -200));
  // 500 m at 60 m/s (8.3 s) against 300 m at 20 m/s (15 s).
  Asteroid* fast = w.rock(Vec3(500, 0, -2000), mule, Vec3(-60, 0, 0));
  w.rock(Vec3(-300, 0, -2000), mule, Vec3(20, 0, 0));
  CombatWorld::targets(w.player)->set_target(w.hostile(Vec3(0, 0, 900)));
  w.ap->_pick_target();
  EXPECT_EQ(w.ap->_ap_target.get(), fast);
  EXPECT_EQ(CombatWorld::targets(w.player)->target.get(), nullptr);  // cleared for a rock
  // A rock whose target is gone flies no longer at anything.
  mule->free_later();
  w.step();
  w.ap->_ap_target = nullptr;
  w.ap->_pick_target();
  EXPECT_NE(dynamic_cast<CombatShip*>(w.ap->_ap_target.get()), nullptr);
}

TEST(AutopilotTargets, AFighterCloserThan450mStays) {
  struct Case {
    float dist;
    bool kept;
  } cases[] = {{400.0f, true}, {460.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dist);
    ApWorld w;
    CombatShip* current = w.hostile(Vec3(0, 0, -c.dist));
    CombatShip* nearer = w.hostile(Vec3(200, 0, 0));
    w.hostile(Vec3(0, 0, 1500));  // beyond the threat range
    w.ap->_ap_target = current;
    w.ap->_pick_target();
    EXPECT_EQ(w.ap->_ap_target.get(), c.kept ? current : nearer);
  }
  // Beyond the threat range the objective targets come first, then any hostile.
  ApWorld w;
  CombatShip* far = w.hostile(Vec3(0, 0, 1200));
  CombatShip* goal = w.hostile(Vec3(0, 0, -3000));
  CombatShip* friend_goal = w.spawn(Faction::FRIENDLY, Vec3(0, 0, 1300), {}, {});
  w.host->targets = {friend_goal, goal};
  w.ap->_pick_target();
  EXPECT_EQ(w.ap->_ap_target.get(), goal);
  w.host->targets.clear();
  w.ap->_pick_target();
  EXPECT_EQ(w.ap->_ap_target.get(), far);
}

TEST(AutopilotTargets, ASparedCapitalIsLeftAloneAndTheShipCruises) {
  ApWorld w;
  CombatShip* cap = w.hostile(Vec3(0, 0, -500), Vec3(0.0f), &w.capital);
  ShipPart* reactor = w.part(cap, "reactor", "reactor");
  w.host->subsystem = Dict{{"sub", "reactor"}, {"group", "cap"}, {"done", false}};
  EXPECT_FALSE(w.ap->_spent_disable(cap));
  reactor->alive = false;
  EXPECT_FALSE(w.ap->_spent_disable(cap));  // the disabling event has not fired yet
  w.host->subsystem["done"] = true;
  EXPECT_TRUE(w.ap->_spent_disable(cap));

  w.ap->set_mode(Autopilot::Mode::AUTO);
  CombatWorld::weapons(w.player)->firing_primary = true;
  w.step(20);
  EXPECT_FALSE(CombatWorld::weapons(w.player)->firing_primary);
  EXPECT_FALSE(w.ap->_watching_target);
  EXPECT_FLOAT_EQ(w.player->in_throttle, 0.28f);  // the wander
}

TEST(AutopilotTargets, APauseAfterTheKillUnlessAMissileComes) {
  for (bool missile : {false, true}) {
    SCOPED_TRACE(missile ? "missile incoming" : "quiet");
    ApWorld w;
    CombatShip* t = w.hostile(Vec3(0, 0, -300));
    CombatShip* next = w.hostile(Vec3(0, 0, -900));
    w.ap->set_mode(Autopilot::Mode::AUTO);
    w.step();
    ASSERT_EQ(w.ap->_ap_target.get(), t);
    t->is_dead = true;
    if (missile) w.bus->incoming_missile.emit(Weak<Projectile>());
    w.step();
    if (missile) {
      EXPECT_EQ(w.ap->_kill_watch, 0.0f);
      EXPECT_EQ(w.ap->_ap_target.get(), next);
      continue;
    }
    // 1.0 s coasting straight at a quarter throttle, then the next choice.
    int watched = 0;
    while (w.ap->_kill_watch > 0.0f && watched < 120) {
      w.player->in_turn = Vec3(0.3f);
      w.step();
      ++watched;
      ASSERT_EQ(w.player->in_turn, Vec3(0.0f)) << watched;
      ASSERT_FLOAT_EQ(w.player->in_throttle, 0.25f) << watched;
      ASSERT_EQ(w.ap->_ap_target.get(), t) << watched;
    }
    EXPECT_NEAR(watched, 60, 1);
    w.step();
    EXPECT_EQ(w.ap->_ap_target.get(), next);
  }
}

TEST(AutopilotTargets, ApproachDrawsRepeatWithTheSeed) {
  ApWorld a, b;
  for (int i = 0; i < 50; ++i) {
    a.ap->_roll_approach();
    b.ap->_roll_approach();
    ASSERT_EQ(a.ap->_approach_side, b.ap->_approach_side);
    ASSERT_EQ(a.ap->_approach_vert, b.ap->_approach_vert);
    const float side = std::abs(a.ap->_approach_side), vert = std::abs(a.ap->_approach_vert);
    const bool straight = side == 0.0f && vert == 0.0f;
    const bool beside = side >= 0.3f && side <= 0.6f && vert <= 0.15f;
    const bool over = side <= 0.25f && vert >= 0.3f && vert <= 0.55f;
    EXPECT_TRUE(straight || beside || over) << side << " " << vert;
  }
}

// --- subsystems ---

TEST(AutopilotSubsystems, RanksKeepsAndFollowsTheObjective) {
  ApWorld w;
  CombatShip* cap = w.hostile(Vec3(0, 0, -800), Vec3(0.0f), &w.capital);
  // Every rank once, in an order that is not the ranking.
  struct Row {
    const char* id;
    const char* type;
    int rank;
  } rows[] = {{"misc", "hangar", 5}, {"eye", "sensor", 4}, {"core", "power", 3}, {"heart", "reactor", 3},
              {"drive", "engine", 2}, {"gun", "turret", 1}, {"shield", "shield_gen", 0}};
  std::vector<ShipPart*> parts;
  for (const Row& r : rows) parts.push_back(w.part(cap, r.id, r.type));
  TargetManager* tm = CombatWorld::targets(w.player);
  tm->target = cap;
  // Best first: each winner shot out in turn; "core" before "heart" (ship order on a tie).
  const char* order[] = {"shield", "gun", "drive", "core", "heart", "eye", "misc"};
  for (const char* id : order) {
    SCOPED_TRACE(id);
    tm->subtarget = nullptr;
    w.ap->_pick_subtarget(cap);
    ASSERT_NE(tm->subtarget.get(), nullptr);
    EXPECT_EQ(tm->subtarget->sub_id, id);
    tm->subtarget->alive = false;
  }
}

TEST(AutopilotSubsystems, TheChosenEngineStaysThenShieldThenTurret) {
  ApWorld w;
  CombatShip* cap = w.hostile(Vec3(0, 0, -800), Vec3(0.0f), &w.capital);
  ShipPart* turret = w.part(cap, "t1", "turret");
  ShipPart* engine = w.part(cap, "e1", "engine");
  ShipPart* shield = w.part(cap, "s1", "shield_gen");
  TargetManager* tm = CombatWorld::targets(w.player);
  tm->set_target(cap);
  ASSERT_EQ(tm->subtarget.get(), engine);  // the target manager's own default
  w.ap->_pick_subtarget(cap);
  EXPECT_EQ(tm->subtarget.get(), engine);
  engine->alive = false;
  w.ap->_pick_subtarget(cap);
  EXPECT_EQ(tm->subtarget.get(), shield);
  shield->alive = false;
  w.ap->_pick_subtarget(cap);
  EXPECT_EQ(tm->subtarget.get(), turret);

  // An objective subsystem not yet done is taken at once, by id or by type.
  engine->alive = shield->alive = true;
  tm->subtarget = engine;
  w.host->subsystem = Dict{{"sub", "turret"}, {"group", "cap"}, {"done", false}};
  w.ap->_pick_subtarget(cap);
  EXPECT_EQ(tm->subtarget.get(), turret);
  w.host->subsystem = Dict{{"sub", "s1"}, {"group", "cap"}, {"done", false}};
  w.ap->_pick_subtarget(cap);
  EXPECT_EQ(tm->subtarget.get(), shield);
  // Once done, nothing is wanted: the live current one stays.
  w.host->subsystem["done"] = true;
  tm->subtarget = engine;
  w.ap->_pick_subtarget(cap);
  EXPECT_EQ(tm->subtarget.get(), engine);
  // A subtarget of another ship is never kept.
  CombatShip* other = w.hostile(Vec3(0, 0, 800), Vec3(0.0f), &w.capital);
  ShipPart* foreign = w.part(other, "x", "engine");
  tm->subtarget = foreign;
  w.ap->_pick_subtarget(cap);
  EXPECT_EQ(tm->subtarget.get(), shield);
}

// --- flares ---

TEST(AutopilotFlares, BurstsOfTwoThenAWait) {
  ApWorld w;
  w.player->cm_count = 10;
  // A warning while the player flies: nothing drops until the autopilot takes over.
  w.bus->incoming_missile.emit(Weak<Projectile>());
  w.step(30);
  EXPECT_EQ(w.player->cm_count, 10);
  w.ap->set_mode(Autopilot::Mode::AUTO);
  std::vector<int> drops;  // the step of each flare
  for (int i = 0; i < 60 * 6; ++i) {
    // The warning is kept up, as a missile still on its way keeps announcing itself.
    if (i % 60 == 0) w.bus->incoming_missile.emit(Weak<Projectile>());
    const int before = w.player->cm_count;
    w.step();
    if (w.player->cm_count < before) drops.push_back(i);
  }
  // 0, then 0.7 s later, then 4.0 s after that (the next burst starts with the next warning).
  ASSERT_GE(drops.size(), 3u);
  EXPECT_EQ(drops[0], 0);
  EXPECT_NEAR(drops[1] - drops[0], 42, 1);
  EXPECT_GE(drops[2] - drops[1], 240);
  EXPECT_LE(drops[2] - drops[1], 240 + 60);
}

TEST(AutopilotFlares, NoneWithoutCountermeasures) {
  ApWorld w;
  w.player->cm_count = 0;
  w.ap->set_mode(Autopilot::Mode::AUTO);
  w.bus->incoming_missile.emit(Weak<Projectile>());
  w.step(10);
  EXPECT_EQ(w.ap->_flare_burst, Autopilot::FLARE_BURST);
}

// --- in a whole mission ---

// The built-in mission, with the player's ship under the autopilot in demo.
struct DemoMission {
  explicit DemoMission(std::vector<std::string> args = {"demo"}) : w(std::move(args)) {
    w.keep_mission_scene();
    w.open_file("data/missions/no_such_mission.json");
    ap = dynamic_cast<Autopilot*>(w.runner->find_child("Autopilot"));
  }
  void key(Key k) {
    InputState* in = w.tree.svc<InputState>();
    in->inject(key_event(k, true));
    w.run(1);
    in->inject(key_event(k, false));
    w.run(1);
  }
  int end_lines(const std::string& result) const {
    const std::string line = "[VOXMERION] mission fallback ended: " + result;
    int n = 0;
    for (size_t at = w.out.find(line); at != std::string::npos; at = w.out.find(line, at + 1)) ++n;
    return n;
  }
  MissionWorld w;
  Autopilot* ap = nullptr;
};

TEST(AutopilotMission, AddedAfterThePlayerAndEngagedInDemo) {
  {
    DemoMission m;
    ASSERT_NE(m.ap, nullptr);
    EXPECT_TRUE(m.ap->is_auto());
    EXPECT_EQ(m.ap->ship.get(), m.w.runner->player.get());
    EXPECT_EQ(m.w.runner->_autopilot.get(), m.ap);
    // Right after the player's ship and the nodes that follow it (camera, sound, surface mode).
    EXPECT_NE(dynamic_cast<SurfaceMode*>(m.w.runner->child(size_t(m.ap->index_in_parent() - 1))), nullptr);
    EXPECT_TRUE(m.w.runner->player->invulnerable);
  }
  DemoMission plain(std::vector<std::string>{});
  ASSERT_NE(plain.ap, nullptr);
  EXPECT_FALSE(plain.ap->is_auto());
  // The key switches it in any mission.
  plain.w.runner->_force_intro_done();
  plain.key(Key::P);
  EXPECT_TRUE(plain.ap->is_auto());
  plain.key(Key::P);
  EXPECT_FALSE(plain.ap->is_auto());
}

TEST(AutopilotMission, DeveloperKeysEndTheMission) {
  {
    DemoMission m;
    m.w.run(2);
    m.key(Key::F10);
    EXPECT_EQ(m.end_lines("success"), 1);
    EXPECT_EQ(m.w.runner->_objective_state("kill"), OBJECTIVE_COMPLETE);
    m.key(Key::F11);
    m.key(Key::F10);
    EXPECT_EQ(m.end_lines("success") + m.end_lines("fail"), 1);
  }
  DemoMission m;
  m.w.run(2);
  m.key(Key::F11);
  EXPECT_EQ(m.end_lines("fail"), 1);
  EXPECT_NE(m.w.runner->_objective_state("kill"), OBJECTIVE_COMPLETE);
}

}  // namespace
}  // namespace vx
