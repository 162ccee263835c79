/*
 * Drives a ship's WeaponSystem inside a small CombatWorld and checks what comes out: bolts, pooled
 * projectiles, sounds, flashes, signals and shot counts. A loadout is first folded into banks, one
 * per distinct weapon, which keep their slot numbers for the muzzle positions. Guns fire when
 * firing_primary is set and a frame is then run, while secondaries fire straight from a call that
 * returns a text answer. Both paths share the bank's cooldown, so many tests set cd back to zero
 * before the next shot. Weapon energy limits the guns, and ammo limits the secondaries.
 */
#include "src/combat/weapon_system.h"

#include <gtest/gtest.h>

#include "src/game/ship_spawner.h"
#include "src/ship/ship_part.h"
#include "tests/support/combat_world.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

TEST(WeaponBanks, LoadoutMakesBanksAndHardpoints) {
  CombatWorld w;
  // The two pulse cannons merge into one bank, and so do the two heat missiles. The unknown
  // missile id makes no bank at all, which is why a single secondary bank is expected below.
  CombatShip* s = w.spawn(Faction::FRIENDLY, Vec3(10, 0, 0), {"pulse_cannon", "", "pulse_cannon"},
                          {"missile_heat", "missile_heat", "no_such_missile"});
  WeaponSystem* ws = w.weapons(s);
  ASSERT_EQ(ws->primary_banks.size(), 1u);
  // Slots keep their index in the loadout rather than being packed together. The second gun is
  // therefore slot 2 and sits on the far side of the hull, not in the middle.
  EXPECT_EQ(ws->primary_banks[0].slots, (std::vector<int>{0, 2}));
  EXPECT_EQ(ws->primary_slot_of, (std::vector<int>{0, 2}));
  // Radius 6, three slots, no muzzle markers: the spread runs from -5.1 to +5.1.
  expect_vec(ws->hardpoint(2), Vec3(5.1f, 0.0f, -3.0f));
  expect_vec(ws->hardpoint(0), Vec3(-5.1f, 0.0f, -3.0f));
  ASSERT_EQ(ws->banks.size(), 1u);
  // Ammunition adds up over the slots that share a bank: two heat missile slots of 20 give 40.
  EXPECT_EQ(ws->banks[0].ammo, 40);
  EXPECT_EQ(ws->banks[0].ammo_max, 40);

  // The guns really leave from those hardpoints, the skipped slot leaving a gap.
  ws->firing_primary = true;
  w.frame();
  ASSERT_EQ(w.bolt_count(), 2);
  expect_vec(w.bolts()->_pos[0], Vec3(10 - 5.1f, 0, -3));
  expect_vec(w.bolts()->_pos[1], Vec3(10 + 5.1f, 0, -3));

  // An override replaces the summed ammunition; ids it does not name keep the sum.
  ws->setup({"pulse_cannon"}, {"missile_heat", "missile_heat", "rocket_dumb"},
            Dict{{"missile_heat", 5}});
  // Calling setup again rebuilds the banks from nothing. The override sets both the current load
  // and the maximum, so a later rearm would fill this bank to 5 and not to 40.
  EXPECT_EQ(ws->banks[0].ammo, 5);
  EXPECT_EQ(ws->banks[0].ammo_max, 5);
  EXPECT_EQ(ws->banks[1].ammo, 40);
  EXPECT_EQ(ws->active_bank, 0);

  // One slot in all: the gun sits on the centre line.
  ShipData single = w.fighter;
  single.id = "single";
  single.primary_slots = 1;
  CombatShip* one = w.spawn(Faction::FRIENDLY, Vec3(0), {"pulse_cannon"}, {}, false, &single);
  expect_vec(w.weapons(one)->hardpoint(0), Vec3(0.0f, 0.0f, -3.0f));
}

