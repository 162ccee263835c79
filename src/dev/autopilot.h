#pragma once
// Autopilot: flies the player's own ship when the player hands over control (the action
// "autopilot_toggle", key P, or the touch controls' AUTO button), in demo missions and in
// the benchmark run. The mission runner adds it as its child "Autopilot" right after the
// player's ship and calls setup; the touch controls and the benchmark run find it by that
// name. The flight HUD learns of it through autopilot_changed of EventBus.
//
// What it decides, at every physics step while engaged and the ship is alive (autopilot.cpp):
// whether combat runs at all (AIPilot's combat_active), flares against incoming missiles, the
// short pause after a kill, and what to work on, by a fixed priority: a ship attacking an
// escort, the hazard rock nearest to its impact, the fighter already being fought when it is
// close, the nearest threat, the mission's objective targets, any hostile. How it flies and
// shoots at what it chose (the attack runs, stand-off runs, extends, cruising and the planet
// correction) is autopilot_runs.cpp.
//
// It drives the ship only through the ship's input fields (in_turn, in_throttle,
// in_afterburner, glide) and the weapon system's own operations, and it takes the ship from
// the player's controls by their `enabled` switch. While engaged the ship cannot be damaged;
// the invulnerability the ship had before comes back when it disengages.
//
// The mission is reached through AutopilotHost (autopilot_host.h); without one each rule that
// asks it gives nothing. The ship's components are found by name ("PlayerController",
// "TargetManager", "WeaponSystem", "LockSystem"); a missing one skips what needs it.
//
// Repeatability: the approach draws come from the autopilot's own Rng, seeded from the
// tree's, so a seeded run draws the same approaches. The aim oscillation and the wander read
// `clock`, which tests set by hand; unset, they read the tree's simulated time (its physics
// steps) rather than the wall clock, which made two runs of one seed end differently.
// Main thread only.
#include <string>

#include "engine/core/clock.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/core/world_node.h"
#include "engine/math/math.h"
#include "src/hud/autopilot_switch.h"

namespace vx {

class AsteroidBody;
class AutopilotHost;
class CombatShip;
class LockSystem;
class PlayerController;
class Projectile;
class ShipPart;
class TargetManager;
class WeaponSystem;
struct WeaponData;

class Autopilot : public Node, public AutopilotSwitch {
 public:
  enum class Mode : int { OFF = 0, AUTO = 1 };

  // --- choosing what to do ---
  static constexpr float TASK_COMMIT = 5.0f;        // s: longest time between target choices
  static constexpr float KILL_WATCH = 1.0f;         // s: pause after the target ship dies
  static constexpr float FLARE_BURST_GAP = 0.7f;    // s between the flares of one burst
  static constexpr float FLARE_CD = 4.0f;           // s after the last flare of a burst
  static constexpr int FLARE_BURST = 2;             // flares per burst
  static constexpr float INCOMING_HOLD = 1.8f;      // s a missile warning lasts
  static constexpr float THREAT_RANGE = 1100.0f;    // m: any opposing ship this near is a threat
  static constexpr float TARGET_KEEP = 450.0f;      // m: a fighter this near stays the target
  static constexpr float WATCH_THROTTLE = 0.25f;    // coasting during the pause after a kill

  // --- attack runs (autopilot_runs.cpp) ---
  static constexpr float AIM_LEAD = 0.13f;          // s added to the target's motion
  static constexpr float AIM_OSC_AMP = 0.04f;       // s: slow sweep of the lead time
  static constexpr float AIM_OSC_HZ = 0.4f;
  static constexpr float AIM_SPEED_DEFAULT = 450.0f;  // m/s without a lead gun speed
  static constexpr float ATTACK_GAIN = 2.2f;
  static constexpr float EXTEND_GAIN = 2.8f;
  static constexpr float STANDOFF_GAIN = 2.5f;      // stand-off runs and rocks
  static constexpr float SHIELD_UP = 0.08f;         // shield fraction that picks shield damage
  static constexpr float ATTACK_RANGE = 360.0f;     // m: guns within 1.5 x on ships, 1.8 x on rocks
  static constexpr float FIRE_CONE = 0.985f;        // cosine of nose to aim needed to fire guns
  static constexpr float MISSILE_CD = 2.5f;         // s after a lock-on missile; 0.6 x unguided
  static constexpr float FIGHTER_HOLD = 180.0f;     // m kept from a fighter beyond its radius
  static constexpr float CAPITAL_HOLD = 110.0f;     // m kept from a capital beyond its radius
  static constexpr float TORP_STANDOFF = 600.0f;    // m: longest stand-off beyond the radius
  static constexpr float TORP_STANDOFF_MIN = 250.0f;
  static constexpr float TORP_AIM_SPEED = 1000.0f;  // m/s the stand-off run leads with
  static constexpr int SALVO_SIZE = 2;
  static constexpr float SALVO_GAP = 0.6f;          // s between the torpedoes of a salvo
  static constexpr float SALVO_WAIT_EXTRA = 2.0f;   // s after their flight time
  static constexpr float EXTEND_REACH = 220.0f;     // m ahead of the extend's steering point
  static constexpr float PLANET_KEEP_MULT = 1.1f;   // full correction within 1.1 x the top
  static constexpr float PLANET_REACT_MULT = 1.5f;  // none beyond 1.5 x

