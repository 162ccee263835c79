#pragma once
// The content check: what every shipped mission file must be beyond "it parses". The game
// reads missions leniently (an unknown key is ignored, a bad value falls to its default), so a
// typo in a file plays as a quietly different mission. This check is strict instead: every key
// of every block must be one the game reads, of the kind it reads; every ship and weapon id
// must be in the tables; every group, objective and subsystem a record names must exist;
// every voice id must be one the voice service will play; and every text a player reads must
// have its Russian entry.
//
// KEYS below is the one table of what each block holds. A block the game learns to read, or a
// key it gains, is added there and nowhere else; a block without a table fails the check until
// it has one.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "src/core/content_id.h"
#include "src/core/game_data.h"
#include "src/core/voice.h"

namespace vx::content {

enum class K {
  TEXT,         // any text
  SAY,          // a text the player reads: needs a Russian entry (when not empty)
  SAYS,         // a list of such texts
  ENUM,         // one of the texts in `sub`, separated by '|'
  NUMBER,
  UNIT,         // a number from 0 to 1
  INT,          // a whole number
  BOOL,
  VEC3,         // [x, y, z]
  VEC3S,        // a list of [x, y, z]
  COLOR,        // [r, g, b] or [r, g, b, a], each 0 to 1
  SHIP,         // an id of the ship table
  SHIPS,
  WEAPON,       // an id of the weapon table
  WEAPONS,
  AMMO,         // {weapon id: rounds}
  GROUP,        // a group of the mission's "spawns"
  GROUPS,
  OBJECTIVE,    // an objective of the file or of an "add_objective"
  SUB,          // a subsystem of the record's "group"
  VOICE,        // a voice id ([a-z0-9_]+)
  VOICE_PREFIX, // a prefix that becomes "<prefix>_<n>"
  BLOCK,        // an object checked against the block `sub`
  BLOCKS,       // a list of such objects
  RINGS,        // true or an object (a planet's rings)
  TRIGGER,      // an event's trigger, by its "type"
  ACTIONS,      // an event's action list, each by its "type"
  OPAQUE,       // an array or object read by a reader of its own (the briefing map's blips)
  INTS,         // a list of whole numbers
};

struct Key {
  const char* name;
  K kind;
  const char* sub = nullptr;   // ENUM: the values; BLOCK/BLOCKS: the block
  const char* said = nullptr;  // SAY: the text the game uses when the key is absent
};

using Block = std::vector<Key>;

inline const char* const PRESETS =
    "earth|ice_world|desert|molten|jupiter|gas_storm|neptune|blood_world|saturn|moon|red_rock|mars";
inline const char* const STATES = "complete|failed|active";

inline const std::map<std::string, Block, std::less<>>& blocks() {
  static const std::map<std::string, Block, std::less<>> table = {
      {"mission",
       {{"id", K::TEXT}, {"name", K::SAY}, {"act", K::INT}, {"briefing", K::SAY},
        {"brief_stages", K::BLOCKS, "brief_stage"}, {"grant_weapons", K::WEAPONS},
        {"player_ship", K::SHIP}, {"loadout", K::BLOCK, "loadout"}, {"music", K::TEXT},
        {"seed", K::INT}, {"sun_dir", K::VEC3}, {"space", K::BLOCK, "space"},
        {"backdrop_planet", K::BLOCK, "backdrop_planet"}, {"planets", K::BLOCKS, "planet"},
        {"asteroids", K::BLOCK, "asteroids"}, {"tunnel", K::BLOCK, "tunnel"},
        {"arcade", K::BLOCK, "arcade"}, {"base", K::BLOCK, "base"},
        {"player_start", K::VEC3}, {"player_look", K::VEC3}, {"cutscene", K::BLOCK, "cutscene"},
        {"spawns", K::BLOCKS, "spawn"}, {"objectives", K::BLOCKS, "objective"},
        {"events", K::BLOCKS, "event"}, {"reminders", K::BLOCKS, "reminder"},
        {"meteor_run", K::BLOCK, "meteor_run"}, {"stealth", K::BLOCK, "stealth"},
        {"scan_cluster", K::NUMBER}}},
      {"loadout", {{"primaries", K::WEAPONS}, {"secondaries", K::WEAPONS}}},
      {"brief_stage", {{"caption", K::SAY}, {"blips", K::OPAQUE}}},
      {"space",
       {{"tint", K::COLOR}, {"ambient", K::COLOR}, {"ambient_energy", K::NUMBER},
        {"fog", K::COLOR}, {"fog_density", K::NUMBER}, {"planet", K::BLOCK, "planet"},
        {"nebula_volume", K::BOOL}, {"nebula_a", K::COLOR}, {"nebula_b", K::COLOR},
        {"nebula_strength", K::NUMBER}, {"nebula_style", K::ENUM, "dusty"},
        {"nebula_scale", K::NUMBER}, {"nebula_core", K::COLOR}, {"nebula_center", K::VEC3},
        {"nebula_radius", K::NUMBER}, {"nebula_feature", K::NUMBER},
        {"nebula_density", K::NUMBER}, {"nebula_coverage", K::NUMBER},
        {"nebula_flow", K::NUMBER}, {"nebula_swirl", K::NUMBER}, {"nebula_steps", K::INT},
        {"nebula_light", K::INT}}},
      {"planet",
       {{"pos", K::VEC3}, {"radius", K::NUMBER}, {"spin", K::NUMBER},
        {"preset", K::ENUM, PRESETS}, {"style", K::NUMBER}, {"surface_scale", K::NUMBER},
        {"displace", K::NUMBER}, {"clouds", K::NUMBER}, {"atmo_strength", K::NUMBER},
        {"water", K::NUMBER}, {"lava", K::NUMBER}, {"ocean", K::COLOR}, {"land", K::COLOR},
        {"sand", K::COLOR}, {"ice", K::COLOR}, {"atmo", K::COLOR}, {"rings", K::RINGS},
        {"no_zone", K::BOOL}}},
      {"rings", {{"inner", K::NUMBER}, {"outer", K::NUMBER}, {"tilt", K::NUMBER}, {"color", K::COLOR}}},
      {"backdrop_planet",
       {{"radius", K::NUMBER}, {"spin", K::NUMBER}, {"dir", K::VEC3}, {"dist", K::NUMBER},
        {"texture", K::TEXT}, {"atmo", K::COLOR}}},
      {"asteroids",
       {{"count", K::INT}, {"inner", K::NUMBER}, {"outer", K::NUMBER}, {"min_size", K::NUMBER},
        {"max_size", K::NUMBER}, {"color", K::COLOR}, {"seed", K::INT}}},
      {"spawn",
       {{"group", K::TEXT}, {"ship", K::SHIP}, {"faction", K::ENUM, "friendly|hostile|neutral"},
        {"pos", K::VEC3}, {"ahead", K::NUMBER}, {"count", K::INT}, {"spawn_on", K::TEXT},
        {"delay", K::NUMBER}, {"passive", K::BOOL}, {"present", K::BOOL}, {"warp", K::BOOL},
        {"name", K::TEXT}, {"skill", K::UNIT}, {"wingman", K::BOOL},
        {"escort_group", K::GROUP}, {"guard_range", K::NUMBER}, {"lead_dist", K::NUMBER},
        {"attack", K::GROUP}, {"striker", K::BOOL}, {"inert", K::BOOL}, {"unarmed", K::BOOL},
        {"alertable", K::BOOL}, {"detect_range", K::NUMBER}, {"patrol_route", K::VEC3S},
        {"torp_run", K::BOOL}, {"yaw", K::NUMBER}, {"hull_scale", K::NUMBER},
        {"hull_difficulty", K::BOOL}, {"sub_hp_scale", K::NUMBER}, {"scale", K::NUMBER},
        {"speed_mul", K::NUMBER}, {"advance", K::BOOL}, {"cruise", K::BOOL},
        {"cruise_speed", K::NUMBER}, {"turret_limit", K::INT}, {"no_beam_turret", K::BOOL},
        {"turret_weapon", K::WEAPON}, {"primaries", K::WEAPONS}, {"secondaries", K::WEAPONS},
        {"secondary_ammo", K::AMMO}, {"death_cam", K::BOOL}, {"fail_objective", K::OBJECTIVE},
        {"label", K::SAY}, {"escort", K::BOOL}, {"target", K::BOOL}}},
      {"objective",
       {{"id", K::TEXT}, {"text", K::SAY, nullptr, "Objective"},
        {"type", K::ENUM, "primary|secondary"}, {"reward", K::BLOCK, "reward"},
        {"count_group", K::GROUP}, {"scan_group", K::GROUP}}},
      {"reward", {{"ships", K::SHIPS}, {"weapons", K::WEAPONS}}},
      {"event", {{"trigger", K::TRIGGER}, {"actions", K::ACTIONS}}},
      {"cutscene", {{"shots", K::BLOCKS, "shot"}, {"demo_rock", K::BLOCK, "demo_rock"}}},
      {"shot",
       {{"type", K::ENUM, "orbit|track|hold"}, {"duration", K::NUMBER}, {"fov", K::NUMBER},
        {"caption", K::SAY}, {"speaker", K::TEXT}, {"target_pos", K::VEC3}, {"pos", K::VEC3},
        {"group", K::GROUP}, {"from_angle", K::NUMBER}, {"to_angle", K::NUMBER},
        {"radius", K::NUMBER}, {"height", K::NUMBER}, {"from", K::VEC3}, {"to", K::VEC3},
        {"look_pos", K::VEC3}, {"look_group", K::GROUP}, {"look_from_pos", K::VEC3},
        {"look_from_group", K::GROUP}, {"look_to_pos", K::VEC3}, {"look_to_group", K::GROUP}}},
      {"demo_rock", {{"radius", K::NUMBER}, {"color", K::COLOR}, {"pos", K::VEC3}}},
      {"reminder",
       {{"objective", K::OBJECTIVE}, {"delay", K::NUMBER}, {"every", K::NUMBER},
        {"lines", K::SAYS}, {"speaker", K::SAY, nullptr, "Command"}, {"color", K::COLOR},
        {"voice_prefix", K::VOICE_PREFIX}}},
      {"stealth",
       {{"warn_dist", K::NUMBER}, {"warn_banner", K::SAY},
        {"warn_radio", K::BLOCK, "warn_radio"}, {"warn_cooldown", K::NUMBER}}},
      {"warn_radio",
       {{"speaker", K::SAY, nullptr, "Control"}, {"text", K::SAY}, {"color", K::COLOR}}},
      {"radio_record",
       {{"speaker", K::SAY, nullptr, "Command"}, {"text", K::SAY}, {"color", K::COLOR}}},
      {"meteor_run",
       {{"target", K::GROUP}, {"total", K::INT}, {"start", K::NUMBER},
        {"interval_start", K::NUMBER}, {"interval_end", K::NUMBER}, {"final_burst", K::INT},
        {"tail_double", K::BOOL}, {"min_size", K::NUMBER}, {"max_size", K::NUMBER},
        {"color", K::COLOR}, {"spawn_dist", K::NUMBER}, {"damage", K::NUMBER},
        {"damage_frac", K::UNIT}, {"speed", K::NUMBER}, {"objective", K::OBJECTIVE},
        {"clear_delay", K::NUMBER}, {"lost_radio", K::BLOCK, "radio_record"},
        {"midway_radio", K::BLOCK, "radio_record"}, {"cleared_radio", K::BLOCK, "radio_record"},
        {"clear_radio2", K::BLOCK, "radio_record"}}},
      {"arcade",
       {{"interval", K::NUMBER}, {"max_active", K::INT}, {"group_max", K::INT},
        {"speed_min", K::NUMBER}, {"speed_max", K::NUMBER}, {"dist_min", K::NUMBER},
        {"dist_max", K::NUMBER}, {"cap_chance", K::UNIT}, {"cap_dist_min", K::NUMBER},
        {"cap_dist_max", K::NUMBER}, {"cruise", K::NUMBER}, {"turn_rate", K::NUMBER},
        {"cam_dist", K::NUMBER}, {"cam_height", K::NUMBER}, {"enemy_hull_scale", K::NUMBER},
        {"enemy_shield", K::NUMBER}, {"target_lock_px", K::NUMBER}, {"kinds", K::SHIPS},
        {"cap_kinds", K::SHIPS}, {"static", K::BOOL}, {"lateral", K::BOOL},
        {"cap_hull_scale", K::NUMBER}, {"clean_flight", K::BOOL}, {"no_markers", K::BOOL},
        {"cap_hits", K::INT}, {"waves", K::BOOL}}},
      {"base", {{"ships", K::SHIPS}}},
      {"tunnel",
       {{"seg_len", K::NUMBER}, {"radius", K::NUMBER}, {"segments", K::INT}, {"seed", K::INT},
        {"vistas", K::INTS}, {"narrows", K::BLOCKS, "tunnel_zone"}, {"halls", K::BLOCKS, "tunnel_zone"},
        {"gates", K::BLOCKS, "tunnel_gate"}, {"fans", K::BLOCKS, "tunnel_fan"},
        {"turret_from", K::INT}, {"turret_every", K::INT}, {"mines", K::BLOCKS, "tunnel_count"},
        {"drones", K::BLOCKS, "tunnel_count"}, {"reactor", K::BLOCK, "tunnel_reactor"}}},
      {"tunnel_zone", {{"at_seg", K::NUMBER}, {"len", K::NUMBER}, {"radius", K::NUMBER}}},
      {"tunnel_gate", {{"at_seg", K::NUMBER}, {"period", K::NUMBER}}},
      {"tunnel_fan", {{"at_seg", K::NUMBER}, {"speed", K::NUMBER}, {"blades", K::INT}}},
      {"tunnel_count", {{"at_seg", K::INT}, {"count", K::INT}}},
      {"tunnel_reactor", {{"at_seg", K::INT}, {"hp", K::NUMBER}}},
  };
  return table;
}

// Trigger types and their keys; "after" and "unless_obj" go with every type but "start",
// whose guards the game never reads.
inline const std::map<std::string, Block, std::less<>>& triggers() {
  static const std::map<std::string, Block, std::less<>> table = {
      {"start", {}},
      {"time", {{"at", K::NUMBER}}},
      {"destroyed", {{"group", K::GROUP}}},
      {"destroyed_all", {{"groups", K::GROUPS}}},
      {"hp_below", {{"group", K::GROUP}, {"pct", K::UNIT}, {"unless_sub", K::SUB}}},
      {"subsystem", {{"group", K::GROUP}, {"sub", K::SUB}}},
      {"scanned", {{"group", K::GROUP}}},
      {"objective", {{"id", K::OBJECTIVE}, {"state", K::ENUM, STATES}}},
      {"all_primary", {{"state", K::ENUM, STATES}}},
      {"player_dead", {}},
      {"detected", {}},
      {"tunnel_escaped", {}},
      {"tunnel_reactor", {}},
      {"tunnel_kills", {{"count", K::INT}}},
      {"tunnel_progress", {{"seg", K::NUMBER}}},
      {"player_far", {{"pos", K::VEC3}, {"dist", K::NUMBER}}},
      {"group_near",
       {{"group", K::GROUP}, {"pos", K::VEC3}, {"dist", K::NUMBER}, {"host", K::GROUP},
        {"host_dist", K::NUMBER}}},
      {"docked", {}},
      {"resupplied", {}},
  };
  return table;
}

struct Action {
  bool delayed;  // takes "delay"
  Block keys;
};

inline const std::map<std::string, Action, std::less<>>& actions() {
  static const std::map<std::string, Action, std::less<>> table = {
      {"spawn", {true, {{"group", K::GROUP}}}},
      {"radio",
       {true,
        {{"speaker", K::SAY, nullptr, "Command"}, {"text", K::SAY}, {"color", K::COLOR},
         {"voice", K::VOICE}}}},
      {"objective", {true, {{"id", K::OBJECTIVE}, {"state", K::ENUM, STATES}}}},
      {"add_objective",
       {true,
        {{"id", K::TEXT}, {"text", K::SAY, nullptr, "Objective"},
         {"objective_type", K::ENUM, "primary|secondary"}, {"type2", K::ENUM, "primary|secondary"},
         {"reward", K::BLOCK, "reward"}, {"count_group", K::GROUP}, {"scan_group", K::GROUP}}}},
      {"cancel_objective", {false, {{"id", K::OBJECTIVE}}}},
      {"order",
       {false, {{"group", K::GROUP}, {"order", K::ENUM, "engage|attack_player_target|cover|form"}}}},
      {"alert", {true, {{"group", K::GROUP}}}},
      {"banner", {true, {{"text", K::SAY}}}},
      {"warp_out", {false, {{"group", K::GROUP}}}},
      {"cutscene", {true, {{"shots", K::BLOCKS, "shot"}, {"demo_rock", K::BLOCK, "demo_rock"}}}},
      {"halt", {false, {{"group", K::GROUP}}}},
      {"move",
       {true,
        {{"group", K::GROUP}, {"to", K::VEC3}, {"to_host", K::GROUP}, {"host_dist", K::NUMBER}}}},
      {"dock",
       {false,
        {{"group", K::GROUP}, {"to", K::VEC3}, {"to_host", K::GROUP}, {"host_dist", K::NUMBER},
         {"yaw", K::NUMBER}, {"hold", K::NUMBER}, {"parent_to", K::GROUP}}}},
      {"end", {true, {{"result", K::ENUM, "success|fail"}}}},
  };
  return table;
}

// Checks one mission. file_id: the file's name without ".json"; ru: the translation table
// (English -> Russian). Returns the problems, each "<where>: <what>", none for a good file.
class Checker {
 public:
  Checker(const GameData& data, const Dict& ru) : data_(data), ru_(ru) {}

