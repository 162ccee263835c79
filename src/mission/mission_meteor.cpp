// The mission runner's meteor run (see mission_meteor.h): the block read at set-up, the
// counting rules, the per-frame step with its lost, spawning, midway and clearing checks, and
// one rock thrown at the target.
#include "src/mission/mission_meteor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "engine/audio/sound_sink.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/game_state.h"
#include "src/core/registry.h"
#include "src/effects/asteroid.h"
#include "src/effects/asteroid_manager.h"
#include "src/mission/mission_reminders.h"
#include "src/mission/mission_runner.h"
#include "src/ship/combat_ship.h"

namespace vx {

namespace {

// A count from the file kept to a range that scales without overflowing.
int count_at(const Dict& d, std::string_view key, long long def) {
  // Held to half the int range, so that differences such as total - spawned cannot overflow.
  return int(std::clamp<long long>(dict_int(d, key, def), INT_MIN / 2, INT_MAX / 2));
}

// std::round takes halves away from zero: 8.5 gives 9 and -8.5 gives -9. The clamp comes before
// the cast because converting a double outside int's range is undefined.
int round_half_away(double v) {
  return int(std::clamp(std::round(v), double(INT_MIN / 2), double(INT_MAX / 2)));
}

}  // namespace

RadioRecord RadioRecord::read(const Dict& block, std::string_view key, float r, float g, float b) {
  RadioRecord rec;
  const Dict* v = dict_find(block, key);
  if (!v || !v->is_object()) return rec;
  // Set for any object, even one without "text"; the callers test this flag, not the text, to
  // decide whether to speak.
  rec.present = true;
  rec.speaker = dict_string(*v, "speaker", rec.speaker);
  rec.text = dict_string(*v, "text");
  rec.color = radio_color(*v, r, g, b);
  return rec;
}

// Each field is read with its own initial value as the default, so a key left out of the file
// keeps the struct's figure.
MeteorBlock MeteorBlock::read(const Dict& b) {
  MeteorBlock m;
  m.target = dict_string(b, "target", m.target);
  m.total = count_at(b, "total", m.total);
  m.start = dict_number(b, "start", m.start);
  m.interval_start = dict_number(b, "interval_start", m.interval_start);
  m.interval_end = dict_number(b, "interval_end", m.interval_end);
  m.final_burst = count_at(b, "final_burst", m.final_burst);
  m.tail_double = dict_bool(b, "tail_double", m.tail_double);
  m.min_size = float(dict_number(b, "min_size", m.min_size));
  m.max_size = float(dict_number(b, "max_size", m.max_size));
  const Dict c = radio_color(b, m.color.r, m.color.g, m.color.b);
  m.color = Color(c[0].get<float>(), c[1].get<float>(), c[2].get<float>(), 1.0f);
  m.spawn_dist = float(dict_number(b, "spawn_dist", m.spawn_dist));
  m.damage = float(dict_number(b, "damage", m.damage));
  // The flag is kept apart from the value, so a "damage_frac" of 0 still counts as given and
  // overrides "damage".
  if (const Dict* frac = dict_find(b, "damage_frac"); frac && frac->is_number()) {
    m.has_damage_frac = true;
    m.damage_frac = frac->get<float>();
  }
  m.speed = float(dict_number(b, "speed", m.speed));
  m.objective = dict_string(b, "objective", m.objective);
  m.clear_delay = dict_number(b, "clear_delay", m.clear_delay);
  m.lost_radio = RadioRecord::read(b, "lost_radio", 1.0f, 0.3f, 0.3f);
  m.midway_radio = RadioRecord::read(b, "midway_radio", 1.0f, 0.7f, 0.4f);
  m.cleared_radio = RadioRecord::read(b, "cleared_radio", 0.5f, 1.0f, 0.6f);
  m.clear_radio2 = RadioRecord::read(b, "clear_radio2", 0.5f, 1.0f, 0.6f);
  return m;
}

// --- the counting rules ---

double meteor_difficulty_scale(std::string_view difficulty) {
  if (difficulty == "Easy") return 0.7;
  if (difficulty == "Hard") return 1.0;
  // Taken by every name other than the two above.
  return 0.85;
}

// Scales by difficulty, then halves the second half. A total of 40 at scale 0.85 gives 34; h is
// 17, the other 17 becomes 8.5 and rounds to 9, so 26 rocks come. The result is at least 1, even
// for a total of 0 or less.
int meteor_total(long long total, std::string_view difficulty) {
  total = std::clamp<long long>(total, 0, INT_MAX / 2);
  const int scaled = std::max(1, round_half_away(double(total) * meteor_difficulty_scale(difficulty)));
  // The second half of the run comes at half strength.
  const int h = scaled / 2;
  return std::max(1, h + round_half_away(double(scaled - h) * 0.5));
}

// The final burst is tested before the doubled tail. With total 30 and final_burst 5, the count
// from 25 on is all that remain. With tail_double, pairs start at int(19.8) = 19 thrown, and min
// keeps a pair from passing the total.
int meteor_batch(const MeteorBlock& cfg, int total, int spawned) {
  const int remaining = total - spawned;
  if (remaining <= 0) return 0;
  if (cfg.final_burst > 0 && remaining <= cfg.final_burst) return remaining;
  if (cfg.tail_double && spawned >= int(double(total) * 0.66)) return std::min(2, remaining);
  return 1;
}

// Runs in a straight line from interval_start to interval_end: from 6 to 2 with 15 of 30 thrown,
// the gap is 4. A total of 0 takes the end value instead of dividing by zero.
double meteor_gap(const MeteorBlock& cfg, int total, int spawned) {
  const double f = total > 0 ? double(spawned) / double(total) : 1.0;
  return cfg.interval_start + (cfg.interval_end - cfg.interval_start) * f;
}

int meteor_midway(int total) { return int(double(total) * 0.5); }

// --- the runner's steps ---

void MissionRunner::_prepare_meteor() {
  // A fresh state first, so counts and flags of an earlier run do not carry over.
  _meteor = MeteorState{};
  const Dict* block = dict_find(mission, "meteor_run");
  if (!block || !block->is_object()) return;
  _meteor.active = true;
  _meteor.cfg = MeteorBlock::read(*block);
  const GameState* gs = svc<GameState>();
  _meteor.total = meteor_total(_meteor.cfg.total, gs ? gs->difficulty : std::string());
  _meteor.next_t = _meteor.cfg.start;
}

CombatShip* MissionRunner::_meteor_target() const {
  // Asked again for every rock: when the first ship of the group dies, the next live one becomes
  // the target.
  const ShipGroup* g = _groups.find(_meteor.cfg.target);
  return g ? g->first_live() : nullptr;
}

bool MissionRunner::_meteor_lost(const MeteorBlock& cfg) const {
  const ShipGroup* g = _groups.find(cfg.target);
  // A group that never came is waited for, never lost.
  if (!g || !g->spawned) return false;
  // One existing ship that is not doomed keeps the run going; stale handles are skipped.
  for (const Weak<CombatShip>& w : g->ships)
    if (const CombatShip* s = w.get(); s && !s->is_doomed()) return false;
  return true;
}

// Works from _time, not from the frame's length. The loss check comes first, so a target lost on
// the frame the last rock clears fails the objective; "done" then stops all later steps.
void MissionRunner::_process_meteor(double) {
  MeteorState& m = _meteor;
  if (!m.active || m.done) return;
  const MeteorBlock& cfg = m.cfg;
  auto say = [this](const RadioRecord& r) {
    if (r.present) _say(r.speaker, r.text, r.color);
  };

  if (_meteor_lost(cfg)) {
    m.done = true;
    if (cfg.lost_radio.present) {
      if (EventBus* bus = svc<EventBus>()) bus->hud_banner.emit(std::string());
      say(cfg.lost_radio);
    }
    _set_objective(cfg.objective, OBJECTIVE_FAILED);
    return;
  }

  if (m.spawned < m.total && _time >= m.next_t) {
    const int batch = meteor_batch(cfg, m.total, m.spawned);
    int made = 0;
    // A failed throw is not counted, so that rock stays owed and is tried again after
    // METEOR_RETRY.
    for (int k = 0; k < batch; ++k)
      if (_spawn_hazard(cfg)) {
        ++m.spawned;
        ++made;
      }
    // Counted from now, not from the old next_t, so a long frame is not followed by a run of rocks
    // catching up.
    m.next_t = _time + (made > 0 ? meteor_gap(cfg, m.total, m.spawned) : METEOR_RETRY);
  }

  if (!m.warned && m.spawned >= meteor_midway(m.total)) {
    m.warned = true;
    say(cfg.midway_radio);
  }

  if (m.spawned < m.total) return;
  const Registry* reg = svc<Registry>();
  // Waits for every hazard in the registry to go, after the last rock has been thrown.
  if (reg && !reg->hazards().empty()) return;
  if (!m.cleared_announced) {
    m.cleared_announced = true;
    m.cleared_at = _time;
    say(cfg.cleared_radio);
  }
  // With the sky clear at 120 s and a clear_delay of 4, the objective completes at 124 s.
  if (_time >= m.cleared_at + cfg.clear_delay) {
    m.done = true;
    say(cfg.clear_radio2);
    _set_objective(cfg.objective, OBJECTIVE_COMPLETE);
  }
}

bool MissionRunner::_spawn_hazard(const MeteorBlock& cfg) {
  CombatShip* target = _meteor_target();
  // Nothing has been made or drawn yet, so a failed try leaves _rng as it was.
  if (!target) return false;
  Registry* reg = svc<Registry>();
  AsteroidManager* field = reg ? reg->asteroid_field.get() : nullptr;
  Node* parent = field ? static_cast<Node*>(field) : static_cast<Node*>(this);
  // A generator of the rock's own: how many draws its mesh takes never shifts the next rock.
  Rng gen(_rng.next_u64());

  const float radius = float(gen.range(cfg.min_size, cfg.max_size));
  auto* rock = parent->make_child<Asteroid>();
  rock->setup(radius, cfg.color, field, gen);

  const Vec3 f = target->forward_dir();
  // Initializers in one declaration run left to right, which fixes the order of the draws; as
  // function arguments their order would be open, and one seed could give different directions.
  const float a = float(gen.normal()), b = float(gen.normal()), c = float(gen.normal());
  const Vec3 s = normalized(Vec3(a, METEOR_FLAT * b, c));
  Vec3 dir = normalized(METEOR_AHEAD * f + s);
  if (glm::length(dir) < 0.5f) dir = f;  // the draw cancelled the nose: straight ahead
  rock->set_world_position(target->world_position() + dir * cfg.spawn_dist);

  // The fraction is of the full hull, not of what is left: hull_max 2000 with 0.05 gives 100 a
  // rock.
  const float damage = cfg.has_damage_frac ? target->hull_max * cfg.damage_frac : cfg.damage;
  rock->setup_hazard(target, damage, cfg.speed);

  play_sound(this, METEOR_SOUND, 1.0, METEOR_SOUND_DB);
  if (Diag* diag = svc<Diag>()) {
    char line[160];
    // One is added because the caller raises the count after this returns true.
    std::snprintf(line, sizeof line, "hazard spawned %d/%d r=%.0f dmg=%.0f (hull_max=%.0f) dist=%.0f",
                  _meteor.spawned + 1, _meteor.total, double(radius), double(damage), double(target->hull_max),
                  double(cfg.spawn_dist));
    diag->event(line);
  }
  return true;
}

}  // namespace vx
