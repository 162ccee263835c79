/*
 * Turns one hull hit into child nodes of the struck part: a cooling mark, molten blobs and a short
 * burst. laser_hit builds one frame T whose Y axis is the surface normal, and the mark, blobs and
 * burst holder are all turned to that normal. counts() gives the amounts, and Fx::burst lowers the
 * particle ones further on weaker devices. Fades and the burst's removal need the scene tree:
 * without one the nodes are still made, but keep their starting glow and stay until the part goes.
 */
#include "src/effects/fx/hit_fx.h"

#include <algorithm>

#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/render/decal.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/particles.h"
#include "engine/render/primitives.h"
#include "src/effects/fx/fx.h"

namespace vx {

namespace {

// A basis turned about its own Y axis (the surface normal) by angle.
Mat3 turned_about_y(const Mat3& frame, float angle) {
  // The turn is multiplied on the right, so it acts in the frame's own axes: the Y column stays on
  // the normal and only the other two swing round it.
  return frame * basis_from_axis_angle(Vec3(0, 1, 0), angle);
}

Mat3 turned_about_z(const Mat3& frame, float angle) {
  return frame * basis_from_axis_angle(Vec3(0, 0, 1), angle);
}


}  // namespace

std::shared_ptr<GlslMaterial> HitFx::blob_material() {
  // Loaded on the first call and shared by every blob, so whatever differs between blobs has to go
  // through instance parameters.
  static std::shared_ptr<GlslMaterial> m = GlslMaterial::load("shaders/fx/cooling_blob");
  return m;
}

std::shared_ptr<Mesh> HitFx::blob_mesh() {
  // A unit blob, a little flattened along its Y (the normal): each blob scales it to its radius.
  static std::shared_ptr<Mesh> m = Mesh::from_arrays(make_sphere(1.0f, 1.7f, 10, 5));
  return m;
}

HitFx::Counts HitFx::counts(float s, bool touch) {
  // The scale is clamped before the counts are. Scale 1 gives 2 blobs, 10 droplets and 9 sparks;
  // 0.35 or less gives 1, 4 and 3; 8 or more reaches the caps, with 64 droplets and 56 sparks.
  const float sc = std::clamp<float>(s, 0.35f, 8.0f);
  Counts c;
  c.blobs = std::clamp(round_half_away(2.0 * sc), 1, touch ? 6 : 12);
  c.droplets = std::clamp(round_half_away(10.0 * sc), 4, 64);
  c.sparks = std::clamp(round_half_away(9.0 * sc), 3, 56);
  return c;
}

WorldNode* HitFx::laser_hit(Node* part, const Vec3& pos, const Vec3& normal) {
  if (!part) return nullptr;
  SceneTree* t = part->tree();
  // Normalizing a vector of no length would put NaN in every transform below, so such a normal
  // becomes UP.
  const Vec3 n = glm::length(normal) > 1e-6f ? glm::normalize(normal) : UP;
  const Mat3 T = Fx::basis_with_y(n);
  const bool touch = Fx::mobile();
  // One variant picks both textures, so the glow belongs to the same scorch as the dark mark.
  const int variant = int(Fx::rng().next_u32() % 5u);

  // The mark.
  WorldNode* mark = nullptr;
  if (!Fx::low_end) {
    auto* d = part->make_child<Decal>("Scorch");
    d->albedo_texture = Fx::scorch_albedo(variant);
    d->emission_texture = Fx::scorch_emission(variant);
    d->emission_energy = DECAL_EMISSION;
    d->albedo_mix = 1.0f;
    const float s = Fx::randf(1.5f, 2.4f) * scorch_scale;
    // Deep enough to reach a curved hull around the hit, however small the mark.
    d->extent = Vec3(s, std::max(3.0f, 2.0f * s), s);
    d->set_world_transform(Transform(turned_about_y(T, Fx::randf(0.0f, TAU)), pos));
    if (t) {
      // The caller may free the mark before the fade ends, so the tween holds it weakly.
      Weak<Decal> wd(d);
      t->make_tween(d)
          ->value<float>(
              [wd](const float& e) {
                if (Decal* m = wd.get()) m->emission_energy = e;
              },
              DECAL_EMISSION, 0.0f, DECAL_FADE)
          .with(Trans::CUBIC, Ease::OUT);
    }
    mark = d;
  } else {
    static std::shared_ptr<Mesh> quad = Mesh::from_arrays(make_quad(Vec2(1.0f)));
    // A material for each quad: the fade writes to the material, and a shared one would dim every
    // mark at once.
    auto mat = SurfaceMaterial::make();
    mat->albedo_texture = Fx::scorch_albedo(variant);
    mat->state.blend = BlendMode::ALPHA;
    mat->state.cull = CullMode::NONE;
    mat->emission_enabled = true;
    mat->emission_color = Color(1.0f);
    mat->emission_texture = Fx::scorch_emission(variant);
    mat->emission_energy = QUAD_EMISSION;
    auto* q = part->make_child<MeshNode>("Scorch", quad);
    q->set_material_override(mat);
    q->set_cast_shadow(false);
    const float s = Fx::randf(0.8f, 1.3f) * std::clamp<float>(scorch_scale, 0.5f, 8.0f);
    // Here the normal is the Z axis, since the quad lies in its own XY plane. The size goes on the
    // X and Y columns alone, leaving the normal at unit length.
    Mat3 b = turned_about_z(Fx::basis_with_z(n), Fx::randf(0.0f, TAU));
    b[0] *= s;
    b[1] *= s;
    // Lifted slightly off the hull so the two surfaces don't fight for the same depth.
    q->set_world_transform(Transform(b, pos + n * 0.03f));
    // The tween holds the material rather than the node, so a step that comes after the quad is
    // gone still writes to a live object.
    if (t)
      t->make_tween(q)
          ->value<float>([mat](const float& e) { mat->emission_energy = e; }, QUAD_EMISSION,
                         0.0f, QUAD_FADE)
          .with(Trans::CUBIC, Ease::OUT);
    mark = q;
  }

  // Molten blobs, cooling where they landed.
  const float sc = std::clamp<float>(scorch_scale, 0.35f, 8.0f);
  const Counts c = counts(scorch_scale, touch);
  for (int i = 0; i < c.blobs; ++i) {
    auto* b = part->make_child<MeshNode>("Blob", blob_mesh());
    b->set_material_override(blob_material());
    b->set_cast_shadow(false);
    // Heat is set per instance because the material is shared; set there, it would cool all blobs
    // together.
    b->set_instance_param("heat", 1.0f);
    const float r = Fx::randf(0.04f, 0.09f) * sc;
    // T[0] and T[2] span the surface, so blobs scatter along the hull and not away from it. At
    // scale 2 each lands within 0.28 of the hit on either axis.
    const Vec3 at = pos + n * 0.03f +
                    (T[0] * Fx::randf(-0.14f, 0.14f) + T[2] * Fx::randf(-0.14f, 0.14f)) * sc;
    // A uniform scale of T keeps the blob's flattened side against the hull.
    b->set_world_transform(Transform(T * r, at));
    if (t) {
      Weak<MeshNode> wb(b);
      t->make_tween(b)
          ->value<float>(
              [wb](const float& h) {
                if (MeshNode* m = wb.get()) m->set_instance_param("heat", h);
              },
              1.0f, 0.0f, Fx::randf(2.5f, 4.0f))
          .with(Trans::CUBIC, Ease::OUT);
    }
  }

  // The burst: droplets and sparks along the normal, and a flash.
  auto* holder = part->make_child<WorldNode>("HitBurst");
  // The holder's Y is the normal, so the default burst direction of +Y sprays straight off the
  // hull.
  holder->set_world_transform(Transform(T, pos + n * 0.05f));
  BurstOptions d;
  d.mesh = Fx::droplet_mesh();
  d.material = Fx::droplet_mat();
  d.color_ramp = Fx::droplet_ramp();
  d.spread = 55.0f;
  d.damping = 1.2f;
  d.scale_min = 1.4f * sc;
  d.scale_max = 2.2f * sc;
  d.scale_curve = Fx::curve_tex({Vec2(0.0f, 1.0f), Vec2(1.0f, 0.25f)});
  // The count is a request: on touch, 10 droplets become 3.
  auto drops = Fx::burst(c.droplets, 1.1, 7.0f * sc, 17.0f * sc, d);
  drops->set_name("Droplets");
  holder->add_child(std::move(drops));
  BurstOptions s;
  s.mesh = Fx::spark_mesh();
  s.material = Fx::spark_mat();
  s.color_ramp = Fx::spark_ramp();
  s.spread = 70.0f;
  s.align_y = true;
  s.scale_min = 1.0f * sc;
  s.scale_max = 2.0f * sc;
  auto sparks = Fx::burst(c.sparks, 0.55, 14.0f * sc, 30.0f * sc, s);
  sparks->set_name("Sparks");
  holder->add_child(std::move(sparks));
  if (!touch) {
    auto* l = holder->make_child<PointLight>("Light");
    l->color = rgb(1.0f, 0.55f, 0.2f);
    l->energy = 5.0f + 4.0f * sc;
    l->range = 7.0f + 4.0f * sc;
    if (t) {
      Weak<PointLight> wl(l);
      // The fade starts from the energy just set, which depends on the scale: 9 at scale 1.
      t->make_tween(l)->value<float>(
          [wl](const float& e) {
            if (PointLight* p = wl.get()) p->energy = e;
          },
          l->energy, 0.0f, 0.3);
    }
  }
  // The holder's 2 s outlast both the 1.1 s droplets and the 0.55 s sparks, so nothing is cut off
  // in flight.
  if (t) t->create_timer(BURST_TIME)->timeout.connect(holder, [holder] { holder->free_later(); });
  return mark;
}

}  // namespace vx
