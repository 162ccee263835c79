#pragma once
// LockSystem: the missile lock of the player's ship, its child node "LockSystem" (the ship
// factory adds it after "TargetManager" and "WeaponSystem"; AI ships have none and fire at
// their target directly).
//
// Every frame it checks whether the ship's current target sits in the lock envelope of the
// selected secondary weapon, fills progress from 0 to 1 over the weapon's lock_time and
// announces progress, completion and loss on EventBus (lock_progress every frame a lock is
// built or held, lock_acquired once, lock_lost when a complete lock ends). The player's
// controls and the autopilot pass locked_target to fire_secondary; the HUDs show it.
//
// Progress never decays slowly: any frame outside the envelope starts the next lock from 0.
// Envelope: within the lock range and at least 1 m away, within a cone of cos 0.9 (about
// 8°) of the nose (of the right controller's aim in VR), and for HEAT weapons only behind
// the target (its nose within about 78.5° of the line of sight).
// Main thread only, in the frame step.
#include "engine/core/node.h"
#include "engine/math/math.h"

namespace vx {

class CombatShip;
class TargetManager;
struct WeaponData;

class LockSystem : public Node {
 public:
  static constexpr float CONE_COS = 0.9f;
  static constexpr float HEAT_TAIL_COS = 0.2f;
  static constexpr float MIN_RANGE = 1.0f;         // m
  static constexpr float DEFAULT_RANGE = 1200.0f;  // m, the floor of a rangeless weapon
  static constexpr double TICK_INTERVAL = 0.12;    // s between lock ticks
  static constexpr int DONE_BUZZ_MS = 35;

  LockSystem() : Node("LockSystem") {}

  float progress = 0.0f;  // 0..1 on the current target
  bool locked = false;
  // The ship a completed lock stands on, or null.
  Weak<CombatShip> locked_target;

  CombatShip* ship() const { return ship_.get(); }

  // The distance within which w can lock: its max_range when set, else the reach of its
  // shot, at least 1200 m.
  static float lock_range(const WeaponData* w);
  // Whether t lies in w's lock envelope seen from the ship.
  bool in_envelope(const WeaponData* w, const CombatShip* t) const;

  void on_attach() override;
  void on_frame(double dt) override;

 private:
  void step(double dt);
  void reset_lock();
  void play(const char* key, double pitch, double volume_db) const;

  Weak<CombatShip> ship_;
  Weak<TargetManager> tm_;
  Weak<CombatShip> progress_target_;
  double tick_timer_ = 0.0;
};

}  // namespace vx
