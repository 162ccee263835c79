#pragma once
// WeaponData: the stat record of one gun, beam, rocket, missile or torpedo.
//
// Filled once at start by GameData and read-only afterwards; weapon banks, projectiles, the
// loadout screens and the HUD point at it (a bolt keeps the record, never a copy).
// Lengths in metres, speeds in m/s, times in seconds, angles in radians unless a field says
// degrees.
#include <string>
#include <string_view>

#include "engine/core/dict.h"
#include "engine/math/math.h"
#include "src/data/record_fields.h"

namespace vx {

struct WeaponData {
  // Code and data compare these by their numeric values.
  enum class Kind : int { PRIMARY = 0, SECONDARY = 1, COUNT_ };
  enum class LockType : int { NONE = 0, HEAT = 1, ASPECT = 2, COUNT_ };

  std::string id;
  std::string display_name = "Weapon";
  Kind kind = Kind::PRIMARY;  // gun slot or launcher slot

  // Damage
  float damage_shield = 8.0f;  // per projectile, to a shield sector
  float damage_hull = 5.0f;    // per projectile, to the hull
  float blast_radius = 0.0f;   // metres; above 0 a hit splashes every non-allied ship in it
  float armor_pierce = 0.0f;   // 0..1: share of hull damage passing a depleted shield

  // Description (loadout, unlocks)
  std::string role{};
  std::string description{};

  // Firing
  float fire_rate = 6.0f;  // shots per second; a bank's cooldown is 1 / max(rate, 0.1)
  float projectile_speed = 400.0f;  // m/s; also the lead calculation's speed
  float projectile_life = 4.0f;     // seconds
  int projectiles_per_shot = 1;
  float spread_deg = 0.0f;  // degrees
  float max_range = 0.0f;   // metres from the launch point, 0 = none

  // Cost / ammo
  float energy_cost = 2.0f;  // weapon energy per shot per fitted slot
  int ammo = 0;              // rounds per fitted launcher; 0 for energy guns

  // Lock (secondary)
  LockType lock_type = LockType::NONE;
  float lock_time = 1.5f;  // seconds
  float turn_rate = 3.0f;  // homing turn rate, rad/s
  bool anti_capital = false;
  bool player_guided = false;

  // Visual
  bool is_beam = false;
  Color color = rgb(1.0f, 0.6f, 0.2f);
  float projectile_size = 0.4f;  // metres: drawn size and hit margin (at least 0.4 in tests)

  // Audio: empty leaves the choice to the weapon system (by damage)
  std::string fire_sound{};

  // Sets a field by its name (the names above) from a value of its type; enumerations take
  // their numeric value. Unknown names and wrong types change nothing and say which.
  FieldResult set_field(std::string_view name, const Dict& value);
};

}  // namespace vx
