#pragma once
// LockSystem: the missile lock of the player's ship, its child node "LockSystem" (attached
// after "TargetManager"). The shell only holds the lock; acquiring it comes with the weapons
// item.
#include "engine/core/node.h"

namespace vx {

class CombatShip;

class LockSystem : public Node {
 public:
  LockSystem() : Node("LockSystem") {}

  // The ship a completed lock stands on, or null.
  Weak<CombatShip> locked_target;
};

}  // namespace vx