  // From now on every check also notes what the file uses into `used` (see COVERAGE below);
  // null stops it.
  void note_use(std::set<std::string>* used) { used_ = used; }

  std::vector<std::string> check(const Dict& mission, const std::string& file_id) {
    problems_.clear();
    if (!mission.is_object()) return {"not an object"};
    collect(mission);
    const Dict* id = dict_find(mission, "id");
    if (!id || !id->is_string())
      fail("id", "missing");
    else if (id->get<std::string>() != file_id)
      fail("id", "\"" + id->get<std::string>() + "\" is not the file name \"" + file_id + "\"");
    else if (!is_content_id(file_id))
      fail("id", "not a content id");
    block(mission, "mission", "");
    for (const auto& [gid, how] : waiting_)
      if (!spawned_.count(gid)) fail("spawns", "group \"" + gid + "\" has \"spawn_on\": \"" + how +
                           "\" but no spawn action names it: it never spawns");
    return problems_;
  }

 private:
  void fail(const std::string& where, const std::string& what) {
    problems_.push_back((where.empty() ? std::string("(top)") : where) + ": " + what);
  }

  // The names records may point at: groups, objectives, and the groups spawn actions wake.
  void collect(const Dict& m) {
    groups_.clear();
    objectives_.clear();
    spawned_.clear();
    waiting_.clear();
    for (const Dict& s : dict_array(m, "spawns")) {
      if (!s.is_object()) continue;
      const std::string gid =
          dict_has(s, "group") ? dict_string(s, "group") : "g" + std::to_string(groups_.size());
      const ShipData* ship = data_.get_ship(dict_string(s, "ship", "fighter_interceptor"));
      auto& subs = groups_[gid];
      if (ship)
        for (const SubsystemEntry& e : ship->subsystems) subs.insert(e.id);
      const std::string on = dict_string(s, "spawn_on", "start");
      if (on != "start") waiting_.emplace(gid, on);
    }
    std::set<std::string> seen;
    auto note_objective = [&](const Dict& rec, const std::string& where) {
      const std::string oid = dict_string(rec, "id");
      if (oid.empty()) return fail(where, "objective without an id");
      if (!seen.insert(oid).second) fail(where, "objective \"" + oid + "\" given twice");
      objectives_.insert(oid);
    };
    const Dict& objs = dict_array(m, "objectives");
    for (size_t i = 0; i < objs.size(); ++i)
      note_objective(objs[i], "objectives[" + std::to_string(i) + "]");
    const Dict& events = dict_array(m, "events");
    for (size_t i = 0; i < events.size(); ++i)
      for (const char* part : {"trigger", "actions"})
        if (!dict_has(events[i], part))
          fail("events[" + std::to_string(i) + "]", std::string("no \"") + part + "\"");
    for (const Dict& ev : events)
      for (const Dict& a : dict_array(ev, "actions")) {
        const std::string type = dict_string(a, "type");
        if (type == "add_objective") objectives_.insert(dict_string(a, "id"));
        if (type == "spawn") spawned_.insert(dict_string(a, "group"));
      }
  }

