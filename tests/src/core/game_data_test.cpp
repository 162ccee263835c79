/*
 * Checks the weapon and ship tables that GameData has ready as soon as it is constructed, with no
 * scene tree around it. Most tests build a fresh GameData, look records up by id and compare
 * fields with numbers written out by hand. Two lookup helpers find a subsystem or an armor section
 * inside a ship. The resizing of capital ships is covered twice: on the finished tables, and on a
 * small hand-made record where the factor is easy to follow. The last test also ties the two
 * tables together, since ships name weapons by id.
 */
#include "src/core/game_data.h"

#include <gtest/gtest.h>
#include "tests/support/math_expect.h"

namespace vx {
namespace {

// The result points into the ship's own list, so it holds only while that ship lives and the list
// is not changed. An id that is not found gives null.
const SubsystemEntry* find_sub(const ShipData& s, const std::string& id) {
  for (const SubsystemEntry& e : s.subsystems)
    if (e.id == id) return &e;
  return nullptr;
}
const ArmorSection* find_section(const ShipData& s, const std::string& id) {
  for (const ArmorSection& e : s.armor_sections)
    if (e.id == id) return &e;
  return nullptr;
}

TEST(GameData, TablesAreBuiltInOrderAndEveryExtraLands) {
  GameData gd;
  // A misspelt extra key would otherwise leave a default in place without a sound.
  EXPECT_TRUE(gd.build_problems().empty());
  // The key list is compared whole, so adding, dropping or moving a weapon fails here until this
  // list is changed to match.
  EXPECT_EQ(gd.weapons().keys(),
            (std::vector<std::string>{"pulse_cannon", "heavy_blaster", "mass_driver", "flux_beam",
                                      "helios_beam", "turret_pulse", "turret_trainer",
                                      "arcade_pulse", "rocket_dumb", "missile_heat",
                                      "missile_aspect", "swarm_pod", "guided_missile",
                                      "torpedo"}));
  // The tech room pages through ships in this order.
  EXPECT_EQ(gd.ships().keys(),
            (std::vector<std::string>{
                "fighter_interceptor", "fighter_assault", "fighter_heavy", "bomber", "transport",
                "drone_kamikaze", "cap_corvette", "cargo_container", "terran_hangar",
                "terran_factory", "terran_turret", "terran_powergen", "terran_radar",
                "station_drum", "station_shipyard", "support", "cap_destroyer"}));
}

TEST(GameData, UnknownAndEmptyIdsGiveNothing) {
  GameData gd;
  EXPECT_EQ(gd.get_ship(""), nullptr);
  EXPECT_EQ(gd.get_ship("fighter_x"), nullptr);
  EXPECT_EQ(gd.get_weapon(""), nullptr);
  EXPECT_EQ(gd.get_weapon("Pulse_Cannon"), nullptr);  // ids are exact, lower case
  // ASSERT rather than EXPECT: the next line reads through the pointer, so the test has to stop
  // here on null.
  ASSERT_NE(gd.get_ship("fighter_assault"), nullptr);
  EXPECT_EQ(gd.get_ship("fighter_assault")->id, "fighter_assault");
}

// By the rule worked through in ResizeScalesOnlyWhatIsGiven, the radius ends up as half the hull
// length: 45 goes with a hull of 90 units, and the destroyer's 200 with one of 400.
TEST(GameData, CapitalsAreResizedToTheirHullLength) {
  GameData gd;
  const ShipData* corvette = gd.get_ship("cap_corvette");
  ASSERT_NE(corvette, nullptr);
  EXPECT_FLOAT_EQ(corvette->radius, 45.0f);
  const SubsystemEntry* engine = find_sub(*corvette, "engine_1");
  ASSERT_NE(engine, nullptr);
  expect_vec(engine->offset, {0, 0, 33}, 1e-3f);
  // This engine has a radius of its own, which grows with the hull. Without one, hit_radius()
  // would give its fixed fallback of 6.
  EXPECT_NEAR(engine->hit_radius(), 15.6f, 1e-4f);
  EXPECT_FLOAT_EQ(engine->hp, 900.0f);  // hit points do not scale
  expect_vec(find_section(*corvette, "bow")->offset, {0, 0, -30}, 1e-3f);
  EXPECT_FALSE(find_section(*corvette, "bow")->box.has_value());  // absent stays absent
  expect_vec(find_sub(*corvette, "turret_2")->offset, {-6, 3.6f, -12}, 1e-3f);
  EXPECT_EQ(corvette->subsystems.size(), 5u);

  const ShipData* destroyer = gd.get_ship("cap_destroyer");
  ASSERT_NE(destroyer, nullptr);
  EXPECT_FLOAT_EQ(destroyer->radius, 200.0f);
  const ArmorSection* center = find_section(*destroyer, "center");
  ASSERT_NE(center, nullptr);
  // Unlike the corvette's bow, this section has a box. The check must come before the dereference
  // below, because reading an empty optional is undefined behavior.
  ASSERT_TRUE(center->box.has_value());
  // The depth is a repeating fraction written to three places, which is why the tolerance is 1e-3
  // and not an exact match.
  expect_vec(*center->box, {40, 32, 106.667f}, 1e-3f);
  EXPECT_FLOAT_EQ(center->hp, 3600.0f);
  expect_vec(find_sub(*destroyer, "turret_8")->offset, {0, -16, 53.333f}, 1e-3f);
  EXPECT_NEAR(find_sub(*destroyer, "engine_2")->hit_radius(), 24.0f, 1e-4f);
  EXPECT_EQ(destroyer->subsystems.size(), 10u);

  for (const ShipData* cap : {corvette, destroyer}) {
    SCOPED_TRACE(cap->id);
    EXPECT_TRUE(cap->is_capital);
    EXPECT_FLOAT_EQ(cap->hull_hp, 1.0f);
    EXPECT_FLOAT_EQ(cap->capital_shield, 0.0f);
    EXPECT_FLOAT_EQ(cap->shield_per_sector, 150.0f);  // the record default
  }
}

// The factor is the wanted length over the present one, taken as twice the radius: 40 / (2 * 10) =
// 2. Radius, offsets and box double, while the section's 50 hit points stay.
TEST(GameData, ResizeScalesOnlyWhatIsGiven) {
  ShipData s;
  s.radius = 10.0f;
  s.subsystems.push_back({"engine_1", "engine", {0, 0, 10}, 100, std::nullopt, false});
  s.armor_sections.push_back({"bow", 50, {0, 0, -5}, Vec3(2, 4, 6)});
  GameData::_resize_capital(s, 40.0f);  // f = 2
  EXPECT_FLOAT_EQ(s.radius, 20.0f);
  expect_vec(s.subsystems[0].offset, {0, 0, 20}, 1e-3f);
  // The missing radius must not be filled in by the resize. hit_radius() therefore still gives the
  // plain fallback of 6, not 12.
  EXPECT_FALSE(s.subsystems[0].radius.has_value());
  EXPECT_FLOAT_EQ(s.subsystems[0].hit_radius(), 6.0f);
  expect_vec(*s.armor_sections[0].box, {4, 8, 12}, 1e-3f);
  EXPECT_FLOAT_EQ(s.armor_sections[0].hp, 50.0f);
}

TEST(GameData, ExtrasStructuresAndCrossTableRules) {
  GameData gd;
  using Lock = WeaponData::LockType;
  const WeaponData* heat = gd.get_weapon("missile_heat");
  ASSERT_NE(heat, nullptr);
  EXPECT_EQ(heat->kind, WeaponData::Kind::SECONDARY);
  EXPECT_EQ(heat->lock_type, Lock::HEAT);
  EXPECT_FLOAT_EQ(heat->lock_time, 1.0f);
  EXPECT_FLOAT_EQ(heat->turn_rate, 3.9f);
  EXPECT_EQ(heat->ammo, 20);
  EXPECT_FLOAT_EQ(heat->energy_cost, 0.0f);

  const WeaponData* swarm = gd.get_weapon("swarm_pod");
  EXPECT_EQ(swarm->projectiles_per_shot, 6);
  EXPECT_FLOAT_EQ(swarm->spread_deg, 12.0f);
  EXPECT_FLOAT_EQ(swarm->lock_time, 0.6f);

  const WeaponData* torp = gd.get_weapon("torpedo");
  EXPECT_TRUE(torp->anti_capital);
  EXPECT_EQ(torp->lock_type, Lock::ASPECT);
  EXPECT_FLOAT_EQ(torp->max_range, 900.0f);
  // A torpedo does nothing to shields; its whole effect is on the hull.
  EXPECT_FLOAT_EQ(torp->damage_shield, 0.0f);
  EXPECT_FLOAT_EQ(torp->damage_hull, 1100.0f);
  EXPECT_FLOAT_EQ(torp->armor_pierce, 1.0f);

  const WeaponData* wasp = gd.get_weapon("guided_missile");
  // Steered by the player, so it needs no lock.
  EXPECT_TRUE(wasp->player_guided);
  EXPECT_EQ(wasp->lock_type, Lock::NONE);
  EXPECT_FLOAT_EQ(wasp->projectile_life, 27.0f);

  const WeaponData* helios = gd.get_weapon("helios_beam");
  EXPECT_TRUE(helios->is_beam);
  EXPECT_FLOAT_EQ(helios->max_range, 620.0f);
  EXPECT_FLOAT_EQ(helios->energy_cost, 46.0f);
  EXPECT_EQ(helios->fire_sound, "");  // the weapon system picks one

  const WeaponData* flux = gd.get_weapon("flux_beam");
  EXPECT_EQ(flux->display_name, "Flux Lance");
  EXPECT_FALSE(flux->is_beam);  // a fast bolt despite the id
  EXPECT_EQ(flux->fire_sound, "plasma_shot");

  for (const WeaponData& w : gd.weapons()) {
    SCOPED_TRACE(w.id);
    // The flag is the expected value of both checks below, so they work in both directions: the
    // two turret weapons must have no role or description, and every other weapon must have both.
    const bool turret = w.id == "turret_pulse" || w.id == "turret_trainer";
    EXPECT_EQ(w.role.empty(), turret);
    EXPECT_EQ(w.description.empty(), turret);
    if (w.kind == WeaponData::Kind::SECONDARY) {
      EXPECT_FLOAT_EQ(w.energy_cost, 0.0f);
    }
  }

  // Structures: static and unshielded, but the record's other defaults stand.
  const ShipData* radar = gd.get_ship("terran_radar");
  EXPECT_FLOAT_EQ(radar->max_speed, 0.0f);
  EXPECT_FLOAT_EQ(radar->afterburner_speed, 120.0f);
  EXPECT_FLOAT_EQ(radar->shield_per_sector, 0.0f);
  EXPECT_FLOAT_EQ(radar->shield_regen, 22.0f);
  EXPECT_EQ(radar->turn_rate, Vec3(0.0f));
  EXPECT_EQ(gd.get_ship("station_drum")->mesh_kind, "drumstation");
  const ShipData* yard = gd.get_ship("station_shipyard");
  // The shipyard is unshielded like the radar but has speed, acceleration and turn rates, so the
  // structures do not all share one set of movement values.
  EXPECT_FLOAT_EQ(yard->max_speed, 50.0f);
  EXPECT_FLOAT_EQ(yard->accel, 14.0f);
  EXPECT_EQ(yard->turn_rate, Vec3(0.7f, 0.7f, 0.45f));
  EXPECT_FLOAT_EQ(yard->shield_per_sector, 0.0f);

  const ShipData* pod = gd.get_ship("cargo_container");
  EXPECT_EQ(pod->cargo_label, "Unknown cargo");
  EXPECT_FALSE(pod->scannable);
  EXPECT_FLOAT_EQ(pod->hull_hp, 140.0f);
  EXPECT_FLOAT_EQ(pod->afterburner_speed, 120.0f);

  // Every default weapon a ship names is in the weapon table.
  for (const ShipData& s : gd.ships()) {
    // Pointers to the two lists let one loop cover both banks without copying them.
    for (const auto* list : {&s.default_primaries, &s.default_secondaries})
      for (const std::string& id : *list)
        EXPECT_NE(gd.get_weapon(id), nullptr) << s.id << " " << id;
    // A ship may leave slots empty but may not name more weapons than it has slots. The cast
    // avoids comparing a signed count with an unsigned size.
    EXPECT_LE(int(s.default_primaries.size()), s.primary_slots) << s.id;
    EXPECT_LE(int(s.default_secondaries.size()), s.secondary_slots) << s.id;
  }
}

}  // namespace
}  // namespace vx
