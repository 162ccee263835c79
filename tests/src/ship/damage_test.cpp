// CombatShip's shields, hull and damage entries: sectors, absorption and pierce, collapse and
// regeneration, friendly fire, difficulty, the co-op refusal, the hit impulse, beams, death.
#include <gtest/gtest.h>

#include "src/core/net.h"
#include "src/core/net_game.h"
#include "src/core/settings.h"
#include "tests/support/ship_world.h"

namespace vx {
namespace {

using Sector = CombatShip::Sector;

// What damage_dealt carried, in order.
struct Dealt {
  explicit Dealt(EventBus* bus) {
    bus->damage_dealt.connect([this](Weak<CombatShip>, float amount, int sector) {
      list.push_back({amount, sector});
    });
  }
  std::vector<std::pair<float, int>> list;
};

TEST(Damage, SectorOfAPoint) {
  ShipWorld w;
  // Nose along world -X: the ship's right is world -Z.
  CombatShip* s = w.spawn(Faction::HOSTILE, Vec3(100, 0, 0));
  s->set_basis(facing(Vec3(-1, 0, 0)));
  struct Case {
    Vec3 local;
    Sector want;
  } cases[] = {
      {Vec3(0, 0, -5), Sector::FRONT}, {Vec3(0, 0, 5), Sector::REAR},
      {Vec3(5, 0, 1), Sector::RIGHT},  {Vec3(-5, 0, -1), Sector::LEFT},
      {Vec3(3, 0, -3), Sector::FRONT},  // |z| = |x| counts as front or rear
      {Vec3(0, 50, -1), Sector::FRONT},  // height is ignored
      {Vec3(0, 0, 0), Sector::REAR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(glm::length(c.local));
    EXPECT_EQ(s->sector_at(s->world_transform().xform(c.local)), c.want);
  }
}

TEST(Damage, ShieldsAndHullTable) {
  struct Case {
    const char* name;
    float front_before;  // of 150
    float ds, dh, pierce;
    float want_front, want_hull;  // hull of 200
    std::vector<std::pair<float, int>> want_dealt;
  } cases[] = {
      {"full sector absorbs", 150, 10, 10, 0.0f, 140, 200, {{10, 0}}},
      {"pierce on a full sector", 150, 10, 10, 1.0f, 140, 200, {{10, 0}}},
      {"pierce at 40 %", 60, 10, 10, 1.0f, 50, 194, {{10, 0}, {6, 0}}},
      {"empty sector", 0, 10, 10, 0.0f, 0, 190, {{10, 0}}},
      // Half the shield damage absorbed lets half the hull damage bleed through.
      {"sector runs out", 5, 10, 10, 0.0f, 0, 195, {{5, 0}, {5, 0}}},
      {"half pierce at 40 %", 60, 0, 10, 0.5f, 60, 192, {{0, 0}, {3 + 5, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShipWorld w;
    Dealt dealt(w.bus);
    CombatShip* s = w.spawn();
    s->shields[0] = c.front_before;
    s->take_damage(c.ds, c.dh, Vec3(0, 0, -4), nullptr, c.pierce);
    EXPECT_FLOAT_EQ(s->shields[0], c.want_front);
    EXPECT_FLOAT_EQ(s->shields[1], 150.0f);
    EXPECT_NEAR(s->hull, c.want_hull, 1e-4f);
    ASSERT_EQ(dealt.list.size(), c.want_dealt.size());
    for (size_t i = 0; i < dealt.list.size(); ++i) {
      EXPECT_NEAR(dealt.list[i].first, c.want_dealt[i].first, 1e-4f);
      EXPECT_EQ(dealt.list[i].second, c.want_dealt[i].second);
    }
  }
}

TEST(Damage, CollapseLocksTheSectorOutAndRegenerationServesFrontFirst) {
  ShipWorld w;
  w.fighter.shield_regen = 300.0f;  // a pool of 5 per step
  CombatShip* s = w.spawn();
  s->shields = {140, 140, 150, 150};
  w.step();
  EXPECT_FLOAT_EQ(s->shields[0], 145.0f);
  EXPECT_FLOAT_EQ(s->shields[1], 140.0f);
  w.step(2);  // the front fills, then it is the rear's turn
  EXPECT_FLOAT_EQ(s->shields[0], 150.0f);
  EXPECT_FLOAT_EQ(s->shields[1], 145.0f);

  // The front collapses: 30 s without regeneration while the others fill.
  s->shields = {3, 100, 150, 150};
  s->take_damage(20, 0, Vec3(0, 0, -4));
  EXPECT_FLOAT_EQ(s->shields[0], 0.0f);
  EXPECT_FLOAT_EQ(s->shield_lockout[0], CombatShip::SHIELD_DOWN_LOCKOUT);
  EXPECT_EQ(s->stand_in.collapses.size(), 0u);  // no player near: no effects
  w.step(60 * 29);
  EXPECT_FLOAT_EQ(s->shields[0], 0.0f);
  EXPECT_FLOAT_EQ(s->shields[1], 150.0f);
  w.step(60 + 2);
  EXPECT_GT(s->shields[0], 0.0f);

  // Capital sector shields never come back.
  ShipData capital = w.fighter;
  capital.is_capital = true;
  CombatShip* cap = w.spawn(Faction::HOSTILE, Vec3(0), {}, &capital);
  cap->shields[0] = 10.0f;
  w.step(10);
  EXPECT_FLOAT_EQ(cap->shields[0], 10.0f);
}

TEST(Damage, EasyRegeneratesAThirdForShipsButThePlayers) {
  ShipWorld w;
  w.fighter.shield_regen = 180.0f;  // 3 per step
  w.set_difficulty("Easy");
  CombatShip* hostile = w.spawn();
  CombatShip* player = w.spawn_player(Vec3(500, 0, 0));
  hostile->shields[0] = player->shields[0] = 100.0f;
  w.step();
  EXPECT_FLOAT_EQ(hostile->shields[0], 101.0f);
  EXPECT_FLOAT_EQ(player->shields[0], 103.0f);
}

TEST(Damage, CriticalOnceBelowHalf) {
  ShipWorld w;
  int critical = 0;
  w.bus->ship_critical.connect([&](Weak<CombatShip>) { ++critical; });
  CombatShip* s = w.spawn();
  s->shields.fill(0.0f);
  s->hull = 120.0f;  // 60 %
  s->take_damage(0, 10, Vec3(0, 0, -4));
  EXPECT_EQ(critical, 0);
  s->take_damage(0, 30, Vec3(0, 0, -4));  // 40 %
  EXPECT_EQ(critical, 1);
  s->take_damage(0, 30, Vec3(0, 0, -4));
  s->hull = 190.0f;
  s->take_damage(0, 100, Vec3(0, 0, -4));
  EXPECT_EQ(critical, 1);
}

TEST(Damage, DifficultyTable) {
  struct Case {
    const char* name;
    const char* difficulty;
    Faction attacker;
    bool attacker_is_player;
    float want_hull_loss;
  } cases[] = {
      {"wingman on Easy", "Easy", Faction::FRIENDLY, false, 5},
      {"hostile on Easy", "Easy", Faction::HOSTILE, false, 5},
      {"player on Easy", "Easy", Faction::FRIENDLY, true, 10},
      {"wingman on Normal", "Normal", Faction::FRIENDLY, false, 10},
      {"hostile on Hard", "Hard", Faction::HOSTILE, false, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShipWorld w;
    w.set_difficulty(c.difficulty);
    CombatShip* attacker = c.attacker_is_player ? w.spawn_player(Vec3(0, 0, -200))
                                                : w.spawn(c.attacker, Vec3(0, 0, -200));
    // A friendly target for hostile fire, a hostile one for the others; its front is down.
    CombatShip* target =
        w.spawn(c.attacker == Faction::HOSTILE ? Faction::FRIENDLY : Faction::NEUTRAL);
    target->hull = target->hull_max = 200.0f;
    target->shields.fill(0.0f);
    target->take_damage(0, 10, Vec3(0, 0, -4), attacker);
    EXPECT_NEAR(200.0f - target->hull, c.want_hull_loss, 1e-4f);
    EXPECT_EQ(target->last_attacker.get(), attacker);
  }
}

TEST(Damage, FriendlyFireByThePlayerOnlyShows) {
  ShipWorld w;
  CombatShip* player = w.spawn_player(Vec3(0, 0, -100));
  CombatShip* friend_ = w.spawn(Faction::FRIENDLY);
  friend_->shields[0] = 0.0f;
  friend_->take_damage(50, 50, Vec3(0, 0, -4), player, 0.0f, Vec3(0, 0, -1));
  EXPECT_FLOAT_EQ(friend_->hull, 200.0f);
  EXPECT_EQ(friend_->velocity, Vec3(0.0f));  // no push either
  ASSERT_EQ(friend_->stand_in.scorches.size(), 1u);
  EXPECT_FLOAT_EQ(friend_->stand_in.scorches[0].damage, 6.0f);
  EXPECT_EQ(friend_->stand_in.scorches[0].normal, Vec3(0, 0, -1));
  EXPECT_EQ(w.effects->sparks.size(), 1u);
  EXPECT_EQ(w.effects->sources.size(), 1u);
  // A sector with shield left ripples instead, at its strength; nothing is taken.
  friend_->shields[1] = 75.0f;
  friend_->take_damage(50, 50, Vec3(0, 0, 4), player);
  EXPECT_FLOAT_EQ(friend_->shields[1], 75.0f);
  ASSERT_EQ(friend_->stand_in.shield_hits.size(), 1u);
  EXPECT_FLOAT_EQ(friend_->stand_in.shield_hits[0].strength, 0.5f);
  // Beyond 650 m of the player nothing shows.
  CombatShip* far = w.spawn(Faction::FRIENDLY, Vec3(0, 0, 700));
  far->shields.fill(0.0f);
  far->take_damage(50, 50, Vec3(0, 0, 696), player);
  EXPECT_TRUE(far->stand_in.scorches.empty());
  EXPECT_FLOAT_EQ(far->hull, 200.0f);
  // Another friendly pilot's shots are real hits.
  CombatShip* wingman = w.spawn(Faction::FRIENDLY, Vec3(0, 0, -50));
  friend_->take_damage(0, 10, Vec3(0, 0, -4), wingman);
  EXPECT_FLOAT_EQ(friend_->hull, 190.0f);
}

TEST(Damage, HullHitEffectsAndSounds) {
  ShipWorld w;
  CombatShip* player = w.spawn_player(Vec3(0, 0, 0));
  CombatShip* hostile = w.spawn(Faction::HOSTILE, Vec3(0, 0, -300));
  hostile->shields.fill(0.0f);
  // The given normal is too short: the direction from the ship's centre stands in.
  hostile->take_damage(0, 20, Vec3(3, 0, -300), player, 0.0f, Vec3(0.05f, 0, 0));
  ASSERT_EQ(hostile->stand_in.scorches.size(), 1u);
  EXPECT_NEAR(glm::length(hostile->stand_in.scorches[0].normal - Vec3(1, 0, 0)), 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(hostile->stand_in.scorches[0].damage, 20.0f);
  ASSERT_EQ(w.effects->sparks.size(), 1u);
  EXPECT_NEAR(glm::length(w.effects->sparks[0].dir - normalized(Vec3(3, 0, -300))), 0.0f, 1e-5f);
  ASSERT_EQ(w.effects->sources.size(), 1u);
  EXPECT_EQ(w.effects->sources[0].dir, hostile->stand_in.scorches[0].normal);
  EXPECT_TRUE(w.audio->played.empty());  // only the player's ship makes hit sounds

  // On the player's ship: a shield sound and a hull sound, a ripple where the shield held.
  player->shields[0] = 5.0f;
  player->take_damage(10, 10, Vec3(0, 0, -4), hostile);
  EXPECT_EQ(w.audio->count("hit_shield"), 1);
  EXPECT_EQ(w.audio->count("hit_hull"), 1);
  ASSERT_EQ(player->stand_in.collapses.size(), 1u);
  // It gave way: the ripple is as faint as a ripple gets.
  ASSERT_EQ(player->stand_in.shield_hits.size(), 1u);
  EXPECT_FLOAT_EQ(player->stand_in.shield_hits[0].strength, 0.12f);
  EXPECT_EQ(player->stand_in.scorches.size(), 1u);
}

TEST(Damage, HitImpulse) {
  struct Case {
    const char* name;
    float impact;  // ds + dh
    Vec3 hit;      // the attacker sits at (0, 0, -100)
    float want_push;
  } cases[] = {
      {"capped", 10.0f, Vec3(0, 0, -4), 5.0f},           // 10 x 30 / 4^2.5 = 9.4
      {"small", 2.0f, Vec3(0, 0, -4), 2.0f * 30.0f / 32.0f},
      {"too small", 0.02f, Vec3(0, 0, -4), 0.0f},        // 0.019 m/s is below 0.02
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShipWorld w;
    CombatShip* attacker = w.spawn(Faction::FRIENDLY, Vec3(0, 0, -100));
    CombatShip* s = w.spawn();
    s->take_damage(c.impact * 0.5f, c.impact * 0.5f, c.hit, attacker);
    EXPECT_NEAR(glm::length(s->velocity), c.want_push, 1e-4f);
    if (c.want_push > 0.0f) {
      EXPECT_GT(s->velocity.z, 0.0f);  // away from the attacker
    }
  }

  ShipWorld w;
  CombatShip* attacker = w.spawn(Faction::FRIENDLY, Vec3(0, 0, -100));
  // Off the centre line: a spin too, about the ship's Y for a hit on its right side.
  CombatShip* s = w.spawn();
  s->take_damage(1, 1, Vec3(3, 0, -3), attacker);
  EXPECT_GT(std::fabs(s->angular.y), 0.0f);
  EXPECT_LE(glm::length(s->angular), CombatShip::HIT_SPIN_MAX + 1e-6f);
  // On the rails the nudge goes to "flinch" and adds up.
  CombatShip* rails = w.spawn(Faction::HOSTILE, Vec3(0, 0, 10));
  rails->flight_external = true;
  rails->take_damage(5, 5, Vec3(0, 0, 6), attacker);
  rails->take_damage(5, 5, Vec3(0, 0, 6), attacker);
  EXPECT_EQ(rails->velocity, Vec3(0.0f));
  ASSERT_TRUE(rails->meta().contains("flinch"));
  EXPECT_NEAR(rails->meta()["flinch"][2].get<float>(), 2.0f * 5.0f * 0.22f, 1e-5f);
  // A dead attacker pushes nothing.
  CombatShip* calm = w.spawn(Faction::HOSTILE, Vec3(50, 0, 0));
  attacker->is_dead = true;
  calm->take_damage(5, 5, Vec3(50, 0, -4), attacker);
  EXPECT_EQ(calm->velocity, Vec3(0.0f));
  attacker->is_dead = false;

  // The player's ship shakes the camera unless the setting is off.
  int shakes = 0;
  w.bus->blast_shake.connect([&](Vec3, float strength, float range) {
    EXPECT_FLOAT_EQ(strength, 0.4f);
    EXPECT_FLOAT_EQ(range, 40.0f);
    ++shakes;
  });
  CombatShip* player = w.spawn_player(Vec3(-50, 0, 0));
  player->take_damage(5, 5, Vec3(-50, 0, -4), attacker);
  EXPECT_EQ(shakes, 1);
  Settings* settings = w.tree.services().provide(w.tree, std::make_unique<Settings>());
  settings->camera_shake = false;
  player->take_damage(5, 5, Vec3(-50, 0, -4), attacker);
  EXPECT_EQ(shakes, 1);
}

TEST(Damage, ACoopRefusalStopsTheDamageAfterThePush) {
  ShipWorld w;
  Net* net = w.tree.services().provide(w.tree, std::make_unique<Net>());
  NetGame* ng = w.tree.services().provide(w.tree, std::make_unique<NetGame>());
  CombatShip* attacker = w.spawn(Faction::FRIENDLY, Vec3(0, 0, -100));
  CombatShip* s = w.spawn();
  net->stand_in_online = true;
  ng->stand_in_online_answer = false;
  s->take_damage(10, 10, Vec3(0, 0, -4), attacker);
  EXPECT_GT(s->velocity.z, 0.0f);
  EXPECT_FLOAT_EQ(s->shields[0], 150.0f);
  EXPECT_FALSE(s->last_attacker.is_alive());
  ng->stand_in_online_answer = true;
  s->take_damage(10, 10, Vec3(0, 0, -4), attacker);
  EXPECT_FLOAT_EQ(s->shields[0], 140.0f);
}

TEST(Damage, ShieldedShipsIgnoreEveryEntry) {
  struct Case {
    const char* name;
    std::function<void(CombatShip&)> set;
    bool is_player;
    bool shielded;
  } cases[] = {
      {"invulnerable", [](CombatShip& s) { s.invulnerable = true; }, false, true},
      {"all invincible", [](CombatShip&) { CombatShip::switches.all_invincible = true; }, false, true},
      {"debug invincible player", [](CombatShip&) { CombatShip::switches.debug_invincible = true; }, true,
       true},
      {"debug invincible, not the player", [](CombatShip&) { CombatShip::switches.debug_invincible = true; },
       false, false},
      {"dead", [](CombatShip& s) { s.is_dead = true; }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShipWorld w;
    CombatShip* attacker = w.spawn(Faction::FRIENDLY, Vec3(0, 0, -100));
    CombatShip* s = c.is_player ? w.spawn_player() : w.spawn();
    s->faction = Faction::HOSTILE;
    c.set(*s);
    s->take_damage(10, 10, Vec3(0, 0, -4), attacker);
    s->beam_damage(10, 10, attacker, Vec3(0, 0, -4));
    EXPECT_EQ(s->shields[0] == 150.0f, c.shielded);
    EXPECT_EQ(s->velocity == Vec3(0.0f), c.shielded);
    reset_class_switches();
  }
}

TEST(Damage, BeamTicks) {
  ShipWorld w;
  CombatShip* player = w.spawn_player(Vec3(0, 0, -100));
  CombatShip* s = w.spawn(Faction::HOSTILE);
  // Half armour pierce: on a full sector nothing reaches the hull, at 40 % a 0.3 share does.
  s->beam_damage(10, 10, player, Vec3(0, 0, -4));
  EXPECT_FLOAT_EQ(s->shields[0], 140.0f);
  EXPECT_FLOAT_EQ(s->hull, 200.0f);
  s->shields[0] = 60.0f;
  s->beam_damage(0, 10, player, Vec3(0, 0, -4), Vec3(0, 0, -1));
  EXPECT_NEAR(s->hull, 200.0f - (10 * 0.5f * 0.6f + 10 * 0.5f), 1e-4f);
  EXPECT_EQ(s->stand_in.scorches.back().normal, Vec3(0, 0, -1));
  // No point given: the ship's centre, the rear sector; an unknown normal falls back to the
  // direction from the centre, and up at the centre itself.
  s->beam_damage(10, 0, player);
  EXPECT_FLOAT_EQ(s->shields[1], 140.0f);
  s->shields[1] = 0.0f;
  s->beam_damage(0, 10, player);
  EXPECT_EQ(s->stand_in.scorches.back().normal, UP);

  // The player's beam on a friend only shows.
  CombatShip* friend_ = w.spawn(Faction::FRIENDLY, Vec3(40, 0, 0));
  friend_->beam_damage(10, 10, player, Vec3(40, 0, -4));
  EXPECT_FLOAT_EQ(friend_->shields[0], 150.0f);
  EXPECT_EQ(friend_->stand_in.shield_hits.size(), 1u);

  // A capital with no part at the point takes the tick as a plain hit.
  ShipData capital = w.fighter;
  capital.is_capital = true;
  CombatShip* cap = w.spawn(Faction::HOSTILE, Vec3(0, 0, 300), {}, &capital);
  cap->beam_damage(10, 10, player, Vec3(0, 0, 296));
  EXPECT_FLOAT_EQ(cap->shields[0], 140.0f);
  // Dead ships take nothing.
  s->is_dead = true;
  const float hull = s->hull;
  s->beam_damage(0, 50, player, Vec3(0, 0, -4));
  EXPECT_FLOAT_EQ(s->hull, hull);
}

TEST(Damage, DeathAndTheKillCredit) {
  ShipWorld w;
  std::vector<std::pair<CombatShip*, CombatShip*>> destroyed;
  w.bus->ship_destroyed.connect(
      [&](Weak<CombatShip> s, Weak<CombatShip> by) { destroyed.push_back({s.get(), by.get()}); });
  CombatShip* player = w.spawn_player(Vec3(0, 0, -100));
  CombatShip* victim = w.spawn(Faction::HOSTILE);
  int died = 0;
  victim->died.connect([&](Weak<CombatShip> by) {
    EXPECT_EQ(by.get(), player);
    ++died;
  });
  victim->shields.fill(0.0f);
  victim->take_damage(0, 250, Vec3(0, 0, -4), player);
  EXPECT_TRUE(victim->is_dead);
  EXPECT_EQ(died, 1);
  ASSERT_EQ(destroyed.size(), 1u);
  EXPECT_EQ(destroyed[0].first, victim);
  EXPECT_EQ(destroyed[0].second, player);
  EXPECT_EQ(w.state->stats.kills, 1);
  EXPECT_FALSE(w.registry->is_registered(victim));
  victim->take_damage(0, 250, Vec3(0, 0, -4), player);  // a dead ship ignores hits
  EXPECT_EQ(died, 1);

  // The player's ship only marks itself dead: no signal, still registered.
  CombatShip* hostile = w.spawn(Faction::HOSTILE, Vec3(0, 0, -300));
  player->shields.fill(0.0f);
  player->in_afterburner = true;
  player->take_damage(0, 500, Vec3(0, 0, -104), hostile);
  EXPECT_TRUE(player->is_dead);
  EXPECT_FALSE(player->in_afterburner);
  EXPECT_EQ(destroyed.size(), 1u);
  EXPECT_TRUE(w.registry->is_registered(player));
  EXPECT_EQ(w.state->stats.kills, 1);  // kills by others are not the player's
}

}  // namespace
}  // namespace vx
