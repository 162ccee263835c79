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
  // An ended explosion comes back when one is kept; else a new one that will be kept.
  ShipExplosion* ex = pop_live<ShipExplosion>(explosion_free_);
  std::unique_ptr<ShipExplosion> made;
  if (ex) {
    if (ex->parent() != sc) ex->move_to(sc);
    ex->reset();
  } else {
    made = std::make_unique<ShipExplosion>();
    made->keeper = Weak<Node>(this);
    ex = made.get();
  }
  ex->blast_scale = std::clamp<float>(radius / 4.5f, 0.4f, 3.7f);
  const IntensityRange range = explo_intensity(ship_class);
  ex->intensity = float(rng.range(range.from, range.to));
  ex->base_velocity = vel;
  ex->ring_normal = ring_normal;
  if (palette) ex->palette = palette;
  // Without a camera the explosion keeps its full detail.
  if (Camera* cam = Camera::current_in(tree()))
    ex->detail = ship_explosion_detail(glm::length(cam->world_position() - pos));
  ShipExplosion* placed = made ? sc->add_child(std::move(made)) : ex;
  placed->start();
  placed->set_world_position(pos);
  return true;
}

}  // namespace vx
