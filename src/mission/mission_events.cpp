// The mission runner's event script (see mission_events.h): the events read at set-up, the
// start events, the per-frame pass and its triggers, the action runner, the radio line, and
// the group queries and orders the triggers and actions use.
//
// The pass runs every frame over every unfired event, so it reads the records in place and
// allocates nothing while no trigger holds.
#include "src/mission/mission_events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "engine/audio/sound_sink.h"
#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "src/ai/ai_pilot.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/net.h"
#include "src/core/net_game.h"
#include "src/core/registry.h"
#include "src/effects/portal.h"
#include "src/mission/mission_runner.h"
#include "src/mission/tunnel_run.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_part.h"
#include "src/ship/target_manager.h"

namespace vx {

namespace {

// The text at key, or def when it is missing or not a text; no copy.
std::string_view text_at(const Dict& d, std::string_view key, std::string_view def = {}) {
  // The view points into the Dict's own string, so it lasts as long as that record stays
  // unchanged; code that keeps the text for later copies it into a std::string first.
  const Dict* v = dict_find(d, key);
  return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : def;
}

// A position parameter: the origin when missing or malformed.
Vec3 vec_at(const Dict& d, std::string_view key) {
  const Dict* v = dict_find(d, key);
  return v ? MissionRunner::_vec(*v) : Vec3(0.0f);
}

// Takes null, so the result of a stale handle's get() can be passed straight in.
bool is_live(const CombatShip* s) { return s && !s->is_dead; }

// Looks the pilot up by node name, the same name _move_group gives a pilot it makes.
AIPilot* pilot_of(CombatShip* ship) { return ship ? ship->find<AIPilot>("AIPilot") : nullptr; }

std::string point_text(const Vec3& p) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.1f, %.1f, %.1f)", double(p.x), double(p.y), double(p.z));
  return buf;
}

// "engage" has no test of its own: it takes the last line, and so does any name not listed, which
// sends the group to fight.
AIPilot::Order order_named(std::string_view name) {
  if (name == "attack_player_target") return AIPilot::Order::ATTACK_TARGET;
  if (name == "cover") return AIPilot::Order::COVER_ME;
  if (name == "form") return AIPilot::Order::FORM_UP;
  return AIPilot::Order::ENGAGE;
}

// The destination of a "move" or "dock": "to", or the host point of "to_host".
Vec3 destination(const MissionRunner& r, const Dict& action) {
  // Read first because it doubles as the fallback: when the host group is unknown or has no live
  // ship, _host_dock_point hands this point back.
  const Vec3 to = vec_at(action, "to");
  const Dict* host = dict_find(action, "to_host");
  if (!host || !host->is_string()) return to;
  return r._host_dock_point(host->get_ref<const std::string&>(),
                            dict_number(action, "host_dist", HOST_DIST_DEFAULT), to);
}

}  // namespace

// --- set-up and the start events ---

void MissionRunner::_prepare_events() {
  // Starts from an empty array, so a second call drops the earlier records and their "fired"
  // marks.
  _events = Dict::array();
  for (const Dict& rec : dict_array(mission, "events")) {
    // A record that is not an object is an event with no trigger and no actions: it keeps
    // its place, so the indices co-op carries match the file.
    _events.push_back(Dict{{"trigger", dict_object(rec, "trigger")},
                           {"actions", dict_array(rec, "actions")},
                           {"fired", false}});
  }
}

// Picks the start events by type, without _eval_trigger, which answers false for them. They run in
// list order, and each is marked before its actions run.
void MissionRunner::_run_actions_for_start() {
  for (size_t i = 0; i < _events.size(); ++i) {
    const Dict& ev = std::as_const(_events)[i];
    if (dict_bool(ev, "fired") || text_at(dict_object(ev, "trigger"), "type") != "start") continue;
    _events[i]["fired"] = true;
    // Taken by value, so the list being run is detached from _events whatever its actions do.
    const Dict actions = dict_array(ev, "actions");
    _run_actions(actions);
    if (_ended) return;
  }
}

// --- the per-frame pass ---

