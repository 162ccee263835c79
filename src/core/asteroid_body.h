#pragma once
// AsteroidBody: anything that takes an asteroid's part in the registry's rock list: the
// asteroid rocks (src/effects/asteroid.h), and the tunnel's reactor on the same terms.
//
// The contract: a radius, a world position, damage(amount, point, direction) and
// shove(impulse). Callers rely on no result. Bodies add and remove themselves through the
// registry; the mission runner empties the list at every mission start.
//
// It is a DynamicBody because the rocks are: the registry's handle and the physics body must
// be one object (one id, one position). Something that only stands in for a rock, such as the
// reactor, gives it no shape, and a body without a shape takes no part in the simulation.
#include <string>

#include "engine/physics/physics_body.h"

namespace vx {

class AsteroidBody : public DynamicBody {
 public:
  explicit AsteroidBody(std::string name = "Asteroid") : DynamicBody(std::move(name)) {}

  float radius = 1.0f;  // metres

  // Answers true when the hit destroyed it (rocks shatter); nobody has to look.
  virtual bool damage(float amount, const Vec3& point, const Vec3& direction) { return false; }
  virtual void shove(const Vec3& impulse) {}
};

// What a homing hazard rock does to its target besides breaking on it: the ship side offers it
// (a capital takes the ram on the armour nearest `at`, any other ship as hull damage). A
// target without it only sees the rock shatter. `amount` is hit points, `at` a world point.
class RamTarget {
 public:
  virtual ~RamTarget() = default;
  virtual void ram_capital_hull(float amount, const Vec3& at) = 0;
};

}  // namespace vx
