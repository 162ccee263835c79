/*
 * Draws one bolt as a triangle strip along a jittered path and fades it out. strike() fills
 * points_, widens them into a strip facing the camera, then sets up the material and a light
 * halfway along. From then on on_frame() ages the arc, passes fade() to the material and frees the
 * node at the end of life, while the light dims on its own tween over the same time.
 */
#include "src/effects/fx/lightning_arc.h"

#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "src/effects/fx/fx.h"

namespace vx {

PointLight* LightningArc::light() const { return light_.get(); }

// Linear: with a life of 0.16, an age of 0.04 gives 0.75. The clamp covers the last frame, which
// usually oversteps life.
float LightningArc::fade() const { return std::clamp<float>(1.0f - float(age_ / life), 0.0f, 1.0f); }

void LightningArc::strike(const Vec3& a, const Vec3& b, float width, float jag) {
  SceneTree* t = tree();
  Camera* cam = t ? Camera::current_in(t) : nullptr;
  // With no camera the strip faces a point 10 units along Z from a.
  const Vec3 eye = cam ? cam->world_position() : a + Vec3(0.0f, 0.0f, 10.0f);

  constexpr int SEG = POINTS - 1;
  points_[0] = a;
  points_[SEG] = b;
  // The ends stay exactly on a and b. The middle joint moves 0.4 to 1 times jag, the first only
  // about 0.15 to 0.38 times.
  for (int i = 1; i < SEG; ++i) {
    float u = float(i) / SEG;
    // Widest in the middle, pinned at the ends.
    points_[i] = a + (b - a) * u +
                 Fx::rand_dir() * (jag * std::sin(u * 3.14159265f) * Fx::randf(0.4f, 1.0f));
  }

  MeshArrays strip;
  strip.primitive = Primitive::TRIANGLE_STRIP;
  strip.positions.reserve(POINTS * 2);
  strip.uvs.reserve(POINTS * 2);
  for (int i = 0; i < POINTS; ++i) {
    const Vec3& p = points_[i];
    // Taken across both neighbours, one-sided at the ends, so the strip's edge turns evenly
    // through a joint.
    Vec3 dir = points_[i < SEG ? i + 1 : i] - points_[i > 0 ? i - 1 : i];
    if (glm::dot(dir, dir) < 1e-6f) dir = b - a;
    // Zero when both the segment and b - a vanish: a degenerate strip, drawn as nothing.
    Vec3 side = normalized(glm::cross(dir, eye - p)) * width;
    float v = float(i) / SEG;
    strip.positions.push_back(p - side);
    strip.uvs.push_back(Vec2(0.0f, v));
    strip.positions.push_back(p + side);
    strip.uvs.push_back(Vec2(1.0f, v));
  }
  set_mesh(Mesh::from_arrays(std::move(strip)));
  set_cast_shadow(false);

  material_ = GlslMaterial::load("shaders/fx/lightning");
  material_->set_param("fade", 1.0f);
  set_material_override(material_);

  auto* l = make_child<PointLight>("Light");
  l->color = rgb(0.55f, 0.8f, 1.6f);
  l->energy = 6.0f;
  l->range = glm::length(b - a) * 0.7f + 4.0f;
  l->set_position((a + b) * 0.5f);
  light_ = l;
  if (t) {
    Weak<PointLight> wl(l);
    t->make_tween(l)
        ->value<float>(
            [wl](const float& e) {
              if (PointLight* p = wl.get()) p->energy = e;
            },
            6.0f, 0.0f, life)
        .with(Trans::CUBIC, Ease::OUT);
  }
}

void LightningArc::on_frame(double dt) {
  age_ += dt;
  if (material_) material_->set_param("fade", fade());
  if (age_ >= life) free_later();
}

}  // namespace vx