void MissionRunner::_run_event_script() {
  Diag* diag = svc<Diag>();
  // By index: nothing here adds events, but an index stays good even if something did.
  for (size_t i = 0; i < _events.size(); ++i) {
    const Dict& ev = std::as_const(_events)[i];
    // A trigger may go on holding for the rest of the mission, as "time" does once its moment has
    // passed; this test is what keeps its actions from running again every frame.
    if (dict_bool(ev, "fired")) continue;
    const Dict& trigger = dict_object(ev, "trigger");
    if (!_eval_trigger(trigger)) continue;
    const std::string type(text_at(trigger, "type", "?"));
    _events[i]["fired"] = true;  // before its actions, which may look at the script
    if (diag) diag->event("trigger fired: " + type);
    // A copy: what the actions do must not reach into the list being run.
    const Dict actions = dict_array(ev, "actions");
    _run_actions(actions);
    if (_ended) return;
  }
}

// Changes nothing, so it can be asked every frame. The two guards come before the type is looked
// at; then the first matching type gives the answer. A trigger without a type matches nothing and
// ends at the last line.
bool MissionRunner::_eval_trigger(const Dict& t) const {
  const std::string_view type = text_at(t, "type");
  if (type == "start") return false;  // only as the run begins
  // An "after" that is present but not a text holds the trigger back for good, whereas a malformed
  // "unless_obj" below is ignored.
  if (const Dict* after = dict_find(t, "after"))
    if (!after->is_string() || _objective_state(after->get_ref<const std::string&>()) != OBJECTIVE_COMPLETE)
      return false;
  if (const Dict* unless = dict_find(t, "unless_obj"); unless && unless->is_string())
    if (_objective_state(unless->get_ref<const std::string&>()) == OBJECTIVE_COMPLETE) return false;

  const CombatShip* own = player.get();
  // Without "at" the limit is 0, so the event fires on the first pass its guards allow.
  if (type == "time") return _time >= dict_number(t, "at", 0.0);
  if (type == "destroyed") return _group_destroyed(text_at(t, "group"));
  if (type == "destroyed_all") {
    const Dict& groups = dict_array(t, "groups");
    // Needed because the loop below would find nothing against an empty list and answer true.
    if (groups.empty()) return false;
    for (const Dict& g : groups)
      if (!g.is_string() || !_group_destroyed(g.get_ref<const std::string&>())) return false;
    return true;
  }
  if (type == "hp_below") {
    const std::string_view gid = text_at(t, "group");
    // The hull test comes first; "unless_sub" then withdraws the answer once that subsystem of the
    // same group is destroyed. With "pct" 0.3, a ship at 0.25 fires the event unless the named
    // part has already gone.
    if (!_group_hp_below(gid, dict_number(t, "pct", HP_BELOW_DEFAULT))) return false;
    const Dict* sub = dict_find(t, "unless_sub");
    return !(sub && sub->is_string() && _subsystem_destroyed(gid, sub->get_ref<const std::string&>()));
  }
  if (type == "subsystem") return _subsystem_destroyed(text_at(t, "group"), text_at(t, "sub"));
  if (type == "scanned") return _group_scanned(text_at(t, "group"));
  if (type == "objective")
    return _objective_state(text_at(t, "id")) == _state_id(text_at(t, "state", "complete"));
  if (type == "all_primary") return _all_primary_state(_state_id(text_at(t, "state", "complete")));
  // Also holds when the player's ship no longer exists, since is_live is false for null.
  if (type == "player_dead") return !is_live(own);
  if (type == "detected") return _detected;
  if (type == "docked") return _docked;
  if (type == "resupplied") return _resupplied;
  if (type == "player_far")
    return own && glm::length(own->world_position() - vec_at(t, "pos")) > dict_number(t, "dist", PLAYER_FAR_DEFAULT);
  if (type == "group_near") {
    // "pos" is the fixed point, and the fallback when the host has no live ship. With a host the
    // point is worked out anew at each look, so it travels with the host: at the defaults, a ship
    // within 150 m of a spot 320 m ahead of the host's centre fires it.
    Vec3 point = vec_at(t, "pos");
    if (const Dict* host = dict_find(t, "host"); host && host->is_string())
      point = _host_dock_point(host->get_ref<const std::string&>(),
                               dict_number(t, "host_dist", HOST_DIST_DEFAULT), point);
    return _group_near(text_at(t, "group"), point, dict_number(t, "dist", GROUP_NEAR_DEFAULT));
  }
  // rfind with position 0 can match at the very start only, which makes this a prefix test. The
  // cast then gives null when no tunnel exists, and every tunnel trigger stays false.
  if (type.rfind("tunnel_", 0) == 0) {
    const auto* tunnel = dynamic_cast<const TunnelRun*>(_tunnel.get());
    if (!tunnel) return false;
    if (type == "tunnel_escaped") return tunnel->escaped;
    if (type == "tunnel_reactor") return tunnel->reactor_destroyed;
    if (type == "tunnel_kills") return tunnel->foes_killed >= dict_int(t, "count", TUNNEL_KILLS_DEFAULT);
    if (type == "tunnel_progress") {
      if (!own) return false;
      // The curve is laid out in the tunnel's own frame, so the player's world position is brought
      // into it before the nearest offset is asked for. "seg" counts segments: with a segment
      // length of 200, "seg" 3 holds from offset 600 on.
      const Vec3 local = tunnel->world_transform().apply_inverse(own->world_position());
      return double(tunnel->_curve.nearest_offset(local)) >= dict_number(t, "seg", 0.0) * tunnel->_seg_len;
    }
  }
  return false;  // an unknown type never fires
}

