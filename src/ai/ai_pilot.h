#pragma once
// AIPilot: the pilot of an AI fighter, bomber or small craft, the child node "AIPilot" of its
// CombatShip, attached by the ship factory after the fields below are set.
//
// It steers only by writing the ship's inputs (in_turn, in_throttle, in_afterburner) and the
// sibling weapon system's trigger and launches; the ship flies itself. Every physics step it
// perceives; ten times a second it decides its tactical state (ai_pilot.cpp); every step it
// then carries that state out, steers, and bends the inputs away from nearby ships and the
// planet (ai_pilot_actions.cpp).
//
// Randomness: every draw goes through `rng`, seeded per pilot from the run's seed and a
// class-wide counter so a wave of pilots differs and a seed repeats them; tests seed it. The detection radio line is rationed game-wide by a
// millisecond clock that tests may replace (`all.clock`).
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/node.h"
#include "engine/core/rng.h"
#include "engine/math/math.h"

namespace vx {

class CombatShip;
class TargetManager;
class WeaponSystem;

// What every pilot shares, class-wide as AIPilot::all (one struct, so a test puts it back
// with `= {}`).
struct AllPilots {
  // Gates all AI combat: off from every mission start until the run begins. While off,
  // pilots hold still, capital manoeuvres stop and turrets hold fire.
  bool combat_active = true;
  // Benchmark switch: pilots do nothing and the fighter collision passes halt.
  bool brains_off = false;
  // When the last detection radio line went out (ms of `clock`), shared by every pilot for
  // the whole run; no mission resets it.
  double last_alert_ms = 0.0;
  // The clock of the radio-line rationing; null reads the steady clock.
  const Clock* clock = nullptr;
};

class AIPilot : public Node {
 public:
  enum class State : int { PATROL, PURSUE, ATTACK, EVADE, FLEE, FORMATION, EXTEND, TORPEDO };
  enum class Order : int { NONE, ATTACK_TARGET, COVER_ME, FORM_UP, ATTACK_SUBSYSTEM, ENGAGE };

  static constexpr float THINK_HZ = 10.0f;
  static constexpr float ATTACK_RANGE = 350.0f;
  static constexpr float ENGAGE_RANGE = 1200.0f;
  static constexpr float BREAK_DIST = 120.0f;
  static constexpr float EXTEND_END = 360.0f;
  static constexpr float FLEE_LEASH = 1400.0f;
  static constexpr float HOME_LEASH = 1100.0f;
  static constexpr float FLARE_COOLDOWN = 5.0f;
  static constexpr float TORP_FIRE_RANGE = 850.0f;
  static constexpr float TORP_RETREAT_RANGE = 1300.0f;
  static constexpr float TORP_ALIGN = 0.95f;
  // The factory's default guard_range for wingmen, metres.
  static constexpr float WINGMAN_GUARD_RANGE = 1000.0f;
  static constexpr float PLANET_KEEP_MULT = 1.12f;
  static constexpr float PLANET_REACT_MULT = 1.5f;

  // One detection radio line at most per this many ms, across every pilot.
  static constexpr double ALERT_SPACING_MS = 3000.0;
  // The tail check (who sits behind this ship pointing at it) runs this often, seconds, and
  // looks this far, metres; a ship counts when its nose is within acos(TAIL_AIM_DOT) of us.
  static constexpr float TAIL_CHECK_PERIOD = 0.16f;
  static constexpr float TAIL_RANGE = 200.0f;
  static constexpr float TAIL_AIM_DOT = 0.92f;

  static constexpr const char* ALERT_SPEAKER = "Patrol";
  static constexpr const char* ALERT_TEXT = "Contact! We've got a bandit — engage!";
  static constexpr Color ALERT_COLOR{1.0f, 0.5f, 0.35f, 1.0f};

  // What every pilot shares (AllPilots above).
  static inline AllPilots all;

