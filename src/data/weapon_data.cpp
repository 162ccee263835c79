/*
 * Lets weapon records be filled by field name: set_field searches one static table, and the
 * matching row's setter checks the value's type before it writes.
 */
#include "src/data/weapon_data.h"

namespace vx {

namespace {
using W = WeaponData;
// Every member of WeaponData has a row, so a new one needs its own to be settable. The kind row
// accepts 0 or 1 and lock_type 0 to 2; 3 or 1.5 is refused. A color of three numbers gets alpha 1.
const RecordField<W> WEAPON_FIELDS[] = {
    {"id", &set_member<&W::id>},
    {"display_name", &set_member<&W::display_name>},
    {"kind", &set_member<&W::kind>},
    {"damage_shield", &set_member<&W::damage_shield>},
    {"damage_hull", &set_member<&W::damage_hull>},
    {"blast_radius", &set_member<&W::blast_radius>},
    {"armor_pierce", &set_member<&W::armor_pierce>},
    {"role", &set_member<&W::role>},
    {"description", &set_member<&W::description>},
    {"fire_rate", &set_member<&W::fire_rate>},
    {"projectile_speed", &set_member<&W::projectile_speed>},
    {"projectile_life", &set_member<&W::projectile_life>},
    {"projectiles_per_shot", &set_member<&W::projectiles_per_shot>},
    {"spread_deg", &set_member<&W::spread_deg>},
    {"max_range", &set_member<&W::max_range>},
    {"energy_cost", &set_member<&W::energy_cost>},
    {"ammo", &set_member<&W::ammo>},
    {"lock_type", &set_member<&W::lock_type>},
    {"lock_time", &set_member<&W::lock_time>},
    {"turn_rate", &set_member<&W::turn_rate>},
    {"anti_capital", &set_member<&W::anti_capital>},
    {"player_guided", &set_member<&W::player_guided>},
    {"is_beam", &set_member<&W::is_beam>},
    {"color", &set_member<&W::color>},
    {"projectile_size", &set_member<&W::projectile_size>},
    {"fire_sound", &set_member<&W::fire_sound>},
};
}  // namespace

// Only types are checked, not sense: a negative fire_rate is stored as given.
FieldResult WeaponData::set_field(std::string_view name, const Dict& value) {
  return set_record_field(WEAPON_FIELDS, *this, name, value);
}

}  // namespace vx
