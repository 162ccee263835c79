#include "src/effects/fx/ship_explosion.h"

#include "engine/render/primitives.h"

namespace vx {

std::shared_ptr<Mesh> ShipExplosion::fireball_mesh() {
  static std::shared_ptr<Mesh> mesh = Mesh::from_arrays(make_sphere(1.0f, 2.0f, 48, 32));
  return mesh;
}

}  // namespace vx