  AIPilot();

  // --- set by the factory, mission actions and wing orders ---
  float skill = 0.5f;  // 0..1; jittered by ±0.1 on entering the scene
  bool passive = false;
  bool alertable = false;
  float detect_range = 500.0f;  // metres
  std::vector<Vec3> patrol_points;
  bool is_wingman = false;
  Weak<CombatShip> leader;
  Vec3 formation_offset{12.0f, 0.0f, 14.0f};  // in the leader's frame
  float guard_range = WINGMAN_GUARD_RANGE;    // metres
  Order order = Order::NONE;
  Weak<CombatShip> order_target;
  bool striker = false;
  bool torp_run = false;
  State state = State::PATROL;

  Rng rng;

  // Stores the standing order and its target; it takes effect at the next target choice.
  void set_order(Order new_order, CombatShip* target = nullptr);

  std::string state_name() const { return state_name(state); }
  std::string order_name() const { return order_name(order); }
  static std::string state_name(State s);
  static std::string order_name(Order o);

  // The class-wide switches as a mission starts (see mission_reset.h).
  static void reset_for_mission() { all.combat_active = false; }

  void on_attach() override;
  void on_physics_step(double step) override;

  // --- working state, readable by tests and the HUD's debug read-out ---
  Weak<CombatShip> _target;
  float _think_accum = 0.0f;
  float _retarget_t = 0.0f;
  float _evade_t = 0.0f;
  float _extend_t = 0.0f;
  Vec3 _jink_dir{0.0f};
  Vec3 _extend_dir{0.0f};
  float _flare_cd = 0.0f;
  Weak<CombatShip> _tail_cached;
  float _tail_t = 0.0f;
  bool _flee_blocked = false;
  Vec3 _home{0.0f};
  bool _home_set = false;

  float _missile_cd = 0.0f;
  bool _burst_firing = true;
  float _burst_t = 0.0f;
  float _burst_len = 0.6f;
  float _burst_pause = 1.2f;
  int _torp_phase = 0;
  float _torp_fire_r = 0.0f;
  float _torp_retreat_r = 0.0f;
  int _patrol_idx = 0;
  Vec3 _patrol_dir{0.0f, 0.0f, -1.0f};
  Weak<CombatShip> _avoid_cached;
  float _avoid_t = 0.0f;

  // --- the pieces of a step, public for the tests ---
  void choose_target();
  void decide(float dt);
  // The chance that a threat on the tail starts an evasion in a think step of dt.
  float evasion_chance(float dt) const;
  void begin_evasion();
  void begin_extension(CombatShip* from);
  // Turns a world point into turn inputs (then the agility factor of a hostile ship).
  void steer_to(const Vec3& point, float gain);
  // The action of the current state, then ship and planet avoidance.
  void act(float dt);
  // Advances the burst timer and answers whether it is in its firing phase.
  bool burst_timer(float dt);
  // Rescans the tail at most every 0.16 s of think time; the cached threat while it lives.
  CombatShip* tail_threat(float dt);

  CombatShip* ship() const;

 private:
  uint64_t pilot_seed_;  // the counter's value, before the run's seed is mixed in
  void detect_player();
  void act_attack(float dt);
  void act_torpedo();
  void act_pursue();
  void act_evade();
  void act_flee();
  void act_formation();
  void act_patrol(float dt);
  void act_extend();
  void missile_decision(CombatShip* t, float d, const Vec3& fwd, const Vec3& dir);
  void avoid_ships(float dt);
  void avoid_planet();
  // "Easy" 0.35, "Hard" 1.0, else 0.7.
  float agility_factor() const;
  bool easy() const;
  float rand(float lo, float hi) { return float(rng.range(lo, hi)); }
  double now_ms() const;

  Weak<CombatShip> ship_;
  Weak<TargetManager> tm_;
  Weak<WeaponSystem> ws_;
};

}  // namespace vx
