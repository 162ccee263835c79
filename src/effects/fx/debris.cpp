/*
 * Moves, cools and ends a piece of wreck, one frame at a time. setup attaches the overlay,
 * emitters and light, or takes up those a kept piece still has; on_frame then turns age and heat
 * into motion, glow and dissolve. An ordinary piece finishes in end_of_life, which offers it to
 * its keeper or frees it, while a persistent one can finish in break_apart, which puts new pieces
 * under the same parent. Children are held by weak references and checked before use, since they
 * can be gone before the piece is.
 */
#include "src/effects/fx/debris.h"

#include "engine/render/light.h"
#include "engine/render/mesh_node.h"
#include "engine/render/particles.h"
#include "engine/render/shader.h"
#include "src/effects/fx/blast.h"

namespace vx {

// One material serves all pieces, so what differs between them, such as heat, is set as an
// instance parameter on the mesh node and not on the material.
std::shared_ptr<GlslMaterial> Debris::overlay_material() {
  static std::shared_ptr<GlslMaterial> m = [] {
    auto g = std::make_shared<GlslMaterial>();
    g->set_shader(Fx::tier_shader("shaders/fx/molten_overlay"));
    return g;
  }();
  return m;
}

std::shared_ptr<GlslMaterial> Debris::wreck_material() {
  static std::shared_ptr<GlslMaterial> m = GlslMaterial::load("shaders/fx/wreck_dissolve");
  return m;
}

MeshNode* Debris::mesh_instance() const { return mi_.get(); }
ParticleEmitter* Debris::flame() const { return flame_.get(); }
ParticleEmitter* Debris::residue() const { return residue_.get(); }
// A dark light kept for reuse counts as none here, so on_frame does not write energy to it.
PointLight* Debris::light() const { return lit_ ? light_.get() : nullptr; }

void Debris::stop(ParticleEmitter* e) {
  if (e) e->clear();
}

void Debris::reset() {
  // The defaults of the header's fields.
  velocity = Vec3(0.0f);
  spin_axis = Vec3(0.0f, 1.0f, 0.0f);
  spin_speed = 3.0f;
  heat = 1.0f;
  cool_rate = 0.45f;
  life = 7.0f;
  dissolve_time = 1.6f;
  drag = 0.08f;
  persist = false;
  break_delay = 0.0f;
  fragments.clear();
  frag_material.reset();
  break_palette.reset();
  age_ = 0.0;
  // Lets the first frame stretch the new life and break_delay again.
  doubled_ = false;
  dissolving_ = false;
  broken_ = false;
  retired_ = false;
  // Undoes the idle state set by end_of_life.
  set_frame_idle(false);
  stop(flame_.get());
  stop(residue_.get());
  lit_ = false;
  if (PointLight* l = light_.get()) {
    l->energy = 0.0f;
    l->hide();
  }
  set_transform(Transform());
  show();
}

void Debris::setup(MeshNode* mi, bool with_light, bool with_flame) {
  mi_ = mi;
  if (mi) {
    mi->set_material_overlay(overlay_material());
    mi->set_instance_param("heat", 1.0f);
    // A reused mesh node may still carry the dissolve value of its last life.
    mi->clear_instance_param("dissolve");
  }
  if (with_flame && flame_.is_alive() && residue_.is_alive()) {
    // A kept piece: the same emitters, seeded anew as new ones would be.
    for (ParticleEmitter* e : {flame_.get(), residue_.get()}) {
      e->set_seed(Fx::rng().next_u64());
      e->restart();
    }
  } else if (!with_flame) {
    for (ParticleEmitter* e : {flame_.get(), residue_.get()})
      if (e) e->free_later();
    // The references are dropped at once, so a later setup builds new emitters and does not take
    // up ones already given up.
    flame_.reset();
    residue_.reset();
  } else {
    BurstOptions f;
    f.one_shot = false;
    f.explosiveness = 0.0f;
    f.material = Fx::flame_mat();
    f.scale_min = 1.4f;
    f.scale_max = 2.4f;
    f.color_ramp = Fx::ramp({0.0f, 0.4f, 1.0f}, {rgb(1, 0.8f, 0.4f, 0.9f), rgb(1, 0.35f, 0.05f, 0.5f),
                                                  rgb(0.3f, 0.05f, 0.01f, 0)});
    auto flame = Fx::burst(14, 0.7, 0.4f, 1.4f, f);
    flame->set_name("Flame");
    flame_ = add_child(std::move(flame));

    BurstOptions r;
    r.one_shot = false;
    r.explosiveness = 0.0f;
    r.material = Fx::ember_mat();
    r.lifetime_randomness = 0.6f;
    r.scale_min = 1.6f;
    r.scale_max = 2.6f;
    r.color_ramp = Fx::ramp({0.0f, 0.25f, 0.6f, 1.0f},
                            {rgb(1.0f, 0.7f, 0.3f, 1.0f), rgb(1.0f, 0.4f, 0.1f, 0.75f),
                             rgb(0.5f, 0.15f, 0.06f, 0.4f), rgb(0.1f, 0.05f, 0.03f, 0)});
    auto residue = Fx::burst(30, 2.6, 0.1f, 0.6f, r);
    residue->set_name("Residue");
    residue_ = add_child(std::move(residue));
  }
  lit_ = with_light && !Fx::low_end;
  if (lit_) {
    PointLight* l = light_.get();
    if (!l) l = make_child<PointLight>("Light");
    l->color = rgb(1.0f, 0.5f, 0.15f);
    l->range = 6.0f;
    l->energy = LIGHT_ENERGY;
    l->show();
    light_ = l;
  } else if (PointLight* l = light_.get()) {
    l->energy = 0.0f;
    l->hide();
  }
}

// The keeper must be an FxKeeper and may refuse the piece; without one, or after a refusal, the
// piece is freed. Once accepted, retired_ makes on_frame return at once.
void Debris::end_of_life() {
  auto* k = dynamic_cast<FxKeeper*>(keeper.get());
  if (!persist && k && k->take_back(this)) {
    retired_ = true;
    set_frame_idle(true);  // a kept piece does nothing until reset()
    stop(flame_.get());
    stop(residue_.get());
    return;
  }
  free_later();
}

void Debris::on_frame(double dt) {
  if (retired_) return;
  // Done here and not in setup, so fields set at any time before the first frame are stretched
  // too: a life of 7 becomes 14. The cooling rate is not changed.
  if (!doubled_) {
    doubled_ = true;
    life *= LINGER_MULT;
    if (break_delay > 0.0f) break_delay *= LINGER_MULT;
  }
  const float d = float(dt);
  age_ += dt;
  translate(velocity * d);
  Vec3 axis = normalized(spin_axis);
  if (glm::dot(axis, axis) > 0.0f && spin_speed != 0.0f)
    set_basis(basis_from_axis_angle(axis, spin_speed * d) * basis());
  // The clamp keeps a very long frame from reversing the velocity; at worst the piece stops.
  if (drag > 0.0f) velocity *= 1.0f - std::clamp<float>(d * drag, 0.0f, 1.0f);

  // From heat 1 at 0.45 per second, the flame stops after about 1.6 s, the residue after about 1.9
  // s, and the piece is dark at about 2.2 s.
  heat = std::max(0.0f, heat - cool_rate * d);
  MeshNode* mi = mi_.get();
  if (mi) mi->set_instance_param("heat", heat);
  if (PointLight* l = light()) l->energy = heat * LIGHT_ENERGY;
  if (heat < 0.3f)
    if (ParticleEmitter* f = flame_.get()) f->set_emitting(false);
  if (heat < 0.15f)
    if (ParticleEmitter* r = residue_.get()) r->set_emitting(false);

  // Returning here keeps a persistent piece from reaching the dissolve and end_of_life below.
  if (persist) {
    if (break_delay > 0.0f && age_ >= break_delay && !broken_) break_apart();
    return;
  }

  const double remain = double(life) - age_;
  if (remain < dissolve_time && mi) {
    if (!dissolving_) {
      dissolving_ = true;
      mi->set_material_override(wreck_material());
      if (ParticleEmitter* f = flame_.get()) f->set_emitting(false);
      if (ParticleEmitter* r = residue_.get()) r->set_emitting(false);
    }
    // With a stretched life of 14 and a dissolve_time of 1.6, dissolving starts at age 12.4 and k
    // is 0.5 at 13.2. A dissolve_time of zero skips the division and goes straight to 1.
    float k = dissolve_time > 0.0f ? float(1.0 - remain / dissolve_time) : 1.0f;
    mi->set_instance_param("dissolve", std::clamp<float>(k, 0.0f, 1.0f));
  }
  // Also a piece without a mesh goes at the end of its life.
  if (remain <= 0.0) end_of_life();
}

void Debris::break_apart() {
  broken_ = true;
  Node* parent_node = parent();
  if (!parent_node) {
    free_later();
    return;
  }
  const Transform here = transform();

  // The blast goes under the parent because this piece is about to be freed, and its fields are
  // filled first because it acts as soon as it enters the tree.
  auto blast = std::make_unique<Blast>();
  blast->power = 0.4f;
  blast->palette = break_palette;
  blast->set_position(here.origin);
  parent_node->add_child(std::move(blast));

  // The fragments take the rotation without any scale, while their positions below still use the
  // full transform.
  const Mat3 frame = orthonormalized(here.basis);
  for (const SlicePiece& frag : fragments) {
    if (!frag.mesh) continue;
    auto piece = std::make_unique<Debris>();
    Vec3 pos = here.xform(frag.centroid);
    piece->set_transform(Transform(frame, pos));
    auto* mi = piece->make_child<MeshNode>("Mesh", frag.mesh);
    mi->set_material_override(frag_material);
    mi->set_cast_shadow(false);
    Vec3 outward = pos - here.origin;
    // A centroid within 0.1 of the origin gives no usable direction, and normalizing a zero vector
    // would fail, so a random one is taken.
    if (glm::dot(outward, outward) < 0.01f) outward = Fx::rand_dir();
    piece->velocity = velocity + glm::normalize(outward) * Fx::randf(1.0f, 3.0f) + Fx::rand_dir() * 0.5f;
    piece->spin_axis = Fx::rand_dir();
    piece->spin_speed = Fx::randf(0.8f, 3.5f);
    piece->heat = 0.7f;
    piece->cool_rate = 0.45f;
    piece->life = Fx::randf(3.0f, 5.0f);
    piece->dissolve_time = 1.8f;
    piece->setup(mi, false, true);
    parent_node->add_child(std::move(piece));
  }
  free_later();
}

}  // namespace vx
