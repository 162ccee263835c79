#pragma once
// AIPilot: the AI pilot of a fighter, its child node "AIPilot", attached by the ship factory
// after these fields are set. It decides at 10 Hz and steers only by writing the ship's input
// fields.
//
// The stand-in holds the fields, the standing order and the class-wide combat switch; the
// pilot's states and decisions come with the AI item behind the same names.
#include <vector>

#include "engine/core/node.h"
#include "engine/math/math.h"

namespace vx {

class CombatShip;

class AIPilot : public Node {
 public:
  enum class State : int { PATROL, PURSUE, ATTACK, EVADE, FLEE, FORMATION, EXTEND, TORPEDO };
  enum class Order : int { NONE, ATTACK_TARGET, COVER_ME, FORM_UP, ATTACK_SUBSYSTEM, ENGAGE };

  // The factory's default guard_range for wingmen, metres.
  static constexpr float WINGMAN_GUARD_RANGE = 1000.0f;

  // Gates all AI combat: off from every mission start until the intro hands the ship to the
  // player. While off, capital manoeuvres stop, turrets hold fire and the benchmark waits.
  static inline bool combat_active = true;

  AIPilot() : Node("AIPilot") {}

  float skill = 0.5f;  // 0..1
  bool is_wingman = false;
  Weak<CombatShip> leader;
  float guard_range = WINGMAN_GUARD_RANGE;  // metres
  bool passive = false;
  bool alertable = false;
  float detect_range = 0.0f;  // metres; the factory sets it
  std::vector<Vec3> patrol_points;
  Order order = Order::NONE;
  bool striker = false;
  bool torp_run = false;
  Weak<CombatShip> order_target;
  Vec3 formation_offset{12.0f, 0.0f, 14.0f};  // in the leader's frame

  // Stores the standing order and its target.
  void set_order(Order new_order, CombatShip* target = nullptr);

  // The class-wide switches as a mission starts (see mission_reset.h).
  static void reset_for_mission() { combat_active = false; }
};

}  // namespace vx