// --- actions ---

void MissionRunner::_run_actions(const Dict& actions) {
  if (!actions.is_array()) return;
  const NetGame* ng = svc<NetGame>();
  const bool client = ng && ng->is_replica();
  // The host sends the whole list, delays included, before it runs any of it. A replica does not
  // send, so a list it replays is not passed on again.
  if (!client) {
    const Net* net = svc<Net>();
    if (NetGame* game = svc<NetGame>(); game && net && net->is_host()) game->broadcast_actions(actions);
  }
  Diag* diag = svc<Diag>();
  EventBus* bus = svc<EventBus>();
  for (const Dict& a : actions) {
    const std::string type(text_at(a, "type", "?"));
    const std::string gid(text_at(a, "group"));
    if (diag) diag->event("  action " + type + " " + (dict_has(a, "group") ? gid : std::string(text_at(a, "id"))));
    const double delay = dict_number(a, "delay", type == "spawn" ? SPAWN_DELAY_DEFAULT : ACTION_DELAY_DEFAULT);
    // The work of the delayed types, with every parameter already read.
    std::function<void()> work;
    // Has its own delayed path, so it never reaches the shared tail; without "delay" it takes
    // SPAWN_DELAY_DEFAULT, not the zero of the other types.
    if (type == "spawn") {
      // At once or later, through portals; a client only marks the definitions.
      if (delay > 0.0)
        _spawn_group_after(gid, delay);
      else
        _spawn_group(gid, true);
      continue;
    } else if (type == "radio") {
      // Everything is captured by value: a delayed action may run long after this list and the
      // views into it are gone.
      work = [this, speaker = std::string(text_at(a, "speaker", RADIO_SPEAKER_DEFAULT)),
              text = std::string(text_at(a, "text")), color = dict_array(a, "color"),
              voice = std::string(text_at(a, "voice"))] { _say(speaker, text, color, voice); };
    } else if (type == "objective") {
      work = [this, id = std::string(text_at(a, "id")), state = _state_id(text_at(a, "state", "complete"))] {
        _set_objective(id, state);
      };
    } else if (type == "add_objective") {
      // Captures the whole record by copy, because _add_objective reads its fields when the work
      // runs.
      work = [this, a] { _add_objective(a); };
    } else if (type == "cancel_objective") {
      // Acts at once: a "delay" on this type is read above but has no effect. The same goes for
      // "order", "warp_out", "halt" and "dock".
      _set_objective(text_at(a, "id"), OBJECTIVE_CANCELLED);
      continue;
    } else if (type == "order") {
      _order_group(gid, text_at(a, "order", "engage"));
      continue;
    } else if (type == "alert") {
      work = [this, gid] { _alert_group(gid); };
    } else if (type == "banner") {
      work = [bus, text = std::string(text_at(a, "text"))] {
        if (bus) bus->hud_banner.emit(text);
      };
    } else if (type == "warp_out") {
      _warp_out_group(gid);
      continue;
    } else if (type == "cutscene") {
      work = [this, a] { _cutscene_action(a); };
    } else if (type == "halt") {
      _halt_group(gid);
      continue;
    } else if (type == "move") {
      // The destination is fixed here, not when the delay ends. With "to_host" and a delay of 10
      // s, the group flies to where the host's point was 10 s before.
      work = [this, gid, dest = destination(*this, a)] { _move_group(gid, dest); };
    } else if (type == "dock") {
      // A replica leaves docking alone; the group is docked on the host or in single play.
      if (!client)
        _dock_group(gid, destination(*this, a), dict_number(a, "yaw", DOCK_YAW_DEFAULT),
                    dict_number(a, "hold", DOCK_HOLD_DEFAULT), std::string(text_at(a, "parent_to")));
      continue;
    } else if (type == "end") {
      const std::string result(text_at(a, "result", "success"));
      if (delay > 0.0)
        after(delay, [this, result] { _end_mission(result); });
      else
        _end_mission(result);
      break;  // the end is the last thing the list does
    } else {
      // Must not fall through to the tail: "work" is still empty here, and calling an empty
      // std::function throws.
      continue;  // an unknown type: its line only
    }
    // Work without a delay runs inside this call, so the next action in the list already sees its
    // effect.
    if (delay > 0.0)
      after(delay, std::move(work));
    else
      work();
  }
}