  void block(const Dict& obj, const std::string& name, const std::string& at) {
    auto it = blocks().find(name);
    if (it == blocks().end()) return fail(at, "no key table for the block \"" + name + "\"");
    keys(obj, it->second, at, name);
  }

  // Every key of obj must be in `known`; the keys in `known` that obj lacks but that say a
  // text by default still need that text translated. `name` is the block's name in the
  // notes of use: "<name>.<key>", and "<name>.<key>=<value>" for a choice of texts.
  void keys(const Dict& obj, const Block& known, const std::string& at, const std::string& name) {
    if (!obj.is_object()) return fail(at, "not an object");
    if (used_) used_->insert(name);
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      const std::string where = at.empty() ? it.key() : at + "." + it.key();
      auto k = std::find_if(known.begin(), known.end(),
                            [&](const Key& key) { return it.key() == key.name; });
      if (k == known.end()) {
        fail(at, "unknown key \"" + it.key() + "\"");
        continue;
      }
      value(*k, it.value(), where, obj);
      if (used_) {
        used_->insert(name + "." + it.key());
        if (k->kind == K::ENUM && it.value().is_string())
          used_->insert(name + "." + it.key() + "=" + it.value().get<std::string>());
      }
    }
    for (const Key& k : known)
      if (k.said && !dict_has(obj, k.name)) say(k.said, at + "." + k.name + " (default)");
  }

