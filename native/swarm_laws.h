#pragma once
// The swarm's batch laws: a pursuit brain for every fighter of a 200-ship stress fight, and the
// fighter flight model on flat arrays. Only the native library compiles them; without it every
// ship flies its own AIPilot and CombatShip flight, so the flight law here follows CombatShip's
// step for an AI fighter outside any atmosphere zone, constant for constant (the swarm scene
// checks the constants against the ship's at compile time, a test the results).
#include <vector>

namespace vx::swarm {

// CombatShip's flight constants, as the ship's own step uses them.
inline constexpr float SPEED_SCALE = 0.7f;
inline constexpr float TURN_SCALE = 0.72f;
inline constexpr float ACCEL_SCALE = 0.55f;
inline constexpr float ANGULAR_EASE = 6.0f;
inline constexpr float AB_SPOOL_UP = 1.6f;
inline constexpr float AB_SPOOL_DOWN = 1.1f;
inline constexpr float AB_DRAIN = 35.0f;
inline constexpr float OVERBURN_MULT = 1.2f;

// Brain tuning.
inline constexpr float STEER_GAIN = 3.0f;        // turn input per unit of off-axis direction
inline constexpr float CLOSE_RANGE = 150.0f;     // inside it, behind a target, ease off
inline constexpr float CLOSE_THROTTLE = 0.55f;
inline constexpr float BREAK_RANGE = 60.0f;      // closer still: pull up and burn away
inline constexpr float MISSILE_MIN = 250.0f;     // missile shots between these ranges...
inline constexpr float MISSILE_MAX = 900.0f;
inline constexpr float MISSILE_CONE = 0.985f;    // ...with the nose this close on the target
inline constexpr float THREAT_RANGE = 250.0f;    // an enemy this close behind, nose on us...
inline constexpr float THREAT_CONE = 0.97f;      // ...within this cone: drop a flare

// See NativeMathApi::ai_dogfight and integrate_flight for the layouts.
void ai_dogfight(const float* pos, const float* vel, const float* bx, const float* by,
                 const float* bz, const int* factions, int n, float bolt_speed,
                 float attack_range, float fire_cone, std::vector<float>& out);

void integrate_flight(const float* pos, const float* vel, const float* bx, const float* by,
                      const float* bz, const float* angular, const float* ab_state,
                      const float* turn, const float* control, int n, const float* turn_rate,
                      float max_speed, float accel, float afterburner_speed, float dt,
                      std::vector<float>& out);

}  // namespace vx::swarm
