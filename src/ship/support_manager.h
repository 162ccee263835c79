#pragma once
// SupportManager: the supply pod of the player's ship, its child node "SupportManager".
//
// request() warps a neutral, invulnerable cargo pod in ahead of the ship; stopping alongside
// it (below DOCK_DIST and STOP_SPEED) for CHARGE_TIME seconds in all repairs the hull, rearms
// the secondary banks and refills the countermeasures, and the pod leaves. Leaving the dock
// pauses the charge (it counts on at the next docking) and gives the player WAIT_TIMEOUT
// again; a pod left waiting that long is recalled. After the pod goes, for whatever reason,
// the next call waits COOLDOWN seconds. The HUD line goes out through support_status ("" clears
// it) and two radio lines through radio_message.
#include <string>

#include "engine/core/node.h"
#include "engine/math/math.h"

namespace vx {

class CombatShip;

class SupportManager : public Node {
 public:
  enum class St { IDLE, WAITING, CHARGING };

  static constexpr float CALL_DIST = 130.0f;
  static constexpr float CALL_RISE = 12.0f;  // the pod comes in this far above the nose line
  static constexpr float DOCK_DIST = 32.0f;
  static constexpr float STOP_SPEED = 14.0f;
  static constexpr float CHARGE_TIME = 5.0f;
  static constexpr float WAIT_TIMEOUT = 45.0f;
  static constexpr float COOLDOWN = 25.0f;
  static constexpr float FLASH_SCALE = 6.0f;
  static constexpr Color RADIO_COLOR{0.4f, 1.0f, 0.6f, 1.0f};

  SupportManager() : Node("SupportManager") {}

  // Calls the supply pod (the "call_support" key and the touch controls' entry).
  void request();

  void on_attach() override;
  void on_physics_step(double step) override;

  St state() const { return state_; }
  CombatShip* pod() const;
  // Seconds of docked charge so far (whole physics steps).
  float charge() const { return float(charge_steps_ * step_); }
  float cooldown() const { return cooldown_; }
  float wait_left() const { return wait_; }

 private:
  bool docked() const;
  void depart();
  void remove_pod();
  void status(const std::string& text);
  void radio(const std::string& text);

  Weak<CombatShip> ship_;
  Weak<CombatShip> pod_;
  St state_ = St::IDLE;
  // The charge counts whole physics steps rather than summing their lengths: 120 steps of
  // 1/60 s sum to 1.9999988 s in single precision (4.99999999999999 s for 300 in double), so
  // a truncated percentage read one low and the pod left a step late. The count is read at
  // the current step length, which the game sets once at start.
  int charge_steps_ = 0;
  double step_ = 0.0;
  float cooldown_ = 0.0f;
  float wait_ = 0.0f;
};

}  // namespace vx
