#pragma once
// ShipExplosion: the layered cinematic explosion of a destroyed ship.
#include <memory>

#include "engine/core/world_node.h"
#include "engine/render/mesh.h"
#include "src/effects/fx/fx.h"

namespace vx {

class ShipExplosion : public WorldNode {
 public:
  ShipExplosion() : WorldNode("ShipExplosion") {}

  // The shared fireball sphere (radius 1, 48 x 32), also used by blasts and the plasma core.
  static std::shared_ptr<Mesh> fireball_mesh();
};

}  // namespace vx
