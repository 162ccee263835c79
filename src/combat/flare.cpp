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

bool Flare::is_retired() const {
  return ended_in_ >= 0 && (!tree() || int64_t(tree()->frames()) != ended_in_);
}

Flare* Flare::drop(Node* scene, Faction side, const Vec3& drift) {
  if (!scene) return nullptr;
  Registry* r = scene->svc<Registry>();
  Flare* kept = r ? r->take_flare() : nullptr;
  std::unique_ptr<Node> owned;
  if (kept && kept->parent()) owned = kept->parent()->remove_child(kept);
  if (!owned) {
    auto made = std::make_unique<Flare>();
    made->faction = side;
    made->vel = drift;
    made->pooled_ = true;
    return scene->add_child(std::move(made));
  }
  // Back to what a new one starts with.
  kept->faction = side;
  kept->vel = drift;
  kept->ttl = LIFE;
  kept->ended_in_ = -1;
  kept->set_transform(Transform());
  kept->show();
  if (MeshNode* m = kept->mesh_.get()) m->set_basis(Mat3(1.0f));
  if (kept->material_) kept->material_->emission_energy = GLOW_ENERGY;
  scene->add_child(std::move(owned));
  // A new flare takes its first step in the next physics step; the kept one may still stand
  // later in this step's list, under its old place.
  if (SceneTree* t = kept->tree()) kept->dropped_at_ = int64_t(t->physics_steps());
  return kept;
}

void Flare::on_attach() {
  WorldNode::on_attach();
  if (Registry* r = svc<Registry>()) r->add_flare(this);
  if (mesh_.is_alive()) return;
  static std::shared_ptr<Mesh> ball =
      Mesh::from_arrays(make_sphere(RADIUS, 2.0f * RADIUS, 6, 4));
  material_ = ProcMesh::material(COLOR, GLOW_ENERGY);
  auto node = std::make_unique<MeshNode>("Glow", ball);
  node->set_material_override(material_);
  node->set_cast_shadow(false);
  mesh_ = add_child(std::move(node));
}

void Flare::on_physics_step(double step) {
  if (is_retired()) {
    if (is_visible()) hide();  // where a freed one would be gone
    return;
  }
  if (dropped_at_ >= 0) {
    const bool same_step = tree() && int64_t(tree()->physics_steps()) == dropped_at_;
    dropped_at_ = -1;
    if (same_step) return;
  }
  const float dt = float(step);
  const Vec3 pos = world_position();
  set_world_position(pos + vel * dt + SpaceScene::corotate(pos, dt));
  vel *= 1.0f - std::clamp<float>(DAMPING * dt, 0.0f, 1.0f);
  ttl -= dt;
  Rng& rng = tree() ? tree()->rng() : Fx::rng();
  if (material_) material_->emission_energy = 2.0f + 2.5f * float(rng.uniform());
  if (MeshNode* m = mesh_.get()) m->set_basis(Mat3(1.0f) * (0.7f + 0.6f * float(rng.uniform())));
  // A hair of slack: 240 steps of 1/60 s add up to a shade over 0 in single precision.
  if (ttl <= 1e-4f && ended_in_ < 0) {
    Registry* r = svc<Registry>();
    if (r) r->remove_flare(this);
    // Kept, it steps on to the end of this frame as a freed one would.
    if (r && pooled_ && tree() && r->keep_flare(this)) {
      ended_in_ = int64_t(tree()->frames());
      return;
    }
    free_later();
  }
}

}  // namespace vx