  static bool is_vec3(const Dict& v) {
    return v.is_array() && v.size() == 3 &&
           std::all_of(v.begin(), v.end(), [](const Dict& x) { return x.is_number(); });
  }

  void say(const std::string& text, const std::string& where) {
    if (!text.empty() && !dict_has(ru_, text)) fail(where, "no Russian entry for \"" + text + "\"");
  }

  void group(const Dict& v, const std::string& where) {
    if (!v.is_string()) return fail(where, "not a group id");
    if (!groups_.count(v.get<std::string>()))
      fail(where, "no group \"" + v.get<std::string>() + "\" in the spawns");
  }

  void weapon(const Dict& v, const std::string& where) {
    if (!v.is_string() || !data_.get_weapon(v.get<std::string>()))
      fail(where, "unknown weapon " + v.dump());
  }

  void value(const Key& k, const Dict& v, const std::string& where, const Dict& rec) {
    auto list = [&](auto each) {
      if (!v.is_array()) return fail(where, "not an array");
      for (size_t i = 0; i < v.size(); ++i) each(v[i], where + "[" + std::to_string(i) + "]");
    };
    switch (k.kind) {
      case K::TEXT:
        if (!v.is_string()) fail(where, "not a text");
        break;
      case K::SAY:
        if (!v.is_string()) return fail(where, "not a text");
        say(v.get<std::string>(), where);
        break;
      case K::SAYS:
        list([&](const Dict& x, const std::string& w) {
          if (!x.is_string()) return fail(w, "not a text");
          say(x.get<std::string>(), w);
        });
        break;
      case K::ENUM: {
        const std::string values = std::string("|") + k.sub + "|";
        if (!v.is_string() || values.find("|" + v.get<std::string>() + "|") == std::string::npos)
          fail(where, v.dump() + " is not one of " + k.sub);
        break;
      }
      case K::NUMBER:
        if (!v.is_number()) fail(where, "not a number");
        break;
      case K::UNIT:
        if (!v.is_number() || v.get<double>() < 0.0 || v.get<double>() > 1.0)
          fail(where, "not a number from 0 to 1");
        break;
      case K::INT:
        if (!v.is_number_integer()) fail(where, "not a whole number");
        break;
      case K::BOOL:
        if (!v.is_boolean()) fail(where, "not true or false");
        break;
      case K::VEC3:
        if (!is_vec3(v)) fail(where, "not three numbers");
        break;
      case K::VEC3S:
        list([&](const Dict& x, const std::string& w) {
          if (!is_vec3(x)) fail(w, "not three numbers");
        });
        break;
      case K::COLOR: {
        const bool ok = v.is_array() && (v.size() == 3 || v.size() == 4) &&
                        std::all_of(v.begin(), v.end(), [](const Dict& x) {
                          return x.is_number() && x.get<double>() >= 0.0 && x.get<double>() <= 1.0;
                        });
        if (!ok) fail(where, "not a colour of three or four numbers from 0 to 1");
        break;
      }
      case K::SHIP:
        if (!v.is_string() || !data_.get_ship(v.get<std::string>()))
          fail(where, "unknown ship " + v.dump());
        break;
      case K::SHIPS:
        list([&](const Dict& x, const std::string& w) {
          if (!x.is_string() || !data_.get_ship(x.get<std::string>())) fail(w, "unknown ship " + x.dump());
        });
        break;
      case K::WEAPON:
        weapon(v, where);
        break;
      case K::WEAPONS:
        list([&](const Dict& x, const std::string& w) { weapon(x, w); });
        break;
      case K::AMMO:
        if (!v.is_object()) return fail(where, "not an object");
        for (auto it = v.begin(); it != v.end(); ++it) {
          weapon(Dict(it.key()), where + "." + it.key());
          if (!it.value().is_number_integer()) fail(where + "." + it.key(), "not a whole number");
        }
        break;
      case K::GROUP:
        group(v, where);
        break;
      case K::GROUPS:
        list([&](const Dict& x, const std::string& w) { group(x, w); });
        break;
      case K::OBJECTIVE:
        if (!v.is_string() || !objectives_.count(v.get<std::string>()))
          fail(where, "no objective " + v.dump());
        break;
      case K::SUB: {
        const std::string gid = dict_string(rec, "group");
        auto g = groups_.find(gid);
        if (!v.is_string() || g == groups_.end() || !g->second.count(v.get<std::string>()))
          fail(where, "no subsystem " + v.dump() + " on the ships of group \"" + gid + "\"");
        break;
      }
      case K::VOICE:
        if (!v.is_string() || !Voice::is_valid_id(v.get<std::string>()))
          fail(where, v.dump() + " is not a voice id ([a-z0-9_]+)");
        break;
      case K::VOICE_PREFIX:
        if (!v.is_string() || !Voice::is_valid_id(v.get<std::string>() + "_0"))
          fail(where, v.dump() + " does not make voice ids ([a-z0-9_]+)");
        break;
      case K::BLOCK:
        block(v, k.sub, where);
        break;
      case K::BLOCKS:
        list([&](const Dict& x, const std::string& w) { block(x, k.sub, w); });
        break;
      case K::RINGS:
        if (v.is_object())
          block(v, "rings", where);
        else if (!(v.is_boolean() && v.get<bool>()))
          fail(where, "not true or an object");
        break;
      case K::TRIGGER:
        trigger(v, where);
        break;
      case K::ACTIONS:
        list([&](const Dict& x, const std::string& w) { action(x, w); });
        break;
      case K::OPAQUE:
        if (!v.is_array() && !v.is_object()) fail(where, "not an array or object");
        break;
      case K::INTS:
        list([&](const Dict& x, const std::string& w) {
          if (!x.is_number_integer()) fail(w, "not a whole number");
        });
        break;
    }
  }

