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

Flare* Flare::drop(Node* scene, Faction side, const Vec3& drift) {
  if (!scene) return nullptr;
  Registry* r = scene->svc<Registry>();
  std::unique_ptr<Node> owned;
  Flare* kept = r ? r->take_flare() : nullptr;
  if (kept && kept->parent()) owned = kept->parent()->remove_child(kept);
  std::unique_ptr<Flare> made;
  Flare* f = nullptr;
  if (owned) {
    f = kept;
    f->retired_ = false;
    f->ttl = LIFE;
    f->set_transform(Transform());
    f->show();
  } else {
    made = std::make_unique<Flare>();
    f = made.get();
  }
  f->faction = side;
  f->vel = drift;
  f->pooled_ = true;
  if (made) return scene->add_child(std::move(made));
  scene->add_child(std::move(owned));
  // A new flare takes its first step in the next physics step; the kept one may still stand
  // later in this step's list, under its old place.
  if (SceneTree* t = f->tree()) f->dropped_at_ = int64_t(t->physics_steps());
  return f;
}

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
  if (retired_) return;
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
  if (ttl <= 1e-4f) {
    Registry* r = svc<Registry>();
    if (r) r->remove_flare(this);
    if (r && pooled_ && r->keep_flare(this)) {
      retired_ = true;
      hide();
      return;
    }
    free_later();
  }
}

}  // namespace vx
