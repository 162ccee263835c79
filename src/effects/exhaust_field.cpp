#include "src/effects/exhaust_field.h"

#include "engine/core/scene_tree.h"
#include "engine/render/material.h"
#include "engine/render/primitives.h"
#include "src/effects/effects.h"
#include "src/effects/fx/fx.h"

namespace vx {

void ExhaustField::on_attach() {
  if (built_) return;
  built_ = true;
  start_step_ = tree()->physics_steps();

  material_ = GlslMaterial::exists(SHADER) ? GlslMaterial::load(SHADER)
                                           : std::make_shared<GlslMaterial>();
  std::shared_ptr<Texture> disc;
  if (Effects* fx = svc<Effects>()) disc = fx->soft_disc();
  if (!disc) disc = Fx::soft_dot();
  material_->set_param("disc", disc);
  material_->set_param("u_now", 0.0f);

  auto* node = make_child<InstancedMesh>("Puffs", Mesh::from_arrays(make_quad(Vec2(1.0f))));
  node->set_material_override(material_);
  node->set_cast_shadow(false);
  node->set_extra_cull_margin(CULL_MARGIN);
  // Fixed bounds: left to the instances, every emit would make the renderer fold all 8192
  // slots into new bounds (their X columns are velocities, not sizes), about 0.8 ms a frame,
  // only to pad the result by the margin anyway. Around the origin, the margin covers the
  // whole play space.
  node->set_custom_bounds(Bounds{Vec3(-1.0f), Vec3(2.0f)});
  node->set_instance_count(CAP);
  InstanceData expired;
  expired.color = Color(0.0f);
  expired.custom = Vec4(EXPIRED_BIRTH, 0.001f, 0.0f, 1.0f);
  for (int i = 0; i < CAP; ++i) node->set_instance(i, expired);
  puffs_ = node;
}

double ExhaustField::now() const {
  SceneTree* t = tree();
  return t ? double(t->physics_steps() - start_step_) * t->physics_dt() : 0.0;
}

void ExhaustField::on_frame(double) {
  if (material_) material_->set_param("u_now", float(now()));
}

void ExhaustField::emit(const Vec3& pos, const Vec3& vel, float life, float size, float grow,
                        const Color& color) {
  InstancedMesh* node = puffs_.get();
  if (!node || !tree()) return;
  InstanceData d;
  d.rows[0] = Vec4(vel.x, 0.0f, 0.0f, pos.x);
  d.rows[1] = Vec4(vel.y, 1.0f, 0.0f, pos.y);
  d.rows[2] = Vec4(vel.z, 0.0f, 1.0f, pos.z);
  d.color = color;
  d.custom = Vec4(float(now()), life, size, grow);
  node->set_instance(cursor_, d);
  cursor_ = (cursor_ + 1) % CAP;
}

}  // namespace vx
