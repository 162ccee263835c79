// Effects: what is left of a ship when it dies: burning hull chunks (the plain death), its own
// model cut into glowing pieces, the break-up of a capital ship into burning sections joined by
// lightning, and the flames on a dying hull.
#include <algorithm>
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/core/tween.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/particles.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/effects/effects.h"
#include "src/effects/effects_random.h"
#include "src/effects/fire_chunk.h"
#include "src/effects/fx/debris.h"
#include "src/effects/fx/lightning_storm.h"
#include "src/effects/fx/ship_explosion.h"

namespace vx {

using fx_random::gaussian_dir;
using fx_random::uf;

namespace {

// Measured in the mesh's own space, so the scale of its node doesn't count. A perfectly flat mesh
// gives 0.
float box_volume(const Mesh& mesh) {
  const Bounds b = mesh.bounds();
  const Vec3 s = b.size;
  return s.x * s.y * s.z;
}

// A mesh can exist and still have no surfaces, or only surfaces without triangles; such a mesh
// would leave the slicer nothing to cut.
bool has_geometry(const MeshNode* m) {
  const auto& mesh = m->mesh();
  if (!mesh) return false;
  for (int i = 0; i < mesh->surface_count(); ++i)
    if (triangle_count(mesh->surface_arrays(i)) > 0) return true;
  return false;
}

// Calls f on every mesh instance with a mesh at and under n, depth-first in tree order.
template <class F>
void each_mesh(Node* n, const F& f) {
  if (auto* m = dynamic_cast<MeshNode*>(n); m && m->mesh()) f(m);
  // Walks the live child list, so f must not add or remove nodes. n must not be null.
  for (const auto& c : n->children()) each_mesh(c.get(), f);
}

// The length of each basis column is the scale along that axis. A mirrored axis comes out
// positive, as a length has no sign.
Vec3 basis_scale(const Mat3& b) {
  return Vec3(glm::length(b[0]), glm::length(b[1]), glm::length(b[2]));
}

}  // namespace

FxPalette Effects::plasma_palette() {
  FxPalette p;
  p.tint = PLASMA_TINT;
  p.light = rgb(0.5f, 0.8f, 1.5f);
  p.wave = rgb(0.5f, 0.8f, 1.5f);
  return p;
}

// --- the plain death ---

void Effects::ship_chunks(const Vec3& pos, float scale, const Vec3& vel) {
  if (Diag* d = svc<Diag>()) d->mark("debris");
  Node* sc = scene();
  if (!sc) return;
  Rng rng = fresh_rng();
  const bool touch = touch_device();
  const int n = touch ? 3 : 4;
  // Limits the effect of scale on the throw: a scale of 2 counts as 5, so its chunks leave at 14
  // to 26 on top of the ship's own velocity.
  const float speed = std::clamp<float>(scale, 5.0f, 16.0f);
  // Chunk size, held at 0.7 for a scale below about 2.7 and at 5 above about 19.
  const float s = std::clamp<float>(0.26f * scale, 0.7f, 5.0f);
  for (int i = 0; i < n; ++i) {
    Vec3 v = vel + gaussian_dir(rng) * (speed * uf(rng, 2.8f, 5.2f));
    Vec3 size(s * uf(rng, 0.6f, 1.0f), s * uf(rng, 0.5f, 0.9f), s * uf(rng, 0.9f, 1.7f));
    auto* chunk = sc->add_child(std::make_unique<FireChunk>());
    chunk->setup(pos, v, size, uf(rng, 1.8f, 2.8f), touch);
  }
}

// --- the cut ---

MeshNode* Effects::debris_source(WorldNode* vis, bool is_capital) {
  if (!vis) return nullptr;
  // Depth-first, tree order; a strictly larger box replaces the best so far. The walk makes
  // no list, so a wreck allocates nothing here.
  auto largest = [&](const auto& ok) -> MeshNode* {
    MeshNode* best = nullptr;
    // Below any possible volume, so even a flat mesh with volume 0 can be picked when there is
    // nothing larger.
    float best_v = -1.0f;
    each_mesh(vis, [&](MeshNode* m) {
      if (!has_geometry(m) || !ok(m)) return;
      float v = box_volume(*m->mesh());
      if (v > best_v) best_v = v, best = m;
    });
    return best;
  };
  auto with_material = [](MeshNode* m) { return m->active_material(0) != nullptr; };
  // Three passes, each less strict than the last. A capital first looks among shown meshes with a
  // material; then any mesh with a material will do, hidden or not; then any mesh with triangles.
  // Null comes back only if vis holds no triangles at all.
  MeshNode* pick = nullptr;
  if (is_capital)
    pick = largest([&](MeshNode* m) { return m->is_shown() && with_material(m); });
  if (!pick) pick = largest(with_material);
  if (!pick) pick = largest([](MeshNode*) { return true; });
  return pick;
}

// prepare_ship_debris and ship_debris_fx both take the count from here, so the cut made ahead of
// time is the same one that the wreck asks for.
int Effects::fighter_wreck_pieces() const { return touch_device() ? 8 : 12; }

// Does the slicing before the ship dies, so that the cost doesn't fall on the frame of its death.
// It asks for the ordinary cut only; capital_split uses another one, with 3 slabs.
void Effects::prepare_ship_debris(WorldNode* vis) {
  if (!_use_cinematic_fx() || !vis) return;
  if (MeshNode* src = debris_source(vis, false)) cached_slice(src->mesh(), fighter_wreck_pieces(), false);
}

bool Effects::ship_debris_fx(WorldNode* vis, const Vec3& pos, const Vec3& vel, float intensity,
                             float blast_scale, bool is_capital,
                             const std::optional<FxPalette>& palette) {
  // False, here and below, means that nothing was spawned, so the caller is free to show another
  // death instead.
  if (!_use_cinematic_fx() || !vis) return false;
  Node* sc = scene();
  if (!sc) return false;
  MeshNode* src = debris_source(vis, is_capital);
  if (!src) return false;
  // An owning copy, so the pieces keep the material after the ship's own mesh is gone. It may be
  // null if debris_source had to settle for a mesh without one.
  const std::shared_ptr<Material> material = src->active_material(0);
  const Transform xf = src->world_transform();
  const Vec3 scale = basis_scale(xf.basis);
  Rng rng = fresh_rng();
  // Capitals leave here. blast_scale and palette matter only on this path, intensity only on the
  // one below.
  if (is_capital)
    return capital_split(rng, sc, src->mesh(), xf, scale, material, pos, vel, blast_scale, palette);

  const auto& pieces = cached_slice(src->mesh(), fighter_wreck_pieces(), false);
  if (pieces.empty()) return false;
  int lit = 0;
  for (const SlicePiece& p : pieces) {
    // At most three lights however violent the death: lights are the costly part of a wreck.
    PieceOptions o;
    // An intensity of 1 gives each piece a 30% chance of a light, 2.5 gives 75%. Once three are
    // lit the test stops before drawing a random number.
    o.light = lit < 3 && rng.uniform() < 0.3 * intensity;
    lit += o.light;
    spawn_debris_piece(rng, sc, p, xf, scale, material, pos, vel, o);
  }
  return true;
}

Debris* Effects::spawn_debris_piece(Rng& rng, Node* sc, const SlicePiece& piece,
                                    const Transform& src, const Vec3& src_scale,
                                    const std::shared_ptr<Material>& material,
                                    const Vec3& centre, const Vec3& vel,
                                    const PieceOptions& opts) {
  // The centroid is in mesh space; the full source transform, scale included, takes it to where
  // that part of the hull is now.
  const Vec3 at = src.xform(piece.centroid);
  // Ordinary pieces come from the kept ones when there are; a capital's sections (persistent,
  // with seams and fragments of their own) are always new.
  Debris* kept = opts.persist ? nullptr : pop_live<Debris>(debris_free_);
  MeshNode* mi = kept ? kept->mesh_instance() : nullptr;
  std::unique_ptr<Debris> made;
  Debris* d = kept;
  if (kept && mi) {
    if (kept->parent() != sc) kept->move_to(sc);
    // Clears what the last run left, so it has to come before the new motion and life are set
    // below.
    kept->reset();
    mi->set_mesh(piece.mesh);
  } else {
    if (kept) kept->free_later();  // lost its mesh node: not worth mending
    made = std::make_unique<Debris>();
    d = made.get();
    if (!opts.persist) d->keeper = Weak<Node>(this);
    mi = d->make_child<MeshNode>("Mesh", piece.mesh);
  }
  mi->set_material_override(material);
  // The scale goes on the mesh child only. The Debris node itself gets a basis without scale at
  // the end, and capital_split relies on that when it turns a world point into a section's frame.
  mi->set_scale(src_scale);
  mi->set_cast_shadow(false);
  Vec3 out = at - centre;
  // A piece almost at the centre has no usable outward direction, and normalising a near-zero
  // vector would give garbage, so it gets a random one.
  out = glm::length(out) < 0.2f ? Fx::rand_dir() : glm::normalize(out);
  // A negative push, spin or life in the options means "pick one at random"; zero is a real value
  // and is kept.
  const float push = opts.push >= 0.0f ? opts.push : uf(rng, 2.5f, 6.5f);
  // Most of the ship's motion, a push away from the centre and a small random kick, so the wreck
  // drifts on as a cloud while its pieces spread.
  d->velocity = 0.8f * vel + out * push + Fx::rand_dir() * uf(rng, 0.6f, 2.2f);
  d->spin_axis = Fx::rand_dir();
  d->spin_speed = opts.spin >= 0.0f ? opts.spin : uf(rng, 1.5f, 7.0f);
  d->life = opts.life >= 0.0f ? opts.life : uf(rng, 5.5f, 9.5f);
  d->dissolve_time = uf(rng, 1.8f, 2.8f);
  if (opts.persist) {
    d->persist = true;
    d->drag = 0.0f;
    d->cool_rate = 0.18f;
    d->break_delay = uf(rng, 7.0f, 13.0f);
    d->frag_material = material;
  }
  // Comes after all the fields above, so setup finds the final values.
  d->setup(mi, opts.light, true);
  Debris* placed = made ? sc->add_child(std::move(made)) : d;
  // World placement waits until the piece has its parent, since the local transform is derived
  // from it. The orthonormalised basis keeps the ship's heading and drops its scale.
  placed->set_world_transform(Transform(orthonormalized(src.basis), at));
  return placed;
}

// --- the capital break-up ---

bool Effects::capital_split(Rng& rng, Node* sc, const std::shared_ptr<const Mesh>& mesh,
                            const Transform& src, const Vec3& src_scale,
                            const std::shared_ptr<Material>& material, const Vec3& centre,
                            const Vec3& vel, float bs, const std::optional<FxPalette>& palette) {
  const auto& slabs = cached_slice(mesh, 3, true);
  // One slab would be the whole ship again, not a break-up. Tested before anything is spawned, so
  // the caller can still take another path.
  if (slabs.size() < 2) return false;

  // Sections break with their small plasma blast alone: the slicer cuts them into no
  // fragments, so each simply vanishes at its break.
  std::vector<Weak<WorldNode>> sections;
  for (const SlicePiece& slab : slabs) {
    PieceOptions o;
    // Far gentler than the random defaults of 2.5 to 6.5 for push and 1.5 to 7 for spin: the huge
    // sections drift apart slowly and stay close enough for the lightning to join them.
    o.push = uf(rng, 0.4f, 1.2f);
    o.spin = uf(rng, 0.1f, 0.4f);
    o.persist = true;
    Debris* s = spawn_debris_piece(rng, sc, slab, src, src_scale, material, centre, vel, o);
    s->break_palette = plasma_palette();
    // Halfway to the ship's centre, in the section's own frame (it carries no scale).
    const Vec3 mid = (s->world_position() + centre) * 0.5f;
    plasma_seam(s, s->world_transform().affine_inverse_rotation().xform(mid), bs);
    sections.push_back(Weak<WorldNode>(s));
  }

  auto storm = std::make_unique<LightningStorm>();
  // Weak handles: the scene owns the sections, and one may vanish while the storm still runs.
  storm->pieces = sections;
  storm->scale_ref = bs;
  storm->duration = STORM_DURATION;
  sc->add_child(std::move(storm));

  plasma_core(rng, sc, centre, bs);

  // Small hull plates that fill the gaps between the sections. They are always new nodes and never
  // come from debris_free_.
  const int plates = int(touch_device() ? rng.range_int(5, 9) : rng.range_int(8, 14));
  for (int i = 0; i < plates; ++i) {
    auto d = std::make_unique<Debris>();
    auto* mi = d->make_child<MeshNode>("Plate", box_mesh_);
    mi->set_material_override(material);
    mi->set_cast_shadow(false);
    mi->set_scale(Vec3(uf(rng, 0.2f, 0.6f), uf(rng, 0.1f, 0.25f), uf(rng, 0.3f, 0.8f)) * bs);
    d->velocity = vel + Fx::rand_dir() * (uf(rng, 2.0f, 7.0f) * bs);
    d->spin_axis = Fx::rand_dir();
    d->spin_speed = uf(rng, 2.0f, 8.0f);
    d->life = uf(rng, 5.0f, 8.0f);
    d->setup(mi, false, true);
    Debris* placed = sc->add_child(std::move(d));
    placed->set_world_position(centre + Fx::rand_dir() * (uf(rng, 0.5f, 2.5f) * bs));
  }

  // The late explosion and its shake belong to this scene: a quick victory may open the
  // debrief before the timer runs out, and nothing of this battle may go off there.
  const Vec3 normal = normalized(src.basis[2]);
  const double delay = rng.range(0.7, 1.1);
  // Where the wreck's centre will be when the timer fires: with a velocity of 10 and a delay of
  // 0.9 it lies 9 ahead.
  const Vec3 at = centre + vel * float(delay);
  Weak<Node> split_scene(sc);
  Weak<Effects> self(this);
  // Everything the callback needs is captured by value, palette included, because the arguments of
  // this call are gone when it runs. The effects object and the scene are held weakly and checked
  // before use.
  tree()->create_timer(delay)->timeout.connect(
      [self, split_scene, at, bs, vel, normal, palette] {
        Effects* fx = self.get();
        Node* there = split_scene.get();
        if (!fx || !there || !fx->tree() || fx->tree()->current_scene() != there) return;
        fx->ship_explosion_fx(at, 4.5f * bs, vel, "capital", normal, palette);
        if (EventBus* bus = fx->svc<EventBus>())
          bus->blast_shake.emit(at, CAPITAL_SHAKE_STRENGTH, CAPITAL_SHAKE_RANGE);
      });
  return true;
}

void Effects::plasma_seam(Debris* section, const Vec3& local, float bs) {
  // Low-end devices go without the light but still get the flame below.
  if (!Fx::low_end) {
    auto* l = section->make_child<PointLight>("SeamLight");
    l->color = rgb(0.5f, 0.8f, 1.5f);
    l->energy = 4.5f;
    l->range = 8.0f * bs;
    l->set_position(local);
    // Without a tree there is nothing to run the tween, and the light just keeps its 4.5. With one
    // it sinks to 1 over 4 seconds and stays there, so the seam glows for as long as the section
    // exists.
    if (SceneTree* t = section->tree()) {
      Weak<PointLight> wl(l);
      t->make_tween(l)
          ->value<float>(
              [wl](const float& e) {
                if (PointLight* p = wl.get()) p->energy = e;
              },
              4.5f, 1.0f, 4.0)
          .with(Trans::SINE, Ease::OUT);
    }
  }
  BurstOptions o;
  // Not one-shot and with no explosiveness: the flame burns on steadily instead of going off in a
  // single puff. As a child of the section it moves and ends with it.
  o.one_shot = false;
  o.explosiveness = 0.0f;
  o.material = Fx::flame_mat();
  o.emission_radius = 0.3f * bs;
  o.lifetime_randomness = 0.5f;
  o.scale_min = 0.4f * bs;
  o.scale_max = 0.9f * bs;
  o.color_ramp = Fx::ramp({0.0f, 0.3f, 0.7f, 1.0f},
                          {rgb(0.9f, 0.97f, 1.3f, 1.0f), rgb(0.4f, 0.7f, 1.6f, 0.9f),
                           rgb(0.2f, 0.4f, 1.3f, 0.5f), rgb(0.04f, 0.1f, 0.35f, 0.0f)});
  auto flame = Fx::burst(14, 1.1, 0.7f * bs, 2.4f * bs, o);
  flame->set_name("Seam");
  flame->set_position(local);
  section->add_child(std::move(flame));
}

void Effects::plasma_core(Rng& rng, Node* sc, const Vec3& centre, float bs) {
  SceneTree* t = tree();
  // A child of the scene, not of a section, so the flash stays at the centre while the sections
  // drift away.
  auto* l = sc->add_child(std::make_unique<PointLight>("PlasmaCore"));
  l->color = rgb(0.5f, 0.8f, 1.6f);
  l->energy = 11.0f;
  l->range = 18.0f * bs;
  l->set_world_position(centre);
  Weak<PointLight> wl(l);
  // Fades from 11 to 0 in 1.2 seconds and then frees the light. The weak handle covers a scene
  // that closes first.
  t->make_tween(l)
      ->value<float>(
          [wl](const float& e) {
            if (PointLight* p = wl.get()) p->energy = e;
          },
          11.0f, 0.0f, 1.2)
      .with(Trans::CUBIC, Ease::OUT)
      .call([wl] {
        if (PointLight* p = wl.get()) p->free_later();
      });
  if (Fx::low_end) return;
  for (int i = 0; i < 2; ++i) {
    // Each ball needs its own material, as its tween drives progress on its own timing. The
    // tween's callback shares ownership of the material, so it stays valid even if the ball is
    // freed early.
    auto mat = GlslMaterial::load("shaders/fx/fireball");
    mat->set_param("seed", uf(rng, 0.0f, 30.0f));
    mat->set_param("progress", 0.0f);
    mat->set_param("energy", 4.0f);
    mat->set_param("flame_tint", PLASMA_TINT);
    auto* f = sc->add_child(std::make_unique<MeshNode>("PlasmaBall", ShipExplosion::fireball_mesh()));
    f->set_material_override(mat);
    f->set_cast_shadow(false);
    f->set_world_transform(Transform(Mat3(uf(rng, 1.1f, 2.0f) * bs),
                                      centre + Fx::rand_dir() * (uf(rng, 0.0f, 1.0f) * bs)));
    Weak<MeshNode> wf(f);
    t->make_tween(f)
        ->value<float>([mat](const float& p) { mat->set_param("progress", p); }, 0.0f, 1.0f,
                       rng.range(2.0, 2.6))
        .with(Trans::SINE, Ease::OUT)
        .call([wf] {
          if (MeshNode* m = wf.get()) m->free_later();
        });
  }
}

// --- hull fires ---

void Effects::hull_fire(Node* parent, float radius) {
  if (!_use_cinematic_fx() || !parent) return;
  const float bs = std::clamp<float>(radius / 4.5f, 0.4f, 3.7f);
  // A radius of 4.5 gives bs = 1 and 3 flames; 18 is held at bs = 3.7 and gives 7. Touch devices
  // stop at 4.
  int n = std::clamp(round_half_away(2.0 + 1.3 * bs), 2, 9);
  if (touch_device()) n = std::min(n, 4);
  // Room for all the flames at once: the dying ship's list of children grows once.
  parent->reserve_children(parent->child_count() + size_t(n));
  Rng rng = fresh_rng();
  for (int i = 0; i < n; ++i) {
    BurstOptions o;
    o.one_shot = false;
    o.explosiveness = 0.0f;
    o.material = Fx::flame_mat();
    o.emission_radius = 0.5f * bs;
    o.scale_min = 1.4f * bs;
    o.scale_max = 2.6f * bs;
    // Built once, on the first flame, and shared by all later ones, as it doesn't depend on the
    // ship's size.
    static const std::shared_ptr<const Gradient> hull_fire_ramp =
        Fx::ramp({0.0f, 0.4f, 1.0f}, {rgb(1.0f, 0.85f, 0.5f, 0.9f), rgb(1.0f, 0.35f, 0.05f, 0.5f),
                                      rgb(0.3f, 0.05f, 0.01f, 0.0f)});
    o.color_ramp = hull_fire_ramp;
    // A random point in a cube around the parent's origin, in the parent's own frame, so the fires
    // travel and turn with the hull.
    const Vec3 at = Vec3(uf(rng, -1, 1), uf(rng, -1, 1), uf(rng, -1, 1)) * (0.6f * radius);
    // Flames saved by keep_hull_fire are used first. They are rearmed with the same numbers that a
    // new burst gets below, so both look alike.
    if (ParticleEmitter* kept = pop_live<ParticleEmitter>(hull_fire_free_)) {
      kept->move_to(parent);
      Fx::rearm_burst(kept, 14, 0.9, 0.8f * bs, 2.5f * bs, o);
      kept->restart();
      kept->set_position(at);
      kept->show();
      continue;
    }
    auto flame = Fx::burst(14, 0.9, 0.8f * bs, 2.5f * bs, o);
    // keep_hull_fire finds the flames by this name; a flame called anything else would die with
    // its hull.
    flame->set_name(std::string(HULL_FIRE_NAME));
    flame->set_position(at);
    parent->add_child(std::move(flame));
  }
}

// Saves a hull's flames for the next ship, so it must run while the hull still has its children.
// Only direct children are looked at, which is where hull_fire puts them.
void Effects::keep_hull_fire(Node* parent) {
  Node* sc = scene();
  // Kept flames wait under the scene with their name unchanged, so searching the scene itself
  // would put them on the free list a second time.
  if (!parent || !sc || parent == sc) return;
  // From the back: each one taken leaves the list before it.
  for (size_t i = parent->children().size(); i-- > 0;) {
    auto* e = dynamic_cast<ParticleEmitter*>(parent->children()[i].get());
    // Tests the start of the name, so a flame whose name has gained a suffix still counts. One
    // that is already being freed is left to go.
    if (!e || !e->name().starts_with(HULL_FIRE_NAME) || e->is_freeing()) continue;
    e->set_emitting(false);
    e->hide();
    // Hung under the scene, the flame outlives the hull. It stays hidden and stops emitting until
    // hull_fire moves it to another ship.
    e->move_to(sc);
    hull_fire_free_.emplace_back(e);
  }
}

}  // namespace vx
