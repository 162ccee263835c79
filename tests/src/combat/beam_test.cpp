// Beam banks: the shot cycle, its one hit, the trace and the hum.
#include <gtest/gtest.h>

#include "src/combat/beam_visual.h"
#include "tests/src/combat/bolt_world.h"

namespace vx {
namespace {

struct BeamWorld : BoltWorld {
  BeamWorld() {
    dt = 0.01;
    WeaponSystem::beam_maker = [](const Color& c, float width, bool slim) {
      return std::unique_ptr<Node>(std::make_unique<PlainBeam>(c, width, slim));
    };
    fighter.weapon_energy_max = 1000.0f;  // enough for many shots
  }
  // An armed ship at the origin facing -Z that stays put.
  CombatShip* gunner(bool player = true, std::vector<std::string> guns = {"helios_beam"},
                     Faction side = Faction::FRIENDLY) {
    CombatShip* s = spawn(side, Vec3(0), guns, {}, player);
    s->flight_external = true;
    return s;
  }
  PlainBeam* beam_of(CombatShip* s, int bank = 0) {
    return dynamic_cast<PlainBeam*>(weapons(s)->primary_banks[size_t(bank)].beam_node.get());
  }
  int beams_in_scene() const {
    int n = 0;
    for (const auto& c : scene->children()) n += dynamic_cast<PlainBeam*>(c.get()) != nullptr;
    return n;
  }
  float hp(const CombatShip* s) const { return shield_sum(s) + s->hull; }
  const std::string& phase(CombatShip* s) { return weapons(s)->primary_banks[0].beam_phase; }
};

TEST(Beam, OneFrameTriggerGivesAWholeShotWithOneHitThenTheCooldown) {
  BeamWorld w;
  CombatShip* me = w.gunner();
  CombatShip* foe = w.still(Vec3(0, 0, -200));
  WeaponSystem* ws = w.weapons(me);
  const float energy = me->weapon_energy;
  const float start_hp = w.hp(foe);

  ws->firing_primary = true;
  w.frame();
  ws->firing_primary = false;
  EXPECT_EQ(w.phase(me), "charge");
  EXPECT_FLOAT_EQ(me->weapon_energy, energy - 46.0f);
  EXPECT_EQ(w.state->stats.shots_fired, 1);
  EXPECT_TRUE(ws->beam_hum_on());
  ASSERT_NE(ws->beam_hum(), nullptr);
  EXPECT_FLOAT_EQ(ws->beam_hum()->near_distance(), 30.0f);
  EXPECT_FLOAT_EQ(ws->beam_hum()->far_distance(), 1500.0f);
  EXPECT_FLOAT_EQ(ws->beam_hum()->volume_db(), -10.0f);
  PlainBeam* beam = w.beam_of(me);
  ASSERT_NE(beam, nullptr);
  EXPECT_EQ(beam->color, w.weapon("helios_beam")->color);
  EXPECT_FLOAT_EQ(beam->width, 0.8f);
  EXPECT_TRUE(beam->slim);
  EXPECT_NEAR(beam->intensity, 0.25f * 0.01f / 0.35f, 1e-4f);
  const Weak<PlainBeam> beam_w(beam);

  // Run the shot out, noting the frame of each phase change and of the damage.
  int frames = 1, damaged_at = -1, spike_from = -1, damage_count = 0;
  float last = w.hp(foe);
  while (w.phase(me) != "idle" && frames < 200) {
    w.frame();
    ++frames;
    if (w.phase(me) == "spike" && spike_from < 0) {
      spike_from = frames + 1;  // runs from the next frame
      EXPECT_EQ(beam->pulses, 1);
    }
    if (w.hp(foe) != last) {
      ++damage_count;
      damaged_at = frames;
      last = w.hp(foe);
    }
  }
  // 0.35 + 0.09 + 0.08 + 0.4 s, give or take a frame of rounding.
  EXPECT_GE(frames, 92);
  EXPECT_LE(frames, 93);
  EXPECT_EQ(damage_count, 1);
  EXPECT_EQ(damaged_at, spike_from);
  EXPECT_LT(w.hp(foe), start_hp);
  EXPECT_EQ(w.audio->count("heavy_plasma_shot"), 1);
  ASSERT_EQ(w.fx->bursts.size(), 1u);
  ASSERT_EQ(w.fx->scorches.size(), 1u);
  EXPECT_FLOAT_EQ(w.fx->scorch_sizes[0], 1.3f);
  EXPECT_EQ(w.fx->bursts[0].color, w.weapon("helios_beam")->color);
  EXPECT_NEAR(w.fx->bursts[0].pos.z, -194.0f, 0.6f);  // the foe's box face
  EXPECT_EQ(w.state->stats.shots_hit, 1);             // the mend: a spike counts like a bolt
  EXPECT_FALSE(ws->beam_hum_on());
  EXPECT_FALSE(ws->primary_banks[0].beam_node.is_alive());
  EXPECT_NEAR(ws->primary_banks[0].cd, 2.0, 1e-9);
  w.frame();
  EXPECT_FALSE(beam_w.is_alive());  // the plain beam frees itself once stopped

  // A held trigger waits out the 2 s cooldown before the next shot.
  ws->firing_primary = true;
  int waited = 0;
  while (w.phase(me) == "idle" && waited < 400) {
    w.frame();
    ++waited;
  }
  EXPECT_NEAR(waited * w.dt, 2.0, 0.015);
  EXPECT_EQ(w.state->stats.shots_fired, 2);
}

TEST(Beam, WithoutAMakerTheShotIsTheSlimLaserBeam) {
  BeamWorld w;
  WeaponSystem::beam_maker = nullptr;
  CombatShip* me = w.gunner();
  WeaponSystem* ws = w.weapons(me);
  ws->firing_primary = true;
  w.frame();
  auto* beam = dynamic_cast<ShotBeam*>(ws->primary_banks[0].beam_node.get());
  ASSERT_NE(beam, nullptr);
  EXPECT_EQ(beam->parent(), w.scene);
  EXPECT_TRUE(beam->is_slim());
  EXPECT_FLOAT_EQ(beam->base_width(), 0.8f);
  EXPECT_EQ(beam->color(), w.weapon("helios_beam")->color);
  EXPECT_NEAR(beam->intensity, 0.25f * 0.01f / 0.35f, 1e-4f);
  EXPECT_NEAR(glm::length(beam->to() - beam->from()), 620.0f, 1e-2f);
  ws->firing_primary = false;
  const Weak<Node> handle(beam);
  while (w.phase(me) != "idle") w.frame();
  EXPECT_TRUE(beam->is_stopping());
  w.frame(40);  // it shrinks away, then frees itself
  EXPECT_FALSE(handle.is_alive());
}

TEST(Beam, OnlyTheSpikeHurts) {
  BeamWorld w;
  CombatShip* me = w.gunner();
  // Out of the beam through the charge and spike, in it from the drop on.
  CombatShip* late = w.still(Vec3(0, 300, -200));
  WeaponSystem* ws = w.weapons(me);
  ws->firing_primary = true;
  w.frame();
  ws->firing_primary = false;
  while (w.phase(me) != "drop") w.frame();
  late->set_position(Vec3(0, 0, -200));
  const float hp = w.hp(late);
  while (w.phase(me) != "idle") w.frame();
  EXPECT_FLOAT_EQ(w.hp(late), hp);
  EXPECT_TRUE(w.fx->bursts.empty());
  EXPECT_EQ(w.state->stats.shots_hit, 0);
}

TEST(Beam, TwoSlotsDrawOneBeamForOneCostFromTheFirstSlot) {
  BeamWorld w;
  CombatShip* me = w.gunner(true, {"helios_beam", "helios_beam"});
  WeaponSystem* ws = w.weapons(me);
  ASSERT_EQ(ws->primary_banks.size(), 1u);
  const float energy = me->weapon_energy;
  ws->firing_primary = true;
  w.frame();
  EXPECT_FLOAT_EQ(me->weapon_energy, energy - 46.0f);
  EXPECT_EQ(w.beams_in_scene(), 1);
  PlainBeam* beam = w.beam_of(me);
  ASSERT_NE(beam, nullptr);
  EXPECT_NEAR(glm::length(beam->from - ws->hardpoint(0)), 0.0f, 1e-4f);
  // Nothing in reach: the beam ends at the weapon's max_range, aimed at the convergence point.
  EXPECT_NEAR(glm::length(beam->to - beam->from), 620.0f, 1e-2f);
  const Vec3 dir = normalized(Vec3(0, 0, -WeaponSystem::CONVERGE) - ws->hardpoint(0));
  EXPECT_NEAR(glm::dot(normalized(beam->to - beam->from), dir), 1.0f, 1e-5f);
  // The trigger stays held: still one beam.
  w.frame(10);
  EXPECT_EQ(w.beams_in_scene(), 1);
}

TEST(Beam, ReachWithoutMaxRangeIs600) {
  BeamWorld w;
  CombatShip* me = w.gunner();
  WeaponData plain = *w.weapon("helios_beam");
  plain.max_range = 0.0f;
  WeaponSystem* ws = w.weapons(me);
  ws->primary_banks[0].weapon = &plain;
  ws->firing_primary = true;
  w.frame();
  PlainBeam* beam = w.beam_of(me);
  ASSERT_NE(beam, nullptr);
  EXPECT_NEAR(glm::length(beam->to - beam->from), 600.0f, 1e-2f);
}

TEST(Beam, TheNearerShipShieldsTheOne) {
  BeamWorld w;
  CombatShip* me = w.gunner();
  CombatShip* far = w.still(Vec3(0, 0, -250));
  CombatShip* near = w.still(Vec3(-2, 0, -120), Faction::HOSTILE, true);  // a sphere
  const float far_hp = w.hp(far), near_hp = w.hp(near);
  WeaponSystem* ws = w.weapons(me);
  ws->firing_primary = true;
  w.frame();
  ws->firing_primary = false;
  PlainBeam* beam = w.beam_of(me);
  ASSERT_NE(beam, nullptr);
  // It ends on the near ship's sphere (0.9 x radius 6 = 5.4 m).
  EXPECT_NEAR(glm::length(beam->to - near->world_position()), 5.4f, 0.05f);
  while (w.phase(me) != "idle") w.frame();
  EXPECT_LT(w.hp(near), near_hp);
  EXPECT_FLOAT_EQ(w.hp(far), far_hp);
}

TEST(Beam, EndsOnTheHullSurface) {
  BeamWorld w;
  // Hulls of 4 x 4 x 8 m inside hit boxes of 5.1 m: the box finds the ship, the hull body
  // gives the point and normal.
  CombatShip::visual_maker = box_visual(Vec3(4, 4, 8));
  CombatShip* me = w.gunner();
  CombatShip* foe = w.still(Vec3(0, 0, -200));
  ASSERT_NE(foe->hull_body(), nullptr);
  w.frame();  // the hull bodies join the physics space
  WeaponSystem* ws = w.weapons(me);
  // (From 30 m out: hull_impact starts its ray a radius behind the origin, which from a
  // hardpoint lies inside the shooter's own hull, and then finds nothing.)
  const WeaponSystem::BeamTrace tr = ws->beam_trace(Vec3(0, 0, -30), Vec3(0, 0, -1), 620.0f);
  EXPECT_EQ(tr.ship, foe);
  EXPECT_NEAR(tr.point.z, -196.0f, 1e-2f);
  EXPECT_NEAR(tr.normal.z, 1.0f, 1e-3f);
  // A ship behind the origin, or past the reach, is not met.
  EXPECT_EQ(ws->beam_trace(Vec3(0, 0, -3), Vec3(0, 0, 1), 620.0f).ship, nullptr);
  EXPECT_EQ(ws->beam_trace(Vec3(0, 0, -3), Vec3(0, 0, -1), 150.0f).ship, nullptr);
  // The same for a ship tested by its sphere: one behind the beam is not met at distance 0.
  CombatShip* behind = w.still(Vec3(0, 0, 60), Faction::HOSTILE, true);
  EXPECT_EQ(ws->beam_trace(Vec3(0, 0, 0), Vec3(0, 0, -1), 150.0f).ship, nullptr);
  EXPECT_EQ(ws->beam_trace(Vec3(0, 0, 0), Vec3(0, 0, 1), 150.0f).ship, behind);
}

TEST(Beam, EndsAtOnceWhenItsShipDiesOrItsVisualGoes) {
  BeamWorld w;
  CombatShip* me = w.gunner();
  WeaponSystem* ws = w.weapons(me);
  ws->firing_primary = true;
  w.frame(40);  // into the spike
  ASSERT_NE(w.phase(me), "idle");
  const Weak<PlainBeam> beam(w.beam_of(me));
  ASSERT_TRUE(beam.is_alive());
  me->is_dead = true;
  w.frame();
  EXPECT_FALSE(beam.is_alive());  // stopped, so it freed itself
  EXPECT_EQ(w.phase(me), "idle");
  EXPECT_FALSE(ws->beam_hum_on());
  EXPECT_FALSE(ws->primary_banks[0].beam_node.is_alive());
  EXPECT_LE(ws->primary_banks[0].cd, 0.0);  // no cooldown

  // A visual freed by someone else ends the shot the same way.
  me->is_dead = false;
  w.frame();
  ASSERT_EQ(w.phase(me), "charge");
  w.beam_of(me)->free_later();
  w.frame();  // freed at the end of this frame
  w.frame();  // found gone
  EXPECT_EQ(w.phase(me), "idle");
  EXPECT_FALSE(ws->beam_hum_on());
  EXPECT_LE(ws->primary_banks[0].cd, 0.0);
  w.frame();
  EXPECT_EQ(w.phase(me), "charge");  // the next shot at once: no cooldown was started
  EXPECT_EQ(w.state->stats.shots_fired, 3);
  EXPECT_TRUE(ws->beam_hum_on());
}

TEST(Beam, TooLittleEnergyKeepsItIdleAndSilent) {
  BeamWorld w;
  CombatShip* me = w.gunner();
  me->weapon_energy = 40.0f;
  WeaponSystem* ws = w.weapons(me);
  ws->firing_primary = true;
  w.frame(3);
  EXPECT_EQ(w.phase(me), "idle");
  EXPECT_EQ(w.beams_in_scene(), 0);
  EXPECT_EQ(ws->beam_hum(), nullptr);
  EXPECT_EQ(w.state->stats.shots_fired, 0);
  me->weapon_energy = 50.0f;
  w.frame();
  EXPECT_EQ(w.phase(me), "charge");
}

TEST(Beam, HitCounting) {
  struct Row {
    const char* name;
    bool player;
    Faction target_side;
    bool capital;
    int hits;
  };
  const Row rows[] = {
      {"the player on a hostile fighter", true, Faction::HOSTILE, false, 1},
      {"the player on a friend", true, Faction::FRIENDLY, false, 0},
      {"the player on a capital: the capital counts", true, Faction::HOSTILE, true, 0},
      {"another ship's beam", false, Faction::HOSTILE, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    BeamWorld w;
    CombatShip* me = w.gunner(r.player);
    CombatShip* t = r.capital ? w.spawn(r.target_side, Vec3(0, 0, -200), {}, {}, false, &w.capital)
                              : w.still(Vec3(0, 0, -200), r.target_side);
    t->flight_external = true;
    WeaponSystem* ws = w.weapons(me);
    ws->firing_primary = true;
    w.frame();
    ws->firing_primary = false;
    while (w.phase(me) != "idle") w.frame();
    EXPECT_EQ(w.fx->bursts.size(), 1u);
    EXPECT_EQ(w.state->stats.shots_hit, r.hits);
  }
}

}  // namespace
}  // namespace vx