  static constexpr const char* SPEAKER = "AUTO-PILOT";
  static constexpr const char* ENGAGED_TEXT = "Engaged \xE2\x80\x94 flying the objective.";
  static constexpr const char* DISENGAGED_TEXT = "Disengaged \xE2\x80\x94 you have control.";
  static constexpr Color RADIO_COLOR{0.45f, 0.85f, 1.0f, 1.0f};
  // The autopilot's own random stream of the run's seed.
  static constexpr uint64_t RNG_STREAM = 0x6170;

  Autopilot();

  Mode mode = Mode::OFF;

  // Binds the ship and the mission (a node that is an AutopilotHost, or anything else, or
  // null), looks up the components, and listens for incoming missiles; a second call binds
  // again but never listens twice.
  void setup(CombatShip* player, Node* mission_runner);
  // AUTO engages, OFF disengages; the mode it is in already does nothing. Any other number
  // is taken as OFF.
  void set_mode(int m);
  void set_mode(Mode m) { set_mode(int(m)); }
  void toggle() override;
  bool is_auto() const override { return mode == Mode::AUTO; }
  bool is_engaged() const { return mode == Mode::AUTO; }

  // Where the aim sweep and the wander read the time; null: the tree's simulated time. Not owned.
  const Clock* clock = nullptr;
  Rng rng;

  // --- working state, readable by tests ---
  Weak<CombatShip> ship;
  Weak<Node> runner;
  Weak<PlayerController> controller;
  Weak<TargetManager> targets;
  Weak<WeaponSystem> weapons;
  Weak<LockSystem> lock;
  bool _was_invuln = false;
  Weak<WorldNode> _ap_target;  // a ship or a hazard rock
  float _retask_t = 0.0f;
  float _kill_watch = 0.0f;
  bool _watching_target = false;
  float _incoming = 0.0f;
  int _flare_burst = 0;
  float _flare_cd = 0.0f;
  float _approach_side = 0.0f;
  float _approach_vert = 0.0f;
  // Attack-run state (autopilot_runs.cpp).
  float _dt = 0.0f;
  float _missile_cd = 0.0f;
  float _extend_t = 0.0f;
  Vec3 _extend_dir{0.0f};
  Weak<CombatShip> _salvo_target;
  int _salvo_left = 0;
  float _salvo_gap = 0.0f;
  float _salvo_wait = 0.0f;

  void on_attach() override;
  void on_physics_step(double dt) override;
  void on_input(InputEvent& event) override;

  // --- the choices (autopilot.cpp), open for tests ---
  // Takes a new target by the fixed priority; nothing without a target manager.
  void _pick_target();
  // New approach offset factors.
  void _roll_approach();
  // The subsystem of capital t to aim at, set as the target manager's subtarget.
  void _pick_subtarget(CombatShip* t);
  // A capital the mission wanted disabled whose disabling is done: left alone from then on.
  bool _spent_disable(const CombatShip* t) const;
  // A living ship of another side than the autopilot's ship.
  bool _valid_ship(const CombatShip* t) const;
  // A rock still in the registry's hazard list.
  bool _valid_hazard(const AsteroidBody* rock) const;

  // --- the behaviours (autopilot_runs.cpp) ---
  void _steer_to(const Vec3& point, float gain);
  void _attack(CombatShip* t);
  Vec3 _approach_offset(const Vec3& target_pos, float dist, float break_dist) const;
  void _begin_extend(CombatShip* t);
  void _do_extend(CombatShip* t);
  void _standoff_run(CombatShip* t, float dist, const Vec3& aim_pos);
  float _standoff_dist(const CombatShip* t) const;
  bool _has_standoff_weapon() const;
  static bool _torpedo_worthy(const CombatShip* t);
  void _attack_hazard(AsteroidBody* rock);
  void _select_primary_for(const CombatShip* t);
  void _select_primary_for_hull();
  void _try_missile(CombatShip* t, float dist);
  void _fire_torpedo_salvo(CombatShip* t, float dist);
  void _watch_kill();
  void _cruise();
  void _avoid_planet();

  // Helpers the behaviours share.
  // The lead gun's projectile speed, else AIM_SPEED_DEFAULT.
  float aim_speed() const;
  // Cosine between the ship's nose and the direction to point.
  float alignment(const Vec3& point) const;
  // Seconds on `clock`, else of the tree's physics steps.
  double clock_seconds() const;
  // A ship's size for hold and stand-off distances: its record radius times size_mul.
  static float radius_of(const CombatShip* t);
  // A weapon's reach: max_range when above 0, else speed x projectile_life.
  static float reach_of(const WeaponData* w, float speed);

 private:
  void engage();
  void disengage();
  void look_up_components();
  AutopilotHost* host() const;
  void on_incoming_missile();
  // The step while engaged and the ship is alive.
  void fly(CombatShip* s, float dt);
  void drop_flares(CombatShip* s);
  void count_down(float dt);

  bool listening_ = false;
};

}  // namespace vx