TEST(WeaponBanks, EntersTheSceneSetUpFromTheRecord) {
  CombatWorld w;
  ShipData rec = w.fighter;
  rec.id = "defaults";
  rec.default_primaries = {"mass_driver", "mass_driver"};
  rec.default_secondaries = {"rocket_dumb"};
  std::unique_ptr<CombatShip> made = CombatShip::create(&rec, Faction::HOSTILE);
  // The weapon system is attached before the ship joins the scene, and the test makes no setup
  // call. The banks checked below must therefore come from the record's defaults, read on entering
  // the scene.
  made->make_child<WeaponSystem>();
  CombatShip* s = w.scene->add_child(std::move(made));
  WeaponSystem* ws = w.weapons(s);
  EXPECT_EQ(ws->ship(), s);
  ASSERT_EQ(ws->primary_banks.size(), 1u);
  EXPECT_EQ(ws->primary_banks[0].weapon->id, "mass_driver");
  ASSERT_EQ(ws->banks.size(), 1u);
  EXPECT_EQ(ws->banks[0].ammo, 40);
  EXPECT_EQ(ws->lead_primary()->id, "mass_driver");
}

TEST(WeaponBanks, FactoryShipTakesItsSpawnLoadoutOverTheRecord) {
  CombatWorld w;
  // These options differ from the ship's record on purpose. One torpedo slot normally carries 6
  // rounds, so the 2 found below can only come from the ammunition option.
  const Dict opts = {{"primaries", {"mass_driver", "", "mass_driver"}},
                     {"secondaries", {"torpedo"}},
                     {"secondary_ammo", {{"torpedo", 2}}}};
  CombatShip* s = Spawner::spawn(w.scene, "fighter_assault", Faction::FRIENDLY, Vec3(0), opts);
  // Stops the test here if the spawn failed, since everything after this uses the pointer.
  ASSERT_NE(s, nullptr);
  WeaponSystem* ws = w.weapons(s);
  ASSERT_EQ(ws->primary_banks.size(), 1u);
  EXPECT_EQ(ws->primary_banks[0].weapon->id, "mass_driver");
  EXPECT_EQ(ws->primary_banks[0].slots, (std::vector<int>{0, 2}));
  ASSERT_EQ(ws->banks.size(), 1u);
  EXPECT_EQ(ws->banks[0].ammo, 2);
  EXPECT_EQ(ws->banks[0].ammo_max, 2);
}

TEST(WeaponBanks, GunsConvergeAheadOfTheAimLine) {
  CombatWorld w;
  CombatShip* s = w.spawn(Faction::FRIENDLY, Vec3(0), {"pulse_cannon"}, {});
  s->velocity = Vec3(0, 0, -50);
  WeaponSystem* ws = w.weapons(s);
  ws->firing_primary = true;
  w.frame();
  ASSERT_EQ(w.bolt_count(), 1);
  const Vec3 origin(-5.1f, 0, -3);  // slot 0 of three
  // The barrel points from its own muzzle to a spot CONVERGE ahead on the ship's centre line, so a
  // gun mounted at -5.1 is turned slightly inwards.
  const Vec3 dir = normalized(Vec3(0, 0, -WeaponSystem::CONVERGE) - origin);
  // A bolt adds the ship's velocity to its own 320 along the barrel. The looser tolerance allows
  // for float rounding at speeds of this size.
  expect_vec(w.bolts()->_vel[0], dir * 320.0f + s->velocity, 1e-2f);

  // VR or arcade aiming moves the meeting point.
  s->gun_aim_local = normalized(Vec3(1, 0, -1));
  // Clears the wait left by the first shot, so that the next frame fires again with the new aim.
  ws->primary_banks[0].cd = 0.0;
  w.frame();
  ASSERT_EQ(w.bolt_count(), 2);
  const Vec3 meet = s->world_position() + s->gun_aim_local * WeaponSystem::CONVERGE;
  const Vec3 from = w.bolts()->_pos[1];
  // Taking the ship's velocity off again leaves the pure barrel direction. Without that step the
  // ship's drift of 50 would bend the result away from the meeting point.
  expect_vec(normalized(w.bolts()->_vel[1] - s->velocity), normalized(meet - from), 1e-4f);
}

