// Stand-in until ShipExplosion lands.
#include "src/effects/effects.h"
namespace vx {
float Effects::ship_explosion_detail(float distance) {
  if (distance < 200.0f) return 1.0f;
  // At distance 400 this gives 0.5; from 2000 on the floor of 0.1 holds.
  return clampf(200.0f / distance, 0.1f, 1.0f);
}
bool Effects::ship_explosion_fx(const Vec3&, float, const Vec3&, std::string_view, const Vec3&,
                                const std::optional<FxPalette>&) {
  // False means nothing was spawned.
  return false;
}
}  // namespace vx
