// AIPilot: entering the scene, the physics-step driver, detection of the player, target choice
// and the 10 Hz decisions. The actions and steering are in ai_pilot_actions.cpp.
#include "src/ai/ai_pilot.h"

#include "engine/audio/sound_sink.h"
#include "engine/core/clock.h"
#include "src/combat/weapon_system.h"
#include "src/core/ablate.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/game_state.h"
#include "src/core/registry.h"
#include "src/ship/combat_ship.h"
#include "src/ship/target_manager.h"

namespace vx {

namespace {

// Pilots of one wave draw different numbers; a test reseeds a pilot's rng as it likes.
uint64_t next_pilot_seed() {
  // The counter is raised before use, so the first pilot gets the base plus 7919 and each later
  // one 7919 more. Seeds therefore depend on the order in which pilots are constructed.
  static uint64_t counter = 0;
  return 0xa1f00dULL + 7919ULL * ++counter;
}

bool alive(const CombatShip* s) { return s && !s->is_dead; }

bool is_station(const CombatShip* s) { return s && s->data && s->data->ship_class == "station"; }

}  // namespace

// Keeping the seed beside the generator lets on_attach tell whether anyone has reseeded rng in
// between.
AIPilot::AIPilot() : Node("AIPilot"), pilot_seed_(next_pilot_seed()) { rng.seed_with(pilot_seed_); }

// Calling this without a target also clears the one stored by an earlier order.
void AIPilot::set_order(Order new_order, CombatShip* target) {
  order = new_order;
  order_target = Weak<CombatShip>(target);
}

std::string AIPilot::state_name(State s) {
  // Indexed by the enum's value, so the names must stay in the order of State and the bound below
  // must grow with it. A value out of range comes back as its number.
  static const char* const NAMES[] = {"PATROL",    "PURSUE", "ATTACK", "EVADE",
                                      "FLEE",      "FORMATION", "EXTEND", "TORPEDO"};
  const int i = int(s);
  return i >= 0 && i < 8 ? NAMES[i] : std::to_string(i);
}

std::string AIPilot::order_name(Order o) {
  static const char* const NAMES[] = {"NONE", "ATK_TARGET", "COVER", "FORM_UP", "ATK_SUB", "ENGAGE"};
  const int i = int(o);
  return i >= 0 && i < 6 ? NAMES[i] : std::to_string(i);
}

CombatShip* AIPilot::ship() const { return ship_.get(); }

double AIPilot::now_ms() const { return all.clock ? all.clock->now() * 1000.0 : steady_ms(); }

bool AIPilot::easy() const {
  const GameState* gs = svc<GameState>();
  return gs && gs->difficulty == "Easy";
}

float AIPilot::agility_factor() const {
  const GameState* gs = svc<GameState>();
  const std::string diff = gs ? gs->difficulty : "Normal";
  if (diff == "Easy") return 0.35f;
  if (diff == "Hard") return 1.0f;
  return 0.7f;
}

void AIPilot::on_attach() {
  // Untouched by a test: the pilot's own stream of the run's seed.
  if (tree() && rng.seed() == pilot_seed_)
    rng.seed_with(Rng::stream_seed(tree()->rng().seed(), pilot_seed_));
  auto* s = dynamic_cast<CombatShip*>(parent());
  ship_ = Weak<CombatShip>(s);
  if (s) {
    tm_ = Weak<TargetManager>(s->find<TargetManager>("TargetManager"));
    ws_ = Weak<WeaponSystem>(s->find<WeaponSystem>("WeaponSystem"));
  }
  // The clamp keeps a jittered skill in range: 0.98 plus 0.1 gives 1.0, and the lowest result is
  // 0.05. The jitter is written back to skill, so attaching again would add another.
  skill = glm::clamp(skill + rand(-0.1f, 0.1f), 0.05f, 1.0f);
  if (s) {
    const Vec3 fwd = s->world_transform().forward();
    _patrol_dir = glm::length(fwd) > 1e-6f ? glm::normalize(fwd) : Vec3(0.0f, 0.0f, -1.0f);
  }
  // Starts each pilot at a random point of its 0.1 s think period, so a wave that spawns together
  // does not decide in the same step.
  _think_accum = rand(0.0f, 0.1f);
  if (torp_run) {
    // Spreads a wave's torpedo runs: firing range falls between 790 and 910, retreat range between
    // 1180 and 1500.
    _torp_fire_r = TORP_FIRE_RANGE + rand(-60.0f, 60.0f);
    _torp_retreat_r = TORP_RETREAT_RANGE + rand(-120.0f, 200.0f);
    _missile_cd = rand(0.0f, 3.0f);
  }
}

void AIPilot::on_physics_step(double step) {
  const float dt = float(step);
  CombatShip* s = ship_.get();
  // Switched off, shipless, dead or ablated.
  if (all.brains_off || Diag::off.ai || !s || s->is_dead) return;
  if (const Ablate* ab = svc<Ablate>(); ab && ab->ai_off) return;

  Diag* diag = Diag::PROFILING ? svc<Diag>() : nullptr;
  const double t0 = diag ? steady_ms() : 0.0;

  // Held still while warping in or before the run begins.
  if (s->warping_in || !all.combat_active) {
    // Returning alone would leave the turn, throttle and trigger from the last active step in
    // place. Timers stand still during the hold as well.
    s->in_turn = Vec3(0.0f);
    s->in_throttle = 0.0f;
    if (WeaponSystem* ws = ws_.get()) ws->firing_primary = false;
    return;
  }
  // Components added after the pilot.
  if (!tm_) tm_ = Weak<TargetManager>(s->find<TargetManager>("TargetManager"));
  if (!ws_) ws_ = Weak<WeaponSystem>(s->find<WeaponSystem>("WeaponSystem"));

  // Runs before the think step, so a pilot alerted now can already choose a target if a think is
  // due in this same step.
  detect_player();                               // 4.
  _missile_cd = std::max(0.0f, _missile_cd - dt);  // 5.

  // Target choice every 0.6 s and the decision, ten times a second.
  double t_acq = 0.0, t_dec = 0.0;
  _think_accum += dt;
  if (_think_accum >= 1.0f / THINK_HZ) {
    // The time that really passed is handed on, not a nominal 0.1 s. With steps of 0.03 s the
    // think comes on the fourth and gets 0.12, so the timers in decide() lose nothing when the
    // accumulator is zeroed.
    const float think_dt = _think_accum;
    _think_accum = 0.0f;
    _retarget_t -= think_dt;
    const double ta = diag ? steady_ms() : 0.0;
    // The timer starts at zero, so the first think chooses a target. The choice has to precede
    // decide(), which reads it from the target manager.
    if (_retarget_t <= 0.0f) {
      _retarget_t = 0.6f;
      choose_target();
    }
    const double tb = diag ? steady_ms() : 0.0;
    decide(think_dt);
    if (diag) {
      t_acq = tb - ta;
      t_dec = steady_ms() - tb;
    }
  }
  // A target that died or went since the decision.
  if (_target && !alive(_target.get())) _target = Weak<CombatShip>();

  // The state's action, then the avoidance layers.
  const double t1 = diag ? steady_ms() : 0.0;
  act(dt);
  if (diag) {
    const double t2 = steady_ms();
    diag->prof("ai", t2 - t0);
    diag->prof("a_acq", t_acq);
    diag->prof("a_dec", t_dec);
    diag->prof("a_act", t2 - t1);  // the avoidance layers add "a_avd" from within
  }
}

void AIPilot::detect_player() {
  if (!passive || !alertable || is_wingman) return;
  const Registry* reg = svc<Registry>();
  CombatShip* player = reg ? reg->player() : nullptr;
  CombatShip* s = ship_.get();
  if (!alive(player) || !s) return;
  if (glm::distance(player->world_position(), s->world_position()) >= detect_range) return;
  // Clearing passive makes the early return above catch later steps, so the event goes out once
  // per detection. It does not wait for the radio line.
  passive = false;
  EventBus* bus = svc<EventBus>();
  if (bus) bus->player_detected.emit(s);
  const double now = now_ms();
  // If one pilot detects the player at 10000 ms and another at 12000, both wake and emit the event
  // but only the first speaks; the next line can come after 13000.
  if (now - all.last_alert_ms > ALERT_SPACING_MS) {
    all.last_alert_ms = now;
    if (bus) bus->radio_message.emit(ALERT_SPEAKER, ALERT_TEXT, ALERT_COLOR);
    play_sound(this, "warn", 1.0, -8.0);
  }
}

void AIPilot::choose_target() {
  TargetManager* tm = tm_.get();
  CombatShip* s = ship_.get();
  if (!tm || !s) return;
  if (passive) {
    tm->clear();
    return;
  }
  Registry* reg = svc<Registry>();
  CombatShip* result = nullptr;
  switch (order) {
    case Order::ATTACK_TARGET:
    case Order::ATTACK_SUBSYSTEM:
      if (CombatShip* t = order_target.get(); TargetManager::is_valid(t)) result = t;
      break;
    case Order::COVER_ME:
      if (CombatShip* l = leader.get(); TargetManager::is_valid(l) && reg)
        result = reg->attacker_of(l);
      break;
    default:
      if (reg) result = reg->nearest_hostile(s);
      break;
  }
  // COVER_ME falls back to the nearest hostile when nobody attacks the leader. The two attack
  // orders do not: once their target is invalid, the target is set to null.
  if (!result && reg && (order == Order::NONE || order == Order::ENGAGE || order == Order::COVER_ME))
    result = reg->nearest_hostile(s);
  tm->set_target(result);
}

CombatShip* AIPilot::tail_threat(float dt) {
  _tail_t -= dt;
  CombatShip* s = ship_.get();
  // dt is think time, so the 0.16 s period is met on every second think of 0.1 s: 0.16, 0.06, then
  // -0.04 and a scan.
  if (_tail_t <= 0.0f && s) {
    _tail_t = TAIL_CHECK_PERIOD;
    // Cleared before the scan, so a scan that finds nobody also forgets the previous threat.
    _tail_cached = Weak<CombatShip>();
    if (Registry* reg = svc<Registry>()) {
      const Vec3 pos = s->world_position();
      for (CombatShip* o : reg->ships_near(pos, Vec3(0.0f), TAIL_RANGE)) {
        if (o == s || !TargetManager::is_valid(o) || o->faction == s->faction) continue;
        const Vec3 to_me = pos - o->world_position();
        const float d = glm::length(to_me);
        if (d < 1.0f || d > TAIL_RANGE) continue;
        // A dot above 0.92 means the other ship's nose is within about 23 degrees of us. Our own
        // heading plays no part, so an enemy aiming from ahead counts too. The first match ends
        // the scan, not the nearest.
        if (glm::dot(o->world_transform().forward(), to_me / d) > TAIL_AIM_DOT) {
          _tail_cached = Weak<CombatShip>(o);
          break;
        }
      }
    }
  }
  CombatShip* t = _tail_cached.get();
  return alive(t) ? t : nullptr;
}

// The checks run in order of priority and the first that applies returns: passive, striker,
// extension, evasion, flight, tail threat, then the target. Moving one changes which state wins.
void AIPilot::decide(float dt) {
  CombatShip* s = ship_.get();
  if (!s) return;
  TargetManager* tm = tm_.get();
  CombatShip* t = tm ? tm->target.get() : nullptr;
  // The target may have been chosen several thinks ago, so it is checked again here.
  if (!TargetManager::is_valid(t)) t = nullptr;
  _target = Weak<CombatShip>(t);
  const Vec3 pos = s->world_position();
  // Zero stands for no target; a comparison that needs a real distance must test t as well.
  const float d_t = t ? glm::distance(pos, t->world_position()) : 0.0f;

  // Passive: patrol and ignore everything.
  if (passive) {
    _target = Weak<CombatShip>();
    state = State::PATROL;
    return;
  }
  // Strike craft choose among four states only.
  if (striker) {
    // The torpedo run needs a capital ship or station as target and anti-capital ammunition left.
    // Otherwise a striker attacks within 875 (2.5 times 350) and pursues beyond that.
    WeaponSystem* ws = ws_.get();
    if (torp_run && t && (t->is_capital() || is_station(t)) && ws && ws->anti_capital_ammo() > 0)
      state = State::TORPEDO;
    else if (t)
      state = d_t < 2.5f * ATTACK_RANGE ? State::ATTACK : State::PURSUE;
    else
      state = State::PATROL;
    return;
  }
  if (_flare_cd > 0.0f) _flare_cd -= dt;
  // An extension holds while the target stays close.
  if (_extend_t > 0.0f) {
    _extend_t -= dt;
    if (t && d_t <= EXTEND_END) {
      state = State::EXTEND;
      return;
    }
    _extend_t = 0.0f;
  }
  // An evasion runs its time.
  if (_evade_t > 0.0f) {
    _evade_t -= dt;
    state = State::EVADE;
    return;
  }
  // Home is where the first full decision happened.
  if (!_home_set) {
    _home = pos;
    _home_set = true;
  }
  // Flight when badly hurt, leashed to the fight and to home.
  if (s->hull_fraction() < 0.22f * (1.0f - 0.5f * skill) && !is_wingman) {
    // Two sets of limits keep the state from flickering at the leash. Flight is blocked beyond
    // 1400 from the target or 1100 from home, and allowed again only when both distances are under
    // 770; in between the last answer stands. With no target, distance from home alone decides.
    const float d_h = glm::distance(pos, _home);
    if ((t && d_t > FLEE_LEASH) || (_home_set && d_h > HOME_LEASH))
      _flee_blocked = true;
    else if (d_t < 0.55f * FLEE_LEASH && (!_home_set || d_h < 0.7f * HOME_LEASH))
      _flee_blocked = false;
    if (!_flee_blocked) {
      state = State::FLEE;
      return;
    }
  }
  // A threat on the tail may start an evasion.
  CombatShip* threat = tail_threat(dt);
  // The random number is drawn only when there is a threat, so a change to the tail check also
  // shifts the pilot's later draws.
  if (threat && rand(0.0f, 1.0f) < evasion_chance(dt)) {
    begin_evasion();
    return;
  }
  CombatShip* l = leader.get();
  const bool has_leader = is_wingman && TargetManager::is_valid(l);
  if (t) {
    const bool default_order =
        order == Order::NONE || order == Order::ENGAGE || order == Order::FORM_UP;
    // Without a specific order a wingman leaves a target beyond guard_range alone and keeps
    // formation. Under COVER_ME or an attack order it goes after the target at any distance,
    // attacking within 560.
    if (has_leader && default_order && d_t > guard_range)
      state = State::FORMATION;
    else
      state = d_t < 1.6f * ATTACK_RANGE ? State::ATTACK : State::PURSUE;
  } else {
    state = has_leader ? State::FORMATION : State::PATROL;
  }
}

float AIPilot::evasion_chance(float dt) const {
  // Proportional to dt, so a longer think gets a larger chance. Skill 0.5 and 0.1 s give 0.23 *
  // 0.1 * 8 = 0.184, which Easy cuts to about 0.015. The Easy cut applies to friendly pilots too,
  // enemy_scale to hostile ones only.
  float chance = (0.12f + 0.22f * skill) * dt * 8.0f;
  const CombatShip* s = ship_.get();
  if (s && s->faction == Faction::HOSTILE) {
    const GameState* gs = svc<GameState>();
    chance *= float(gs ? gs->enemy_scale : 1.0);
  }
  if (easy()) chance *= 0.08f;
  return chance;
}

void AIPilot::begin_evasion() {
  CombatShip* s = ship_.get();
  if (!s) return;
  const Transform& x = s->world_transform();
  _evade_t = rand(0.5f, 1.1f);
  // A random sideways and vertical direction with a slight forward bias. The draws can nearly
  // cancel out, hence the length test before normalizing.
  const Vec3 j = x.right() * rand(-1.0f, 1.0f) + x.up() * rand(-1.0f, 1.0f) + x.forward() * 0.3f;
  _jink_dir = glm::length(j) > 1e-6f ? glm::normalize(j) : x.forward();
  state = State::EVADE;
  // The draw comes last, so it is made only with a countermeasure aboard and the cooldown over. At
  // skill 0.5 the chance is 0.6.
  if (s->cm_count > 0 && _flare_cd <= 0.0f && rand(0.0f, 1.0f) < 0.4f + 0.4f * skill) {
    s->launch_countermeasure();
    _flare_cd = FLARE_COOLDOWN;
  }
}

// Picks a direction and a time; decide() then holds the state until the time runs out, the target
// is lost or it is more than 360 away. With no ship given, "away" is straight ahead.
void AIPilot::begin_extension(CombatShip* from) {
  CombatShip* s = ship_.get();
  if (!s) return;
  const Transform& x = s->world_transform();
  _extend_t = rand(0.8f, 1.5f);
  Vec3 away = x.forward();
  if (from) {
    const Vec3 d = x.origin - from->world_position();
    if (glm::length(d) > 1e-6f) away = glm::normalize(d);
  }
  // The sideways part can outweigh the retreat itself, and the vertical range leans upward, so
  // repeated extensions differ in direction.
  const Vec3 e = away * 0.7f + x.right() * rand(-1.0f, 1.0f) + x.up() * rand(-0.3f, 0.6f);
  _extend_dir = glm::length(e) > 1e-6f ? glm::normalize(e) : away;
  state = State::EXTEND;
}

}  // namespace vx