TEST(WeaponBanks, TriggerFiresEveryGunBankWithItsSoundsAndFlashes) {
  CombatWorld w;
  CombatShip* s = w.spawn(Faction::FRIENDLY, Vec3(0), {"pulse_cannon", "mass_driver"}, {},
                          /*player=*/true);
  WeaponSystem* ws = w.weapons(s);
  ws->select_primary(1);  // the selection is a display choice only
  ws->firing_primary = true;
  w.frame();
  EXPECT_EQ(w.bolt_count(), 2);
  EXPECT_EQ(w.audio->count("fire_primary"), 1);
  EXPECT_EQ(w.audio->count("fire_mass"), 1);
  for (const auto& p : w.audio->played) EXPECT_DOUBLE_EQ(p.db, -12.0) << p.key;
  EXPECT_EQ(w.state->stats.shots_fired, 2);
  ASSERT_EQ(w.fx->flashes.size(), 2u);
  EXPECT_EQ(w.fx->flashes[0].color, w.weapon("pulse_cannon")->color);
  EXPECT_EQ(w.fx->flashes[1].color, w.weapon("mass_driver")->color);
  expect_vec(w.fx->flashes[1].pos, Vec3(0, 0, -3));  // slot 1 of three: the centre line

  // Silenced guns still fire; an AI ship shows no flash and counts no shot.
  CombatShip::switches.no_visual = true;
  // Both banks are cooling down from the frame before. Clearing them lets each fire once more,
  // taking the count from 2 to 4.
  for (auto& b : ws->primary_banks) b.cd = 0.0;
  w.audio->played.clear();
  w.frame();
  EXPECT_EQ(w.bolt_count(), 4);
  EXPECT_TRUE(w.audio->played.empty());
  CombatShip* ai = w.spawn(Faction::HOSTILE, Vec3(0, 50, 0), {"heavy_blaster"}, {});
  w.weapons(ai)->firing_primary = true;
  // Holds the player's guns, so the one extra bolt, 4 to 5, belongs to the AI ship. The shot count
  // stays at the player's two volleys of two.
  ws->firing_primary = false;
  w.fx->flashes.clear();
  w.frame();
  EXPECT_EQ(w.bolt_count(), 5);
  EXPECT_TRUE(w.fx->flashes.empty());
  EXPECT_EQ(w.state->stats.shots_fired, 4);
}

TEST(WeaponBanks, SoundKeyFallsBackByHullDamage) {
  CombatWorld w;
  CombatShip* s = w.spawn(Faction::FRIENDLY, Vec3(0), {"pulse_cannon", "mass_driver"}, {});
  WeaponSystem* ws = w.weapons(s);
  // Edits a local copy so that the shared weapon table keeps its values. The bank holds a plain
  // pointer, so the copy has to outlive the frame that fires it.
  WeaponData heavy = *w.weapon("mass_driver");  // hull damage 22
  heavy.fire_sound = "";
  WeaponData light = *w.weapon("pulse_cannon");  // hull damage 5
  light.fire_sound = "";
  ws->primary_banks[0].weapon = &light;
  ws->primary_banks[1].weapon = &heavy;
  ws->firing_primary = true;
  w.frame();
  EXPECT_EQ(w.audio->count("fire_primary"), 1);
  // The mass driver's usual key is fire_mass, so hearing fire_heavy shows that the fallback was
  // used. Damage 22 picks the heavy key and damage 5 the ordinary one.
  EXPECT_EQ(w.audio->count("fire_heavy"), 1);
}

TEST(WeaponBanks, ShortEnergyFiresNeitherGunThenBoth) {
  CombatWorld w;
  CombatShip* s = w.spawn(Faction::FRIENDLY, Vec3(0), {"pulse_cannon", "pulse_cannon"}, {});
  WeaponSystem* ws = w.weapons(s);
  ws->firing_primary = true;
  s->weapon_energy = 3.0f;  // one shot costs 2.4, the pair 4.8
  // A bank pays for its guns together or not at all. With 3.0 in store one gun could fire, but the
  // pair is refused and nothing is deducted, even over three frames.
  w.frame(3);
  EXPECT_EQ(w.bolt_count(), 0);
  EXPECT_FLOAT_EQ(s->weapon_energy, 3.0f);
  EXPECT_LE(ws->primary_banks[0].cd, 0.0);  // no cooldown started: it tries every frame
  s->weapon_energy = 5.0f;
  w.frame();
  EXPECT_EQ(w.bolt_count(), 2);
  // 5.0 less the pair's 4.8 leaves 0.2.
  EXPECT_NEAR(s->weapon_energy, 0.2f, 1e-4f);

  // Earlier banks are served first when energy is short.
  CombatShip* t = w.spawn(Faction::FRIENDLY, Vec3(0, 40, 0), {"pulse_cannon", "mass_driver"}, {});
  WeaponSystem* two = w.weapons(t);
  ws->firing_primary = false;
  t->weapon_energy = 3.0f;
  two->firing_primary = true;
  w.frame();
  // The first bank takes 2.4 of the 3.0, and the remaining 0.6 does not cover the mass driver. A
  // running cooldown is the sign that a bank fired.
  EXPECT_GT(two->primary_banks[0].cd, 0.0);
  EXPECT_LE(two->primary_banks[1].cd, 0.0);
}