void MissionRunner::_say(const std::string& speaker, const std::string& text, const Dict& color,
                         const std::string& voice) {
  // The given colour is used when its first three entries are all numbers; otherwise the whole
  // default stands, not a mix. Alpha from the file is not read.
  Color c = RADIO_COLOR_DEFAULT;
  if (color.is_array() && color.size() >= 3 && color[0].is_number() && color[1].is_number() &&
      color[2].is_number())
    c = Color(color[0].get<float>(), color[1].get<float>(), color[2].get<float>(), 1.0f);
  EventBus* bus = svc<EventBus>();
  if (!bus) return;
  bus->radio_message.emit(speaker, text, c);
  // The text goes out first, and a line without a voice name sends no voice event.
  if (!voice.empty()) bus->voice_line.emit(voice, speaker, text);
}

// --- group queries ---

bool MissionRunner::_group_destroyed(std::string_view gid) const {
  // The spawned test keeps a group still waiting to arrive from counting as destroyed, since it
  // has no live ship either. How the ships went does not matter: a group that warped out counts
  // too, once its ships are freed.
  const ShipGroup* g = _groups.find(gid);
  return g && g->spawned && !g->first_live();
}

// One live ship under the limit is enough, and the limit itself is excluded: at 0.5, a hull of
// 0.49 holds and one of 0.5 does not. Dead ships are passed over, so a wiped-out group answers
// false.
bool MissionRunner::_group_hp_below(std::string_view gid, double pct) const {
  const ShipGroup* g = _groups.find(gid);
  if (!g || !g->spawned) return false;
  for (const Weak<CombatShip>& w : g->ships)
    if (const CombatShip* s = w.get(); is_live(s) && double(s->hull_fraction()) < pct) return true;
  return false;
}

bool MissionRunner::_group_scanned(std::string_view gid) const {
  const ShipGroup* g = _groups.find(gid);
  if (!g || !g->spawned) return false;
  // Without this flag, a group with no scannable ship left to ask would count as fully scanned.
  bool any = false;
  for (const Weak<CombatShip>& w : g->ships) {
    const CombatShip* s = w.get();
    if (!s || !s->scannable) continue;
    if (!s->is_scanned) return false;
    any = true;
  }
  return any;
}

bool MissionRunner::_subsystem_destroyed(std::string_view gid, std::string_view sub_id) const {
  const ShipGroup* g = _groups.find(gid);
  if (!g || !g->spawned) return false;
  for (const Weak<CombatShip>& w : g->ships) {
    const CombatShip* s = w.get();
    if (!s || !s->is_capital()) continue;
    // The first part with that id that is not armour settles the answer for the whole group, even
    // if a later capital carries the same id.
    for (const Weak<ShipPart>& wp : s->_parts)
      if (const ShipPart* p = wp.get(); p && !p->is_armor && p->sub_id == sub_id) return !p->alive;
  }
  return false;
}

