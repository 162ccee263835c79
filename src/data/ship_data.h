#pragma once
// ShipData: the stat record of one class of ship, station, ground building or cargo pod.
//
// Filled once at start by GameData and read-only afterwards: every live ship points at its
// record (CombatShip::data) for the whole run. Lengths in metres, speeds in m/s, times in
// seconds, angles in radians unless a field says degrees.
// What it does not do: hold live state. Ships copy what they change (a subsystem entry is
// copied before a rig marker replaces its offset).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/math/math.h"
#include "src/data/record_fields.h"

namespace vx {

// An engine, turret or shield generator of a capital ship.
struct SubsystemEntry {
  static constexpr float DEFAULT_RADIUS = 6.0f;

  std::string id;    // "engine_1", "turret_3": also the name of the matching rig marker
  std::string type{};  // "engine", "turret" or "shield_gen"
  Vec3 offset{0.0f};  // ship space, metres; a rig marker of the same id replaces it
  float hp = 0.0f;    // before the difficulty and subsystem scales
  std::optional<float> radius{};  // hit sphere, metres
  bool is_turret = false;

  float hit_radius() const;
};

// An armour section ("bow", "center", "stern") of a capital ship.
struct ArmorSection {
  static inline const Vec3 DEFAULT_BOX{16.0f, 12.0f, 40.0f};

  std::string id;
  float hp = 0.0f;
  Vec3 offset{0.0f};
  std::optional<Vec3> box{};  // full width, height, length of the section's collider

  Vec3 box_size() const;
};

struct ShipData {
  std::string id;
  std::string display_name = "Unknown";  // passes through Loc when shown
  std::string ship_class = "assault";    // role word: interceptor, assault, ..., capital, station

  // Flight
  float max_speed = 70.0f;          // m/s, before the flight model's factors
  float afterburner_speed = 120.0f;  // m/s
  float accel = 45.0f;               // m/s²
  Vec3 turn_rate{2.0f, 1.7f, 2.8f};  // pitch, yaw, roll in rad/s

  // Defense
  float hull_hp = 320.0f;  // capitals carry 1.0 here and their hull in armor_sections
  float shield_per_sector = 150.0f;  // each of four sectors; 0 = no shield
  float shield_regen = 22.0f;        // points per second

  // Energy
  float weapon_energy_max = 100.0f;
  float weapon_energy_regen = 25.0f;  // per second
  float afterburner_fuel = 100.0f;
  float ab_recharge = 10.0f;  // fuel per second

  // Hardpoints
  int primary_slots = 3;
  int secondary_slots = 2;
  std::vector<std::string> default_primaries{};    // weapon id per slot, slot order
  std::vector<std::string> default_secondaries{};  // weapon id per slot, slot order

  // Visual / scale
  std::string mesh_kind = "fighter";  // model and rig key
  float visual_scale = 1.0f;
  float radius = 6.0f;  // metres: spacing, hit tests, grids, effect sizes, camera distances

  // Capital
  bool is_capital = false;
  std::vector<SubsystemEntry> subsystems{};
  std::vector<ArmorSection> armor_sections{};
  float capital_shield = 600.0f;

  // Systems / scan
  int countermeasures = 0;  // flares carried
  bool scannable = false;
  std::string cargo_label{};
  float scan_time = 3.0f;  // seconds

  // Sets a field by its name (the names above) from a value of its type. Unknown names and
  // values of the wrong type change nothing and say which. subsystems and armor_sections are
  // not settable this way.
  FieldResult set_field(std::string_view name, const Dict& value);
};

}  // namespace vx
