#include "src/hud/vr_hud_anchor.h"

namespace vx {

void VRHudAnchor::on_frame(double) { follow(); }

void VRHudAnchor::follow() {
  const Camera* c = cam.get();
  if (!c) return;
  // The head in the frame the anchor is placed in (the origin's): its position only.
  Vec3 head = c->world_position();
  if (const WorldNode* parent = parent_world()) head = parent->world_transform().apply_inverse(head);
  set_transform(Transform(basis_from_axis_angle(RIGHT, glm::radians(tilt)),
                          head + Vec3(0.0f, -drop, -ahead)));
}

}  // namespace vx