bool MissionRunner::_group_alive(std::string_view gid) const {
  // Needs no spawned test, as a live ship in the list is proof enough.
  const ShipGroup* g = _groups.find(gid);
  return g && g->first_live();
}

bool MissionRunner::_group_near(std::string_view gid, const Vec3& pos, double dist) const {
  const ShipGroup* g = _groups.find(gid);
  if (!g) return false;
  for (const Weak<CombatShip>& w : g->ships)
    if (const CombatShip* s = w.get(); is_live(s) && double(glm::length(s->world_position() - pos)) <= dist)
      return true;
  return false;
}

// The distance runs from the host's centre along its nose: a host at the origin with forward (0,
// 0, -1) and dist 320 gives (0, 0, -320).
Vec3 MissionRunner::_host_dock_point(std::string_view host_gid, double dist, const Vec3& fallback) const {
  const ShipGroup* g = _groups.find(host_gid);
  const CombatShip* host = g ? g->first_live() : nullptr;
  if (!host) return fallback;
  return host->world_position() + host->forward_dir() * float(dist);
}

CombatShip* MissionRunner::_tm_target() const {
  CombatShip* own = player.get();
  auto* tm = own ? own->find<TargetManager>("TargetManager") : nullptr;
  return tm ? tm->target.get() : nullptr;
}

// --- group orders ---

void MissionRunner::_order_group(std::string_view gid, std::string_view order_name) {
  const ShipGroup* g = _groups.find(gid);
  if (!g) return;
  const AIPilot::Order order = order_named(order_name);
  // Read once, so every ship of the group gets the same target; it is null when the player has
  // none selected or has no ship.
  CombatShip* target = _tm_target();
  for (const Weak<CombatShip>& w : g->ships)
    if (AIPilot* pilot = pilot_of(w.get())) pilot->set_order(order, target);
}

void MissionRunner::_alert_group(std::string_view gid) {
  const ShipGroup* g = _groups.find(gid);
  if (!g) return;
  for (const Weak<CombatShip>& w : g->ships) {
    AIPilot* pilot = pilot_of(w.get());
    if (!pilot) continue;
    // Undoes the passive state and the route that _halt_group or _move_group leave on a pilot;
    // with the patrol points still there it would keep an old destination.
    pilot->passive = false;
    pilot->patrol_points.clear();
    pilot->set_order(AIPilot::Order::ENGAGE, nullptr);
  }
  if (Diag* diag = svc<Diag>())
    diag->event("alert done: " + std::to_string(g->ships.size()) + " ships -> engage");
}

void MissionRunner::_halt_group(std::string_view gid) {
  const ShipGroup* g = _groups.find(gid);
  if (!g) return;
  for (const Weak<CombatShip>& w : g->ships) {
    CombatShip* s = w.get();
    if (!is_live(s)) continue;
    // The ship's own motion settings are cleared as well as the pilot's, so a ship without a pilot
    // is halted too.
    s->cruise = false;
    s->advance = false;
    s->drift_active = false;
    s->in_throttle = 0.0f;
    if (AIPilot* pilot = pilot_of(s)) {
      pilot->passive = true;
      pilot->patrol_points.clear();
      pilot->set_order(AIPilot::Order::NONE, nullptr);
    }
  }
  if (Diag* diag = svc<Diag>()) diag->event("halt " + g->id);
}

void MissionRunner::_move_group(std::string_view gid, const Vec3& dest) {
  const ShipGroup* g = _groups.find(gid);
  if (!g) return;
  for (const Weak<CombatShip>& w : g->ships) {
    CombatShip* s = w.get();
    if (!is_live(s)) continue;
    AIPilot* pilot = pilot_of(s);
    if (!pilot) {
      // The raw pointer is taken before the move, which leaves "made" empty. The name matters:
      // without it pilot_of would not find this pilot, and the next move order would add a second
      // one.
      auto made = std::make_unique<AIPilot>();
      made->set_name("AIPilot");
      made->skill = MOVE_PILOT_SKILL;
      pilot = made.get();
      s->add_child(std::move(made));
    }
    pilot->passive = true;
    pilot->alertable = false;
    pilot->is_wingman = false;
    // Replaces the whole route, so a second move order overrides the first instead of queueing
    // behind it.
    pilot->patrol_points = {dest};
    pilot->set_order(AIPilot::Order::NONE, nullptr);
  }
  if (Diag* diag = svc<Diag>()) diag->event("move " + g->id + " -> " + point_text(dest));
}

