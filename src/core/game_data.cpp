#include "src/core/game_data.h"

#include <cstdio>
#include <memory>

namespace vx {

namespace {

using Kind = WeaponData::Kind;
using Lock = WeaponData::LockType;

// The columns every weapon row gives; the rest comes as extras, set by field name.
struct WeaponRow {
  const char* id;
  const char* display_name;
  Kind kind;
  float damage_shield;
  float damage_hull;
  float fire_rate;
  float projectile_speed;
  float energy_cost;
  int ammo;
  Color color;
};

// The columns of a ship row built in one go (fighters and the other flying hulls).
struct ShipRow {
  const char* id;
  const char* display_name;
  const char* ship_class;
  const char* mesh_kind;
  float max_speed;
  float afterburner_speed;
  float accel;
  Vec3 turn_rate;
  float hull_hp;
  float shield_per_sector;
  float shield_regen;
  float weapon_energy_max;
  float weapon_energy_regen;
  int primary_slots;
  int secondary_slots;
  std::vector<std::string> default_primaries;
  std::vector<std::string> default_secondaries;
  float radius;
  float visual_scale = 1.0f;
};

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
    problems.emplace_back(msg);
  }
}

}  // namespace

GameData::GameData() : Node("GameData") {
  _build_weapons();
  _build_ships();
}

