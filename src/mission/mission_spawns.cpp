// The mission runner's ship groups: the group records built from "spawns" at set-up, when each
// definition spawns, how one definition becomes ships through the ship factory, and the
// arrival through a warp portal.
//
// When: a definition whose "spawn_on" is not "start" waits for a spawn action. A start
// definition with a delay, and a hostile fighter one without "passive" or "present", is held
// until the run begins and then arrives through portals (so the intro never shows a fight
// that has not begun); every other start definition is placed at set-up, through a portal
// only with "warp". A co-op client builds the records and marks each definition handled, but
// creates no ship: the host's ships reach it as replicas.
//
// How: the definition's keys go to the factory as its options of the same names, which
// type-checks each one; the runner only works out what depends on the mission (the count on
// Hard, the formation, the names, the hull factor, the heading from "yaw", the attack target
// and the escort station) and, after the factory, what the factory does not set (the group
// metadata, cargo label, demo protection, capital drift, the escort list and objective
// marks).
//
// Arrival: fighters appear at their place under a shimmer inside a portal; a capital is
// carried through its portal by a tween bound to the runner, cut by the portal's plane on the
// way. Both stay frozen and shielded until they are through. Staggered arrivals are one-shot
// delays, so nothing arrives after the mission has ended.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/audio/sound_sink.h"
#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/os/os.h"
#include "src/ai/ai_pilot.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/net_game.h"
#include "src/core/registry.h"
#include "src/data/ship_data.h"
#include "src/effects/portal.h"
#include "src/game/ship_spawner.h"
#include "src/mission/mission_runner.h"
#include "src/ship/combat_ship.h"
#include "src/util/space_scene.h"

