// The AI pilot: its names, the step's gates, target choice, the decision rules and the
// actions and steering, on ships of the ship tests' fixture world with seeded pilots.
#include "src/ai/ai_pilot.h"

#include "src/combat/weapon_system.h"
#include "src/core/game_data.h"
#include "src/ship/target_manager.h"
#include "tests/support/ship_world.h"

namespace vx {
namespace {

// The base for the pilot tests. It builds a ship with the components a pilot works through, and
// lets a test run the choice of target and the decision without waiting for the think timer.
struct PilotWorld : ShipWorld {
  // AIPilot::all is shared by the pilots of all worlds, so the time of the last alert must be
  // pushed far into the past; otherwise an alert from an earlier test could silence this one's
  // radio line.
  PilotWorld() { AIPilot::all.last_alert_ms = -1e9; }
  // An AI fighter at pos with its components; the pilot's skill set exactly after its jitter.
  AIPilot* pilot_at(Vec3 pos, Faction f = Faction::HOSTILE, float skill = 0.5f,
                    const std::function<void(AIPilot&)>& before = {}) {
    CombatShip* s = spawn(f, pos);
    s->make_child<TargetManager>();
    s->make_child<WeaponSystem>();
    auto p = std::make_unique<AIPilot>();
    // Seeded before the pilot joins the ship, because entry already draws random numbers, such as
    // the jitter on skill.
    p->rng.seed_with(1234);
    // Runs before entry, so flags set here are in place when the pilot initialises itself.
    if (before) before(*p);
    // The ship takes ownership; the returned pointer is good only as long as the ship lives.
    AIPilot* pilot = s->add_child(std::move(p));
    // Set after entry, since entry would jitter the value and the thresholds worked out in the
    // tests need the exact number.
    pilot->skill = skill;
    return pilot;
  }
  TargetManager* tm(AIPilot* p) { return p->ship()->find<TargetManager>("TargetManager"); }
  WeaponSystem* ws(AIPilot* p) { return p->ship()->find<WeaponSystem>("WeaponSystem"); }
  // Chooses the target and decides once, as a think step does.
  void think(AIPilot* p, float dt = 0.1f) {
    // The order matters: decide() works on the target that choose_target() has just set.
    p->choose_target();
    p->decide(dt);
  }
};

TEST(AIPilot, NamesOfStatesAndOrders) {
  EXPECT_EQ(AIPilot::state_name(AIPilot::State::FORMATION), "FORMATION");
  // A value without a name comes out as its number, not as an empty string.
  EXPECT_EQ(AIPilot::state_name(AIPilot::State(9)), "9");
  EXPECT_EQ(AIPilot::order_name(AIPilot::Order::ATTACK_SUBSYSTEM), "ATK_SUB");
  EXPECT_EQ(AIPilot::order_name(AIPilot::Order::ATTACK_TARGET), "ATK_TARGET");
  EXPECT_EQ(AIPilot::order_name(AIPilot::Order::COVER_ME), "COVER");
}

TEST(AIPilot, SkillIsJitteredOnEntryAndClamped) {
  PilotWorld w;
  // The three bases reach both limits: 0.0 may not fall below 0.05, 0.5 lands between 0.4 and 0.6,
  // and 1.0 may not rise above 1. The generator is not seeded here, so the bounds must hold for
  // any draw.
  for (float base : {0.0f, 0.5f, 1.0f}) {
    CombatShip* s = w.spawn();
    auto p = std::make_unique<AIPilot>();
    p->skill = base;
    AIPilot* pilot = s->add_child(std::move(p));
    EXPECT_GE(pilot->skill, std::max(0.05f, base - 0.1f));
    EXPECT_LE(pilot->skill, std::min(1.0f, base + 0.1f));
    // The think timer starts somewhere within its 0.1 s interval, so pilots created together need
    // not all think in the same step.
    EXPECT_GE(pilot->_think_accum, 0.0f);
    EXPECT_LT(pilot->_think_accum, 0.1f);
  }
}

TEST(AIPilot, HeldStillBeforeTheRunAndChoosesATargetAtItsFirstThink) {
  PilotWorld w;
  CombatShip* player = w.spawn_player(Vec3(0, 0, -300));
  AIPilot* p = w.pilot_at(Vec3(0.0f));
  // Controls and trigger are set by hand first, so the zeros checked below prove that the pilot
  // clears them and does not merely leave them alone.
  p->ship()->in_turn = Vec3(0.5f);
  p->ship()->in_throttle = 0.8f;
  w.ws(p)->firing_primary = true;
  AIPilot::all.combat_active = false;
  w.step(20);
  EXPECT_EQ(p->ship()->in_turn, Vec3(0.0f));
  EXPECT_EQ(p->ship()->in_throttle, 0.0f);
  EXPECT_FALSE(w.ws(p)->firing_primary);
  // While combat is off the pilot does not even pick a target, although the player is only 300 m
  // away.
  EXPECT_EQ(w.tm(p)->target.get(), nullptr);

  AIPilot::all.combat_active = true;
  // The timer is set just short of 0.1 s, so a single step is enough and the random starting value
  // plays no part.
  p->_think_accum = 0.099f;  // the next step completes a think interval
  w.step();
  EXPECT_EQ(w.tm(p)->target.get(), player);
  EXPECT_EQ(p->state, AIPilot::State::ATTACK);
}

TEST(AIPilot, RangesDecideAttackOrPursuit) {
  // The pairs close in on the limit from both sides: about 560 m for a fighter, and between 870 m
  // and 880 m for a striker.
  struct Case {
    float dist;
    bool striker;
    AIPilot::State want;
  } cases[] = {
      {559.0f, false, AIPilot::State::ATTACK},  {561.0f, false, AIPilot::State::PURSUE},
      {870.0f, true, AIPilot::State::ATTACK},   {880.0f, true, AIPilot::State::PURSUE},
  };
  for (const Case& c : cases) {
    // A new world for each case keeps the state and target of the last one from affecting the
    // decision.
    PilotWorld w;
    w.spawn_player(Vec3(0, 0, -c.dist));
    AIPilot* p = w.pilot_at(Vec3(0.0f), Faction::HOSTILE, 0.5f,
                            [&](AIPilot& a) { a.striker = c.striker; });
    w.think(p);
    EXPECT_EQ(p->state, c.want) << c.dist << (c.striker ? " striker" : "");
  }
}

TEST(AIPilot, AStrikerWithoutAntiCapitalAmmunitionNeverMakesATorpedoRun) {
  PilotWorld w;
  // A copy of the fighter marked as capital, so that flag is the difference that matters to the
  // pilot.
  ShipData cap = w.fighter;
  cap.id = "cap";
  cap.is_capital = true;
  w.spawn(Faction::FRIENDLY, Vec3(0, 0, -600), {}, &cap);
  AIPilot* p = w.pilot_at(Vec3(0.0f), Faction::HOSTILE, 0.5f, [](AIPilot& a) {
    a.striker = a.torp_run = true;
  });
  w.think(p);
  // Both striker flags are set and the target is a capital ship, but no bank holds anti-capital
  // ammunition. The pilot falls back on the ordinary range rule, and 600 m is within a striker's
  // attack range.
  EXPECT_EQ(p->state, AIPilot::State::ATTACK);
  // Firing and retreat ranges are checked as intervals that do not overlap: the pilot always
  // launches closer in than the distance to which it then withdraws.
  EXPECT_GT(p->_torp_fire_r, 790.0f);
  EXPECT_LT(p->_torp_fire_r, 910.0f);
  EXPECT_GE(p->_torp_retreat_r, 1180.0f);
  EXPECT_LE(p->_torp_retreat_r, 1500.0f);
}

TEST(AIPilot, ADamagedPilotFleesLeashedToTheFightAndHome) {
  PilotWorld w;
  CombatShip* player = w.spawn_player(Vec3(0, 0, -300));
  AIPilot* p = w.pilot_at(Vec3(0.0f));
  CombatShip* s = p->ship();
  // Skill 0.5: the threshold is 0.22 × 0.75 = 0.165.
  s->hull = s->hull_max * 0.17f;
  w.think(p);
  EXPECT_EQ(p->state, AIPilot::State::ATTACK);
  s->hull = s->hull_max * 0.16f;
  w.think(p);
  EXPECT_EQ(p->state, AIPilot::State::FLEE);
  // The fight 1500 m away: flight is blocked and the pilot fights on.
  player->set_position(Vec3(0, 0, -1500));
  w.think(p);
  EXPECT_TRUE(p->_flee_blocked);
  // With flight blocked the range rule applies again, and 1500 m is beyond the attack range, hence
  // pursuit.
  EXPECT_EQ(p->state, AIPilot::State::PURSUE);
  // Back within 770 m of both the target and home: it runs again.
  player->set_position(Vec3(0, 0, -800));
  w.think(p);
  // At 800 m the block still holds. Having a release distance of its own keeps the pilot from
  // switching between flight and fight at each decision near the limit.
  EXPECT_NE(p->state, AIPilot::State::FLEE);
  player->set_position(Vec3(0, 0, -700));
  w.think(p);
  EXPECT_EQ(p->state, AIPilot::State::FLEE);
  // A wingman never flees.
  p->is_wingman = true;
  w.think(p);
  EXPECT_NE(p->state, AIPilot::State::FLEE);
}

TEST(AIPilot, TailThreatScan) {
  struct Case {
    Vec3 pos;
    Faction f;
    bool threat;
  } cases[] = {
      {Vec3(0, 0, 150), Faction::FRIENDLY, true},    // behind, nose on us
      {Vec3(0, 0, 250), Faction::FRIENDLY, false},   // too far
      {Vec3(0, 0, 150), Faction::HOSTILE, false},    // our own side
      {Vec3(0, 80, 150), Faction::FRIENDLY, false},  // pointing past us (cos < 0.92)
  };
  for (const Case& c : cases) {
    PilotWorld w;
    AIPilot* p = w.pilot_at(Vec3(0.0f));
    CombatShip* o = w.spawn(c.f, c.pos);  // faces -Z, toward the pilot's tail
    w.step(0);
    // In the last case the line from the other ship to the pilot is (0, -80, -150), 170 m long.
    // Its cosine with the ship's nose is 150 / 170 = 0.88, below the 0.92 needed.
    EXPECT_EQ(p->tail_threat(0.1f) == o, c.threat) << c.pos.y << " " << c.pos.z;
  }
}

TEST(AIPilot, EvasionChanceOnEasyIsTheScaledFractionOfNormal) {
  PilotWorld w;
  AIPilot* p = w.pilot_at(Vec3(0.0f));
  w.set_difficulty("Normal");
  const float normal = p->evasion_chance(0.1f);
  // For skill 0.5 this is (0.12 + 0.11) * 0.8 = 0.184.
  EXPECT_NEAR(normal, (0.12f + 0.22f * 0.5f) * 0.8f, 1e-6f);
  w.set_difficulty("Easy");
  // Easy brings the 0.184 down to about 0.0074. The same pilot is asked again, so the difficulty
  // is read at each call and not fixed on entry.
  EXPECT_NEAR(p->evasion_chance(0.1f), normal * 0.5f * 0.08f, 1e-6f);
}

TEST(AIPilot, AnEvasionJinksAndMayDropAFlare) {
  PilotWorld w;
  AIPilot* p = w.pilot_at(Vec3(0.0f), Faction::HOSTILE, 1.0f);  // flare chance 0.8
  p->ship()->cm_count = 3;
  int flares = 0;
  for (int i = 0; i < 20; ++i) {
    // The cool-down is cleared on each round; otherwise the first flare would block the others,
    // and a positive value could no longer serve as the sign of a new request.
    p->_flare_cd = 0.0f;
    p->begin_evasion();
    EXPECT_EQ(p->state, AIPilot::State::EVADE);
    EXPECT_GE(p->_evade_t, 0.5f);
    EXPECT_LE(p->_evade_t, 1.1f);
    EXPECT_NEAR(glm::length(p->_jink_dir), 1.0f, 1e-5f);
    if (p->_flare_cd > 0.0f) {  // a flare was asked for
      ++flares;
      EXPECT_EQ(p->_flare_cd, AIPilot::FLARE_COOLDOWN);
    }
  }
  // At a chance of 0.8 about 16 of 20 are expected. The wide bounds only show that flares are
  // common but not certain.
  EXPECT_GT(flares, 8);
  EXPECT_LT(flares, 20);
  // Out of countermeasures: none asked for.
  p->ship()->cm_count = 0;
  // Cleared again so that the cool-down cannot be what holds the flares back; the empty stock must
  // do it.
  p->_flare_cd = 0.0f;
  for (int i = 0; i < 10; ++i) p->begin_evasion();
  EXPECT_EQ(p->_flare_cd, 0.0f);
}

TEST(AIPilot, DetectionWakesAlertablePilotsAndRationsTheRadioLine) {
  PilotWorld w;
  ManualClock clock;
  // The shared state now points to a local clock, so it has to be set back to null before the test
  // returns, or later tests would read through a dangling pointer.
  AIPilot::all.clock = &clock;
  clock.set(100.0);
  w.spawn_player(Vec3(0, 0, -400));
  std::vector<CombatShip*> detected;
  int radio = 0;
  w.bus->player_detected.connect([&](Weak<CombatShip> s) { detected.push_back(s.get()); });
  w.bus->radio_message.connect([&](const std::string& who, const std::string& text, Color c) {
    EXPECT_EQ(who, "Patrol");
    EXPECT_EQ(text, "Contact! We've got a bandit — engage!");
    EXPECT_EQ(c, rgb(1.0f, 0.5f, 0.35f));
    ++radio;
  });
  // A passive pilot stays out of the fight; alertable lets detection wake it.
  auto alertable = [](AIPilot& a) { a.passive = a.alertable = true; };
  AIPilot* a = w.pilot_at(Vec3(0.0f), Faction::HOSTILE, 0.5f, alertable);
  AIPilot* b = w.pilot_at(Vec3(0, 0, -100), Faction::HOSTILE, 0.5f, alertable);
  AIPilot* far = w.pilot_at(Vec3(0, 0, 900), Faction::HOSTILE, 0.5f, alertable);
  w.step();
  EXPECT_FALSE(a->passive);
  EXPECT_FALSE(b->passive);
  // The player is 400 m from a and 300 m from b, but 1300 m from this pilot, which sleeps on.
  EXPECT_TRUE(far->passive);
  // Detection is signalled for each pilot that wakes; what is rationed is the radio line and the
  // warning sound.
  EXPECT_EQ(detected.size(), 2u);
  EXPECT_EQ(radio, 1);  // the second within 3000 ms sends none
  EXPECT_EQ(w.audio->count("warn"), 1);
  AIPilot::all.clock = nullptr;
}

TEST(AIPilot, OrdersChooseTheTarget) {
  PilotWorld w;
  CombatShip* player = w.spawn_player(Vec3(0, 0, -300));
  // Of the same faction as the pilot, and nearer than the player, so the plain choice of the
  // nearest enemy would never pick it.
  CombatShip* friend_ = w.spawn(Faction::HOSTILE, Vec3(0, 0, -200));
  AIPilot* p = w.pilot_at(Vec3(0.0f));
  // ATTACK_TARGET on a live ship of its own side attacks it; a dead one leaves no target.
  p->set_order(AIPilot::Order::ATTACK_TARGET, friend_);
  w.think(p);
  EXPECT_EQ(w.tm(p)->target.get(), friend_);
  EXPECT_EQ(p->state, AIPilot::State::ATTACK);
  // Only the flag is set; the ship still exists, so the pilot must check for death and not just
  // for a null target.
  friend_->is_dead = true;
  w.think(p);
  EXPECT_EQ(w.tm(p)->target.get(), nullptr);
  EXPECT_EQ(p->state, AIPilot::State::PATROL);
  // NONE takes the nearest hostile; a passive pilot clears it.
  p->set_order(AIPilot::Order::NONE);
  w.think(p);
  EXPECT_EQ(w.tm(p)->target.get(), player);
  // The player is still in reach, so passivity alone must clear a target that was already chosen.
  p->passive = true;
  w.think(p);
  EXPECT_EQ(w.tm(p)->target.get(), nullptr);
  EXPECT_EQ(p->state, AIPilot::State::PATROL);
}

TEST(AIPilot, AFormUpWingmanFightsOnlyInsideItsGuardRange) {
  PilotWorld w;
  CombatShip* lead = w.spawn_player(Vec3(0.0f));
  // Far outside the guard range at first. The bandit is then moved in and out again, to show that
  // the state follows the distance both ways.
  CombatShip* bandit = w.spawn(Faction::HOSTILE, Vec3(0, 0, -1500));
  AIPilot* p = w.pilot_at(Vec3(20, 0, 20), Faction::FRIENDLY, 0.5f, [&](AIPilot& a) {
    a.is_wingman = true;
    a.leader = lead;
    a.order = AIPilot::Order::FORM_UP;
  });
  w.think(p);
  // The target is chosen even at 1500 m; the guard range only decides whether the wingman leaves
  // formation for it.
  EXPECT_EQ(w.tm(p)->target.get(), bandit);
  EXPECT_EQ(p->state, AIPilot::State::FORMATION);
  bandit->set_position(Vec3(0, 0, -400));
  w.think(p);
  EXPECT_EQ(p->state, AIPilot::State::ATTACK);
  bandit->set_position(Vec3(0, 0, -1500));
  w.think(p);
  EXPECT_EQ(p->state, AIPilot::State::FORMATION);
  // Without a leader the formation becomes a patrol.
  lead->free_later();
  w.step();
  p->act(w.dt());
  EXPECT_EQ(p->state, AIPilot::State::PATROL);
}

TEST(AIPilot, SteeringLaw) {
  // The ship sits at the origin facing -Z, and the wanted turn is pitch, yaw, roll. A point at the
  // right asks for yaw 1 * 3, cut to 1, with a roll into the turn. The hostile factor comes after
  // that cut: 0.7 on Normal and 0.35 on Easy. Were it applied first, 3 * 0.7 would still be cut to
  // 1.
  struct Case {
    Vec3 point;
    float gain;
    Faction f;
    const char* diff;
    Vec3 want;
  } cases[] = {
      {Vec3(100, 0, 0), 3.0f, Faction::FRIENDLY, "Normal", Vec3(0, -1, 1)},
      {Vec3(100, 0, 0), 3.0f, Faction::HOSTILE, "Normal", Vec3(0, -0.7f, 0.7f)},
      {Vec3(100, 0, 0), 3.0f, Faction::HOSTILE, "Easy", Vec3(0, -0.35f, 0.35f)},
      {Vec3(100, 0, 0), 3.0f, Faction::HOSTILE, "Hard", Vec3(0, -1, 1)},
      {Vec3(0, 0, 100), 3.0f, Faction::FRIENDLY, "Normal", Vec3(0, 1, 0)},  // straight behind
      {Vec3(0, 50, -50), 1.0f, Faction::FRIENDLY, "Normal", Vec3(0.70711f, 0, 0)},
      {Vec3(0, 0, 0.001f), 3.0f, Faction::FRIENDLY, "Normal", Vec3(0.0f)},  // on the ship
  };
  for (const Case& c : cases) {
    PilotWorld w;
    w.set_difficulty(c.diff);
    // The two special cases are a point straight behind, where no side is nearer and a full yaw is
    // given anyway, and a point practically on the ship, which has no usable direction and must
    // give no turn.
    AIPilot* p = w.pilot_at(Vec3(0.0f), c.f);
    p->steer_to(c.point, c.gain);
    const Vec3 got = p->ship()->in_turn;
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(got[i], c.want[i], 1e-4f) << c.point.x << "," << c.point.z << " " << c.diff;
  }
}

TEST(AIPilot, AttackFiresOnlyWhenAlignedAndInGunRange) {
  struct Case {
    float dist;
    float skill;
    bool fires;
    AIPilot::State after;
  } cases[] = {
      {300.0f, 1.0f, true, AIPilot::State::ATTACK},
      {495.0f, 1.0f, false, AIPilot::State::ATTACK},
      {119.0f, 1.0f, false, AIPilot::State::EXTEND},
  };
  for (const Case& c : cases) {
    PilotWorld w;
    CombatShip* target = w.spawn(Faction::FRIENDLY, Vec3(0, 0, -c.dist));
    AIPilot* p = w.pilot_at(Vec3(0.0f), Faction::HOSTILE, c.skill);
    w.tm(p)->set_target(target);
    p->decide(0.1f);
    // decide() may choose another state by distance; forcing ATTACK makes act() run the attack
    // branch in each case.
    p->state = AIPilot::State::ATTACK;
    p->act(w.dt());
    EXPECT_EQ(w.ws(p)->firing_primary, c.fires) << c.dist;
    EXPECT_EQ(p->state, c.after) << c.dist;
    // When the pilot breaks off, act() leaves the attack before setting a throttle, so it is still
    // 0 in that step.
    EXPECT_FLOAT_EQ(p->ship()->in_throttle, c.after == AIPilot::State::ATTACK ? 0.9f : 0.0f);
  }
}

TEST(AIPilot, BurstTimerRunsWhileUnaligned) {
  PilotWorld w;
  CombatShip* target = w.spawn(Faction::FRIENDLY, Vec3(300, 0, 0));  // off the nose
  AIPilot* p = w.pilot_at(Vec3(0.0f), Faction::HOSTILE, 1.0f);
  w.tm(p)->set_target(target);
  p->decide(0.1f);
  p->state = AIPilot::State::ATTACK;
  // The burst runs out although no shot was fired, and the pause begins. A pilot that lines up
  // late may therefore have to wait before it fires.
  for (int i = 0; i < 40; ++i) p->act(1.0f / 60.0f);  // 0.67 s, beyond the first 0.6 s burst
  EXPECT_FALSE(w.ws(p)->firing_primary);
  EXPECT_FALSE(p->_burst_firing);
  EXPECT_GT(p->_burst_pause, 1.0f);
}

TEST(AIPilot, FormationThrottleMatchesTheLeader) {
  PilotWorld w;
  // Changed before the ships are spawned, so that they are built with this top speed.
  w.fighter.max_speed = 200.0f;
  CombatShip* lead = w.spawn(Faction::FRIENDLY, Vec3(0.0f));
  lead->velocity = Vec3(0, 0, -100);
  // 12 m from the slot (12, 0, 14).
  AIPilot* p = w.pilot_at(Vec3(24, 0, 14), Faction::FRIENDLY, 0.5f, [&](AIPilot& a) {
    a.is_wingman = true;
    a.leader = lead;
  });
  p->state = AIPilot::State::FORMATION;
  p->act(w.dt());
  // The leader flies at 100 and the wingman's top speed is 200, so 100 / 200 = 0.5 keeps pace this
  // near to the slot.
  EXPECT_NEAR(p->ship()->in_throttle, 0.5f, 1e-5f);
  EXPECT_FALSE(p->ship()->in_afterburner);
}

TEST(AIPilot, AOnePointRouteCirclesIt) {
  PilotWorld w;
  AIPilot* p = w.pilot_at(Vec3(0.0f), Faction::HOSTILE, 0.5f,
                          [](AIPilot& a) { a.patrol_points = {Vec3(0, 0, -50)}; });
  p->state = AIPilot::State::PATROL;
  p->act(w.dt());
  // With a single point the next index wraps round to 0, so the route never points past its end.
  EXPECT_EQ(p->_patrol_idx, 0);
  EXPECT_NEAR(p->ship()->in_throttle, 0.7f, 1e-5f);  // heading straight at it
}

TEST(AIPilot, PlanetAvoidanceTurnsOutwardAndCapsTheThrottle) {
  PilotWorld w;
  // The zone is shared by all tests, so it is set back at the end; left active, it would bend the
  // steering of later pilots.
  SpaceScene::zone.active = true;
  SpaceScene::zone.center = Vec3(0, -1000, 0);
  SpaceScene::zone.top = 1000.0f;
  // At 1100 m from the centre, heading down toward the planet: w = 1.
  AIPilot* p = w.pilot_at(Vec3(0, 100, 0), Faction::HOSTILE);
  w.set_difficulty("Easy");
  p->ship()->set_basis(facing(glm::normalize(Vec3(1, -1, 0)), Vec3(0, 0, 1)));
  p->state = AIPilot::State::EXTEND;
  // The wanted course leads straight down at the planet, so a turn away from it can only come from
  // the avoidance.
  p->_extend_dir = glm::normalize(Vec3(1, -1, 0));
  p->act(w.dt());
  EXPECT_LE(p->ship()->in_throttle, 0.4f);
  // The escape turn is unscaled by the agility factor of "Easy".
  EXPECT_GT(std::abs(p->ship()->in_turn.x) + std::abs(p->ship()->in_turn.y), 0.99f);
  SpaceScene::zone.active = false;
  SpaceScene::zone.top = 0.0f;
  SpaceScene::zone.center = Vec3(0.0f);
}

TEST(AIPilot, ShipAvoidanceBendsAwayFromANeighbourAhead) {
  PilotWorld w;
  AIPilot* p = w.pilot_at(Vec3(0.0f), Faction::FRIENDLY);
  w.spawn(Faction::FRIENDLY, Vec3(10, 0, -30));  // ahead and to the right
  w.step(0);
  p->state = AIPilot::State::EXTEND;
  // The wanted course is dead ahead, where the ship already points, so steering alone would give
  // no yaw.
  p->_extend_dir = Vec3(0, 0, -1);
  p->act(w.dt());
  EXPECT_GT(p->ship()->in_turn.y, 0.0f);  // yaws left, away
  EXPECT_TRUE(p->_avoid_cached);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// The launches, on real weapon banks.
struct ArmedWorld : PilotWorld {
  // Setting up weapon banks looks weapons up by name, which needs the game data service in the
  // tree.
  ArmedWorld() { tree.services().provide(tree, std::make_unique<GameData>()); }
  AIPilot* armed(Vec3 pos, const std::vector<std::string>& secondaries, float skill = 0.5f,
                 const std::function<void(AIPilot&)>& before = {}) {
    AIPilot* p = pilot_at(pos, Faction::HOSTILE, skill, before);
    ws(p)->setup({"pulse_cannon"}, secondaries);
    return p;
  }
};

TEST(AIPilotLaunches, MissileCoolDownIsDoubledOnEasyAndAntiCapitalWaitsForACapital) {
  for (const char* diff : {"Normal", "Easy"}) {
    ArmedWorld w;
    w.set_difficulty(diff);
    CombatShip* target = w.spawn(Faction::FRIENDLY, Vec3(0, 0, -400));
    AIPilot* p = w.armed(Vec3(0.0f), {"missile_heat"});
    w.tm(p)->set_target(target);
    p->decide(0.1f);
    const int ammo = w.ws(p)->banks[0].ammo;
    int steps = 0;
    while (w.ws(p)->banks[0].ammo == ammo && steps < 20000) {
      // The state is forced before each act(), because the pilot may leave the attack by itself.
      // The world is not stepped, so the range stays at 400 m, and the step limit ends the loop if
      // no missile is ever launched.
      p->state = AIPilot::State::ATTACK;
      p->act(w.dt());
      ++steps;
    }
    ASSERT_EQ(w.ws(p)->banks[0].ammo, ammo - 1) << diff;
    // The cool-down is drawn between 3 and 6 seconds on Normal and between 6 and 12 on Easy. It is
    // read right after the launch, before it can run down.
    const float lo = std::string(diff) == "Easy" ? 6.0f : 3.0f;
    EXPECT_GE(p->_missile_cd, lo) << diff;
    EXPECT_LE(p->_missile_cd, 2.0f * lo) << diff;
  }
  // An anti-capital launcher never fires at a fighter.
  ArmedWorld w;
  CombatShip* fighter = w.spawn(Faction::FRIENDLY, Vec3(0, 0, -400));
  AIPilot* p = w.armed(Vec3(0.0f), {"torpedo"});
  w.tm(p)->set_target(fighter);
  p->decide(0.1f);
  const int torps = w.ws(p)->banks[0].ammo;
  // 3000 tries at 400 m, a range at which the heat missile is launched in the loop above, so here
  // the kind of target is what prevents it.
  for (int i = 0; i < 3000; ++i) {
    p->state = AIPilot::State::ATTACK;
    p->act(w.dt());
  }
  EXPECT_EQ(w.ws(p)->banks[0].ammo, torps);
}

TEST(AIPilotLaunches, ATorpedoRunnerSelectsItsTorpedoesLaunchesAndRetreats) {
  ArmedWorld w;
  ShipData cap = w.fighter;
  cap.id = "cap";
  cap.is_capital = true;
  CombatShip* capital = w.spawn(Faction::FRIENDLY, Vec3(0, 0, -800), {}, &cap);
  AIPilot* p = w.armed(Vec3(0.0f), {"missile_heat", "torpedo"}, 0.5f, [](AIPilot& a) {
    a.striker = a.torp_run = true;
  });
  // Both ranges are drawn at random on entry and are pinned here: at 800 m the capital is inside
  // the firing range of 850 m, and the retreat ends beyond 1300 m.
  p->_torp_fire_r = 850.0f;
  p->_torp_retreat_r = 1300.0f;
  // No cool-down is left, so the first act() can launch.
  p->_missile_cd = 0.0f;
  w.tm(p)->set_target(capital);
  p->decide(0.1f);
  ASSERT_EQ(p->state, AIPilot::State::TORPEDO);
  EXPECT_EQ(w.ws(p)->active_bank, 0);  // the heat missiles are selected
  const int torps = w.ws(p)->banks[1].ammo;
  p->act(w.dt());
  EXPECT_EQ(w.ws(p)->active_bank, 1);  // selected before the launch
  EXPECT_EQ(w.ws(p)->banks[1].ammo, torps - 1);
  // Phase 1 is the retreat; phase 0, checked at the end, is the approach for the next run.
  EXPECT_EQ(p->_torp_phase, 1);
  EXPECT_GE(p->_missile_cd, 1.5f);
  EXPECT_LE(p->_missile_cd, 2.5f);
  // Retreating: away from the target, no afterburner, until beyond the retreat range.
  p->act(w.dt());
  EXPECT_FALSE(p->ship()->in_afterburner);
  EXPECT_GT(std::abs(p->ship()->in_turn.y), 0.5f);  // turning about
  // The distance is 520 + 800 = 1320 m, just past 1300 m. The ship is moved by hand because act()
  // only sets its controls.
  p->ship()->set_position(Vec3(0, 0, 520));          // 1320 m from the capital
  p->act(w.dt());
  EXPECT_EQ(p->_torp_phase, 0);
}

}  // namespace
}  // namespace vx