TEST(WeaponBanks, CooldownIsSetOncePerFrameAndFloored) {
  CombatWorld w;
  CombatShip* s = w.spawn(Faction::FRIENDLY, Vec3(0), {"pulse_cannon"}, {"missile_heat"});
  WeaponSystem* ws = w.weapons(s);
  WeaponData fast = *w.weapon("pulse_cannon");
  fast.fire_rate = 1000.0f;
  // With free shots, energy cannot be what limits the volleys, so the count of ten measures the
  // cooldown rule alone.
  fast.energy_cost = 0.0f;
  ws->primary_banks[0].weapon = &fast;
  ws->firing_primary = true;
  w.frame(10);
  EXPECT_EQ(w.bolt_count(), 10);  // one volley per frame, however fast the gun
  ws->firing_primary = false;

  WeaponData stuck = *w.weapon("missile_heat");
  stuck.fire_rate = 0.0f;
  ws->banks[0].weapon = &stuck;
  EXPECT_EQ(ws->fire_secondary(nullptr, true), "fired");
  // One divided by a rate of zero would never end. The wait is held to a finite 10.0 instead.
  EXPECT_DOUBLE_EQ(ws->banks[0].cd, 10.0);
  w.frame();
  EXPECT_NEAR(ws->banks[0].cd, 10.0 - w.dt, 1e-9);

  // The cost probe and a dead ship stop the whole step.
  ws->firing_primary = true;
  Diag::off.weapons = true;
  w.frame();
  EXPECT_NEAR(ws->banks[0].cd, 10.0 - w.dt, 1e-9);
  EXPECT_EQ(w.bolt_count(), 10);
  // This switch is global, so it must go back before the dead ship is tested, or the frozen
  // cooldown would prove nothing about is_dead. EXPECT carries on after a failure, so the reset is
  // still reached.
  Diag::off.weapons = false;
  s->is_dead = true;
  w.frame();
  EXPECT_NEAR(ws->banks[0].cd, 10.0 - w.dt, 1e-9);
  EXPECT_EQ(w.bolt_count(), 10);
}

