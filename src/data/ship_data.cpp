/*
 * Gives ship records their fallback sizes and their by-name setter. set_field hands the file's one
 * table to set_record_field, which finds the row by name and calls its set_member setter; the
 * member's type then picks the assign_field overload that checks the value before writing.
 */
#include "src/data/ship_data.h"

namespace vx {

// Out of line: inlined into a caller that holds a default entry, g++ 12 takes the unset
// optional's payload for an uninitialised read and warns.
float SubsystemEntry::hit_radius() const { return radius ? *radius : DEFAULT_RADIUS; }
// An unset box gives 16 by 12 by 40 metres; a set one is used whole, never mixed with the default
// by axis.
Vec3 ArmorSection::box_size() const { return box ? *box : DEFAULT_BOX; }

namespace {
using S = ShipData;
// A member without a row here is reported as UNKNOWN_FIELD. Whole-number rows such as
// primary_slots take 3.0 but refuse 2.5.
const RecordField<S> SHIP_FIELDS[] = {
    {"id", &set_member<&S::id>},
    {"display_name", &set_member<&S::display_name>},
    {"ship_class", &set_member<&S::ship_class>},
    {"max_speed", &set_member<&S::max_speed>},
    {"afterburner_speed", &set_member<&S::afterburner_speed>},
    {"accel", &set_member<&S::accel>},
    {"turn_rate", &set_member<&S::turn_rate>},
    {"hull_hp", &set_member<&S::hull_hp>},
    {"shield_per_sector", &set_member<&S::shield_per_sector>},
    {"shield_regen", &set_member<&S::shield_regen>},
    {"weapon_energy_max", &set_member<&S::weapon_energy_max>},
    {"weapon_energy_regen", &set_member<&S::weapon_energy_regen>},
    {"afterburner_fuel", &set_member<&S::afterburner_fuel>},
    {"ab_recharge", &set_member<&S::ab_recharge>},
    {"primary_slots", &set_member<&S::primary_slots>},
    {"secondary_slots", &set_member<&S::secondary_slots>},
    {"default_primaries", &set_member<&S::default_primaries>},
    {"default_secondaries", &set_member<&S::default_secondaries>},
    {"mesh_kind", &set_member<&S::mesh_kind>},
    {"visual_scale", &set_member<&S::visual_scale>},
    {"radius", &set_member<&S::radius>},
    {"is_capital", &set_member<&S::is_capital>},
    {"capital_shield", &set_member<&S::capital_shield>},
    {"countermeasures", &set_member<&S::countermeasures>},
    {"scannable", &set_member<&S::scannable>},
    {"cargo_label", &set_member<&S::cargo_label>},
    {"scan_time", &set_member<&S::scan_time>},
};
}  // namespace

// Setting "id" on a record already in a RecordTable leaves the table's index under the old key.
FieldResult ShipData::set_field(std::string_view name, const Dict& value) {
  return set_record_field(SHIP_FIELDS, *this, name, value);
}

}  // namespace vx
