#include "src/combat/flare.h"

#include "engine/core/scene_tree.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/core/registry.h"
#include "src/effects/fx/fx.h"
#include "src/util/proc_mesh.h"
#include "src/util/space_scene.h"

namespace vx {

MeshNode* Flare::mesh() const { return mesh_.get(); }

void Flare::on_attach() {
  WorldNode::on_attach();
  if (Registry* r = svc<Registry>()) r->add_flare(this);
  if (mesh_.is_alive()) return;
  static std::shared_ptr<Mesh> ball =
      Mesh::from_arrays(make_sphere(RADIUS, 2.0f * RADIUS, 6, 4));
  material_ = ProcMesh::material(COLOR, 3.0f);
  auto node = std::make_unique<MeshNode>("Glow", ball);
  node->set_material_override(material_);
  node->set_cast_shadow(false);
  mesh_ = add_child(std::move(node));
}

void Flare::on_physics_step(double step) {
  const float dt = float(step);
  const Vec3 pos = world_position();
  set_world_position(pos + vel * dt + SpaceScene::corotate(pos, dt));
  vel *= 1.0f - std::clamp<float>(DAMPING * dt, 0.0f, 1.0f);
  ttl -= dt;
  Rng& rng = tree() ? tree()->rng() : Fx::rng();
  if (material_) material_->emission_energy = 2.0f + 2.5f * float(rng.uniform());
  if (MeshNode* m = mesh_.get()) m->set_basis(Mat3(1.0f) * (0.7f + 0.6f * float(rng.uniform())));
  // A hair of slack: 240 steps of 1/60 s add up to a shade over 0 in single precision.
  if (ttl <= 1e-4f) {
    if (Registry* r = svc<Registry>()) r->remove_flare(this);
    free_later();
  }
}

}  // namespace vx
