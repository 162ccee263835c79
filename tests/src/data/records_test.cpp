/*
 * Checks the plain data records for ships and weapons in two steps: what a freshly built record
 * holds, and what happens when a field is written by its name from a Dict value. The second test
 * runs a table of writes against fresh weapon records, then reads accepted values back from a
 * weapon and a ship. Every write reports a FieldResult, so a bad name and a bad value can be told
 * apart.
 */
#include <gtest/gtest.h>

#include "src/data/ship_data.h"
#include "src/data/weapon_data.h"

namespace vx {
namespace {

TEST(Records, UnsetRecordsKeepTheirDefaults) {
  ShipData s;
  EXPECT_EQ(s.display_name, "Unknown");
  EXPECT_EQ(s.ship_class, "assault");
  EXPECT_FLOAT_EQ(s.radius, 6.0f);
  EXPECT_EQ(s.turn_rate, Vec3(2.0f, 1.7f, 2.8f));
  EXPECT_FLOAT_EQ(s.afterburner_speed, 120.0f);
  EXPECT_FLOAT_EQ(s.capital_shield, 600.0f);
  EXPECT_EQ(s.primary_slots, 3);
  EXPECT_EQ(s.mesh_kind, "fighter");
  EXPECT_FLOAT_EQ(s.scan_time, 3.0f);

  WeaponData w;
  EXPECT_EQ(w.display_name, "Weapon");
  EXPECT_EQ(w.kind, WeaponData::Kind::PRIMARY);
  EXPECT_EQ(w.lock_type, WeaponData::LockType::NONE);
  EXPECT_FLOAT_EQ(w.projectile_speed, 400.0f);
  EXPECT_EQ(w.color, rgb(1.0f, 0.6f, 0.2f));
  EXPECT_FLOAT_EQ(w.projectile_size, 0.4f);

  SubsystemEntry sub;
  EXPECT_FLOAT_EQ(sub.hit_radius(), 6.0f);
  ArmorSection sec;
  EXPECT_EQ(sec.box_size(), Vec3(16.0f, 12.0f, 40.0f));
}

TEST(Records, FieldsSetByNameTakeOnlyTheirOwnType) {
  struct Case {
    const char* name;
    Dict value;
    FieldResult want;
  };
  // Nothing is converted to fit: "2.5" is not parsed as a number, 6.5 is not rounded to a count,
  // and 1 does not pass for true. An enum number outside its range, such as 3 or -1 for lock_type,
  // also counts as WRONG_TYPE.
  const Case cases[] = {
      {"projectile_life", 2.5, FieldResult::SET},
      {"projectile_life", "2.5", FieldResult::WRONG_TYPE},
      {"projectiles_per_shot", 6, FieldResult::SET},
      {"projectiles_per_shot", 6.5, FieldResult::WRONG_TYPE},
      {"is_beam", true, FieldResult::SET},
      {"is_beam", 1, FieldResult::WRONG_TYPE},
      {"role", "Siege bomb", FieldResult::SET},
      {"color", Dict::array({0.1, 0.2, 0.3}), FieldResult::SET},
      {"color", Dict::array({0.1, 0.2}), FieldResult::WRONG_TYPE},
      {"lock_type", 2, FieldResult::SET},
      {"lock_type", 3, FieldResult::WRONG_TYPE},
      {"lock_type", -1, FieldResult::WRONG_TYPE},
      {"kind", 1, FieldResult::SET},
      {"projectile_lif", 2.5, FieldResult::UNKNOWN_FIELD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value.dump());
    WeaponData w;
    // An untouched twin supplies the expected values, so a refused write is compared with the
    // defaults without repeating them here.
    const WeaponData before;
    EXPECT_EQ(w.set_field(c.name, c.value), c.want);
    if (c.want != FieldResult::SET) {
      EXPECT_FLOAT_EQ(w.projectile_life, before.projectile_life);
      EXPECT_EQ(w.lock_type, before.lock_type);
      EXPECT_EQ(w.color, before.color);
    }
  }

  WeaponData w;
  ASSERT_EQ(w.set_field("color", Dict::array({0.1, 0.2, 0.3})), FieldResult::SET);
  EXPECT_EQ(w.color, rgb(0.1f, 0.2f, 0.3f));  // alpha left out stays opaque
  ASSERT_EQ(w.set_field("lock_type", 2), FieldResult::SET);
  EXPECT_EQ(w.lock_type, WeaponData::LockType::ASPECT);

  ShipData s;
  // Whole numbers are accepted for float components.
  EXPECT_EQ(s.set_field("turn_rate", Dict::array({1, 2, 3})), FieldResult::SET);
  EXPECT_EQ(s.turn_rate, Vec3(1, 2, 3));
  // An empty name is still a string, so it keeps its place in the list.
  EXPECT_EQ(s.set_field("default_primaries", Dict::array({"pulse_cannon", ""})),
            FieldResult::SET);
  EXPECT_EQ(s.default_primaries, (std::vector<std::string>{"pulse_cannon", ""}));
  // One bad element refuses the whole list. The size stays 2 from the write before; keeping only
  // the valid first element would give 1.
  EXPECT_EQ(s.set_field("default_primaries", Dict::array({"pulse_cannon", 3})),
            FieldResult::WRONG_TYPE);
  EXPECT_EQ(s.default_primaries.size(), 2u);
  // Capital layouts are typed lists built in code, not settable by name.
  EXPECT_EQ(s.set_field("subsystems", Dict::array()), FieldResult::UNKNOWN_FIELD);
}

}  // namespace
}  // namespace vx
