/*
 * Fills two tables, weapons and ships, with the fixed records of the game as the GameData node is
 * constructed. Weapon rows pass through a helper that sets the less common fields by name and
 * collects any that fail in problems_. Ship rows go in directly or through a helper for
 * structures, and a few are then changed in place: the shipyard gets its movement back and the two
 * capitals are scaled to their length. Those changes look the records up by id, so they have to
 * come after the rows.
 */
#include "src/core/game_data.h"

#include <cstdio>
#include <memory>

namespace vx {

namespace {

using Kind = WeaponData::Kind;
using Lock = WeaponData::LockType;

// R needs an id and a set_field that returns a FieldResult. A bad entry is reported and skipped,
// and the loop goes on, so one run shows all the mistakes of a row.
template <class R>
void apply_extras(R& record, const char* table, const Dict& extras,
                  std::vector<std::string>& problems) {
  for (auto it = extras.begin(); it != extras.end(); ++it) {
    FieldResult r = record.set_field(it.key(), it.value());
    if (r == FieldResult::SET) continue;
    char msg[256];
    std::snprintf(msg, sizeof msg, "GameData: %s '%s': extra '%s' %s", table, record.id.c_str(),
                  it.key().c_str(),
                  r == FieldResult::UNKNOWN_FIELD ? "names no field" : "has the wrong type");
    std::fprintf(stderr, "%s\n", msg);
    // The same text is kept in the list as well as printed, so the problems can still be read
    // after construction.
    problems.emplace_back(msg);
  }
}

}  // namespace

// Ship rows refer to weapons by id text alone, and neither builder checks those ids against the
// weapon table. Renaming a weapon therefore means changing the ship rows that carry it too.
GameData::GameData() : Node("GameData") {
  _build_weapons();
  _build_ships();
}

void GameData::_build_weapons() {
  // A row names the columns every weapon gives; the rest come as extras, set by field name,
  // so a misspelt key is reported instead of leaving a default in place.
  auto add = [this](WeaponData row, const Dict& extras, const char* description) {
    // The row is moved to the heap before the extras are applied, so set_field works on the record
    // that is stored. After the put below, w is empty and must not be used.
    auto w = std::make_unique<WeaponData>(std::move(row));
    apply_extras(*w, "weapon", extras, problems_);
    // A null description leaves the field at its default, as the two turret guns do.
    if (description) w->description = description;
    weapons_.put(std::move(w));
  };

  // The primaries in this table have ammo 0, and those meant for a player's weapon energy carry an
  // energy_cost. The secondaries are the reverse, with an ammo count and an energy cost of 0.
  add({.id = "pulse_cannon", .display_name = "Pulse Cannon", .kind = Kind::PRIMARY,
       .damage_shield = 8, .damage_hull = 5, .fire_rate = 6.0f, .projectile_speed = 320,
       .energy_cost = 2.4f, .ammo = 0, .color = rgb(0.4f, 0.8f, 1.0f)},
      {{"projectile_life", 2.0}, {"armor_pierce", 0.1}, {"role", "Balanced"},
       {"fire_sound", "fire_primary"}},
      "A quick, light repeater that never lets you down. Every bolt takes a little off shields "
      "and hull alike, so it is never the wrong gun to carry.");
  add({.id = "heavy_blaster", .display_name = "Heavy Blaster", .kind = Kind::PRIMARY,
       .damage_shield = 14, .damage_hull = 18, .fire_rate = 2.0f, .projectile_speed = 230,
       .energy_cost = 8, .ammo = 0, .color = rgb(1.0f, 0.5f, 0.2f)},
      {{"projectile_size", 0.7}, {"projectile_life", 2.5}, {"armor_pierce", 0.3},
       {"role", "Anti-hull"}, {"fire_sound", "heavy_plasma_shot"}},
      "Slow bolts of dense plasma that land hard. Part of their hull damage soaks through a "
      "standing shield, but every shot drinks deep from your weapon energy.");
  add({.id = "mass_driver", .display_name = "Mass Driver", .kind = Kind::PRIMARY,
       .damage_shield = 4, .damage_hull = 22, .fire_rate = 3.0f, .projectile_speed = 540,
       .energy_cost = 5.6f, .ammo = 0, .color = rgb(0.9f, 0.9f, 0.6f)},
      {{"projectile_size", 0.5}, {"projectile_life", 2.5}, {"armor_pierce", 0.6},
       {"role", "Kinetic"}, {"fire_sound", "fire_mass"}},
      "Throws a solid slug at tremendous speed. A fresh shield turns it aside, but as the "
      "shield thins the slug drives deeper and deeper into the hull. On its own it is poor at "
      "stripping shields.");
  // In spite of its id this row does not set is_beam. It is an ordinary projectile with a very
  // high speed and a life of its own, unlike helios_beam below.
  add({.id = "flux_beam", .display_name = "Flux Lance", .kind = Kind::PRIMARY,
       .damage_shield = 26, .damage_hull = 4, .fire_rate = 4.0f, .projectile_speed = 860,
       .energy_cost = 9.6f, .ammo = 0, .color = rgb(0.7f, 0.3f, 1.0f)},
      {{"projectile_size", 0.45}, {"projectile_life", 2.0}, {"armor_pierce", 0.0},
       {"role", "Shield Disruptor"}, {"fire_sound", "plasma_shot"}},
      "A lance of ionised energy that arrives almost the moment you fire. It tears shields "
      "apart yet barely marks bare armour: pair it with a kinetic gun to finish the job.");
  // The reach comes from max_range, and projectile_life is left at its default. One shot takes 46
  // energy: fighter_interceptor holds 80 and is left with 34, too little for a second shot until
  // it recharges, while the 140 of fighter_heavy covers three shots, 138 in all.
  add({.id = "helios_beam", .display_name = "Helios Lance", .kind = Kind::PRIMARY,
       .damage_shield = 90, .damage_hull = 130, .fire_rate = 0.5f, .projectile_speed = 4000,
       .energy_cost = 46.0f, .ammo = 0, .color = rgb(1.0f, 0.16f, 0.1f)},
      {{"is_beam", true}, {"max_range", 620.0}, {"role", "Pulse laser"}},
      "A capital ship's heavy laser cut down to fit a fighter mount. It warms to a faint glow, "
      "drives one white-hot needle into whatever sits under the reticle, throwing molten "
      "sparks off the hull, then fades while it recharges. Each shot hits enormously hard and "
      "costs an enormous amount of energy.");
  add({.id = "turret_pulse", .display_name = "Turret", .kind = Kind::PRIMARY,
       .damage_shield = 3.5f, .damage_hull = 4.5f, .fire_rate = 1.5f, .projectile_speed = 140,
       .energy_cost = 0, .ammo = 0, .color = rgb(1.0f, 0.55f, 0.2f)},
      {{"projectile_size", 0.55}, {"projectile_life", 6.0}}, nullptr);
  // Identical to turret_pulse except for the id, the name and the damage, which is less than a
  // tenth as much. A change to the speed, life or size of one has to be repeated in the other if
  // they are to keep flying alike.
  add({.id = "turret_trainer", .display_name = "Training Turret", .kind = Kind::PRIMARY,
       .damage_shield = 0.3f, .damage_hull = 0.4f, .fire_rate = 1.5f, .projectile_speed = 140,
       .energy_cost = 0, .ammo = 0, .color = rgb(1.0f, 0.55f, 0.2f)},
      {{"projectile_size", 0.55}, {"projectile_life", 6.0}}, nullptr);
  add({.id = "arcade_pulse", .display_name = "Arcade Pulse", .kind = Kind::PRIMARY,
       .damage_shield = 7, .damage_hull = 6, .fire_rate = 7.0f, .projectile_speed = 360,
       .energy_cost = 0, .ammo = 0, .color = rgb(1.0f, 0.26f, 0.22f)},
      {{"projectile_life", 2.2}, {"armor_pierce", 0.1}, {"role", "Arcade"},
       {"fire_sound", "fire_primary"}},
      "A light energy repeater with a very high rate of fire.");
  // Neither lock_type nor projectile_life is given, so both follow the defaults of WeaponData. The
  // words "needs no lock" depend on that default.
  add({.id = "rocket_dumb", .display_name = "Hammerhead Rocket", .kind = Kind::SECONDARY,
       .damage_shield = 40, .damage_hull = 60, .fire_rate = 4.5f, .projectile_speed = 600,
       .energy_cost = 0, .ammo = 40, .color = rgb(1.0f, 0.7f, 0.3f)},
      {{"projectile_size", 0.4}, {"armor_pierce", 0.5}, {"role", "Kinetic warhead"}},
      "An unguided rocket that needs no lock. Its warhead does heavy hull damage and bites "
      "harder once the target's shield has worn down.");
  // The lock type is cast to int because a scoped enum does not turn into a number by itself.
  // Compared with missile_aspect, this one locks in half the time and turns faster but does less
  // damage, which is what the two descriptions tell the player.
  add({.id = "missile_heat", .display_name = "Tracer (Heat)", .kind = Kind::SECONDARY,
       .damage_shield = 50, .damage_hull = 70, .fire_rate = 1.0f, .projectile_speed = 110,
       .energy_cost = 0, .ammo = 20, .color = rgb(1.0f, 0.4f, 0.2f)},
      {{"lock_type", int(Lock::HEAT)}, {"lock_time", 1.0}, {"turn_rate", 3.9},
       {"projectile_size", 0.7}, {"projectile_life", 8.0}, {"armor_pierce", 0.15},
       {"role", "Balanced (heat-seeking)"}},
      "The standard dogfight missile: quick to lock, quick in flight, and even-handed against "
      "shields and hull.");
  add({.id = "missile_aspect", .display_name = "Spear (Aspect)", .kind = Kind::SECONDARY,
       .damage_shield = 60, .damage_hull = 90, .fire_rate = 0.8f, .projectile_speed = 95,
       .energy_cost = 0, .ammo = 16, .color = rgb(0.3f, 1.0f, 0.6f)},
      {{"lock_type", int(Lock::ASPECT)}, {"lock_time", 2.0}, {"turn_rate", 3.2},
       {"projectile_size", 0.8}, {"projectile_life", 8.0}, {"armor_pierce", 0.3},
       {"role", "Anti-hull (aspect-lock)"}},
      "A heavy missile that takes longer to lock but strikes the hull hard, and a fair share "
      "of its punch gets through shields.");
  // The description says "six", which repeats projectiles_per_shot, so the two must be changed
  // together.
  add({.id = "swarm_pod", .display_name = "Swarm Pod", .kind = Kind::SECONDARY,
       .damage_shield = 20, .damage_hull = 6, .fire_rate = 0.8f, .projectile_speed = 130,
       .energy_cost = 0, .ammo = 8, .color = rgb(1.0f, 0.8f, 0.4f)},
      {{"lock_type", int(Lock::HEAT)}, {"lock_time", 0.6}, {"turn_rate", 4.6},
       {"projectiles_per_shot", 6}, {"spread_deg", 12.0}, {"projectile_size", 0.35},
       {"projectile_life", 5.0}, {"armor_pierce", 0.0}, {"role", "Anti-shield (swarm)"}},
      "Releases six small seekers that scatter, then close in on the target from every side, "
      "so a flare seldom draws off more than one of them. They scrub shields away but barely "
      "scratch the hull.");
  add({.id = "guided_missile", .display_name = "Wasp (Manual-Guided)", .kind = Kind::SECONDARY,
       .damage_shield = 140, .damage_hull = 460, .fire_rate = 0.5f, .projectile_speed = 88,
       .energy_cost = 0, .ammo = 4, .color = rgb(0.5f, 0.9f, 1.0f)},
      {{"lock_type", int(Lock::NONE)}, {"player_guided", true}, {"turn_rate", 6.0},
       {"projectile_size", 0.9}, {"projectile_life", 27.0}, {"armor_pierce", 0.7},
       {"role", "Player-piloted warhead"}},
      "On launch your view jumps to the missile and you fly it into the target yourself with "
      "the mouse, like a tiny remote-piloted craft. It needs no lock and hits with enormous "
      "force.");
  // The description rests on numbers kept elsewhere. The armor sections of cap_corvette add up to
  // 4200, and 4200 / 1100 is 3.8, hence "about four". Speed 27 over a life of 35 would cover 945,
  // so the max_range of 900 is reached first.
  add({.id = "torpedo", .display_name = "Leviathan Torpedo", .kind = Kind::SECONDARY,
       .damage_shield = 0, .damage_hull = 1100, .fire_rate = 0.5f, .projectile_speed = 27,
       .energy_cost = 0, .ammo = 6, .color = rgb(0.5f, 0.6f, 1.0f)},
      {{"lock_type", int(Lock::ASPECT)}, {"lock_time", 3.0}, {"turn_rate", 1.2},
       {"anti_capital", true}, {"projectile_size", 1.4}, {"projectile_life", 35.0},
       {"max_range", 900.0}, {"armor_pierce", 1.0}, {"role", "Siege bomb"}},
      "A slow siege weapon with a short reach. It ignores shields and detonates for massive "
      "hull damage; about four of them break a corvette. It locks onto any target but cannot "
      "fly past its lock radius, where it burns out and explodes, and a well-placed gun hit "
      "can shoot it down on the way in.");
}

// Each row names its fields; a field a row leaves out keeps the default of ShipData or
// WeaponData (src/data/), which is why a row reads without a legend.
void GameData::_build_ships() {
  // Designated initialisers must follow the order in which ShipData declares its fields, so a
  // field added to a row has to go in its declared place or the row does not compile.
  auto add_ship = [this](ShipData row) {
    ships_.put(std::make_unique<ShipData>(std::move(row)));
  };
  // Ground buildings and stations: they do not fly and carry no shield, whatever the row says.
  auto add_structure = [&](ShipData row) {
    // These assignments come after the row is built, so they win over anything it gave. A
    // structure that should move has to be changed after it is stored, as station_shipyard is
    // further down.
    row.max_speed = 0.0f;
    row.accel = 0.0f;
    row.turn_rate = Vec3(0.0f);
    row.shield_per_sector = 0.0f;
    add_ship(std::move(row));
  };
  // A capital's engines followed by its turrets "turret_1", "turret_2", ... in the order given.
  auto with_turrets = [](std::vector<SubsystemEntry> engines, std::initializer_list<Vec3> at,
                         float hp, float radius) {
    // The counter is raised before use, so numbering starts at 1. One engine and four positions
    // give engine_1 and then turret_1 to turret_4. The ids follow the order of the list, so
    // inserting a position in the middle renumbers the turrets after it.
    int n = 0;
    for (const Vec3& offset : at)
      engines.push_back({.id = "turret_" + std::to_string(++n), .type = "turret",
                         .offset = offset, .hp = hp, .radius = radius, .is_turret = true});
    return engines;
  };

  // In the armed rows the default lists hold exactly one weapon id per slot, here two primaries
  // and one secondary. An id may repeat, which mounts the same weapon twice. Changing a slot count
  // means changing its list as well.
  add_ship({.id = "fighter_interceptor", .display_name = "F-22 Wasp", .ship_class = "interceptor",
            .max_speed = 90, .afterburner_speed = 150, .accel = 60, .turn_rate = {2.6f, 2.2f, 3.4f},
            .hull_hp = 130, .shield_per_sector = 45, .shield_regen = 6,
            .weapon_energy_max = 80, .weapon_energy_regen = 20,
            .primary_slots = 2, .secondary_slots = 1,
            .default_primaries = {"pulse_cannon", "pulse_cannon"},
            .default_secondaries = {"missile_heat"},
            .mesh_kind = "interceptor", .radius = 4.5f,
            .countermeasures = 20});
  add_ship({.id = "fighter_assault", .display_name = "F-50 Lance", .ship_class = "assault",
            .max_speed = 70, .afterburner_speed = 120, .accel = 45, .turn_rate = {2.0f, 1.7f, 2.8f},
            .hull_hp = 200, .shield_per_sector = 60, .shield_regen = 7,
            .weapon_energy_max = 100, .weapon_energy_regen = 25,
            .primary_slots = 3, .secondary_slots = 2,
            .default_primaries = {"pulse_cannon", "mass_driver", "pulse_cannon"},
            .default_secondaries = {"missile_heat", "missile_aspect"},
            .mesh_kind = "assault", .radius = 6.0f,
            .countermeasures = 25});
  add_ship({.id = "fighter_heavy", .display_name = "F-90 Maul", .ship_class = "heavy",
            .max_speed = 55, .afterburner_speed = 95, .accel = 30, .turn_rate = {1.4f, 1.2f, 2.0f},
            .hull_hp = 320, .shield_per_sector = 90, .shield_regen = 9,
            .weapon_energy_max = 140, .weapon_energy_regen = 30,
            .primary_slots = 4, .secondary_slots = 3,
            .default_primaries = {"heavy_blaster", "mass_driver", "mass_driver", "heavy_blaster"},
            .default_secondaries = {"missile_aspect", "swarm_pod", "rocket_dumb"},
            .mesh_kind = "heavy", .radius = 7.5f,
            .countermeasures = 30});
  add_ship({.id = "bomber", .display_name = "B-7 Maelstrom", .ship_class = "bomber",
            .max_speed = 45, .afterburner_speed = 75, .accel = 25, .turn_rate = {1.1f, 0.9f, 1.6f},
            .hull_hp = 280, .shield_per_sector = 60, .shield_regen = 6,
            .weapon_energy_max = 70, .weapon_energy_regen = 14,
            .primary_slots = 2, .secondary_slots = 4,
            .default_primaries = {"mass_driver", "mass_driver"},
            .default_secondaries = {"torpedo", "torpedo", "swarm_pod", "missile_aspect"},
            .mesh_kind = "bomber", .radius = 8.0f,
            .countermeasures = 30});
  // Equal normal and afterburner speeds mean that the afterburner brings no gain. With no slots,
  // no default weapons are listed. The model is the bomber's, drawn 1.4 times as large.
  add_ship({.id = "transport", .display_name = "CSV Mule", .ship_class = "transport",
            .max_speed = 28, .afterburner_speed = 28, .accel = 10, .turn_rate = {0.5f, 0.5f, 0.9f},
            .hull_hp = 1400, .shield_per_sector = 150, .shield_regen = 15,
            .weapon_energy_max = 0, .weapon_energy_regen = 0,
            .primary_slots = 0, .secondary_slots = 0,
            .mesh_kind = "bomber", .visual_scale = 1.4f, .radius = 10.0f});
  add_ship({.id = "drone_kamikaze", .display_name = "Reaver Drone", .ship_class = "drone",
            .max_speed = 110, .afterburner_speed = 110, .accel = 90,
            .turn_rate = {3.0f, 3.0f, 3.5f},
            .hull_hp = 60, .shield_per_sector = 0, .shield_regen = 0,
            .weapon_energy_max = 0, .weapon_energy_regen = 0,
            .primary_slots = 0, .secondary_slots = 0,
            .mesh_kind = "drone", .radius = 3.0f});

  // The hull is a token 1 point, and the hit points that count are given per armor section and per
  // subsystem. Positions and radii here are at the working scale, where the radius of 75 stands
  // for half the length, so a new part must be placed in that scale and not in final sizes.
  add_ship({.id = "cap_corvette", .display_name = "CSV Sabre", .ship_class = "capital",
            .max_speed = 12, .afterburner_speed = 12, .accel = 4,
            .turn_rate = {0.15f, 0.15f, 0.1f},
            .hull_hp = 1,
            .mesh_kind = "corvette", .visual_scale = 1, .radius = 75,
            .is_capital = true,
            .subsystems = with_turrets({{.id = "engine_1", .type = "engine", .offset = {0, 0, 55},
                                         .hp = 900, .radius = 26}},
                                       {{10, 6, -20}, {-10, 6, -20}, {10, 6, 20}, {-10, 6, 20}},
                                       90, 14),
            .armor_sections = {{.id = "bow", .hp = 1200, .offset = {0, 0, -50}},
                               {.id = "center", .hp = 1800, .offset = {0, 0, 0}},
                               {.id = "stern", .hp = 1200, .offset = {0, 0, 50}}},
            .capital_shield = 0});
  // This row goes through add_ship, not add_structure, so it has to zero its own speed,
  // acceleration, turn rate and shield.
  add_ship({.id = "cargo_container", .display_name = "Cargo Pod", .ship_class = "cargo",
            .max_speed = 0, .accel = 0, .turn_rate = {0, 0, 0},
            .hull_hp = 140, .shield_per_sector = 0,
            .mesh_kind = "cargo", .radius = 5,
            .scannable = false, .cargo_label = "Unknown cargo", .scan_time = 3});
  add_structure({.id = "terran_hangar", .display_name = "Hangar",
                 .ship_class = "building", .hull_hp = 900,
                 .mesh_kind = "hangar", .radius = 16.0f});
  add_structure({.id = "terran_factory", .display_name = "Factory",
                 .ship_class = "building", .hull_hp = 1100,
                 .mesh_kind = "factory", .radius = 18.0f});
  add_structure({.id = "terran_turret", .display_name = "Defense Turret",
                 .ship_class = "building", .hull_hp = 600,
                 .mesh_kind = "defturret", .radius = 10.0f});
  add_structure({.id = "terran_powergen", .display_name = "Power Generator",
                 .ship_class = "building", .hull_hp = 800,
                 .mesh_kind = "powergen", .radius = 14.0f});
  add_structure({.id = "terran_radar", .display_name = "Radar Station",
                 .ship_class = "building", .hull_hp = 500,
                 .mesh_kind = "radar", .radius = 12.0f});
  add_structure({.id = "station_drum", .display_name = "Drum Foundry",
                 .ship_class = "station", .hull_hp = 6000,
                 .mesh_kind = "drumstation", .radius = 60.0f});
  add_structure({.id = "station_shipyard", .display_name = "Shipyard Husk",
                 .ship_class = "station", .hull_hp = 5000,
                 .mesh_kind = "shipyard", .radius = 55.0f});
  add_ship({.id = "support", .display_name = "SS Mender", .ship_class = "support",
            .max_speed = 55, .afterburner_speed = 55, .accel = 28, .turn_rate = {0.8f, 0.8f, 1.2f},
            .hull_hp = 500, .shield_per_sector = 150, .shield_regen = 12,
            .weapon_energy_max = 0, .weapon_energy_regen = 0,
            .primary_slots = 0, .secondary_slots = 0,
            .mesh_kind = "support", .visual_scale = 1.1f, .radius = 9.0f});
  // Unlike the corvette, each armor section has its own box, and _resize_capital scales it along
  // with the offset. The two engines come first in the subsystem list, followed by eight turrets.
  add_ship({.id = "cap_destroyer", .display_name = "ETD Warhammer", .ship_class = "capital",
            .max_speed = 8, .afterburner_speed = 8, .accel = 2,
            .turn_rate = {0.08f, 0.08f, 0.05f},
            .hull_hp = 1,
            .mesh_kind = "destroyer", .visual_scale = 1, .radius = 150,
            .is_capital = true,
            .subsystems = with_turrets({{.id = "engine_1", .type = "engine", .offset = {8, 0, 105},
                                         .hp = 1100, .radius = 18},
                                        {.id = "engine_2", .type = "engine", .offset = {-8, 0, 105},
                                         .hp = 1100, .radius = 18}},
                                       {{16, 10, -50}, {-16, 10, -50}, {16, 10, 0}, {-16, 10, 0},
                                        {16, 10, 55}, {-16, 10, 55}, {0, -12, -30}, {0, -12, 40}},
                                       110, 11),
            .armor_sections = {{.id = "bow", .hp = 2400, .offset = {0, 0, -90},
                                .box = Vec3(26, 20, 70)},
                               {.id = "center", .hp = 3600, .offset = {0, 0, 0},
                                .box = Vec3(30, 24, 80)},
                               {.id = "stern", .hp = 2400, .offset = {0, 0, 90},
                                .box = Vec3(26, 20, 70)}},
            .capital_shield = 0});

  // This has to run after add_structure, which zeroed these fields. The shield is not restored, so
  // the yard moves but still has none. The afterburner speed equals the normal one and gives no
  // boost.
  if (ShipData* yard = ships_.get_mutable("station_shipyard")) {
    // The husk is laid out like the other structures, but it drifts under its own power.
    yard->max_speed = 50.0f;
    yard->afterburner_speed = 50.0f;
    yard->accel = 14.0f;
    yard->turn_rate = Vec3(0.7f, 0.7f, 0.45f);
  }
  // The capital layouts are drawn at a working scale and sized to their hull length last.
  if (ShipData* s = ships_.get_mutable("cap_corvette")) _resize_capital(*s, 90.0f);
  // The radius goes from 150 to 200, a factor of 4/3. The bow offset moves from -90 to -120, and
  // an engine radius of 18 becomes 24.
  if (ShipData* s = ships_.get_mutable("cap_destroyer")) _resize_capital(*s, 400.0f);
}

// Scales the layout so that the radius becomes half of target_length. For the corvette 45 / 75
// gives 0.6, so the bow at -50 moves to -30 and a turret radius of 14 becomes 8.4. Hit points,
// speeds and visual_scale stay as they are. Repeating the call with the same length gives a factor
// of 1 and changes nothing.
void GameData::_resize_capital(ShipData& ship, float target_length) {
  // Written as "not greater than" so that a NaN is turned away along with zero and negative
  // values.
  if (!(ship.radius > 0.0f) || !(target_length > 0.0f)) return;  // nothing to scale from
  // The factor needs the old radius, so it must be worked out before the next line overwrites it.
  const float f = (target_length * 0.5f) / ship.radius;
  ship.radius = target_length * 0.5f;
  for (ArmorSection& a : ship.armor_sections) {
    a.offset *= f;
    // The box is optional. A section without one stays without one, and only its offset is scaled.
    if (a.box) *a.box *= f;
  }
  for (SubsystemEntry& s : ship.subsystems) {
    s.offset *= f;
    // A subsystem that gives no radius likewise keeps none, so whatever default applies to it is
    // not scaled here.
    if (s.radius) *s.radius *= f;
  }
}

}  // namespace vx
