#pragma once
// ExhaustField: the scene's batched exhaust puffs, the 3D node "Exhaust" that the projectile
// service makes under the current scene. A puff goes into the next slot of a ring of 8192
// instances, overwriting the oldest.
//
// The shell only takes the calls: until the effects work fills it in, puffs are dropped.
#include <string>

#include "engine/core/world_node.h"

namespace vx {

class ExhaustField : public WorldNode {
 public:
  explicit ExhaustField(std::string name = "Exhaust") : WorldNode(std::move(name)) {}

  // One puff at position moving at velocity (m/s), living life seconds, size metres across
  // and growing by grow.
  void emit(const Vec3& position, const Vec3& velocity, float life, float size, float grow,
            const Color& color) {}
};

}  // namespace vx
