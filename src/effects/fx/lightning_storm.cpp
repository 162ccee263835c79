/*
 * Counts down between bolts and strings a new arc between two random pieces each time it runs out.
 * on_frame() drops dead pieces first, then tests for the end, and only then may call fire(), which
 * therefore relies on at least two live pieces and uses them unchecked. Arcs hang under the
 * storm's parent, so freeing the storm leaves them alone.
 */
#include "src/effects/fx/lightning_storm.h"

#include <algorithm>
#include <memory>

#include "src/effects/fx/fx.h"
#include "src/effects/fx/lightning_arc.h"

namespace vx {

void LightningStorm::on_attach() {
  // Entering the tree again keeps the running countdown.
  if (entered_) return;
  entered_ = true;
  // Give the sections a moment to drift apart before the first bolt.
  next_ = Fx::randf(2.2f, 3.2f);
}

void LightningStorm::on_frame(double dt) {
  age_ += dt;
  pieces.erase(std::remove_if(pieces.begin(), pieces.end(),
                              [](const Weak<WorldNode>& p) {
                                WorldNode* n = p.get();
                                return !n || n->is_freeing();
                              }),
               pieces.end());
  if (age_ >= duration || pieces.size() < 2) {
    free_later();
    return;
  }
  next_ -= dt;
  if (next_ <= 0.0) {
    next_ = Fx::randf(0.7f, 1.9f);
    fire();
  }
}

void LightningStorm::fire() {
  Node* host = parent();
  if (!host) return;
  Rng& rng = Fx::rng();
  const size_t n = pieces.size();
  size_t i = rng.next_u32() % n, j = rng.next_u32() % n;
  // Steps to the next piece, wrapping round: with 3 pieces, a double 2 becomes 2 and 0.
  if (j == i) j = (j + 1) % n;
  const Vec3 a = pieces[i].get()->world_position() +
                 Fx::rand_dir() * (Fx::randf(0.3f, 1.3f) * scale_ref);
  const Vec3 b = pieces[j].get()->world_position() +
                 Fx::rand_dir() * (Fx::randf(0.3f, 1.3f) * scale_ref);
  auto* arc = host->add_child(std::make_unique<LightningArc>());
  arc->set_world_transform(Transform());
  arc->strike(a, b, Fx::randf(0.07f, 0.14f) * scale_ref, Fx::randf(0.4f, 1.2f) * scale_ref);
  ++fired_;
}

}  // namespace vx
