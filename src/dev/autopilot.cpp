// Autopilot: engaging and handing back, the developer keys, the missile warning and flare
// bursts, the order of each physics step, and what to work on (see autopilot.h). The flying
// itself is autopilot_runs.cpp.
#include "src/dev/autopilot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"
#include "src/ai/ai_pilot.h"
#include "src/combat/lock_system.h"
#include "src/combat/projectile.h"
#include "src/combat/weapon_system.h"
#include "src/core/event_bus.h"
#include "src/core/registry.h"
#include "src/dev/autopilot_host.h"
#include "src/effects/asteroid.h"
#include "src/effects/asteroid_manager.h"
#include "src/ship/combat_ship.h"
#include "src/ship/player_controller.h"
#include "src/ship/ship_part.h"
#include "src/ship/target_manager.h"

namespace vx {

namespace {

bool alive(const CombatShip* s) { return s && !s->is_dead; }

// A rock that still flies at something: flagged as a hazard and its target still there.
const Asteroid* homing_rock(const AsteroidBody* body) {
  const auto* rock = dynamic_cast<const Asteroid*>(body);
  return rock && rock->hazard && rock->hazard_target.get() ? rock : nullptr;
}

// The subsystem rank of the target choice: the lowest is shot first.
int subsystem_rank(const ShipPart& p) {
  if (p.is_turret) return 1;
  if (p.sub_type == "shield_gen") return 0;
  if (p.sub_type == "engine") return 2;
  if (p.sub_type == "reactor" || p.sub_type == "power") return 3;
  if (p.sub_type == "sensor") return 4;
  return 5;
}

bool matches_wanted(const ShipPart& p, const std::string& wanted) {
  return !wanted.empty() && (p.sub_id == wanted || p.sub_type == wanted);
}

}  // namespace

Autopilot::Autopilot() : Node("Autopilot") {}

void Autopilot::on_attach() {
  if (SceneTree* t = tree()) rng.seed_with(Rng::stream_seed(t->rng().seed(), RNG_STREAM));
}

AutopilotHost* Autopilot::host() const { return dynamic_cast<AutopilotHost*>(runner.get()); }

// --- binding ---

void Autopilot::setup(CombatShip* player, Node* mission_runner) {
  ship = player;
  runner = mission_runner;
  look_up_components();
  if (listening_) return;
  EventBus* bus = svc<EventBus>();
  if (!bus) return;
  bus->subscribe(this, bus->incoming_missile, [this](Weak<Projectile>) { on_incoming_missile(); });
  // The subscription ends when the autopilot leaves the tree; a later setup listens again.
  detached.connect(this, [this] { listening_ = false; }, CONNECT_ONE_SHOT);
  listening_ = true;
}

void Autopilot::look_up_components() {
  if (const Registry* reg = svc<Registry>())
    if (CombatShip* p = reg->player()) ship = p;
  CombatShip* s = ship.get();
  controller = s ? s->find<PlayerController>("PlayerController") : nullptr;
  targets = s ? s->find<TargetManager>("TargetManager") : nullptr;
  weapons = s ? s->find<WeaponSystem>("WeaponSystem") : nullptr;
  lock = s ? s->find<LockSystem>("LockSystem") : nullptr;
}

// --- modes ---

void Autopilot::set_mode(int m) {
  const Mode want = m == int(Mode::AUTO) ? Mode::AUTO : Mode::OFF;
  if (want == mode) return;
  if (want == Mode::AUTO)
    engage();
  else
    disengage();
}

void Autopilot::toggle() { set_mode(mode == Mode::AUTO ? Mode::OFF : Mode::AUTO); }

void Autopilot::engage() {
  look_up_components();
  CombatShip* s = ship.get();
  if (!alive(s)) {
    mode = Mode::OFF;
    return;
  }
  mode = Mode::AUTO;
  _kill_watch = 0.0f;
  _watching_target = false;
  if (PlayerController* pc = controller.get()) pc->enabled = false;
  s->glide = false;
  _was_invuln = s->invulnerable;
  s->invulnerable = true;
  if (EventBus* bus = svc<EventBus>()) {
    bus->radio_message.emit(SPEAKER, ENGAGED_TEXT, RADIO_COLOR);
    bus->autopilot_changed.emit(true);
  }
}

void Autopilot::disengage() {
  mode = Mode::OFF;
  if (PlayerController* pc = controller.get()) pc->enabled = true;
  if (CombatShip* s = ship.get(); alive(s)) {
    s->invulnerable = _was_invuln;
    s->in_turn = Vec3(0.0f);
    if (WeaponSystem* ws = weapons.get()) ws->firing_primary = false;
  }
  // Throttle and afterburner stay as they were until the player's controls write them.
  if (EventBus* bus = svc<EventBus>()) {
    bus->autopilot_changed.emit(false);
    bus->radio_message.emit(SPEAKER, DISENGAGED_TEXT, RADIO_COLOR);
  }
}

// --- input ---

void Autopilot::on_input(InputEvent& event) {
  if (event.handled) return;
  const InputState* in = svc<InputState>();
  if (!in) return;
  if (in->is_press_of(event, "autopilot_toggle")) {
    toggle();
  } else if (in->is_press_of(event, "autopilot_win")) {
    if (AutopilotHost* h = host()) h->debug_force_end("success");
  } else if (in->is_press_of(event, "autopilot_fail")) {
    if (AutopilotHost* h = host()) h->debug_force_end("fail");
  }
}

// --- missiles and flares ---

void Autopilot::on_incoming_missile() {
  // Taken in every mode; only counted down and acted on while engaged, so a warning that came
  // while the player flew still brings flares the moment the autopilot takes over.
  _incoming = INCOMING_HOLD;
  if (_flare_burst <= 0 && _flare_cd <= 0.0f) _flare_burst = FLARE_BURST;
}

void Autopilot::drop_flares(CombatShip* s) {
  if (_incoming <= 0.0f || _flare_burst <= 0 || _flare_cd > 0.0f || s->cm_count <= 0) return;
  s->launch_countermeasure();
  --_flare_burst;
  _flare_cd = _flare_burst > 0 ? FLARE_BURST_GAP : FLARE_CD;
}

// --- the physics step ---

void Autopilot::on_physics_step(double dt) {
  if (mode != Mode::AUTO) return;
  CombatShip* s = ship.get();
  if (!alive(s)) return;
  fly(s, float(dt));
}

void Autopilot::count_down(float dt) {
  auto down = [dt](float& v) { v = std::max(0.0f, v - dt); };
  down(_flare_cd);
  down(_incoming);
  down(_missile_cd);
  down(_salvo_gap);
  down(_salvo_wait);
  down(_extend_t);
  _retask_t -= dt;  // may go below 0: a choice is due
}

void Autopilot::fly(CombatShip* s, float dt) {
  WeaponSystem* ws = weapons.get();
  // Before the run begins (and during the intro) the ship waits, and no timer runs.
  if (!AIPilot::all.combat_active) {
    s->in_turn = Vec3(0.0f);
    s->in_throttle = 0.0f;
    if (ws) ws->firing_primary = false;
    return;
  }
  count_down(dt);
  _dt = dt;
  s->in_afterburner = false;  // each behaviour switches it on again when it wants it
  drop_flares(s);

  // The pause after a kill; a missile warning interrupts it, the rest follows afterwards.
  if (_kill_watch > 0.0f && _incoming <= 0.0f) {
    _kill_watch = std::max(0.0f, _kill_watch - dt);
    _watch_kill();
    _avoid_planet();
    return;
  }
  if (_watching_target) {
    const auto* was = dynamic_cast<const CombatShip*>(_ap_target.get());
    if (!alive(was)) {
      _watching_target = false;
      if (_incoming <= 0.0f) {
        _kill_watch = KILL_WATCH;
        _watch_kill();
        _avoid_planet();
        return;
      }
    }
  }

  auto current = [this](CombatShip*& ship_t, AsteroidBody*& rock) {
    WorldNode* n = _ap_target.get();
    ship_t = dynamic_cast<CombatShip*>(n);
    if (ship_t && (!_valid_ship(ship_t) || _spent_disable(ship_t))) ship_t = nullptr;
    rock = ship_t ? nullptr : dynamic_cast<AsteroidBody*>(n);
    if (rock && !_valid_hazard(rock)) rock = nullptr;
  };
  CombatShip* t = nullptr;
  AsteroidBody* rock = nullptr;
  current(t, rock);
  if ((!t && !rock) || _retask_t <= 0.0f) {
    _retask_t = TASK_COMMIT;
    _pick_target();
    current(t, rock);
    _roll_approach();
  }
  _watching_target = t != nullptr;

  if (_extend_t > 0.0f)
    _do_extend(t);
  else if (rock)
    _attack_hazard(rock);
  else if (t)
    _attack(t);
  else
    _cruise();
  _avoid_planet();
}

// --- validity ---

bool Autopilot::_valid_ship(const CombatShip* t) const {
  const CombatShip* s = ship.get();
  return alive(t) && s && t->faction != s->faction;
}

bool Autopilot::_valid_hazard(const AsteroidBody* rock) const {
  const Registry* reg = svc<Registry>();
  if (!rock || !reg) return false;
  for (const AsteroidBody* h : reg->hazards())
    if (h == rock) return true;
  return false;
}

bool Autopilot::_spent_disable(const CombatShip* t) const {
  if (!t || !t->is_capital()) return false;
  const AutopilotHost* h = host();
  if (!h) return false;
  const Dict obj = h->objective_subsystem();
  if (!dict_bool(obj, "done")) return false;
  const std::string sub = dict_string(obj, "sub");
  if (sub.empty()) return false;
  for (const Weak<ShipPart>& w : t->_parts) {
    const ShipPart* p = w.get();
    if (!p || p->is_armor || p->sub_id != sub) continue;
    return !p->alive;
  }
  return false;
}

// --- target choice ---

void Autopilot::_pick_target() {
  TargetManager* tm = targets.get();
  CombatShip* s = ship.get();
  Registry* reg = svc<Registry>();
  if (!tm || !s) return;
  const Vec3 pos = s->world_position();

  auto take_ship = [&](CombatShip* t) {
    _ap_target = t;
    tm->set_target(t);
  };

  AutopilotHost* h = host();
  // 1. Whoever is attacking an escort.
  if (h && reg) {
    for (const Weak<CombatShip>& w : h->escorts()) {
      const CombatShip* escort = w.get();
      if (!alive(escort)) continue;
      CombatShip* attacker = reg->attacker_of(escort);
      if (alive(attacker) && attacker->faction != s->faction) return take_ship(attacker);
    }
  }
  // 2. The hazard rock nearest to its impact.
  if (reg) {
    AsteroidBody* best = nullptr;
    float best_t = std::numeric_limits<float>::infinity();
    for (AsteroidBody* body : reg->hazards()) {
      const Asteroid* rock = homing_rock(body);
      if (!rock) continue;
      const WorldNode* aim = rock->hazard_target.get();
      const float dist = glm::distance(rock->world_position(), aim->world_position());
      const float speed = std::max(1.0f, glm::length(rock->linear_velocity()));
      const float t = dist / speed;
      if (t < best_t) {
        best_t = t;
        best = body;
      }
    }
    if (best) {
      _ap_target = best;
      tm->clear();
      return;
    }
  }
  // 3. A fighter being fought close by stays.
  auto* cur = dynamic_cast<CombatShip*>(_ap_target.get());
  if (_valid_ship(cur) && !cur->is_capital() && !_spent_disable(cur) &&
      glm::distance(pos, cur->world_position()) < TARGET_KEEP)
    return;
  // 4. The nearest threat.
  if (reg) {
    CombatShip* best = nullptr;
    float best_d = THREAT_RANGE;
    for (CombatShip* o : reg->hostiles_of(s)) {
      if (!alive(o)) continue;
      const float d = glm::distance(pos, o->world_position());
      if (d < best_d && !_spent_disable(o)) {
        best_d = d;
        best = o;
      }
    }
    if (best) return take_ship(best);
  }
  // 5. The mission's objective targets. Only those of another side: a friendly marked as a
  // target would be chosen again every step and never attacked.
  if (h) {
    CombatShip* best = nullptr;
    float best_d = std::numeric_limits<float>::infinity();
    for (const Weak<CombatShip>& w : h->objective_targets()) {
      CombatShip* o = w.get();
      if (!_valid_ship(o) || _spent_disable(o)) continue;
      const float d = glm::distance(pos, o->world_position());
      if (d < best_d) {
        best_d = d;
        best = o;
      }
    }
    if (best) return take_ship(best);
  }
  // 6. Any hostile at all, or nothing.
  CombatShip* any = reg ? reg->nearest_hostile(s) : nullptr;
  if (any) return take_ship(any);
  _ap_target = nullptr;
}

void Autopilot::_roll_approach() {
  const double r = rng.uniform();
  if (r < 0.65) {
    _approach_side = 0.0f;
    _approach_vert = 0.0f;
  } else if (r < 0.85) {
    const float sign = rng.uniform() < 0.5 ? -1.0f : 1.0f;
    _approach_side = sign * float(rng.range(0.3, 0.6));
    _approach_vert = float(rng.range(-0.15, 0.15));
  } else {
    _approach_side = float(rng.range(-0.25, 0.25));
    const float sign = rng.uniform() < 0.5 ? -1.0f : 1.0f;
    _approach_vert = sign * float(rng.range(0.3, 0.55));
  }
}

void Autopilot::_pick_subtarget(CombatShip* t) {
  TargetManager* tm = targets.get();
  if (!tm || !t) return;
  std::string wanted;
  if (const AutopilotHost* h = host()) {
    const Dict obj = h->objective_subsystem();
    if (!dict_bool(obj, "done")) wanted = dict_string(obj, "sub");
  }
  ShipPart* cur = tm->subtarget.get();
  if (cur && cur->alive && cur->ship.get() == t && (wanted.empty() || matches_wanted(*cur, wanted)))
    return;
  ShipPart* best = nullptr;
  int best_rank = std::numeric_limits<int>::max();
  for (const Weak<ShipPart>& w : t->_parts) {
    ShipPart* p = w.get();
    if (!p || p->is_armor || !p->alive) continue;
    const int rank = matches_wanted(*p, wanted) ? -1 : subsystem_rank(*p);
    if (rank < best_rank) {
      best_rank = rank;
      best = p;
    }
  }
  if (best && best != cur) tm->subtarget = best;
}

}  // namespace vx