namespace vx {

// --- the group table ---

CombatShip* ShipGroup::first_live() const {
  for (const Weak<CombatShip>& w : ships)
    if (CombatShip* s = w.get(); s && !s->is_dead) return s;
  return nullptr;
}

ShipGroup* ShipGroups::find(std::string_view id) {
  for (const auto& g : groups_)
    if (g->id == id) return g.get();
  return nullptr;
}

const ShipGroup* ShipGroups::find(std::string_view id) const {
  return const_cast<ShipGroups*>(this)->find(id);
}

ShipGroup& ShipGroups::add(const std::string& id) {
  if (ShipGroup* g = find(id)) return *g;
  groups_.push_back(std::make_unique<ShipGroup>());
  groups_.back()->id = id;
  return *groups_.back();
}

namespace {

constexpr const char* DEFAULT_SHIP = "fighter_interceptor";
// Rows of three, 25 m apart, each row 18 m above the one before.
constexpr float FORMATION_SPACING = 25.0f;
constexpr float FORMATION_ROW_RISE = 18.0f;
// Escorts keep station abreast, alternately below and above, ahead of their leader.
constexpr float ESCORT_SPACING = 52.0f;
constexpr float ESCORT_STAGGER = 8.0f;
constexpr double ESCORT_LEAD_DIST = 100.0;
constexpr double ESCORT_GUARD_RANGE = 500.0;
// A group's ships arrive spread over this many seconds; one due this soon comes at once.
constexpr double ARRIVAL_SPREAD = 3.0;
constexpr double ARRIVE_NOW = 0.01;
// Warp-in: a capital is carried through a portal 1.5 of its portal radius wide, starting
// 1.2 s after the portal, over L / 16 seconds (held in 4..16) for a length L of twice its
// class radius; the portal holds 2 s past the transit.
constexpr float CAPITAL_PORTAL_SCALE = 1.5f;
constexpr double CAPITAL_PORTAL_OPEN = 1.2;
constexpr double CAPITAL_TRANSIT_SPEED = 16.0;  // metres of length per second
constexpr double CAPITAL_TRANSIT_MIN = 4.0;
constexpr double CAPITAL_TRANSIT_MAX = 16.0;
constexpr double CAPITAL_PORTAL_LINGER = 2.0;
// A fighter appears inside a portal 1.2 of its portal radius wide that opens in 1.0 s, under
// a shimmer, and is frozen while the shimmer and the portal's hold last.
constexpr float FIGHTER_PORTAL_SCALE = 1.2f;
constexpr double FIGHTER_PORTAL_OPEN = 1.0;
constexpr double FIGHTER_ARRIVAL = 2.3;
// Every warp portal.
constexpr Color PORTAL_COLOR = rgb(0.55f, 0.5f, 1.0f);
constexpr double PORTAL_CLOSE = 4.0;
constexpr double PORTAL_PITCH_MIN = 0.9;
constexpr double PORTAL_PITCH_MAX = 1.1;
constexpr double PORTAL_DB = -6.0;
// The arrival direction's vertical part counts this much: ships come in level with the
// player rather than diving at them.
constexpr float ARRIVAL_VERTICAL = 0.3f;

// The definition keys the factory takes under the same name, as they are.
const char* const PASSED_KEYS[] = {
    "skill",        "wingman",        "inert",         "unarmed",      "passive",
    "alertable",    "detect_range",   "death_cam",     "fail_objective", "scale",
    "advance",      "cruise",         "cruise_speed",  "speed_mul",    "sub_hp_scale",
    "turret_limit", "no_beam_turret", "turret_weapon", "patrol_route", "primaries",
    "secondaries",  "secondary_ammo",
};

// The ship classes that bring one more ship on Hard.
bool reinforced_on_hard(const ShipData* record) {
  if (!record) return false;
  const std::string& c = record->ship_class;
  return c == "interceptor" || c == "assault" || c == "heavy";
}

// A rotation of yaw degrees about the world's up axis, as the factory's three columns.
Dict yaw_basis(double degrees) {
  const float a = float(degrees) * PI / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  return Dict::array({Dict::array({c, 0.0f, -s}), Dict::array({0.0f, 1.0f, 0.0f}),
                      Dict::array({s, 0.0f, c})});
}

// The demo keeps friendly ships alive, through their arrival too, unless told not to.
bool demo_protects(const MissionRunner& r, Faction faction) {
  const Os* os = r.tree() ? r.tree()->os() : nullptr;
  return r._demo && faction == Faction::FRIENDLY && !(os && os->has_user_arg("vuln_escort"));
}

// The value of key when the definition has it, else def.
Dict value_or(const Dict& d, const char* key, const Dict& def) {
  const Dict* v = dict_find(d, key);
  return v ? *v : def;
}

}  // namespace

// --- set-up and the held starts ---

void MissionRunner::_prepare_groups() {
  const NetGame* ng = svc<NetGame>();
  const bool client = ng && ng->is_replica();
  const GameData* data = svc<GameData>();
  size_t at = 0;
  for (const Dict& def : dict_array(mission, "spawns")) {
    const size_t entry = at++;
    if (!def.is_object()) {
      std::fprintf(stderr, "MissionRunner: spawns[%zu] is not an object; skipped\n", entry);
      continue;
    }
    // A group id that is not a text is read as absent: a default id of its own.
    std::string gid = dict_string(def, "group");
    if (gid.empty()) gid = "g" + std::to_string(_groups.size());
    ShipGroup& group = _groups.add(gid);
    group.defs.push_back(def);
    const size_t index = group.defs.size() - 1;
    if (dict_string(def, "spawn_on", "start") != "start") continue;  // waits for an action
    if (client) {
      _spawn_def(gid, index);  // only marks it: a client makes no ships
      continue;
    }
    const double delay = dict_number(def, "delay", 0.0);
    if (delay > 0.0) {
      _delayed_start.push_back({gid, index, delay});
      continue;
    }
    const ShipData* record = data ? data->get_ship(dict_string(def, "ship", DEFAULT_SHIP)) : nullptr;
    const bool hostile = SpaceScene::faction_id(dict_string(def, "faction", "hostile")) == Faction::HOSTILE;
    const bool fighter = !(record && record->is_capital);
    if (hostile && fighter && !dict_bool(def, "passive") && !dict_bool(def, "present")) {
      _delayed_start.push_back({gid, index, 0.0});
      continue;
    }
    _spawn_def(gid, index);
  }
}

void MissionRunner::_start_delayed_spawn(const DelayedStart& start) {
  _spawn_def_after(start.group, start.def, start.delay);
}

void MissionRunner::_spawn_def_after(const std::string& gid, size_t def, double delay) {
  after(delay, [this, gid, def] { _spawn_def(gid, def, true); });
}

void MissionRunner::_spawn_group(const std::string& gid, bool from_portal) {
  const ShipGroup* group = _groups.find(gid);
  if (!group) return;
  const size_t n = group->defs.size();
  for (size_t i = 0; i < n; ++i) _spawn_def(gid, i, from_portal);
}

void MissionRunner::_spawn_group_after(const std::string& gid, double delay) {
  after(delay, [this, gid] { _spawn_group(gid, true); });
}

double MissionRunner::_hull_scale_for(const Dict& def) const {
  const double base = dict_number(def, "hull_scale", 1.0);
  if (!dict_bool(def, "hull_difficulty")) return base;
  const GameState* gs = svc<GameState>();
  const std::string diff = gs ? gs->difficulty : std::string("Normal");
  if (diff == "Easy") return base * 1.5;
  if (diff == "Hard") return base * 0.75;
  return base;
}

// --- one definition ---

void MissionRunner::_spawn_def(const std::string& gid, size_t index, bool from_portal) {
  ShipGroup* group = _groups.find(gid);
  if (!group || index >= group->defs.size()) return;
  if (dict_bool(group->defs[index], "_spawned")) return;
  group->defs[index]["_spawned"] = true;
  const NetGame* ng = svc<NetGame>();
  if (ng && ng->is_replica()) return;  // the host's ships arrive as replicas
  group->spawned = true;
  const Dict def = group->defs[index];  // the group's list stays put, but the copy is cheap
  if (Diag* diag = svc<Diag>())
    diag->event("spawn_def " + gid + " (portal=" + (from_portal ? "true" : "false") + ")");

  const GameData* data = svc<GameData>();
  const std::string ship_id = dict_string(def, "ship", DEFAULT_SHIP);
  const ShipData* record = data ? data->get_ship(ship_id) : nullptr;
  const Faction faction = SpaceScene::faction_id(dict_string(def, "faction", "hostile"));
  const GameState* gs = svc<GameState>();

  long long count = std::max<long long>(dict_int(def, "count", 1), 0);
  if (gs && gs->difficulty == "Hard" && faction == Faction::HOSTILE && reinforced_on_hard(record))
    ++count;

  CombatShip* own = player.get();
  Vec3 base = _vec(value_or(def, "pos", Dict()));
  if (const Dict* ahead = dict_find(def, "ahead"); ahead && ahead->is_number() && own)
    base = own->world_position() + own->forward_dir() * ahead->get<float>();

  // The ships these name are looked up once, before any of this definition's ships exist.
  CombatShip* target = nullptr;
  if (const ShipGroup* g = _groups.find(dict_string(def, "attack"))) target = g->first_live();
  CombatShip* leader = nullptr;
  if (const ShipGroup* g = _groups.find(dict_string(def, "escort_group"))) leader = g->first_live();

  const bool warp = from_portal || dict_bool(def, "warp");
  const bool inert = dict_bool(def, "inert");
  const bool protect = demo_protects(*this, faction);

  // Options every ship of the definition shares.
  Dict shared = Dict::object();
  for (const char* key : PASSED_KEYS)
    if (const Dict* v = dict_find(def, key)) shared[key] = *v;
  // A malformed factor goes to the factory as it is, for its warning and its default.
  const Dict* hull = dict_find(def, "hull_scale");
  shared["hull_scale"] = hull && !hull->is_number() ? *hull : Dict(_hull_scale_for(def));
  if (const Dict* yaw = dict_find(def, "yaw")) {
    if (yaw->is_number() && std::isfinite(yaw->get<double>()))
      shared["basis"] = yaw_basis(yaw->get<double>());
    else
      std::fprintf(stderr, "MissionRunner: group \"%s\": \"yaw\" is not a number; no heading\n", gid.c_str());
  }
  if (dict_bool(def, "torp_run")) shared["torp_run"] = true;
  SpawnLinks links;
  if (dict_bool(def, "wingman")) links.leader = own;
  if (target) {
    shared["order"] = int(AIPilot::Order::ATTACK_TARGET);
    shared["striker"] = value_or(def, "striker", true);
    links.order_target = target;
    links.has_order_target = true;
  }
  if (leader) {
    shared["wingman"] = true;
    shared["guard_range"] = value_or(def, "guard_range", ESCORT_GUARD_RANGE);
    links.leader = leader;
  }
  const Dict* name = dict_find(def, "name");
  const double lead_dist = dict_number(def, "lead_dist", ESCORT_LEAD_DIST);

  for (long long i = 0; i < count; ++i) {
    Vec3 pos = base;
    if (count > 1)
      pos += Vec3(float(i % 3) * FORMATION_SPACING - FORMATION_SPACING,
                  float(i / 3) * FORMATION_ROW_RISE, 0.0f);
    Dict opts = shared;
    // One ship takes the name as it is (no name: the factory gives the class's); several
    // are numbered from 1 after the name, or after the class's name when there is none.
    if (name && !name->is_string()) {
      opts["name"] = *name;
    } else if (count > 1) {
      std::string stem = name ? name->get<std::string>() : std::string();
      if (stem.empty()) stem = record ? record->display_name : ship_id;
      opts["name"] = stem + " " + std::to_string(i + 1);
    } else if (name) {
      opts["name"] = *name;
    }
    if (leader)
      opts["offset"] = _arr(Vec3(float((double(i) - double(count - 1) * 0.5) * ESCORT_SPACING),
                                 float(i % 2) * 2.0f * ESCORT_STAGGER - ESCORT_STAGGER, float(-lead_dist)));

    CombatShip* ship = Spawner::spawn(this, ship_id, faction, pos, opts, links);
    if (!ship) continue;  // the factory said why; the group has one ship fewer
    ship->meta()["gid"] = gid;
    group->ships.emplace_back(ship);
    if (const Dict* label = dict_find(def, "label"); label && label->is_string()) {
      ship->cargo_label = label->get<std::string>();
      ship->scannable = true;
    }
    if (protect) ship->invulnerable = true;
    if (ship->is_capital()) {
      ship->drift_center = ship->world_position();
      ship->drift_active = !inert;
    }
    if (!warp) continue;
    const double due = ARRIVAL_SPREAD * double(i) / double(std::max<long long>(count - 1, 1));
    if (due <= ARRIVE_NOW) {
      _warp_in_ship(ship, pos, pos, true, inert);
      continue;
    }
    // Out of sight and out of the fight until its turn.
    ship->hide();
    ship->warping_in = true;
    ship->invulnerable = true;
    after(due, [this, w = Weak<CombatShip>(ship), pos, inert] {
      CombatShip* s = w.get();
      if (!s) return;
      s->show();
      _warp_in_ship(s, pos, pos, true, inert);
    });
  }

  if (dict_bool(def, "escort")) {
    for (const Weak<CombatShip>& w : group->ships) {
      if (!w.get()) continue;
      if (std::find(_escorts.begin(), _escorts.end(), w) == _escorts.end()) _escorts.push_back(w);
    }
    if (EventBus* bus = svc<EventBus>()) {
      const std::vector<EventBus::Ship> copy = _escorts;
      bus->escort_set.emit(copy);
    }
  }
  if (dict_bool(def, "target"))
    for (const Weak<CombatShip>& w : group->ships)
      if (CombatShip* s = w.get()) s->is_objective_target = true;
}

// --- arrival ---

void MissionRunner::_warp_in_ship(CombatShip* ship, const Vec3& base, const Vec3& end, bool open_portal,
                                  bool inert) {
  if (!ship) return;
  const CombatShip* own = player.get();
  Vec3 d = (own ? own->world_position() : base + Vec3(0.0f, 0.0f, -1.0f)) - base;
  d.y *= ARRIVAL_VERTICAL;
  Vec3 dir = glm::length(d) < 1.0f ? Vec3(0.0f, 0.0f, -1.0f) : glm::normalize(d);
  if (ship->advance) {
    // Facing the nearest enemy capital it is about to advance on.
    const CombatShip* nearest = nullptr;
    float best = 0.0f;
    if (const Registry* reg = svc<Registry>()) {
      for (CombatShip* c : reg->capitals()) {
        if (c == ship || c->is_dead || c->faction == ship->faction) continue;
        const float dd = glm::length(c->world_position() - base);
        if (!nearest || dd < best) {
          nearest = c;
          best = dd;
        }
      }
    }
    if (nearest && best > 1e-3f) dir = (nearest->world_position() - base) / best;
  }
  // Shielded while it comes through; afterwards only as the demo has it.
  const bool protect = demo_protects(*this, ship->faction);
  ship->warping_in = true;
  ship->invulnerable = true;
  const Weak<CombatShip> w(ship);

  if (ship->is_capital()) {
    const float length = 2.0f * (ship->data ? ship->data->radius : 1.0f);
    const double transit = std::clamp(double(length) / CAPITAL_TRANSIT_SPEED, CAPITAL_TRANSIT_MIN,
                                      CAPITAL_TRANSIT_MAX);
    if (open_portal)
      _open_warp_portal(base, dir, CAPITAL_PORTAL_SCALE * ship->portal_radius(),
                        transit + CAPITAL_PORTAL_LINGER, CAPITAL_PORTAL_OPEN);
    const Vec3 from = base - dir * (0.5f * length);
    const Vec3 to = base + dir * (0.5f * length);
    ship->set_world_transform(Transform(facing(dir, UP), from));
    ship->begin_warp_grid(base, dir);
    SceneTree* t = tree();
    if (!t) return;
    auto tw = t->make_tween(this);
    tw->wait(CAPITAL_PORTAL_OPEN);
    tw->value<Vec3>([w](const Vec3& p) {
      if (CombatShip* s = w.get()) s->set_world_position(p);
    }, from, to, transit).with(Trans::SINE, Ease::OUT);
    tw->call([w, inert, protect] {
      CombatShip* s = w.get();
      if (!s) return;
      s->warping_in = false;
      s->invulnerable = protect;
      s->drift_center = s->world_position();
      s->drift_active = !inert;
      s->end_warp_grid();
    });
    return;
  }

  if (open_portal)
    _open_warp_portal(base, dir, FIGHTER_PORTAL_SCALE * ship->portal_radius(), FIGHTER_ARRIVAL,
                      FIGHTER_PORTAL_OPEN);
  ship->set_world_position(end);
  ship->flash_arrival_shimmer(float(FIGHTER_ARRIVAL));
  after(FIGHTER_ARRIVAL, [w, protect] {
    if (CombatShip* s = w.get()) {
      s->warping_in = false;
      s->invulnerable = protect;
    }
  });
}

Portal* MissionRunner::_open_warp_portal(const Vec3& pos, const Vec3& dir, float radius, double hold,
                                         double open_dur) {
  auto* portal = make_child<Portal>();
  // Its forward axis against the arrival: the disc, which faces its +Z, looks the way the
  // ship comes out.
  portal->set_world_transform(Transform(facing(-dir, UP), pos));
  portal->open(radius, PORTAL_COLOR, hold, open_dur, PORTAL_CLOSE);
  const double pitch = tree() ? tree()->rng().range(PORTAL_PITCH_MIN, PORTAL_PITCH_MAX) : 1.0;
  play_sound(this, "portal_open", pitch, PORTAL_DB);
  return portal;
}

}  // namespace vx
