#pragma once
// AsteroidBody: anything that takes an asteroid's part in the registry's rock list: the
// asteroid rocks, and the tunnel's reactor on the same terms.
//
// The contract: a radius, a world position, damage(amount, point, direction) and
// shove(impulse). Callers rely on no result. Bodies add and remove themselves through the
// registry; the mission runner empties the list at every mission start.
#include <string>

#include "engine/core/world_node.h"

namespace vx {

class AsteroidBody : public WorldNode {
 public:
  explicit AsteroidBody(std::string name = "Asteroid") : WorldNode(std::move(name)) {}

  float radius = 1.0f;  // metres

  virtual void damage(float amount, const Vec3& point, const Vec3& direction) {}
  virtual void shove(const Vec3& impulse) {}
};

}  // namespace vx