  void trigger(const Dict& t, const std::string& where) {
    if (!t.is_object()) return fail(where, "not an object");
    const std::string type = dict_string(t, "type");
    auto it = triggers().find(type);
    if (it == triggers().end()) return fail(where, "unknown trigger type \"" + type + "\"");
    Block known = it->second;
    known.push_back({"type", K::TEXT});
    if (type != "start") {
      known.push_back({"after", K::OBJECTIVE});
      known.push_back({"unless_obj", K::OBJECTIVE});
    }
    keys(t, known, where, "trigger:" + type);
    for (const char* guard : {"after", "unless_obj"})
      if (used_ && type != "start" && dict_has(t, guard)) used_->insert(std::string("trigger.") + guard);
  }

  void action(const Dict& a, const std::string& where) {
    if (!a.is_object()) return fail(where, "not an object");
    const std::string type = dict_string(a, "type");
    auto it = actions().find(type);
    if (it == actions().end()) return fail(where, "unknown action type \"" + type + "\"");
    Block known = it->second.keys;
    known.push_back({"type", K::TEXT});
    if (it->second.delayed) known.push_back({"delay", K::NUMBER});
    keys(a, known, where, "action:" + type);
  }

  const GameData& data_;
  const Dict& ru_;
  std::vector<std::string> problems_;
  std::map<std::string, std::set<std::string>> groups_;  // group -> subsystem ids of its ships
  std::set<std::string> objectives_;
  std::set<std::string> spawned_;                    // groups a spawn action names
  std::multimap<std::string, std::string> waiting_;  // group -> its "spawn_on"
  std::set<std::string>* used_ = nullptr;
};

