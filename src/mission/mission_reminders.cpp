// The mission runner's reminders, stealth warning and scan cluster (see mission_reminders.h).
//
// The reminders and the warning run every frame of the run, so they read records made once
// at set-up (the reminders) or look keys up in place (the stealth block), and allocate
// nothing while nothing is said.
#include "src/mission/mission_reminders.h"

#include <cstdio>
#include <string>

#include "engine/core/scene_tree.h"
#include "src/core/event_bus.h"
#include "src/core/net_game.h"
#include "src/core/registry.h"
#include "src/mission/mission_events.h"
#include "src/mission/mission_runner.h"
#include "src/ship/combat_ship.h"

namespace vx {

namespace {

bool three_numbers(const Dict* v) {
  return v && v->is_array() && v->size() >= 3 && (*v)[0].is_number() && (*v)[1].is_number() &&
         (*v)[2].is_number();
}

const std::string& text_or(const Dict& d, std::string_view key, const std::string& def) {
  const Dict* v = dict_find(d, key);
  return v && v->is_string() ? v->get_ref<const std::string&>() : def;
}

const std::string BANNER_DEFAULT = STEALTH_BANNER_DEFAULT;
const std::string NO_TEXT;

}  // namespace

Dict radio_color(const Dict& record, float r, float g, float b) {
  const Dict* c = dict_find(record, "color");
  if (three_numbers(c)) return Dict::array({(*c)[0].get<double>(), (*c)[1].get<double>(), (*c)[2].get<double>()});
  return Dict::array({r, g, b});
}

ReminderDef ReminderDef::read(const Dict& record) {
  ReminderDef d;
  d.objective = dict_string(record, "objective");
  d.delay = dict_number(record, "delay", DELAY_DEFAULT);
  d.every = dict_number(record, "every", EVERY_DEFAULT);
  for (const Dict& line : dict_array(record, "lines"))
    d.lines.push_back(line.is_string() ? line.get<std::string>() : std::string());
  d.speaker = dict_string(record, "speaker", SPEAKER_DEFAULT);
  d.color = radio_color(record, RADIO_COLOR_DEFAULT.r, RADIO_COLOR_DEFAULT.g, RADIO_COLOR_DEFAULT.b);
  if (const Dict* prefix = dict_find(record, "voice_prefix"); prefix && prefix->is_string())
    for (size_t i = 0; i < d.lines.size(); ++i)
      d.voices.push_back(prefix->get<std::string>() + "_" + std::to_string(i));
  return d;
}

// --- reminders ---

void MissionRunner::_prepare_reminders() {
  // The first set-up step that draws: the runner's stream starts here.
  SceneTree* t = tree();
  _rng.seed_with(Rng::stream_seed(t ? t->rng().seed() : 0, RNG_STREAM));
  _reminders.clear();
  for (const Dict& rec : dict_array(mission, "reminders")) {
    Reminder r{ReminderDef::read(rec), 0.0};
    r.next_t = r.def.delay;
    _reminders.push_back(std::move(r));
  }
}

void MissionRunner::_process_reminders() {
  for (Reminder& r : _reminders) {
    if (_objective_state(r.def.objective) != OBJECTIVE_ACTIVE) continue;
    if (_time < r.next_t) continue;
    r.next_t = _time + r.def.every;
    if (r.def.lines.empty()) continue;
    const size_t i = size_t(_rng.range_int(0, int64_t(r.def.lines.size()) - 1));
    _say(r.def.speaker, r.def.lines[i], r.def.color, r.def.voices.empty() ? NO_TEXT : r.def.voices[i]);
  }
}

// --- the stealth warning ---

void MissionRunner::_process_proximity(double delta) {
  EventBus* bus = svc<EventBus>();
  const double warn_dist = dict_number(_stealth, "warn_dist", 0.0);
  CombatShip* own = player.get();
  // A dead pilot is not hiding any more than a missing one.
  if (warn_dist <= 0.0 || _detected || !own || own->is_dead) {
    if (_prox_in) {
      _prox_in = false;
      if (bus) bus->hud_warn.emit(NO_TEXT);
    }
    return;
  }
  if (_prox_cd > 0.0) _prox_cd -= delta;

  bool inside = false;
  if (Registry* reg = svc<Registry>())
    if (const CombatShip* near = reg->nearest_hostile(own))
      inside = double(glm::length(near->world_position() - own->world_position())) < warn_dist;

  if (inside == _prox_in) return;
  _prox_in = inside;
  if (!inside) {
    if (bus) bus->hud_warn.emit(NO_TEXT);
    return;
  }
  if (bus) bus->hud_warn.emit(text_or(_stealth, "warn_banner", BANNER_DEFAULT));
  const Dict* radio = dict_find(_stealth, "warn_radio");
  if (_prox_cd > 0.0 || !radio || !radio->is_object()) return;
  _say(dict_string(*radio, "speaker", STEALTH_SPEAKER_DEFAULT), dict_string(*radio, "text"),
       radio_color(*radio, 1.0f, 0.8f, 0.4f));
  _prox_cd = dict_number(_stealth, "warn_cooldown", STEALTH_COOLDOWN_DEFAULT);
}

// --- the scan cluster ---

void MissionRunner::_on_scan_complete(Weak<CombatShip> target) {
  if (_scan_cluster <= 0.0) return;
  const NetGame* ng = svc<NetGame>();
  if (ng && ng->is_replica()) return;  // the host's marks are the ones that count
  const CombatShip* scanned = target.get();
  Registry* reg = svc<Registry>();
  if (!scanned || !scanned->scannable || !reg) return;
  // Measured from the scanned ship only: a ship marked here does not reach its own
  // neighbours.
  const Vec3 at = scanned->world_position();
  for (CombatShip* s : reg->ships()) {
    if (s == scanned || !s->scannable || s->is_scanned) continue;
    if (double(glm::length(s->world_position() - at)) < _scan_cluster) s->is_scanned = true;
  }
}

}  // namespace vx
