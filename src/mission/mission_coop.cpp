// The mission runner's co-op hooks (see coop_mission_hooks.h and mission_coop.h): the host's
// mission and HUD state, the wingman a joining pilot takes over, and a client's side of the
// host's records, action lists, ending cameras, replicas and end.
#include "src/mission/mission_coop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/net_game.h"
#include "src/core/registry.h"
#include "src/data/ship_data.h"
#include "src/effects/effects.h"
#include "src/mission/mission_end.h"
#include "src/mission/mission_objectives.h"
#include "src/mission/mission_runner.h"
#include "src/ship/combat_ship.h"

namespace vx {

namespace {

bool is_live(const CombatShip* s) { return s && !s->is_dead; }

Dict color_of(const Color& c) { return Dict::array({c.r, c.g, c.b}); }

// The whole-number statistics taken from a host. "time" is read apart since it may have a
// fraction; a key in neither place is dropped.
constexpr const char* STAT_COUNTS[] = {"kills",           "shots_fired",        "shots_hit",
                                       "friendly_losses", "objectives_primary", "objectives_secondary"};

// The text entries of a list, in order.
Dict texts_of(const Dict& list) {
  Dict out = Dict::array();
  for (const Dict& v : list)
    if (v.is_string()) out.push_back(v);
  return out;
}

// The {"kind", "id"} records of a list that have that form, copied key by key.
Dict reward_records_of(const Dict& list) {
  // Building new records, instead of passing the host's on, leaves behind any extra fields they
  // carry.
  Dict out = Dict::array();
  for (const Dict& v : list) {
    const std::string kind = dict_string(v, "kind");
    const std::string id = dict_string(v, "id");
    if ((kind != "ship" && kind != "weapon") || id.empty()) continue;
    out.push_back(Dict{{"kind", kind}, {"id", id}});
  }
  return out;
}

// A replayed "add_objective" with its reward cut down to ids the tables know: the record came
// from the host, and an unlock goes into this player's save. Without the tables nothing is
// known, so nothing is granted.
Dict with_known_rewards(const Dict& action, const GameData* data) {
  // An action without a reward passes through unchanged.
  const Dict* reward = dict_find(action, "reward");
  if (!reward) return action;
  Dict ships = Dict::array(), weapons = Dict::array();
  for (const Dict& v : dict_array(*reward, "ships"))
    if (v.is_string() && data && data->get_ship(v.get_ref<const std::string&>())) ships.push_back(v);
  for (const Dict& v : dict_array(*reward, "weapons"))
    if (v.is_string() && data && data->get_weapon(v.get_ref<const std::string&>())) weapons.push_back(v);
  // The reward is replaced as a whole, so keys in it other than the two lists do not survive. With
  // one known and one unknown ship id, only the known one stays.
  Dict out = action;
  out["reward"] = Dict{{"ships", std::move(ships)}, {"weapons", std::move(weapons)}};
  return out;
}

}  // namespace

bool coop_whole_number(const Dict& v, long long& out) {
  // Unsigned must be tested first: the JSON library also reports unsigned values as integers, and
  // one above the signed maximum would wrap to a negative number in the branch below.
  if (v.is_number_unsigned()) {
    if (v.get<unsigned long long>() > (unsigned long long)std::numeric_limits<long long>::max()) return false;
    out = (long long)v.get<unsigned long long>();
    return true;
  }
  if (v.is_number_integer()) {
    out = v.get<long long>();
    return true;
  }
  if (!v.is_number_float()) return false;
  const double r = v.get<double>();
  constexpr double EXACT = 9007199254740992.0;  // 2^53: every whole real below is exact
  // NaN, infinities, fractions and reals beyond 2^53 are refused, so 3.0 gives 3 and 3.5 fails. On
  // failure out keeps its old value.
  if (!std::isfinite(r) || std::floor(r) != r || std::fabs(r) > EXACT) return false;
  out = (long long)r;
  return true;
}

Dict coop_summary(const Dict& host, const Dict& own) {
  // The client's own summary is the base and host fields are laid over it, so a missing or
  // malformed field needs no handling of its own.
  Dict out = own.is_object() ? own : Dict::object();
  if (!host.is_object()) return out;
  for (const char* key : {"result", "mission"})
    if (const Dict* v = dict_find(host, key); v && v->is_string()) out[key] = *v;
  if (const Dict* stats = dict_find(host, "stats"); stats && stats->is_object()) {
    // Merging starts from the client's statistics: with own kills 2 and hits 9, a host sending
    // kills 4 and hits "x" gives kills 4 and hits 9.
    Dict merged = dict_object(out, "stats");
    for (const char* key : STAT_COUNTS) {
      long long n = 0;
      if (const Dict* v = dict_find(*stats, key); v && coop_whole_number(*v, n)) merged[key] = n;
    }
    if (const Dict* t = dict_find(*stats, "time"); t && t->is_number()) merged["time"] = t->get<double>();
    out["stats"] = std::move(merged);
  }
  // Lists are replaced, not merged; an empty list from the host clears the client's own.
  if (const Dict* v = dict_find(host, "rewards"); v && v->is_array()) out["rewards"] = texts_of(*v);
  if (const Dict* v = dict_find(host, "reward_ids"); v && v->is_array()) out["reward_ids"] = reward_records_of(*v);
  return out;
}

// --- host ---

Dict MissionRunner::net_mission_state() const {
  // Events travel as positions in _events, so both sides must hold the same event list in the same
  // order.
  Dict fired = Dict::array();
  for (size_t i = 0; i < _events.size(); ++i)
    if (dict_bool(_events[i], "fired")) fired.push_back(i);
  Dict obj = Dict::array();
  for (const Dict& rec : _objectives) obj.push_back(Dict::array({dict_string(rec, "id"), dict_int(rec, "state", 0)}));
  // Rounds to the nearest step: 12.34 becomes 123 steps, sent as 12.3.
  return Dict{{"time", std::round(_time / COOP_TIME_STEP) * COOP_TIME_STEP},
              {"fired", std::move(fired)},
              {"obj", std::move(obj)},
              {"running", _running}};
}

Dict MissionRunner::net_hud_state() const {
  const NetGame* ng = svc<NetGame>();
  Dict esc = Dict::array();
  for (const Weak<CombatShip>& w : _escorts) {
    const CombatShip* s = w.get();
    // A lost escort, or no network service, gives id 0 and is left out. The id > 0 test therefore
    // also guarantees that s is not null when its name is read.
    const int64_t id = s && ng ? ng->net_id_of(s) : 0;
    if (id > 0) esc.push_back(Dict::array({id, s->pilot_name}));
  }
  // -1 while no hold runs; the glide before a hold shows no countdown either.
  const Dict dock = _dock_t > 0.0 ? Dict::array({_dock_t, _dock_total}) : Dict::array({0.0, 0.0});
  return Dict{{"dir", _last_directives}, {"esc", std::move(esc)}, {"dock", dock}};
}

CombatShip* MissionRunner::net_spare_ai() const {
  const Registry* reg = svc<Registry>();
  if (!reg) return nullptr;
  for (CombatShip* s : reg->ships()) {
    // Replicas are skipped because another machine's game drives them.
    if (!is_live(s) || s->net_ghost) continue;
    if (std::find(_escorts.begin(), _escorts.end(), Weak<CombatShip>(s)) != _escorts.end()) continue;
    if (_is_wingman(s)) return s;
  }
  return nullptr;
}

void MissionRunner::net_remove_ai(CombatShip* ship) {
  if (!ship) return;
  // An expired reference yields null and does not match, so only this ship's entries are erased.
  auto is_it = [ship](const Weak<CombatShip>& w) { return w.get() == ship; };
  std::erase_if(_escorts, is_it);
  for (const auto& group : _groups) std::erase_if(group->ships, is_it);
  // The blast reads the ship's position, velocity and size, so it comes before the ship is given
  // up. A ship without data counts as radius 0 and gets the minimum blast of 3.
  if (Effects* fx = svc<Effects>()) {
    const float radius = ship->data ? ship->data->radius : 0.0f;
    fx->_on_explosion(ship->world_position(), std::max(radius, COOP_REMOVE_BLAST_MIN), Vec3(0.0f), ship->velocity);
  }
  // Unregistering at once keeps the ship from being found through the registry, for example by
  // another net_spare_ai call, while it waits to be freed.
  if (Registry* reg = svc<Registry>()) reg->unregister(ship);
  ship->free_later();
}

// --- client ---

void MissionRunner::net_apply_mission_state(const Dict& state) {
  if (!state.is_object()) return;
  if (const Dict* t = dict_find(state, "time"); t && t->is_number()) _time = t->get<double>();
  // Flags are only ever set here, never cleared: an event this client already marked stays fired
  // even if the host's list lacks it. With four events, index 4 or -1 is ignored.
  for (const Dict& v : dict_array(state, "fired")) {
    long long i = -1;
    if (coop_whole_number(v, i) && i >= 0 && size_t(i) < _events.size()) _events[size_t(i)]["fired"] = true;
  }
  // Each entry stands alone, so a bad one is skipped and the rest still apply. An id this client
  // does not have changes nothing.
  for (const Dict& pair : dict_array(state, "obj")) {
    long long s = -1;
    if (!pair.is_array() || pair.size() < 2 || !pair[0].is_string()) continue;
    if (!coop_whole_number(pair[1], s) || s < OBJECTIVE_ACTIVE || s > OBJECTIVE_CANCELLED) continue;
    const std::string& id = pair[0].get_ref<const std::string&>();
    // Set in place and silently: the host's HUD state carries the list the client shows.
    for (size_t i = 0; i < _objectives.size(); ++i)
      if (dict_string(_objectives[i], "id") == id) {
        _objectives[i]["state"] = int(s);
        break;
      }
  }
}

void MissionRunner::net_apply_hud(const Dict& hud) {
  if (!hud.is_object()) return;
  EventBus* bus = svc<EventBus>();
  // Each of the three parts is emitted even when its field is missing or malformed, so such a
  // record clears the directives, escorts or countdown instead of leaving old ones on screen.
  Dict dir = Dict::array();
  for (const Dict& rec : dict_array(hud, "dir"))
    if (rec.is_object()) dir.push_back(rec);
  if (bus) bus->directive_updated.emit(dir);

  // A replica not made yet is skipped; the next HUD state picks it up.
  const NetGame* ng = svc<NetGame>();
  std::vector<Weak<CombatShip>> escorts;
  for (const Dict& e : dict_array(hud, "esc")) {
    long long id = 0;
    std::string name;
    // An escort may come as [id, name] or as a bare id; the bare form leaves the name empty.
    if (e.is_array() && !e.empty()) {
      if (!coop_whole_number(e[0], id)) continue;
      if (e.size() >= 2 && e[1].is_string()) name = e[1].get<std::string>();
    } else if (!coop_whole_number(e, id)) {
      continue;
    }
    CombatShip* replica = ng && id > 0 ? ng->get_ghost(id) : nullptr;
    if (!replica) continue;
    // The name from the record only fills a gap; a replica that already has one keeps it.
    if (replica->pilot_name.empty()) replica->pilot_name = name;
    escorts.emplace_back(replica);
  }
  // The list is replaced as a whole, so an escort the host no longer sends drops out here.
  _escorts = escorts;
  if (bus) bus->escort_set.emit(escorts);

  // Both stay zero unless the pair is two numbers, and zeros mean that no hold is running.
  float remaining = 0.0f, total = 0.0f;
  if (const Dict& dock = dict_array(hud, "dock"); dock.size() >= 2 && dock[0].is_number() && dock[1].is_number()) {
    remaining = dock[0].get<float>();
    total = dock[1].get<float>();
  }
  if (bus) bus->dock_timer.emit(remaining, total);
}

void MissionRunner::net_apply_actions(const Dict& actions) {
  if (_ended || !actions.is_array()) return;
  const GameData* data = svc<GameData>();
  // The list is rebuilt so that rewards are filtered before the action runner sees them; other
  // actions go through as they came, in the same order.
  Dict checked = Dict::array();
  for (const Dict& a : actions)
    checked.push_back(dict_string(a, "type") == "add_objective" ? with_known_rewards(a, data) : a);
  _run_actions(checked);
}

// Nothing is mirrored back, and no completion callback is passed, so the end of the shots does not
// show the HUD. If a cutscene is already playing, this one is dropped.
void MissionRunner::net_play_cutscene(const Dict& config) {
  if (!config.is_object()) return;
  // The mirrored cutscenes are the ending cameras: play does not resume after them.
  _play_cutscene(config, false);
}

void MissionRunner::net_adopt_ghost(const std::string& group_id, CombatShip* ship) {
  if (!ship || group_id.empty()) return;
  ShipGroup* group = _groups.find(group_id);
  if (!group) {
    group = &_groups.add(group_id);
    // A group made here already has its ship, so it is marked as spawned; an existing group keeps
    // its flag.
    group->spawned = true;
  }
  const Weak<CombatShip> w(ship);
  // Adopting the same replica twice leaves one entry, so it does not weigh double in the group's
  // centre.
  if (std::find(group->ships.begin(), group->ships.end(), w) == group->ships.end()) group->ships.push_back(w);
}

void MissionRunner::net_mission_end(std::string_view result, const Dict& summary) {
  if (_ended) return;
  // Set before anything else, so a repeated end message returns at the top and later action lists
  // are refused by net_apply_actions.
  _ended = true;
  const bool success = result == "success";
  _say("Command", success ? COOP_SUCCESS_TEXT : COOP_FAIL_TEXT, color_of(success ? SUCCESS_COLOR : FAIL_COLOR));
  // The debrief shows the host's run; whatever of it is malformed shows the client's own.
  const Dict shown = coop_summary(summary, _build_summary(std::string(result)));
  // Jumping out needs a win, a living ship and no cutscene in progress. Otherwise, including a win
  // with the client's own ship lost, the debrief follows after the delay.
  if (success && is_live(player.get()) && !find_child("Cutscene")) {
    _jump_out(shown);
    return;
  }
  // The summary is captured by value because this function has returned by the time the timer
  // fires.
  after(COOP_DEBRIEF_DELAY, [this, shown] { _go_debrief(shown); }, AtEnd::RUN_ON);
}

}  // namespace vx