// What the story missions, taken together, must use, in the notes of `note_use`: every
// trigger and action of the event script with both guards, every key of a spawn definition,
// and the features beside the script. Each is there so that a change to the game's reading of
// it is flown by a shipped mission, not only by a fixture.
inline const std::vector<std::string>& coverage() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    for (const auto& [type, keys] : triggers()) out.push_back("trigger:" + type);
    out.push_back("trigger.after");
    out.push_back("trigger.unless_obj");
    for (const auto& [type, action] : actions()) out.push_back("action:" + type);
    for (const Key& k : blocks().at("spawn")) out.push_back(std::string("spawn.") + k.name);
    for (const char* more : {
             "objective.type=primary", "objective.type=secondary", "objective.reward",
             "objective.count_group", "objective.scan_group", "reminder.voice_prefix",
             "mission.meteor_run", "meteor_run.target", "mission.stealth", "mission.scan_cluster",
             "mission.cutscene", "action:cutscene.demo_rock", "action:dock.to_host",
             "action:dock.parent_to", "mission.tunnel", "tunnel.reactor"})
      out.push_back(more);
    return out;
  }();
  return list;
}

// The entries of `coverage()` that `used` lacks, in table order.
inline std::vector<std::string> unused_features(const std::set<std::string>& used) {
  std::vector<std::string> out;
  for (const std::string& c : coverage())
    if (!used.count(c)) out.push_back(c);
  return out;
}

}  // namespace vx::content
