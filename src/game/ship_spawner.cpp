/*
 * Turns a ship id and a Dict of options into a ship that is built, placed and equipped. Options
 * wraps the Dict and converts one key at a time, so a bad value costs a warning and not the spawn.
 * The order in spawn() matters: the settings are written while the ship is still detached,
 * add_child() then lets it build itself, and the position and components follow. The path splits
 * at the end: the player's ship gets its own components and returns, while another ship gets an
 * AIPilot if gets_pilot() agrees.
 */
#include "src/game/ship_spawner.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "src/ai/ai_pilot.h"
#include "src/combat/lock_system.h"
#include "src/combat/weapon_system.h"
#include "src/core/game_data.h"
#include "src/data/ship_data.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ets_manager.h"
#include "src/ship/player_controller.h"
#include "src/ship/scan_system.h"
#include "src/ship/support_manager.h"
#include "src/ship/target_manager.h"

namespace vx {

namespace {

// Reads the options with the factory's conversions. A value the conversion cannot take gives
// the key's default and one warning on the error output.
class Options {
 public:
  // Keeps a reference, so the Dict must outlive this object; spawn() uses it only within the one
  // call.
  explicit Options(const Dict& d) : d_(d) {}

  bool has(std::string_view key) const { return dict_find(d_, key) != nullptr; }

  // A boolean counts as 1 or 0. NaN and infinity fall past both branches to bad(), so the result
  // is finite as long as def is.
  double number(std::string_view key, double def) const {
    const Dict* v = dict_find(d_, key);
    if (!v) return def;
    if (v->is_number()) {
      const double x = v->get<double>();
      if (std::isfinite(x)) return x;
    }
    if (v->is_boolean()) return v->get<bool>() ? 1.0 : 0.0;
    return bad(key, def);
  }
  // Fractions are cut toward zero: 2.7 gives 2 and -2.7 gives -2. The 2e9 bound keeps the cast
  // inside a 32-bit int, whose limit is about 2.147e9; 3e9 warns and gives def.
  int whole(std::string_view key, int def) const {
    const double x = number(key, def);
    return std::abs(x) < 2e9 ? int(x) : bad(key, def);
  }
  bool flag(std::string_view key, bool def = false) const {
    const Dict* v = dict_find(d_, key);
    if (!v) return def;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0.0;
    // An explicit null reads as false without a warning, even where def is true; number() and
    // text() refuse null.
    if (v->is_null()) return false;
    return bad(key, def);
  }
  std::string text(std::string_view key, const std::string& def) const {
    const Dict* v = dict_find(d_, key);
    if (!v) return def;
    if (v->is_string()) return v->get<std::string>();
    return bad(key, def);
  }
  Vec3 vec3(std::string_view key, const Vec3& def) const {
    const Dict* v = dict_find(d_, key);
    if (!v) return def;
    Vec3 out;
    return read_vec3(*v, out) ? out : bad(key, def);
  }
  // One malformed point drops the whole route: three points with a bad second one give an empty
  // list, not the two good ones.
  std::vector<Vec3> points(std::string_view key) const {
    const Dict* v = dict_find(d_, key);
    std::vector<Vec3> out;
    if (!v) return out;
    if (v->is_array()) {
      for (const Dict& p : *v) {
        Vec3 q;
        if (!read_vec3(p, q)) return bad(key, std::vector<Vec3>{});
        out.push_back(q);
      }
      return out;
    }
    return bad(key, out);
  }
  std::vector<std::string> ids(std::string_view key, const std::vector<std::string>& def) const {
    const Dict* v = dict_find(d_, key);
    if (!v) return def;
    std::vector<std::string> out;
    if (!v->is_array()) return bad(key, def);
    for (const Dict& e : *v) {
      if (!e.is_string()) return bad(key, def);
      out.push_back(e.get<std::string>());
    }
    return out;
  }
  // Weapon id -> whole rounds; entries that are not numbers spoil the table.
  Dict ammo(std::string_view key) const {
    const Dict* v = dict_find(d_, key);
    if (!v) return Dict::object();
    if (!v->is_object()) return bad(key, Dict::object());
    for (auto it = v->begin(); it != v->end(); ++it)
      if (!it.value().is_number()) return bad(key, Dict::object());
    return *v;
  }
  // Three columns; anything else (or a degenerate basis) is refused.
  bool basis(std::string_view key, Mat3& out) const {
    const Dict* v = dict_find(d_, key);
    if (!v) return false;
    if (v->is_array() && v->size() == 3) {
      // Filled in a local matrix, so out keeps the caller's value when any column is refused.
      Mat3 m(1.0f);
      bool ok = true;
      for (int c = 0; c < 3 && ok; ++c) ok = read_vec3((*v)[size_t(c)], m[c]);
      // Columns lying in one plane have determinant 0 and cannot be inverted. Very small scales
      // fail too: 0.005 on each axis gives 1.25e-7, below the limit.
      if (ok && std::abs(glm::determinant(m)) > 1e-6f) {
        out = m;
        return true;
      }
    }
    return bad(key, false);
  }
  // The range check is what lets spawn() cast the result straight to AIPilot::Order: a whole
  // number below 0 or above ENGAGE becomes def.
  int order(std::string_view key, int def) const {
    const Dict* v = dict_find(d_, key);
    if (!v) return def;
    if (v->is_number_integer()) {
      const long long o = v->get<long long>();
      if (o >= 0 && o <= int(AIPilot::Order::ENGAGE)) return int(o);
    }
    return bad(key, def);
  }