TEST(WeaponBanks, FireSecondaryAnswersInOrder) {
  struct Case {
    const char* name;
    const char* weapon;
    int ammo;
    double cd;
    bool with_target, dead_target, force, player, vr;
    const char* answer;
    // Whether the refusal sounds the warning, and whether the launched projectile is given the
    // target to home on.
    bool warns, homes;
  };
  // Rows that break two conditions at once pin down the order of the checks. With ammo 0 and
  // cooldown 2.0 the answer must be no_ammo, and with a cooldown and no target it must be
  // cooldown.
  const Case cases[] = {
      {"no ammo", "missile_heat", 0, 0.0, true, false, false, false, false, "no_ammo", false,
       false},
      {"ammo before cooldown", "missile_heat", 0, 2.0, true, false, false, false, false, "no_ammo",
       false, false},
      {"cooldown", "missile_heat", 3, 2.0, true, false, false, false, false, "cooldown", false,
       false},
      {"cooldown before lock", "missile_heat", 3, 2.0, false, false, false, false, false,
       "cooldown", false, false},
      {"no lock", "missile_heat", 3, 0.0, false, false, false, false, false, "no_lock", true,
       false},
      {"dead lock", "missile_heat", 3, 0.0, true, true, false, false, false, "no_lock", true,
       false},
      {"no lock, forced", "missile_heat", 3, 0.0, false, false, true, false, false, "fired", false,
       false},
      {"no lock, player in VR", "missile_heat", 3, 0.0, false, false, false, true, true, "fired",
       false, false},
      {"no lock, AI ship with VR on", "missile_heat", 3, 0.0, false, false, false, false, true,
       "no_lock", true, false},
      {"lock", "missile_heat", 3, 0.0, true, false, false, false, false, "fired", false, true},
      {"dumbfire never homes", "rocket_dumb", 3, 0.0, true, false, false, false, false, "fired",
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh world, so sound counts and pooled projectiles start from zero.
    CombatWorld w;
    CombatShip* s = w.spawn(Faction::FRIENDLY, Vec3(0), {}, {c.weapon}, c.player);
    CombatShip* t = w.target(Vec3(0, 0, -400));
    t->is_dead = c.dead_target;
    w.xr->active = c.vr;
    WeaponSystem* ws = w.weapons(s);
    ws->banks[0].ammo = c.ammo;
    ws->banks[0].cd = c.cd;
    EXPECT_EQ(ws->fire_secondary(c.with_target ? t : nullptr, c.force), c.answer);
    EXPECT_EQ(w.audio->count("warn"), c.warns ? 1 : 0);
    if (c.warns) {
      EXPECT_DOUBLE_EQ(w.audio->played[0].pitch, 1.0);
      EXPECT_DOUBLE_EQ(w.audio->played[0].db, -10.0);
    }
    // A refusal must cost nothing: no launch sound, no round spent and no projectile. Of the
    // refusals, just the missing lock warns the pilot.
    const bool fired = std::string(c.answer) == "fired";
    EXPECT_EQ(w.audio->count("fire_missile"), fired ? 1 : 0);
    EXPECT_EQ(ws->banks[0].ammo, fired ? c.ammo - 1 : c.ammo);
    std::vector<Projectile*> shots = w.pooled();
    ASSERT_EQ(shots.size(), fired ? 1u : 0u);
    if (fired) {
      EXPECT_EQ(shots[0]->homing_target.get(), c.homes ? t : nullptr);
      // A launch starts a wait of one over the weapon's fire rate. The tolerance covers the step
      // from float to double.
      EXPECT_NEAR(ws->banks[0].cd, 1.0 / w.weapon(c.weapon)->fire_rate, 1e-6);
    }
  }
  CombatWorld w;
  CombatShip* bare = w.spawn(Faction::FRIENDLY, Vec3(0), {"pulse_cannon"}, {});
  // A ship without secondary banks gets the same answer as one with an empty bank, so callers need
  // no special case.
  EXPECT_EQ(w.weapons(bare)->fire_secondary(), "no_ammo");
}

TEST(WeaponBanks, SwarmSalvoSpendsOneShotAndCountsSix) {
  CombatWorld w;
  CombatShip* s = w.spawn(Faction::FRIENDLY, Vec3(0), {}, {"swarm_pod"}, /*player=*/true);
  CombatShip* t = w.target(Vec3(0, 0, -400));
  WeaponSystem* ws = w.weapons(s);
  int changed = 0;
  w.bus->secondary_changed.connect([&](int idx, const WeaponData* wd) {
    ++changed;
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(wd, w.weapon("swarm_pod"));
  });
  EXPECT_EQ(ws->fire_secondary(t), "fired");
  // The pod starts with 8 rounds, and the whole salvo of six costs one of them. The sound and the
  // change signal also come once per salvo.
  EXPECT_EQ(ws->banks[0].ammo, 7);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(w.audio->count("fire_missile"), 1);
  EXPECT_DOUBLE_EQ(w.audio->played.back().db, -8.0);
  std::vector<Projectile*> shots = w.pooled();
  ASSERT_EQ(shots.size(), 6u);
  // All from the one launch point under the nose, each on its own jittered heading.
  for (size_t i = 0; i < shots.size(); ++i) {
    expect_vec(shots[i]->launch_position(), Vec3(0, -0.6f, -3.0f));
    EXPECT_EQ(shots[i]->homing_target.get(), t);
    // Compares each pair of headings once. The dot product of two unit vectors falls below 0.99999
    // when they are more than about a quarter of a degree apart.
    for (size_t j = 0; j < i; ++j)
      EXPECT_LT(
          glm::dot(shots[i]->world_transform().forward(), shots[j]->world_transform().forward()),
          0.99999f);
  }
  // The mend: each projectile of the salvo is a shot fired.
  EXPECT_EQ(w.state->stats.shots_fired, 6);
  EXPECT_EQ(w.fx->flashes.size(), 6u);
}

TEST(WeaponBanks, ConsumeActiveSecondaryForThePilotedMissile) {
  CombatWorld w;
  CombatShip* s = w.spawn(Faction::FRIENDLY, Vec3(0), {}, {"guided_missile"}, /*player=*/true);
  WeaponSystem* ws = w.weapons(s);
  int changed = 0;
  w.bus->secondary_changed.connect([&](int, const WeaponData*) { ++changed; });
  EXPECT_EQ(ws->consume_active_secondary(), w.weapon("guided_missile"));
  // The call spends a round, 4 down to 3, and starts the cooldown just as a launch would, but
  // hands back the weapon record instead of creating a projectile.
  EXPECT_EQ(ws->banks[0].ammo, 3);
  EXPECT_DOUBLE_EQ(ws->banks[0].cd, 2.0);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(w.state->stats.shots_fired, 1);            // the mend
  EXPECT_EQ(ws->consume_active_secondary(), nullptr);  // cooling down
  // With the cooldown cleared, the empty bank is the one reason left for the null below. Neither
  // refused call may signal a change or count a shot.
  ws->banks[0].cd = 0.0;
  ws->banks[0].ammo = 0;
  EXPECT_EQ(ws->consume_active_secondary(), nullptr);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(w.state->stats.shots_fired, 1);
  EXPECT_TRUE(w.pooled().empty());  // the caller launches it itself
}

TEST(WeaponBanks, SelectionSignalsAndQueries) {
  CombatWorld w;
  CombatShip* s = w.spawn(Faction::FRIENDLY, Vec3(0), {"pulse_cannon", "mass_driver"},
                          {"missile_heat", "torpedo", "missile_heat"});
  WeaponSystem* ws = w.weapons(s);
  std::vector<std::pair<int, std::string>> prim, sec;
  w.bus->primary_changed.connect([&](int i, const WeaponData* d) { prim.push_back({i, d->id}); });
  w.bus->secondary_changed.connect([&](int i, const WeaponData* d) { sec.push_back({i, d->id}); });

  ws->select_secondary(0);  // already selected
  ws->select_secondary(5);  // out of range
  ws->select_primary(-1);
  EXPECT_TRUE(sec.empty());
  EXPECT_TRUE(prim.empty());
  // Selects bank 1, then cycles past the end of the two banks back to bank 0, so two signals are
  // expected in that order.
  ws->select_primary(1);
  ws->cycle_primary();
  EXPECT_EQ(prim,
            (std::vector<std::pair<int, std::string>>{{1, "mass_driver"}, {0, "pulse_cannon"}}));
  EXPECT_EQ(ws->active_primary()->id, "pulse_cannon");
  EXPECT_EQ(ws->lead_primary()->id, "pulse_cannon");

  EXPECT_EQ(ws->anti_capital_ammo(), 6);
  EXPECT_TRUE(ws->select_anti_capital());
  EXPECT_TRUE(sec.empty());  // emits nothing
  EXPECT_EQ(ws->active_secondary()->id, "torpedo");
  EXPECT_EQ(ws->active_secondary_ammo(), 6);
  // Cycling starts from the torpedo bank that was chosen silently. It wraps to 0 and then returns
  // to 1, which also shows that the two heat missile slots made one bank.
  ws->cycle_secondary();
  ws->cycle_secondary();
  EXPECT_EQ(sec, (std::vector<std::pair<int, std::string>>{{0, "missile_heat"}, {1, "torpedo"}}));

  ws->banks[0].ammo = 1;
  ws->rearm();
  EXPECT_EQ(ws->banks[0].ammo, 40);

  // One bank still announces itself on a cycle; no banks, nothing.
  CombatShip* one = w.spawn(Faction::FRIENDLY, Vec3(0, 30, 0), {}, {"rocket_dumb"});
  sec.clear();
  w.weapons(one)->cycle_secondary();
  EXPECT_EQ(sec, (std::vector<std::pair<int, std::string>>{{0, "rocket_dumb"}}));
  CombatShip* none = w.spawn(Faction::FRIENDLY, Vec3(0, 60, 0), {}, {});
  w.weapons(none)->cycle_secondary();
  w.weapons(none)->cycle_primary();
  EXPECT_EQ(sec.size(), 1u);
  EXPECT_EQ(w.weapons(none)->active_secondary(), nullptr);
  EXPECT_EQ(w.weapons(none)->lead_primary(), nullptr);
  EXPECT_FALSE(w.weapons(none)->select_anti_capital());
  EXPECT_EQ(w.weapons(none)->anti_capital_ammo(), 0);
}

TEST(WeaponBanks, CoopReportsOwnLaunchesAndReplaysForcedOnes) {
  CombatWorld w;
  CombatShip* s = w.spawn(Faction::FRIENDLY, Vec3(0), {}, {"missile_heat"});
  CombatShip* t = w.target(Vec3(0, 0, -400));
  WeaponSystem* ws = w.weapons(s);
  EXPECT_EQ(ws->fire_secondary(t), "fired");
  EXPECT_TRUE(w.netgame->launches.empty());  // offline
  w.net->stand_in_online = true;
  // The offline launch left this bank cooling down. It has to be ready again for the online launch
  // to be accepted and reported.
  ws->banks[0].cd = 0.0;
  EXPECT_EQ(ws->fire_secondary(t), "fired");
  ASSERT_EQ(w.netgame->launches.size(), 1u);
  EXPECT_EQ(w.netgame->launches[0].ship.get(), s);
  EXPECT_EQ(w.netgame->launches[0].target.get(), t);

  // A replica's launch came from a peer: the co-op layer raises ammo to at least 1, clears the
  // cooldown and forces it, and the replica reports nothing back.
  s->net_ghost = true;
  ws->banks[0].ammo = 0;
  ws->banks[0].cd = 3.0;
  ws->banks[0].ammo = std::max(ws->banks[0].ammo, 1);
  ws->banks[0].cd = 0.0;
  // Forcing skips the lock check, so the replica can launch with no target. It still spends the
  // round it was given, which brings ammo back to 0.
  EXPECT_EQ(ws->fire_secondary(nullptr, true), "fired");
  EXPECT_EQ(w.netgame->launches.size(), 1u);
  EXPECT_EQ(ws->banks[0].ammo, 0);
}

TEST(WeaponBanks, MissilesSteerForTheChosenSubsystemOfACapital) {
  CombatWorld w;
  CombatShip* s = w.spawn(Faction::FRIENDLY, Vec3(0), {}, {"missile_heat", "torpedo"});
  CombatShip* cap = w.spawn(Faction::HOSTILE, Vec3(0, 0, -600), {}, {}, false, &w.capital);
  // The capital ship owns the part as a child, and the test keeps a plain pointer to it for the
  // comparisons.
  auto* part = cap->make_child<ShipPart>("Engine");
  part->ship = cap;
  part->sub_type = "engine";
  // The subsystem choice lives in the ship's targeting, not in the fire call, which is passed just
  // the capital ship.
  w.targets(s)->subtarget = part;
  WeaponSystem* ws = w.weapons(s);
  ASSERT_EQ(ws->fire_secondary(cap), "fired");
  EXPECT_EQ(w.pooled().back()->homing_part.get(), part);
  // Each bank has its own cooldown, so the torpedo can leave at once after the heat missile.
  ws->select_secondary(1);  // a torpedo goes for the hull
  ASSERT_EQ(ws->fire_secondary(cap), "fired");
  EXPECT_EQ(w.pooled().back()->homing_part.get(), nullptr);
  part->alive = false;  // a destroyed part is no aim
  ws->select_secondary(0);
  // The heat missile bank is still waiting after its first launch. Without this reset the answer
  // would be cooldown, and the destroyed part would go untested.
  ws->banks[0].cd = 0.0;
  ASSERT_EQ(ws->fire_secondary(cap), "fired");
  EXPECT_EQ(w.pooled().back()->homing_part.get(), nullptr);
}

}  // namespace
}  // namespace vx