void MissionRunner::_warp_out_group(std::string_view gid) {
  const ShipGroup* g = _groups.find(gid);
  if (!g) return;
  Registry* reg = svc<Registry>();
  EventBus* bus = svc<EventBus>();
  // A copy of the handles: freeing and unregistering do not touch the group's list, but the
  // capital's transit is not ours to race.
  const std::vector<Weak<CombatShip>> ships = g->ships;
  for (const Weak<CombatShip>& w : ships) {
    CombatShip* s = w.get();
    if (!is_live(s)) continue;
    if (s->is_capital()) {
      _warp_out_capital(s);
      continue;
    }
    play_sound(this, "warp", 1.0, WARP_OUT_DB);
    if (bus) bus->emit_explosion(s->world_position(), WARP_OUT_BLAST, Vec3(0.0f));
    // Taken out of the registry before it is freed, so nothing searching there picks a ship that
    // is about to go.
    if (reg) reg->unregister(s);
    s->free_later();
  }
}

void MissionRunner::_warp_out_capital(CombatShip* ship) {
  if (!ship) return;
  Vec3 d = ship->world_transform().forward();
  // A unit vector has length 1, so anything under 0.5 means the transform gave no usable
  // direction, and normalizing it could divide by zero.
  d = glm::length(d) < 0.5f ? FORWARD : glm::normalize(d);
  const float length = 2.0f * (ship->data ? ship->data->radius : 1.0f);
  // A class radius of 80 gives a length of 160 and a transit of 10 s; a radius of 20 gives 40 and
  // 2.5 s, which is held up to 4.
  const double transit = std::clamp(double(length) / WARP_OUT_SPEED, WARP_OUT_MIN, WARP_OUT_MAX);
  const Vec3 start = ship->world_position();
  // Half a length ahead of the centre is the nose. The centre later travels a full length, so for
  // length 160 the gate stands at 80, the centre ends at 160 and the stern has just reached the
  // gate.
  const Vec3 gate = start + d * (0.5f * length);

  auto* portal = make_child<Portal>();
  // Its disc faces along d, the way the ship goes in.
  portal->set_world_transform(Transform(facing(-d, UP), gate));
  portal->open(WARP_OUT_PORTAL_SCALE * ship->portal_radius(), WARP_OUT_PORTAL_COLOR, transit + WARP_OUT_LINGER,
               WARP_OUT_OPEN, WARP_OUT_CLOSE);
  play_sound(this, "portal_open", 1.0, WARP_OUT_PORTAL_DB);

  // Leaves the registry at the start of the transit, yet stays in its group's list as a live ship,
  // so _group_destroyed does not hold until the ship is freed at the end.
  if (Registry* reg = svc<Registry>()) reg->unregister(ship);
  ship->warping_in = true;
  ship->drift_active = false;
  ship->invulnerable = true;
  // The part already through the gate is cut away.
  ship->begin_warp_grid(gate, -d);

  SceneTree* t = tree();
  if (!t) return;
  // The tween belongs to the runner and can outlast the ship, so its steps hold a weak handle and
  // do nothing once the ship is gone.
  const Weak<CombatShip> w(ship);
  auto tw = t->make_tween(this);
  // The steps run one after another: the ship waits until the portal is open, then moves, then
  // vanishes. With a 10 s transit it is freed 11.2 s after the order.
  tw->wait(WARP_OUT_OPEN);
  tw->value<Vec3>([w](const Vec3& p) {
    if (CombatShip* s = w.get()) s->set_world_position(p);
  }, start, start + d * length, transit).with(Trans::SINE, Ease::IN);
  tw->call([this, w] {
    CombatShip* s = w.get();
    if (!s) return;
    if (EventBus* bus = svc<EventBus>()) bus->emit_explosion(s->world_position(), WARP_OUT_BLAST, Vec3(0.0f));
    s->free_later();
  });
}

}  // namespace vx
