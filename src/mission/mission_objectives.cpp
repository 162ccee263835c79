// The mission runner's objectives: the records built at set-up and added in flight, the state
// changes the script, the meteor run and the endings ask for, the directive list the HUDs
// draw, the kill and scan counts beside active objectives, and the rewards.
//
// The directive list is emitted whole on every change: at set-up, on each change of state,
// on each addition and when a count changes. The counts are looked at every frame of the run
// (on a co-op client too, whose HUD shows them between the host's lists), but at most one
// change is emitted per frame, so a frame where several counts move costs one list, and the
// rest follow on the frames after.
//
// Rewards: each id not yet unlocked is unlocked through GameState, which appends and does not
// save. An id the ship or weapon table does not know is still unlocked and named by its id, so
// a misspelt reward shows up in play rather than vanishing; only entries that cannot be ids at
// all (not text, or empty) are passed over, so nothing but a name ever reaches the save.
#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/audio/sound_sink.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/data/ship_data.h"
#include "src/data/weapon_data.h"
#include "src/mission/mission_runner.h"
#include "src/ship/combat_ship.h"
#include "src/ship/scan_system.h"

namespace vx {

std::string progress_text(const ObjectiveProgress& p) {
  if (p.total <= 0) return {};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d/%d", p.done, p.total);
  return buf;
}

namespace {

int record_state(const Dict& rec) { return int(dict_int(rec, "state", OBJECTIVE_ACTIVE)); }

bool is_primary(const Dict& rec) { return dict_string(rec, "type", "primary") == "primary"; }

// The runtime record with every key at its default unless src gives it with the right kind.
Dict objective_record(const Dict& src, const std::string& type) {
  return Dict{
      {"id", dict_string(src, "id")},
      {"text", dict_string(src, "text", "Objective")},
      {"type", type},
      {"state", int(OBJECTIVE_ACTIVE)},
      {"reward", dict_object(src, "reward")},
      {"count_group", dict_string(src, "count_group")},
      {"scan_group", dict_string(src, "scan_group")},
  };
}

}  // namespace

// --- records and states ---

void MissionRunner::_prepare_objectives() {
  _objectives = Dict::array();
  _dir_counts = Dict::object();
  for (const Dict& src : dict_array(mission, "objectives"))
    _objectives.push_back(objective_record(src, dict_string(src, "type", "primary")));
  _emit_directives();
}

int MissionRunner::_state_id(std::string_view name) {
  if (name == "complete") return OBJECTIVE_COMPLETE;
  if (name == "failed") return OBJECTIVE_FAILED;
  return OBJECTIVE_ACTIVE;
}

int MissionRunner::_objective_state(std::string_view id) const {
  for (const Dict& rec : _objectives)
    if (dict_string(rec, "id") == id) return record_state(rec);
  return -1;
}

void MissionRunner::_set_objective(std::string_view id, int state) {
  // By index: granting a reward or a listener of the list may not add records, but an index
  // stays good even if one did.
  for (size_t i = 0; i < _objectives.size(); ++i) {
    Dict& rec = _objectives[i];
    if (dict_string(rec, "id") != id || record_state(rec) == state) continue;
    rec["state"] = state;
    if (state == OBJECTIVE_COMPLETE) {
      if (GameState* gs = svc<GameState>()) {
        if (is_primary(rec)) {
          ++gs->stats.objectives_primary;
        } else {
          ++gs->stats.objectives_secondary;
        }
      }
      play_sound(this, "lock_done", OBJECTIVE_DONE_PITCH, OBJECTIVE_SOUND_DB);
      const Dict reward = dict_object(rec, "reward");
      _grant_reward(reward);
    }
    _emit_directives();
  }
}

void MissionRunner::_add_objective(const Dict& action) {
  const std::string id = dict_string(action, "id");
  if (_objective_state(id) >= 0) return;
  // The action's own "type" names the action, so the objective's kind comes under other keys.
  std::string type = "primary";
  if (const Dict* t = dict_find(action, "objective_type"); t && t->is_string()) {
    type = t->get<std::string>();
  } else if (const Dict* t2 = dict_find(action, "type2"); t2 && t2->is_string()) {
    type = t2->get<std::string>();
  }
  _objectives.push_back(objective_record(action, type));
  play_sound(this, "warn", OBJECTIVE_ADDED_PITCH, OBJECTIVE_SOUND_DB);
  _emit_directives();
}

bool MissionRunner::_all_primary_state(int state) const {
  bool any = false;
  for (const Dict& rec : _objectives) {
    if (!is_primary(rec)) continue;
    const int s = record_state(rec);
    if (s == OBJECTIVE_CANCELLED) continue;
    if (s != state) return false;
    any = true;
  }
  return any;
}

// --- the directive list ---

void MissionRunner::_emit_directives() {
  Dict list = Dict::array();
  for (const Dict& rec : _objectives) {
    const int s = record_state(rec);
    if (s == OBJECTIVE_CANCELLED) continue;
    Dict entry = rec;
    if (s == OBJECTIVE_ACTIVE) {
      std::string progress = _objective_progress(rec);
      if (!progress.empty()) entry["progress"] = std::move(progress);
    }
    list.push_back(std::move(entry));
  }
  _last_directives = std::move(list);
  // The listeners get the kept copy: one of them may emit again before this returns.
  const Dict shown = _last_directives;
  if (EventBus* bus = svc<EventBus>()) bus->directive_updated.emit(shown);
}

std::string MissionRunner::_objective_progress(const Dict& rec) const {
  const std::string count = dict_string(rec, "count_group");
  if (!count.empty()) return progress_text(_group_kill_progress(count));
  const std::string scan = dict_string(rec, "scan_group");
  if (!scan.empty()) return progress_text(_scan_group_progress(scan));
  return {};
}

void MissionRunner::_refresh_directive_counts() {
  for (const Dict& rec : _objectives) {
    if (record_state(rec) != OBJECTIVE_ACTIVE) continue;
    if (dict_string(rec, "count_group").empty() && dict_string(rec, "scan_group").empty()) continue;
    const std::string id = dict_string(rec, "id");
    std::string text = _objective_progress(rec);
    if (text == dict_string(_dir_counts, id)) continue;
    _dir_counts[id] = std::move(text);
    _emit_directives();
    return;  // the next change waits for the next frame
  }
}

ObjectiveProgress MissionRunner::_group_kill_progress(std::string_view gid) const {
  const ShipGroup* g = _groups.find(gid);
  if (!g || !g->spawned) return {};
  ObjectiveProgress p;
  p.total = int(g->ships.size());
  for (const Weak<CombatShip>& w : g->ships) {
    const CombatShip* s = w.get();
    if (!s || s->is_dead) ++p.done;
  }
  return p;
}

ObjectiveProgress MissionRunner::_scan_group_progress(std::string_view gid) const {
  const ShipGroup* g = _groups.find(gid);
  if (!g || !g->spawned) return {};
  std::vector<const CombatShip*> boxes;
  std::vector<Vec3> at;
  for (const Weak<CombatShip>& w : g->ships) {
    const CombatShip* s = w.get();
    if (!s || !s->scannable) continue;
    boxes.push_back(s);
    at.push_back(s->world_position());
  }
  if (boxes.empty()) return {};
  std::vector<int> cluster;
  link_groups(at, ScanSystem::CLUSTER_LINK, cluster);
  int clusters = 0;
  for (int c : cluster) clusters = std::max(clusters, c + 1);
  std::vector<bool> open(size_t(clusters), false);  // a box of it is not scanned yet
  for (size_t i = 0; i < boxes.size(); ++i)
    if (!boxes[i]->is_scanned) open[size_t(cluster[i])] = true;
  ObjectiveProgress p;
  p.total = clusters;
  for (bool o : open) p.done += o ? 0 : 1;
  return p;
}

// --- rewards ---

void MissionRunner::_grant_reward(const Dict& reward) {
  if (!reward.is_object() || reward.empty()) return;
  GameState* gs = svc<GameState>();
  if (!gs) return;
  const GameData* gd = svc<GameData>();
  std::vector<std::string> names;
  auto grant = [&](const char* key, const char* kind, bool ships) {
    for (const Dict& v : dict_array(reward, key)) {
      if (!v.is_string()) continue;
      const std::string id = v.get<std::string>();
      if (id.empty()) continue;
      if (ships ? gs->is_ship_unlocked(id) : gs->is_weapon_unlocked(id)) continue;
      std::string name = id;
      if (ships) {
        gs->unlock_ship(id);
        if (const ShipData* d = gd ? gd->get_ship(id) : nullptr) name = d->display_name;
      } else {
        gs->unlock_weapon(id);
        if (const WeaponData* d = gd ? gd->get_weapon(id) : nullptr) name = d->display_name;
      }
      _reward_ids.push_back(Dict{{"kind", kind}, {"id", id}});
      names.push_back(std::move(name));
    }
  };
  grant("ships", "ship", true);
  grant("weapons", "weapon", false);
  if (names.empty()) return;
  std::string text = REWARD_PREFIX;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) text += ", ";
    text += names[i];
    _rewards.push_back(names[i]);
  }
  if (EventBus* bus = svc<EventBus>()) bus->radio_message.emit(REWARD_SPEAKER, text, REWARD_COLOR);
}

}  // namespace vx