 private:
  // Writes out as it goes, so a failure on the third number leaves the first two changed. Callers
  // pass a local and drop it on failure.
  static bool read_vec3(const Dict& v, Vec3& out) {
    if (!v.is_array() || v.size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
      const Dict& e = v[size_t(i)];
      if (!e.is_number() || !std::isfinite(e.get<double>())) return false;
      out[i] = float(e.get<double>());
    }
    return true;
  }
  // T is taken from def, so each reader can warn and return its own fallback in one statement. The
  // key is printed by length because a string_view need not end in a zero byte.
  template <class T>
  T bad(std::string_view key, T def) const {
    std::fprintf(stderr, "Spawner: option \"%.*s\" has a value of the wrong type; using its default\n",
                 int(key.size()), key.data());
    return def;
  }

  const Dict& d_;
};

}  // namespace

bool Spawner::gets_pilot(const CombatShip& ship, bool player, bool inert) {
  // The data pointer is tested before its fields are read; a ship without a record gets no pilot.
  return !player && !inert && ship.data && !ship.data->is_capital && ship.data->max_speed > 0.0f;
}

CombatShip* Spawner::spawn(Node* root, std::string_view ship_id, Faction faction, const Vec3& pos,
                           const Dict& opts, const SpawnLinks& links) {
  // A null root leaves data and record null, so it ends in the same warning and null return as an
  // unknown id.
  const GameData* data = root ? root->svc<GameData>() : nullptr;
  const ShipData* record = data ? data->get_ship(ship_id) : nullptr;
  if (!record) {
    std::fprintf(stderr, "Spawner: unknown ship id %.*s\n", int(ship_id.size()), ship_id.data());
    return nullptr;
  }
  const Options o(opts);

  // Ships made by the factory draw the procedural bodies (and models, when packed) unless a
  // caller installed a visual maker of its own.
  if (!CombatShip::visual_maker) CombatShip::visual_maker = CombatShip::procedural_visual();

  std::unique_ptr<CombatShip> made = CombatShip::create(record, faction, o.text("name", ""));
  if (!made) return nullptr;
  made->ship_kind = std::string(ship_id);
  made->hull_scale = float(o.number("hull_scale", 1.0));
  made->sub_hp_scale = float(o.number("sub_hp_scale", 1.0));
  made->death_cinematic = o.flag("death_cam");
  made->fail_objective = o.text("fail_objective", "");
  made->size_mul = float(o.number("scale", 1.0));
  made->disarmed = o.flag("unarmed");
  made->turret_limit = o.whole("turret_limit", 0);
  made->no_beam_turret = o.flag("no_beam_turret");
  made->turret_weapon_id = o.text("turret_weapon", "turret_pulse");
  made->advance = o.flag("advance");
  made->cruise = o.flag("cruise");
  made->cruise_speed = float(o.number("cruise_speed", 0.22));
  made->speed_mul = float(o.number("speed_mul", 1.0));

  // It builds itself as it enters, at root's origin.
  CombatShip* ship = root->add_child(std::move(made));

  // It entered at root's origin; move it to its spawn point before anything else sees it.
  ship->set_world_position(pos);
  Mat3 basis;
  // The transform carries pos as well, since it replaces the whole placement set above.
  if (o.basis("basis", basis)) ship->set_world_transform(Transform(basis, pos));

  ship->make_child<TargetManager>();
  auto* ws = ship->make_child<WeaponSystem>();
  ws->setup(o.ids("primaries", record->default_primaries),
            o.ids("secondaries", record->default_secondaries), o.ammo("secondary_ammo"));

  // The player's components; the controller, last, makes the ship the player's.
  const bool player = o.flag("player");
  const bool inert = o.flag("inert");
  if (player) {
    ship->make_child<LockSystem>();
    ship->make_child<ETSManager>();
    ship->make_child<ScanSystem>();
    ship->make_child<SupportManager>();
    ship->make_child<PlayerController>();
    return ship;
  }

  // The pilot is set up before it enters, so it starts from the mission's settings.
  if (gets_pilot(*ship, player, inert)) {
    auto pilot = std::make_unique<AIPilot>();
    pilot->skill = float(o.number("skill", 0.5));
    pilot->is_wingman = o.flag("wingman");
    pilot->leader = links.leader;
    pilot->guard_range = float(o.number("guard_range", AIPilot::WINGMAN_GUARD_RANGE));
    pilot->passive = o.flag("passive");
    pilot->alertable = o.flag("alertable");
    pilot->detect_range = float(o.number("detect_range", 500.0));
    pilot->patrol_points = o.points("patrol_route");
    pilot->order = AIPilot::Order(o.order("order", int(AIPilot::Order::NONE)));
    pilot->striker = o.flag("striker");
    pilot->torp_run = o.flag("torp_run");
    // The flag is needed because an empty handle alone cannot tell an absent key from a target
    // that has already gone.
    if (links.has_order_target) pilot->order_target = links.order_target;
    // Read only when present, so the pilot's own offset stands otherwise; a malformed value keeps
    // it too.
    if (o.has("offset")) pilot->formation_offset = o.vec3("offset", pilot->formation_offset);
    ship->add_child(std::move(pilot));
  }
  return ship;
}

}  // namespace vx