void GameData::_build_weapons() {
  auto add = [this](const WeaponRow& row, const Dict& extras, const char* description) {
    auto w = std::make_unique<WeaponData>();
    w->id = row.id;
    w->display_name = row.display_name;
    w->kind = row.kind;
    w->damage_shield = row.damage_shield;
    w->damage_hull = row.damage_hull;
    w->fire_rate = row.fire_rate;
    w->projectile_speed = row.projectile_speed;
    w->energy_cost = row.energy_cost;
    w->ammo = row.ammo;
    w->color = row.color;
    apply_extras(*w, "weapon", extras, problems_);
    if (description) w->description = description;
    weapons_.put(std::move(w));
  };
  const Kind P = Kind::PRIMARY;
  const Kind S = Kind::SECONDARY;

  add({"pulse_cannon", "Pulse Cannon", P, 8, 5, 6.0f, 320, 2.4f, 0, rgb(0.4f, 0.8f, 1.0f)},
      {{"projectile_life", 2.0}, {"armor_pierce", 0.1}, {"role", "Balanced"},
       {"fire_sound", "fire_primary"}},
      "A quick, light repeater that never lets you down. Every bolt takes a little off shields "
      "and hull alike, so it is never the wrong gun to carry.");
  add({"heavy_blaster", "Heavy Blaster", P, 14, 18, 2.0f, 230, 8, 0, rgb(1.0f, 0.5f, 0.2f)},
      {{"projectile_size", 0.7}, {"projectile_life", 2.5}, {"armor_pierce", 0.3},
       {"role", "Anti-hull"}, {"fire_sound", "heavy_plasma_shot"}},
      "Slow bolts of dense plasma that land hard. Part of their hull damage soaks through a "
      "standing shield, but every shot drinks deep from your weapon energy.");
  add({"mass_driver", "Mass Driver", P, 4, 22, 3.0f, 540, 5.6f, 0, rgb(0.9f, 0.9f, 0.6f)},
      {{"projectile_size", 0.5}, {"projectile_life", 2.5}, {"armor_pierce", 0.6},
       {"role", "Kinetic"}, {"fire_sound", "fire_mass"}},
      "Throws a solid slug at tremendous speed. A fresh shield turns it aside, but as the "
      "shield thins the slug drives deeper and deeper into the hull. On its own it is poor at "
      "stripping shields.");
  add({"flux_beam", "Flux Lance", P, 26, 4, 4.0f, 860, 9.6f, 0, rgb(0.7f, 0.3f, 1.0f)},
      {{"projectile_size", 0.45}, {"projectile_life", 2.0}, {"armor_pierce", 0.0},
       {"role", "Shield Disruptor"}, {"fire_sound", "plasma_shot"}},
      "A lance of ionised energy that arrives almost the moment you fire. It tears shields "
      "apart yet barely marks bare armour: pair it with a kinetic gun to finish the job.");
  add({"helios_beam", "Helios Lance", P, 90, 130, 0.5f, 4000, 46.0f, 0, rgb(1.0f, 0.16f, 0.1f)},
      {{"is_beam", true}, {"max_range", 620.0}, {"role", "Pulse laser"}},
      "A capital ship's heavy laser cut down to fit a fighter mount. It warms to a faint glow, "
      "drives one white-hot needle into whatever sits under the reticle, throwing molten "
      "sparks off the hull, then fades while it recharges. Each shot hits enormously hard and "
      "costs an enormous amount of energy.");
  add({"turret_pulse", "Turret", P, 3.5f, 4.5f, 1.5f, 140, 0, 0, rgb(1.0f, 0.55f, 0.2f)},
      {{"projectile_size", 0.55}, {"projectile_life", 6.0}}, nullptr);
  add({"turret_trainer", "Training Turret", P, 0.3f, 0.4f, 1.5f, 140, 0, 0,
       rgb(1.0f, 0.55f, 0.2f)},
      {{"projectile_size", 0.55}, {"projectile_life", 6.0}}, nullptr);
  add({"arcade_pulse", "Arcade Pulse", P, 7, 6, 7.0f, 360, 0, 0, rgb(1.0f, 0.26f, 0.22f)},
      {{"projectile_life", 2.2}, {"armor_pierce", 0.1}, {"role", "Arcade"},
       {"fire_sound", "fire_primary"}},
      "A light energy repeater with a very high rate of fire.");
  add({"rocket_dumb", "Hammerhead Rocket", S, 40, 60, 4.5f, 600, 0, 40, rgb(1.0f, 0.7f, 0.3f)},
      {{"projectile_size", 0.4}, {"armor_pierce", 0.5}, {"role", "Kinetic warhead"}},
      "An unguided rocket that needs no lock. Its warhead does heavy hull damage and bites "
      "harder once the target's shield has worn down.");
  add({"missile_heat", "Tracer (Heat)", S, 50, 70, 1.0f, 110, 0, 20, rgb(1.0f, 0.4f, 0.2f)},
      {{"lock_type", int(Lock::HEAT)}, {"lock_time", 1.0}, {"turn_rate", 3.9},
       {"projectile_size", 0.7}, {"projectile_life", 8.0}, {"armor_pierce", 0.15},
       {"role", "Balanced (heat-seeking)"}},
      "The standard dogfight missile: quick to lock, quick in flight, and even-handed against "
      "shields and hull.");
  add({"missile_aspect", "Spear (Aspect)", S, 60, 90, 0.8f, 95, 0, 16, rgb(0.3f, 1.0f, 0.6f)},
      {{"lock_type", int(Lock::ASPECT)}, {"lock_time", 2.0}, {"turn_rate", 3.2},
       {"projectile_size", 0.8}, {"projectile_life", 8.0}, {"armor_pierce", 0.3},
       {"role", "Anti-hull (aspect-lock)"}},
      "A heavy missile that takes longer to lock but strikes the hull hard, and a fair share "
      "of its punch gets through shields.");
  add({"swarm_pod", "Swarm Pod", S, 20, 6, 0.8f, 130, 0, 8, rgb(1.0f, 0.8f, 0.4f)},
      {{"lock_type", int(Lock::HEAT)}, {"lock_time", 0.6}, {"turn_rate", 4.6},
       {"projectiles_per_shot", 6}, {"spread_deg", 12.0}, {"projectile_size", 0.35},
       {"projectile_life", 5.0}, {"armor_pierce", 0.0}, {"role", "Anti-shield (swarm)"}},
      "Releases six small seekers that scatter, then close in on the target from every side, "
      "so a flare seldom draws off more than one of them. They scrub shields away but barely "
      "scratch the hull.");
  add({"guided_missile", "Wasp (Manual-Guided)", S, 140, 460, 0.5f, 88, 0, 4,
       rgb(0.5f, 0.9f, 1.0f)},
      {{"lock_type", int(Lock::NONE)}, {"player_guided", true}, {"turn_rate", 6.0},
       {"projectile_size", 0.9}, {"projectile_life", 27.0}, {"armor_pierce", 0.7},
       {"role", "Player-piloted warhead"}},
      "On launch your view jumps to the missile and you fly it into the target yourself with "
      "the mouse, like a tiny remote-piloted craft. It needs no lock and hits with enormous "
      "force.");
  add({"torpedo", "Leviathan Torpedo", S, 0, 1100, 0.5f, 27, 0, 6, rgb(0.5f, 0.6f, 1.0f)},
      {{"lock_type", int(Lock::ASPECT)}, {"lock_time", 3.0}, {"turn_rate", 1.2},
       {"anti_capital", true}, {"projectile_size", 1.4}, {"projectile_life", 35.0},
       {"max_range", 900.0}, {"armor_pierce", 1.0}, {"role", "Siege bomb"}},
      "A slow siege weapon with a short reach. It ignores shields and detonates for massive "
      "hull damage; about four of them break a corvette. It locks onto any target but cannot "
      "fly past its lock radius, where it burns out and explodes, and a well-placed gun hit "
      "can shoot it down on the way in.");
}

