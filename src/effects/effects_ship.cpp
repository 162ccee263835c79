// Effects: the layered explosion of a destroyed ship.
#include <memory>

#include "engine/render/camera.h"
#include "src/effects/effects.h"
#include "src/effects/fx/ship_explosion.h"

namespace vx {

float Effects::ship_explosion_detail(float distance) {
  if (distance < 200.0f) return 1.0f;
  return std::clamp<float>(200.0f / distance, 0.1f, 1.0f);
}

bool Effects::ship_explosion_fx(const Vec3& pos, float radius, const Vec3& vel,
                                std::string_view ship_class, const Vec3& ring_normal,
                                const std::optional<FxPalette>& palette) {
  if (!_use_cinematic_fx()) return false;
  Node* sc = scene();
  if (!sc) return false;
  Rng rng = fresh_rng();
  auto ex = std::make_unique<ShipExplosion>();
  ex->blast_scale = std::clamp<float>(radius / 4.5f, 0.4f, 3.7f);
  const IntensityRange range = explo_intensity(ship_class);
  ex->intensity = float(rng.range(range.from, range.to));
  ex->base_velocity = vel;
  ex->ring_normal = ring_normal;
  if (palette) ex->palette = palette;
  // Without a camera the explosion keeps its full detail.
  if (Camera* cam = Camera::current_in(tree()))
    ex->detail = ship_explosion_detail(glm::length(cam->world_position() - pos));
  ShipExplosion* placed = sc->add_child(std::move(ex));
  placed->set_world_position(pos);
  return true;
}

}  // namespace vx
