/*
 * Flattens the registry's eligible ships into parallel arrays, so that index i names the same ship
 * in each of them and a fighter index from the batch law leads straight back to ships[i].
 */
#include "src/combat/fighter_pack.h"

#include "native/batch_laws.h"
#include "src/core/registry.h"
#include "src/data/ship_data.h"
#include "src/ship/combat_ship.h"

namespace vx {

void FighterPack::collect(const Registry* reg) {
  ships.clear();
  pos.clear();
  vel.clear();
  rad.clear();
  shapes.clear();
  fac.clear();
  if (!reg) return;
  for (CombatShip* s : reg->ships()) {
    if (s->is_dead || s->is_capital() || s->warping_in) continue;
    const Transform g = s->world_transform();
    ships.push_back(s);
    pos.insert(pos.end(), {g.origin.x, g.origin.y, g.origin.z});
    vel.insert(vel.end(), {s->velocity.x, s->velocity.y, s->velocity.z});
    rad.push_back(s->data ? s->data->radius : 6.0f);
    fac.push_back(int(s->faction));
    // Both branches must append the same number of floats, here nine of rotation, three of centre
    // and three of half extents, or the shapes of later ships would shift.
    if (s->hit_half != Vec3(0.0f)) {
      // The bolt's path is carried into the fighter's frame by the inverse of its rotation.
      const Mat3 inv = glm::inverse(g.basis);
      for (int c = 0; c < 3; ++c) shapes.insert(shapes.end(), {inv[c].x, inv[c].y, inv[c].z});
      shapes.insert(shapes.end(), {s->hit_center.x, s->hit_center.y, s->hit_center.z});
      shapes.insert(shapes.end(), {s->hit_half.x, s->hit_half.y, s->hit_half.z});
    } else {
      shapes.insert(shapes.end(), size_t(batch::SHAPE_FLOATS), 0.0f);
    }
  }
}

}  // namespace vx
