#pragma once
// AutopilotHost: what the autopilot asks of the mission it flies in. The mission runner
// answers; a scene without one (the developer arena) gives the autopilot no escorts, no
// spared ships, no objective targets and no forced ending, and it flies on regardless.
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/object.h"

namespace vx {

class CombatShip;

class AutopilotHost {
 public:
  virtual ~AutopilotHost() = default;
  // The ships the player protects, in the mission's order (gone or dead ones may be listed).
  virtual const std::vector<Weak<CombatShip>>& escorts() const = 0;
  // The mission's disabling objective, {"sub", "group", "done"}; empty without one.
  virtual Dict objective_subsystem() const = 0;
  // The ships the mission wants destroyed.
  virtual std::vector<Weak<CombatShip>> objective_targets() const = 0;
  // Ends the mission now: "success" completes every open primary first, anything else fails
  // it. Nothing once the mission has ended.
  virtual void debug_force_end(const std::string& result) = 0;
};

}  // namespace vx