void GameData::_build_ships() {
  auto add_row = [this](const ShipRow& row) {
    auto s = std::make_unique<ShipData>();
    s->id = row.id;
    s->display_name = row.display_name;
    s->ship_class = row.ship_class;
    s->mesh_kind = row.mesh_kind;
    s->max_speed = row.max_speed;
    s->afterburner_speed = row.afterburner_speed;
    s->accel = row.accel;
    s->turn_rate = row.turn_rate;
    s->hull_hp = row.hull_hp;
    s->shield_per_sector = row.shield_per_sector;
    s->shield_regen = row.shield_regen;
    s->weapon_energy_max = row.weapon_energy_max;
    s->weapon_energy_regen = row.weapon_energy_regen;
    s->primary_slots = row.primary_slots;
    s->secondary_slots = row.secondary_slots;
    s->default_primaries = row.default_primaries;
    s->default_secondaries = row.default_secondaries;
    s->radius = row.radius;
    s->visual_scale = row.visual_scale;
    ships_.put(std::move(s));
  };
  // Ground buildings and stations: they do not fly and carry no shield.
  auto add_structure = [this](const char* id, const char* name, const char* ship_class,
                              const char* mesh, float hull, float radius) {
    auto s = std::make_unique<ShipData>();
    s->id = id;
    s->display_name = name;
    s->ship_class = ship_class;
    s->mesh_kind = mesh;
    s->max_speed = 0.0f;
    s->accel = 0.0f;
    s->turn_rate = Vec3(0.0f);
    s->shield_per_sector = 0.0f;
    s->hull_hp = hull;
    s->radius = radius;
    ships_.put(std::move(s));
  };
  auto section = [](const char* id, float hp, Vec3 offset, std::optional<Vec3> box = {}) {
    return ArmorSection{id, hp, offset, box};
  };
  auto subsystem = [](std::string id, const char* type, Vec3 offset, float hp, float radius,
                      bool turret) {
    return SubsystemEntry{std::move(id), type, offset, hp, radius, turret};
  };

  add_row({"fighter_interceptor", "F-22 Wasp", "interceptor", "interceptor", 90, 150, 60,
           {2.6f, 2.2f, 3.4f}, 130, 45, 6, 80, 20, 2, 1, {"pulse_cannon", "pulse_cannon"},
           {"missile_heat"}, 4.5f});
  add_row({"fighter_assault", "F-50 Lance", "assault", "assault", 70, 120, 45,
           {2.0f, 1.7f, 2.8f}, 200, 60, 7, 100, 25, 3, 2,
           {"pulse_cannon", "mass_driver", "pulse_cannon"}, {"missile_heat", "missile_aspect"},
           6.0f});
  add_row({"fighter_heavy", "F-90 Maul", "heavy", "heavy", 55, 95, 30, {1.4f, 1.2f, 2.0f}, 320,
           90, 9, 140, 30, 4, 3, {"heavy_blaster", "mass_driver", "mass_driver", "heavy_blaster"},
           {"missile_aspect", "swarm_pod", "rocket_dumb"}, 7.5f});
  add_row({"bomber", "B-7 Maelstrom", "bomber", "bomber", 45, 75, 25, {1.1f, 0.9f, 1.6f}, 280, 60,
           6, 70, 14, 2, 4, {"mass_driver", "mass_driver"},
           {"torpedo", "torpedo", "swarm_pod", "missile_aspect"}, 8.0f});
  add_row({"transport", "CSV Mule", "transport", "bomber", 28, 28, 10, {0.5f, 0.5f, 0.9f}, 1400,
           150, 15, 0, 0, 0, 0, {}, {}, 10.0f, 1.4f});
  add_row({"drone_kamikaze", "Reaver Drone", "drone", "drone", 110, 110, 90, {3.0f, 3.0f, 3.5f},
           60, 0, 0, 0, 0, 0, 0, {}, {}, 3.0f});

  {
    auto s = std::make_unique<ShipData>();
    s->id = "cap_corvette";
    s->display_name = "CSV Sabre";
    s->ship_class = "capital";
    s->mesh_kind = "corvette";
    s->max_speed = 12.0f;
    s->afterburner_speed = 12.0f;
    s->accel = 4.0f;
    s->turn_rate = Vec3(0.15f, 0.15f, 0.1f);
    s->hull_hp = 1.0f;
    s->radius = 75.0f;
    s->visual_scale = 1.0f;
    s->is_capital = true;
    s->capital_shield = 0.0f;
    s->armor_sections = {section("bow", 1200, {0, 0, -50}), section("center", 1800, {0, 0, 0}),
                         section("stern", 1200, {0, 0, 50})};
    s->subsystems.push_back(subsystem("engine_1", "engine", {0, 0, 55}, 900, 26.0f, false));
    const Vec3 turrets[] = {{10, 6, -20}, {-10, 6, -20}, {10, 6, 20}, {-10, 6, 20}};
    for (int i = 0; i < 4; ++i)
      s->subsystems.push_back(
          subsystem("turret_" + std::to_string(i + 1), "turret", turrets[i], 90, 14.0f, true));
    ships_.put(std::move(s));
  }
  {
    auto s = std::make_unique<ShipData>();
    s->id = "cargo_container";
    s->display_name = "Cargo Pod";
    s->ship_class = "cargo";
    s->mesh_kind = "cargo";
    s->max_speed = 0.0f;
    s->accel = 0.0f;
    s->turn_rate = Vec3(0.0f);
    s->hull_hp = 140.0f;
    s->shield_per_sector = 0.0f;
    s->radius = 5.0f;
    s->scannable = false;
    s->cargo_label = "Unknown cargo";
    s->scan_time = 3.0f;
    ships_.put(std::move(s));
  }
  add_structure("terran_hangar", "Hangar", "building", "hangar", 900, 16.0f);
  add_structure("terran_factory", "Factory", "building", "factory", 1100, 18.0f);
  add_structure("terran_turret", "Defense Turret", "building", "defturret", 600, 10.0f);
  add_structure("terran_powergen", "Power Generator", "building", "powergen", 800, 14.0f);
  add_structure("terran_radar", "Radar Station", "building", "radar", 500, 12.0f);
  add_structure("station_drum", "Drum Foundry", "station", "drumstation", 6000, 60.0f);
  add_structure("station_shipyard", "Shipyard Husk", "station", "shipyard", 5000, 55.0f);
  add_row({"support", "SS Mender", "support", "support", 55, 55, 28, {0.8f, 0.8f, 1.2f}, 500, 150,
           12, 0, 0, 0, 0, {}, {}, 9.0f, 1.1f});
  {
    auto s = std::make_unique<ShipData>();
    s->id = "cap_destroyer";
    s->display_name = "ETD Warhammer";
    s->ship_class = "capital";
    s->mesh_kind = "destroyer";
    s->max_speed = 8.0f;
    s->afterburner_speed = 8.0f;
    s->accel = 2.0f;
    s->turn_rate = Vec3(0.08f, 0.08f, 0.05f);
    s->hull_hp = 1.0f;
    s->radius = 150.0f;
    s->visual_scale = 1.0f;
    s->is_capital = true;
    s->capital_shield = 0.0f;
    s->armor_sections = {section("bow", 2400, {0, 0, -90}, Vec3(26, 20, 70)),
                         section("center", 3600, {0, 0, 0}, Vec3(30, 24, 80)),
                         section("stern", 2400, {0, 0, 90}, Vec3(26, 20, 70))};
    s->subsystems.push_back(subsystem("engine_1", "engine", {8, 0, 105}, 1100, 18.0f, false));
    s->subsystems.push_back(subsystem("engine_2", "engine", {-8, 0, 105}, 1100, 18.0f, false));
    const Vec3 turrets[] = {{16, 10, -50}, {-16, 10, -50}, {16, 10, 0},  {-16, 10, 0},
                            {16, 10, 55},  {-16, 10, 55},  {0, -12, -30}, {0, -12, 40}};
    for (int i = 0; i < 8; ++i)
      s->subsystems.push_back(
          subsystem("turret_" + std::to_string(i + 1), "turret", turrets[i], 110, 11.0f, true));
    ships_.put(std::move(s));
  }

  // Finishing touches that the rows above leave out.
  const std::pair<const char*, int> flares[] = {{"fighter_interceptor", 20},
                                                {"fighter_assault", 25},
                                                {"fighter_heavy", 30},
                                                {"bomber", 30}};
  for (const auto& [id, count] : flares)
    if (ShipData* s = ships_.get_mutable(id)) s->countermeasures = count;
  if (ShipData* yard = ships_.get_mutable("station_shipyard")) {
    // The husk is laid out like the other structures, but it drifts under its own power.
    yard->max_speed = 50.0f;
    yard->afterburner_speed = 50.0f;
    yard->accel = 14.0f;
    yard->turn_rate = Vec3(0.7f, 0.7f, 0.45f);
  }
  // The capital layouts are drawn at a working scale and sized to their hull length last.
  if (ShipData* s = ships_.get_mutable("cap_corvette")) _resize_capital(*s, 90.0f);
  if (ShipData* s = ships_.get_mutable("cap_destroyer")) _resize_capital(*s, 400.0f);
}

void GameData::_resize_capital(ShipData& ship, float target_length) {
  if (!(ship.radius > 0.0f) || !(target_length > 0.0f)) return;  // nothing to scale from
  const float f = (target_length * 0.5f) / ship.radius;
  ship.radius = target_length * 0.5f;
  for (ArmorSection& a : ship.armor_sections) {
    a.offset *= f;
    if (a.box) *a.box *= f;
  }
  for (SubsystemEntry& s : ship.subsystems) {
    s.offset *= f;
    if (s.radius) *s.radius *= f;
  }
}

}  // namespace vx
