#include "src/effects/fire_chunk.h"

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/particles.h"
#include "engine/render/primitives.h"
#include "engine/render/texture.h"
#include "src/effects/effects.h"
#include "src/effects/fx/fx.h"

namespace vx {

namespace {

std::shared_ptr<Mesh> spark_quad() {
  // One square per spark, shared by every chunk's trail.
  static std::weak_ptr<Mesh> shared;
  std::shared_ptr<Mesh> m = shared.lock();
  if (!m) {
    m = Mesh::from_arrays(make_quad(Vec2(1.0f)));
    shared = m;
  }
  return m;
}

}  // namespace

FireChunk::FireChunk() : MeshNode("FireChunk") {
  set_cast_shadow(false);
  set_frame_enabled(false);
}

FireChunk::~FireChunk() = default;

void FireChunk::setup(const Vec3& pos, const Vec3& vel, const Vec3& size, float life_s,
                      bool low_gpu) {
  velocity = vel;
  life = life_s;
  age = 0.0;
  Rng& rng = Fx::rng();
  rotation_ = Vec3(float(rng.range(0.0, TAU)), float(rng.range(0.0, TAU)),
                   float(rng.range(0.0, TAU)));
  spin = Vec3(float(rng.range(-1.0, 1.0)), float(rng.range(-1.0, 1.0)),
              float(rng.range(-1.0, 1.0))) *
         (TAU * 0.6f);
  set_transform(Transform(basis_from_euler(rotation_), pos));

  set_mesh(Mesh::from_arrays(make_box(size)));
  material_ = SurfaceMaterial::make();
  material_->albedo_color = rgb(0.09f, 0.08f, 0.08f);
  material_->metallic = 0.6f;
  material_->roughness = 0.5f;
  material_->emission_enabled = true;
  material_->emission_color = rgb(1.0f, 0.45f, 0.12f);
  material_->emission_energy = HOT_ENERGY;
  set_material_override(material_);

  const float reach = glm::length(size);
  auto trail = std::make_unique<ParticleEmitter>("Trail", spark_quad());
  trail->amount = low_gpu ? SMALL_TRAIL_AMOUNT : TRAIL_AMOUNT;
  trail->lifetime = TRAIL_LIFETIME;
  trail->local_coords = false;
  trail->emission_shape = EmissionShape::SPHERE;
  trail->emission_sphere_radius = 0.22f * reach;
  trail->direction = Vec3(1.0f, 0.0f, 0.0f);
  trail->spread = 35.0f;
  trail->velocity_min = 0.5f;
  trail->velocity_max = 3.0f;
  trail->gravity = Vec3(0.0f);
  trail->scale_min = 0.45f * reach;
  trail->scale_max = 1.0f * reach;
  trail->color_ramp = Gradient{{{0.0f, rgb(1.0f, 0.92f, 0.55f, 0.95f)},
                                {0.35f, rgb(1.0f, 0.5f, 0.12f, 0.8f)},
                                {1.0f, rgb(0.5f, 0.06f, 0.02f, 0.0f)}}};
  trail->set_cast_shadow(false);
  auto spark = SurfaceMaterial::make();
  spark->unshaded = true;
  spark->state.blend = BlendMode::ADD;
  spark->state.depth_write = false;
  spark->vertex_color_as_albedo = true;
  spark->billboard = BillboardMode::PARTICLE;
  spark->billboard_keep_scale = true;
  // Without the effects service the sparks are plain squares: still sparks, only harder.
  if (Effects* fx = svc<Effects>()) spark->albedo_texture = fx->soft_disc();
  trail->set_material_override(std::move(spark));
  trail_ = add_child(std::move(trail));
}

float FireChunk::emission_energy() const { return material_ ? material_->emission_energy : 0.0f; }

void FireChunk::on_physics_step(double dt) {
  age += dt;
  if (dead_) {
    dead_for_ += dt;
    if (dead_for_ + 1e-9 >= FREE_DELAY) free_later();
    return;
  }
  const float d = float(dt);
  velocity *= (1.0f - DRAG * d);
  rotation_ += spin * d;
  // A hair over the age so that a step landing on a threshold is not lost to rounding.
  const float u = float((age + 1e-9) / std::max(double(life), 1e-4));
  const float k = std::clamp<float>(u, 0.0f, 1.0f);
  if (material_) material_->emission_energy = lerpf(HOT_ENERGY, COLD_ENERGY, k);
  ParticleEmitter* trail = trail_.get();
  if (trail && u >= TRAIL_STOP) trail->set_emitting(false);
  if (u >= SHRINK_START) scale_ = std::clamp<float>((1.0f - u) / (1.0f - SHRINK_START), 0.0f, 1.0f);
  // The trail lives under the chunk: a zero scale would collapse its frame, so the smallest
  // scale kept is a hair above zero (invisible at any distance).
  Mat3 basis = basis_from_euler(rotation_) * std::max(scale_, 1e-3f);
  set_transform(Transform(basis, position() + velocity * d));
  if (u >= 1.0f) {
    // Dead: the box goes, the trail stops, and its last sparks finish before the free. Hiding
    // the node would hide those sparks with it.
    dead_ = true;
    dead_for_ = 0.0;
    set_mesh(nullptr);
    if (trail) trail->set_emitting(false);
  }
}

}  // namespace vx
