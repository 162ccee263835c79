#include "src/combat/flare.h"

#include "src/core/registry.h"

namespace vx {

void Flare::on_attach() {
  if (Registry* r = svc<Registry>()) r->add_flare(this);
}

void Flare::on_detach() {
  if (Registry* r = svc<Registry>()) r->remove_flare(this);
}

void Flare::on_physics_step(double dt) {
  translate(vel * float(dt));
  life_ -= dt;
  // A hair of slack: 240 steps of 1/60 s add up to a shade under 4 in floating point.
  if (life_ <= 1e-9) free_later();
}

}  // namespace vx
