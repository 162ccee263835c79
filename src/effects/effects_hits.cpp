// Effects: the small effects that mark a hit or an action. Most are groups of the service's
// pooled shard pieces; the rest are a few nodes of their own (flash spheres, shield domes, the
// beam charge) that animate themselves with tweens and free themselves, or pooled emitters.
#include <algorithm>
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/particles.h"
#include "engine/render/primitives.h"
#include "engine/render/shader.h"
#include "src/effects/effects.h"
#include "src/effects/effects_random.h"
#include "src/effects/fire_chunk.h"
#include "src/effects/fx/hit_fx.h"
#include "src/ship/combat_ship.h"
#include "src/util/proc_mesh.h"

namespace vx {

using fx_random::gaussian_dir;
using fx_random::normal3;
using fx_random::scatter;
using fx_random::uf;

namespace {

// Moves each colour channel the given share of the way to 1 and keeps alpha as it was: with share
// 0.4 a channel of 0.5 becomes 0.7, and a channel already at 1 stays there.
Color toward_white(const Color& c, float share) {
  return Color(c.r + (1.0f - c.r) * share, c.g + (1.0f - c.g) * share,
               c.b + (1.0f - c.b) * share, c.a);
}

// Makes a new material on every call, so a caller that fades its glow over time can write to the
// result without changing another effect. The colour caches below keep one result per colour
// instead, and those shared materials must not be animated.
std::shared_ptr<SurfaceMaterial> glow_material(BlendMode blend, const Color& albedo,
                                               const Color& emission, float energy) {
  auto m = SurfaceMaterial::make();
  m->unshaded = true;
  m->state.blend = blend;
  m->state.depth_write = false;
  m->albedo_color = albedo;
  m->emission_enabled = true;
  m->emission_color = emission;
  m->emission_energy = energy;
  return m;
}

void set_uniform_scale(WorldNode* n, float s) { n->set_scale(Vec3(s)); }

}  // namespace

// --- colour caches ---

std::shared_ptr<Material> Effects::muzzle_material(const Color& c) {
  // A miss creates an empty slot, and the reference lets the code below fill it in place. Every
  // flash whose colour has the same key shares this material, which works because muzzle()
  // animates only the node's scale.
  auto& slot = muzzle_cache_[color_key(c)];
  if (!slot) {
    Color albedo = toward_white(c, 0.4f);
    albedo.a = 0.9f;
    slot = glow_material(BlendMode::ALPHA, albedo, c, 5.0f);
  }
  return slot;
}

std::shared_ptr<Material> Effects::beam_spark_material(const Color& c) {
  // Shared like the muzzle materials: beam_impact_burst() hands one material to all its sparks,
  // and a later burst of the same colour key gets it again.
  auto& slot = beam_spark_cache_[color_key(c)];
  if (!slot) slot = glow_material(BlendMode::ADD, Color(c.r, c.g, c.b, 0.95f), c, 4.5f);
  return slot;
}

std::shared_ptr<Material> Effects::rock_material(const Color& c) {
  auto& slot = rock_cache_[color_key(c)];
  if (!slot) {
    auto m = ProcMesh::material(c, 0.0f);
    m->roughness = 1.0f;
    m->metallic = 0.0f;
    slot = m;
  }
  return slot;
}

// --- flash spheres ---

void Effects::flash_sphere(const Vec3& pos, float k) {
  Node* sc = scene();
  if (!sc) return;
  // Made for this flash alone, because the tween below rewrites its alpha and energy; a shared
  // material would fade other flashes along with it.
  auto mat = glow_material(BlendMode::ALPHA, rgb(1.0f, 0.75f, 0.35f, 1.0f),
                           rgb(1.0f, 0.6f, 0.25f), 4.0f);
  auto* n = sc->add_child(std::make_unique<MeshNode>("FlashSphere", sphere_mesh_));
  n->set_cast_shadow(false);
  n->set_material_override(mat);
  n->set_world_position(pos);
  set_uniform_scale(n, 0.3f * k);
  // Larger flashes grow further and last slightly longer. For k = 2.2 the scale runs from 0.66 to
  // 3.52 over 0.416 s.
  const double life = 0.35 + 0.03 * k;
  Weak<MeshNode> wn(n);
  const float k0 = 0.3f * k, k1 = 1.6f * k;
  // The closure holds the node weakly, since the scene may free it before the tween ends, but
  // shares ownership of the material, so the writes to mat stay valid even then. The last step
  // frees the node.
  tree()
      ->make_tween(n)
      ->value<float>(
          [wn, mat, k0, k1](const float& u) {
            if (MeshNode* m = wn.get()) m->set_scale(Vec3(k0 + (k1 - k0) * u));
            mat->albedo_color.a = 1.0f - u;
            mat->emission_energy = 4.0f * (1.0f - u);
          },
          0.0f, 1.0f, life)
      .call([wn] {
        if (MeshNode* m = wn.get()) m->free_later();
      });
}

// --- hull hits ---

void Effects::hull_spark(const Vec3& pos, const Vec3& dir) {
  // Layers a short muzzle flash, thin fast streaks, slower embers and a few tumbling shards. Touch
  // devices get about half the pieces in each group.
  if (!scene()) return;
  muzzle(pos, rgb(1.0f, 0.82f, 0.45f), 1.5f);
  Rng rng = fresh_rng();
  // Pieces fly back against dir, the way the shot came from. A dir of 0.01 or shorter gives a zero
  // bias, which scatter() answers with uniform directions instead of dividing by a near-zero
  // length.
  const Vec3 bias = glm::length(dir) > 0.01f ? -dir : Vec3(0.0f);
  const bool touch = touch_device();
  for (int i = 0, n = touch ? 4 : 8; i < n; ++i) {
    float w = uf(rng, 0.05f, 0.1f);
    Vec3 to = pos + scatter(rng, bias) * uf(rng, 3.5f, 9.0f);
    // The size is thin in x and y and long in z, which gives the streak its shape; unlike the
    // shards below, it gets no spin.
    emit_shard(impact_streak_mat_, pos, to, Vec3(w, w, uf(rng, 0.6f, 1.7f)),
               uf(rng, 0.18f, 0.4f), Vec3(0.0f), 0.25f, true);
  }
  for (int i = 0, n = touch ? 3 : 6; i < n; ++i) {
    float c = uf(rng, 0.07f, 0.18f);
    Vec3 to = pos + scatter(rng, bias) * uf(rng, 1.8f, 4.5f);
    emit_shard(ember_mat_, pos, to, Vec3(c), uf(rng, 0.45f, 0.95f));
  }
  for (int i = 0, n = touch ? 1 : 2; i < n; ++i) {
    Vec3 s(uf(rng, 0.3f, 0.6f), uf(rng, 0.1f, 0.2f), uf(rng, 0.3f, 0.7f));
    Vec3 to = pos + scatter(rng, bias) * uf(rng, 4.0f, 9.0f);
    emit_shard(shard_mat_, pos, to, s, 0.7f, fx_random::spin(rng, true, true, false), 0.3f);
  }
}

void Effects::hull_spark_source(CombatShip* ship, const Vec3& world_pos, const Vec3& normal) {
  wound_jet(ship, world_pos, normal);
}

void Effects::wound_jet(WorldNode* ship, const Vec3& world_pos, const Vec3& normal) {
  // Leaves an ember jet burning on the hull as a child of the ship, so it follows the ship and is
  // freed with it. Touch devices get none.
  if (!ship || touch_device()) return;
  Vec3 out = normal;
  // Without a usable normal the jet points from the ship's origin through the hit. If the hit lies
  // within 0.1 of that origin too, it points up, so normalize() is never given a near-zero vector.
  if (glm::length(out) < 0.1f) out = world_pos - ship->world_position();
  out = glm::length(out) < 0.1f ? UP : glm::normalize(out);
  // Y along the outward direction; the reference axis turns away from X when the two nearly
  // meet, so the cross product never collapses.
  const Vec3 ref = std::fabs(glm::dot(out, Vec3(1, 0, 0))) >= 0.9f ? Vec3(0, 0, -1) : Vec3(1, 0, 0);
  const Vec3 x = glm::normalize(glm::cross(ref, out));
  // x and out are perpendicular unit vectors, so x, out, z form a right-handed orthonormal basis,
  // and the emitter's direction (0, 1, 0) below means outward from the hull.
  const Vec3 z = glm::normalize(glm::cross(x, out));
  auto* anchor = ship->make_child<WorldNode>("HullSpark");
  anchor->set_world_transform(Transform(Mat3(x, out, z), world_pos));

  BurstOptions o;
  // Not a one-shot: the jet keeps emitting, spread evenly over time, until something frees its
  // anchor. The cap at the end of this method is what bounds how many a ship collects.
  o.one_shot = false;
  o.explosiveness = 0.0f;
  o.lifetime_randomness = 0.8f;
  o.direction = Vec3(0, 1, 0);
  o.spread = 50.0f;
  o.damping = 1.0f;
  o.scale_min = 0.6f;
  o.scale_max = 1.3f;
  o.emission_radius = 0.12f;
  o.material = Fx::ember_mat();
  o.color_ramp = Fx::ramp({0.0f, 0.35f, 1.0f}, {rgb(1.0f, 0.85f, 0.45f, 1.0f),
                                                 rgb(1.0f, 0.4f, 0.12f, 0.7f),
                                                 rgb(0.25f, 0.05f, 0.02f, 0.0f)});
  auto jet = Fx::burst(6, 2.2, 0.25f, 0.7f, o);
  jet->set_name("Embers");
  anchor->add_child(std::move(jet));

  // Ids, not pointers, in the meta list: a jet freed with a part of the ship reads as gone.
  Dict& meta = ship->meta();
  // Works on a copy that is moved back into the meta at the end. A missing entry or one that is
  // not an array starts a new list.
  Dict list = meta.contains(HULL_SPARKS_META) && meta[HULL_SPARKS_META].is_array()
                  ? meta[HULL_SPARKS_META]
                  : Dict::array();
  list.push_back(anchor->id().value);
  // New ids go to the back, so the front is the oldest. An id whose jet is already gone resolves
  // to no node and is simply dropped. Such ids still count towards the cap until they reach the
  // front, so a ship may show fewer live jets than HULL_SPARK_CAP.
  while (list.size() > size_t(HULL_SPARK_CAP)) {
    ObjectId oldest{list.front().is_number_unsigned() ? list.front().get<uint64_t>() : 0};
    list.erase(list.begin());
    if (auto* n = dynamic_cast<Node*>(ObjectTable::instance().resolve(oldest))) n->free_later();
  }
  meta[HULL_SPARKS_META] = std::move(list);
}

// Returns the live jets recorded by wound_jet(), oldest first. Stale ids and jets already being
// freed are skipped but left in the list; only wound_jet() trims it. A null ship or one never hit
// yields an empty vector.
std::vector<WorldNode*> Effects::hull_sparks_of(const Node* ship) {
  std::vector<WorldNode*> out;
  if (!ship || !ship->meta().contains(HULL_SPARKS_META)) return out;
  const Dict& list = ship->meta()[HULL_SPARKS_META];
  if (!list.is_array()) return out;
  for (const Dict& e : list) {
    if (!e.is_number_unsigned()) continue;
    auto* n = dynamic_cast<WorldNode*>(ObjectTable::instance().resolve(ObjectId{e.get<uint64_t>()}));
    if (n && !n->is_freeing()) out.push_back(n);
  }
  return out;
}

void Effects::shield_impact(const Vec3& pos, const Vec3& normal, const Color& color) {
  Node* sc = scene();
  if (!sc) return;
  // Built on the first impact and kept, so later domes share one mesh and one shader and differ
  // only in their material's parameters.
  if (!shield_mesh_) {
    shield_mesh_ = Mesh::from_arrays(make_sphere(1.0f, 2.0f, 20, 12));
    shield_shader_ = ShaderLibrary::shared().load("shaders/shield");
  }
  const Vec3 n = glm::length(normal) < 0.01f ? UP : glm::normalize(normal);
  // Near the poles UP is almost parallel to n and their cross product would shrink towards zero,
  // so X takes over as the reference from a dot product of 0.95 on.
  const Vec3 up = std::fabs(glm::dot(n, UP)) >= 0.95f ? Vec3(1, 0, 0) : UP;
  const Vec3 x = glm::normalize(glm::cross(up, n));
  // Z is the impact normal. Because n and x are perpendicular unit vectors, the middle column is
  // already of unit length and needs no normalize().
  const Mat3 frame(x, glm::cross(n, x), n);

  // One material per dome, since each runs its own fade from 0 to 1; two overlapping impacts would
  // otherwise overwrite each other's progress.
  auto mat = std::make_shared<GlslMaterial>();
  mat->set_shader(shield_shader_);
  mat->set_param("shield_color", color);
  mat->set_param("fade", 0.0f);
  auto* dome = sc->add_child(std::make_unique<MeshNode>("ShieldImpact", shield_mesh_));
  dome->set_material_override(mat);
  dome->set_cast_shadow(false);
  dome->set_extra_cull_margin(50.0f);
  constexpr float S0 = 0.6f * SHIELD_DOME_RADIUS, S1 = 1.1f * SHIELD_DOME_RADIUS;
  dome->set_world_transform(Transform(frame, pos));
  // Comes after the world transform, whose frame carries a scale of 1 and would undo the starting
  // size if it were set later.
  dome->set_scale(Vec3(S0));
  Weak<MeshNode> wd(dome);
  tree()
      ->make_tween(dome)
      ->value<float>(
          [wd, mat](const float& u) {
            if (MeshNode* d = wd.get()) d->set_scale(Vec3(S0 + (S1 - S0) * u));
            mat->set_param("fade", u);
          },
          0.0f, 1.0f, SHIELD_TIME)
      .call([wd] {
        if (MeshNode* d = wd.get()) d->free_later();
      });
}

void Effects::damage_trail(const Vec3& pos, const Vec3& vel, float severity) {
  if (!scene()) return;
  Rng rng = fresh_rng();
  // The ember count steps with severity because the product is truncated: 0 gives one ember, 0.5
  // gives two and 1 gives three.
  for (int i = 0, n = 1 + int(2.0f * severity); i < n; ++i) {
    float life = uf(rng, 0.4f, 0.8f);
    Vec3 drift = vel * uf(rng, 0.15f, 0.35f) + normal3(rng) * uf(rng, 0.8f, 2.0f);
    // drift is a velocity and emit_shard() takes an end point, so it is multiplied by the life,
    // which is why life is drawn first. With vel at 20, a factor of 0.25 and a life of 0.6, the
    // ember is carried 3 units, plus its random share.
    emit_shard(ember_mat_, pos, pos + drift * life, Vec3(uf(rng, 0.08f, 0.2f)), life);
  }
  // The odds of a small flare rise from 0.3 at severity 0 to 0.6 at severity 1; the hull shard
  // below has a fixed chance of one in four.
  if (rng.chance(0.3 + 0.3 * severity)) muzzle(pos, rgb(1.0f, 0.55f, 0.2f), 0.55f);
  if (rng.chance(0.25)) {
    Vec3 s(uf(rng, 0.15f, 0.3f), uf(rng, 0.06f, 0.12f), uf(rng, 0.15f, 0.35f));
    emit_shard(shard_mat_, pos, pos + vel * 0.2f + normal3(rng) * 1.5f, s, 0.8f,
               fx_random::spin(rng, true, true, false), 0.4f);
  }
}

// --- muzzle flashes ---

void Effects::muzzle(const Vec3& pos, const Color& color, float flash_scale) {
  Node* sc = scene();
  if (!sc) return;
  // Takes an idle flash out of the pool, so no other call can pick it up while it is showing;
  // finish_muzzle() puts it back. A null result means none was idle.
  MeshNode* flash = pop_live<MeshNode>(muzzles_);
  if (!flash) {
    if (!muzzle_mesh_) muzzle_mesh_ = Mesh::from_arrays(make_sphere(0.5f, 1.0f, 6, 3));
    flash = sc->add_child(std::make_unique<MeshNode>(pool_name("Muzzle"), muzzle_mesh_));
    flash->set_cast_shadow(false);
  } else if (flash->parent() != sc) {
    // A pooled flash can still hang under a different parent than the current scene, and it must
    // be drawn in the scene that pos belongs to.
    flash->move_to(sc);
  }
  flash->set_material_override(muzzle_material(color));
  // Writes position and scale together. A reused flash still has the end scale of its last run, so
  // this brings it back to the start size before it is shown.
  flash->set_world_transform(Transform(Mat3(0.6f * flash_scale), pos));
  // Undoes the hide() of finish_muzzle(); a new flash is not affected.
  flash->show();
  Weak<MeshNode> wf(flash);
  // The service can go away before the tween ends, so the callback checks both it and the flash
  // before touching the pool.
  Weak<Effects> self(this);
  tree()
      ->make_tween(flash)
      ->value<float>(
          [wf](const float& s) {
            if (MeshNode* f = wf.get()) f->set_scale(Vec3(s));
          },
          0.6f * flash_scale, 1.6f * flash_scale, MUZZLE_TIME)
      .call([wf, self] {
        MeshNode* f = wf.get();
        Effects* fx = self.get();
        if (f && fx) fx->finish_muzzle(f);
      });
}

void Effects::finish_muzzle(MeshNode* flash) {
  // The cap limits the idle flashes kept, not how many show at once: a burst of fire may create
  // more, and the surplus is freed as each one ends.
  if (muzzles_.size() < MUZZLE_CAP) {
    flash->hide();
    muzzles_.push_back(Weak<Node>(flash));
  } else {
    flash->free_later();
  }
}

// --- puffs and steam ---

ParticleEmitter* Effects::reuse_emitter(std::vector<Weak<Node>>& list, Node* sc, bool steam) {
  ParticleEmitter* found = nullptr;
  // Unlike muzzle flashes, emitters stay in the list while in use, so the search has to test each
  // for being idle. The index moves on only when nothing was erased, because an erase shifts the
  // next entry into the current position. The search ends at the first idle emitter; when all are
  // busy a new one is made, without a cap.
  for (size_t i = 0; i < list.size() && !found;) {
    auto* e = dynamic_cast<ParticleEmitter*>(list[i].get());
    if (!e || !e->in_tree() || e->is_freeing()) {
      // Gone with its scene (or on the way out with it): never ours again.
      list.erase(list.begin() + long(i));
      continue;
    }
    // A one-shot stops emitting once its slots are out; it is done when its particles are too,
    // so a puff still on screen is never cut short by the next one.
    if (!e->is_emitting() && e->alive_count() == 0) found = e;
    ++i;
  }
  if (!found) {
    auto mat = SurfaceMaterial::make();
    mat->unshaded = true;
    // Steam is blended over the scene and puffs add light to it. This and the settings below are
    // made once per emitter, so the two kinds need separate lists: a puff emitter taken for steam
    // would still look like a puff.
    mat->state.blend = steam ? BlendMode::ALPHA : BlendMode::ADD;
    mat->state.depth_write = false;
    mat->billboard = BillboardMode::PARTICLE;
    mat->billboard_keep_scale = true;
    mat->vertex_color_as_albedo = true;
    mat->albedo_texture = soft_disc();
    auto e = std::make_unique<ParticleEmitter>(pool_name(steam ? "Steam" : "Puff"), Fx::glare_quad());
    e->set_material_override(mat);
    e->set_cast_shadow(false);
    // Particles live in world space and do not follow the emitter once they are out.
    e->local_coords = false;
    e->gravity = Vec3(0.0f);
    e->one_shot = true;
    e->emission_shape = EmissionShape::SPHERE;
    e->angle_min = -180.0f;
    e->angle_max = 180.0f;
    if (steam) {
      e->explosiveness = 0.85f;
      e->amount = 18;
      e->lifetime = 1.3;
      e->emission_sphere_radius = 0.8f;
      e->spread = 30.0f;
      e->velocity_min = 11.0f, e->velocity_max = 24.0f;
      e->damping_min = 7.0f, e->damping_max = 14.0f;
      e->scale_min = 1.2f, e->scale_max = 2.6f;
      e->scale_curve = Curve{{Vec2(0.0f, 0.3f), Vec2(0.25f, 1.0f), Vec2(1.0f, 2.3f)}};
      e->color_ramp = *Fx::ramp({0.0f, 0.15f, 0.6f, 1.0f},
                                {rgb(0.96f, 0.98f, 1.0f, 0.0f), rgb(1.0f, 1.0f, 1.0f, 0.8f),
                                 rgb(0.9f, 0.93f, 0.97f, 0.35f), rgb(0.85f, 0.9f, 0.95f, 0.0f)});
    } else {
      e->explosiveness = 1.0f;
      e->amount = 30;
      e->lifetime = 1.2;
      e->emission_sphere_radius = 1.2f;
      e->spread = 180.0f;
      e->velocity_min = 4.0f, e->velocity_max = 13.0f;
      e->scale_min = 1.6f, e->scale_max = 3.0f;
      e->scale_curve = Curve{{Vec2(0.0f, 0.5f), Vec2(0.3f, 1.0f), Vec2(1.0f, 1.7f)}};
      e->color_ramp = *Fx::ramp({0.0f, 0.4f, 1.0f}, {rgb(0.65f, 0.85f, 1.0f, 0.9f),
                                                     rgb(0.45f, 0.7f, 1.0f, 0.5f),
                                                     rgb(0.3f, 0.5f, 0.9f, 0.0f)});
    }
    // Each new emitter takes the next number of the service's seeder, so emitters made one after
    // another do not share a seed.
    e->set_seed(seeder_.next_u64());
    found = sc->add_child(std::move(e));
    // The scene owns the emitter; the list only watches it, which is how the loop above notices
    // that one is gone.
    list.push_back(Weak<Node>(found));
  } else if (found->parent() != sc) {
    found->move_to(sc);
  }
  return found;
}

void Effects::blue_puff(const Vec3& pos) {
  Node* sc = scene();
  if (!sc) return;
  ParticleEmitter* e = reuse_emitter(puffs_, sc, false);
  // Placed before restart(), so that the new particles start at pos and not where the emitter was
  // last used.
  e->set_world_position(pos);
  e->restart();
}

void Effects::dock_steam(const Vec3& pos, const Vec3& dir) {
  Node* sc = scene();
  if (!sc) return;
  ParticleEmitter* e = reuse_emitter(steam_, sc, true);
  e->set_world_position(pos);
  // Set on every call, because a reused emitter still has the direction of its previous jet.
  e->direction = glm::length(dir) < 0.01f ? UP : glm::normalize(dir);
  e->restart();
}

// --- lava and rock ---

void Effects::magma_plume(const Vec3& pos, const Vec3& up) {
  if (!scene()) return;
  const Vec3 n = glm::length(up) < 0.01f ? UP : glm::normalize(up);
  flash_sphere(pos, 2.2f);
  Rng rng = fresh_rng();
  const bool touch = touch_device();
  for (int i = 0, c = touch ? 2 : 4; i < c; ++i) {
    // The random part is smaller here than for the embers below, 0.35 against 0.6, so the heavy
    // lumps rise in a tighter column and the embers fan out around it.
    Vec3 d = normalized(n + 0.35f * normal3(rng));
    emit_shard(magma_mat_, pos, pos + d * uf(rng, 9.0f, 24.0f), Vec3(uf(rng, 0.8f, 1.9f)),
               uf(rng, 0.7f, 1.4f), fx_random::spin(rng, true, true, false), 0.4f);
  }
  for (int i = 0, c = touch ? 2 : 6; i < c; ++i) {
    Vec3 d = normalized(n + 0.6f * normal3(rng));
    emit_shard(ember_mat_, pos, pos + d * uf(rng, 6.0f, 16.0f), Vec3(uf(rng, 0.2f, 0.5f)),
               uf(rng, 0.5f, 1.0f));
  }
}

void Effects::rock_debris(const Vec3& pos, const Color& color, int count, float chunk,
                          const Vec3& vel) {
  // A count of zero or less leaves before rock_material() is asked, so no cache slot is made for
  // nothing.
  if (!scene() || count <= 0) return;
  Rng rng = fresh_rng();
  auto mat = rock_material(color);
  for (int i = 0; i < count; ++i) {
    Vec3 d = gaussian_dir(rng);
    Vec3 s = Vec3(uf(rng, 0.5f, 1.0f), uf(rng, 0.5f, 1.0f), uf(rng, 0.5f, 1.0f)) * chunk;
    float life = uf(rng, 0.8f, 1.6f);
    // The rock's own motion is added over the piece's whole life, so debris of a moving rock
    // travels on with it. Distances scale with chunk: at chunk 2 and no velocity, a piece starts 2
    // units from pos and ends 6 to 18 units out.
    Vec3 to = pos + vel * life + d * (chunk * uf(rng, 3.0f, 9.0f));
    emit_shard(mat, pos + d * chunk, to, s, life, fx_random::spin(rng, true, true, true), 0.55f);
  }
}

// --- beams ---

WorldNode* Effects::beam_charge(Node* parent, const Color& color, float dur) {
  if (!parent) return nullptr;
  // A negative duration counts as zero, so neither tween below is given a negative time.
  dur = std::max(dur, 0.0f);
  // The charge belongs to parent and moves with it. Nothing here frees it when dur has passed: the
  // orb stays at full size until the caller frees the returned root or parent goes.
  auto* root = parent->make_child<WorldNode>("BeamCharge");
  SceneTree* t = root->tree();

  Color orb_albedo = toward_white(color, 0.5f);
  orb_albedo.a = 0.85f;
  auto orb_mat = glow_material(BlendMode::ADD, orb_albedo, color, 2.0f);
  auto* orb = root->make_child<MeshNode>("Orb", sphere_mesh_);
  orb->set_cast_shadow(false);
  orb->set_material_override(orb_mat);
  orb->set_scale(Vec3(0.4f));

  auto ring_mat = glow_material(BlendMode::ADD, Color(color.r, color.g, color.b, 0.7f), color, 4.0f);
  auto* ring = root->make_child<MeshNode>("Ring", ring_mesh_);
  ring->set_cast_shadow(false);
  ring->set_material_override(ring_mat);
  ring->set_scale(Vec3(8.0f));
  // With parent outside a tree there is nothing to run tweens, so the caller gets the charge
  // standing still at its starting sizes.
  if (!t) return root;

  Weak<MeshNode> wo(orb), wr(ring);
  t->make_tween(orb)->value<float>(
      [wo, orb_mat](const float& u) {
        // Starts at the 0.4 set above, so there is no jump, and ends at 3.4 while the energy
        // climbs from 2 to 9.
        if (MeshNode* o = wo.get()) o->set_scale(Vec3(0.4f + 3.0f * u));
        orb_mat->emission_energy = 2.0f + 7.0f * u;
      },
      0.0f, 1.0f, dur);
  // The ring snaps out wide at the start of each segment and closes in over it: a pulse the
  // eye can count, quicker for short charges.
  const int reps = std::max(1, int(dur / 1.1f));
  const double seg = double(dur) / reps;
  auto tw = t->make_tween(ring);
  for (int i = 0; i < reps; ++i)
    tw->value<float>(
        [wr](const float& s) {
          if (MeshNode* r = wr.get()) r->set_scale(Vec3(s));
        },
        8.0f, 1.2f, seg);
  return root;
}

void Effects::beam_scorch(const Vec3& pos, const Color& color, float power) {
  (void)color;  // hot metal keeps its own colours whatever the beam
  Node* sc = scene();
  if (!sc) return;
  // power scales the sizes and distances of the flash and of all the pieces below, but not their
  // number or, flash aside, their life.
  flash_sphere(pos, 1.3f * power);
  Rng rng = fresh_rng();
  const bool touch = touch_device();
  const float p = power;
  for (int i = 0, n = touch ? 5 : 10; i < n; ++i) {
    float w = uf(rng, 0.08f, 0.18f) * p;
    Vec3 to = pos + gaussian_dir(rng) * (uf(rng, 8.0f, 26.0f) * p);
    emit_shard(impact_streak_mat_, pos, to, Vec3(w, w, uf(rng, 1.2f, 3.2f) * p),
               uf(rng, 0.22f, 0.5f), Vec3(0.0f), 0.25f, true);
  }
  for (int i = 0, n = touch ? 3 : 6; i < n; ++i) {
    Vec3 to = pos + gaussian_dir(rng) * (uf(rng, 4.0f, 14.0f) * p);
    emit_shard(magma_mat_, pos, to, Vec3(uf(rng, 0.3f, 0.7f) * p), uf(rng, 0.6f, 1.2f),
               fx_random::spin(rng, true, true, false), 0.35f);
  }
  for (int i = 0, n = touch ? 3 : 6; i < n; ++i) {
    Vec3 to = pos + gaussian_dir(rng) * (uf(rng, 3.0f, 8.0f) * p);
    emit_shard(ember_mat_, pos, to, Vec3(uf(rng, 0.14f, 0.32f) * p), uf(rng, 0.5f, 1.0f));
  }
  for (int i = 0, n = touch ? 2 : 4; i < n; ++i) {
    Vec3 s = Vec3(uf(rng, 0.4f, 1.0f), uf(rng, 0.2f, 0.5f), uf(rng, 0.5f, 1.3f)) * p;
    Vec3 to = pos + gaussian_dir(rng) * (uf(rng, 8.0f, 22.0f) * p);
    emit_shard(shard_mat_, pos, to, s, uf(rng, 0.8f, 1.6f),
               fx_random::spin(rng, true, true, false), 0.4f);
  }
  // At power 1 the chance is 0.4, and it reaches certainty at 2.5. Touch devices stop at the first
  // test and never add this node, which is separate from the pooled shards.
  if (!touch && rng.chance(0.4 * p)) {
    auto* chunk = sc->add_child(std::make_unique<FireChunk>());
    Vec3 size = Vec3(uf(rng, 0.5f, 1.0f), uf(rng, 0.3f, 0.7f), uf(rng, 0.6f, 1.3f)) * p;
    chunk->setup(pos, gaussian_dir(rng) * uf(rng, 6.0f, 14.0f), size, uf(rng, 1.2f, 2.0f), false);
  }
}

void Effects::beam_impact_burst(const Vec3& pos, const Color& color) {
  Node* sc = scene();
  if (!sc) return;
  // The sphere fades, so it has a material of its own, while the sparks below share the cached
  // one, which nothing here changes.
  auto mat = glow_material(BlendMode::ADD, Color(color.r, color.g, color.b, 0.85f), color, 2.8f);
  auto* s = sc->add_child(std::make_unique<MeshNode>("ImpactSphere", sphere_mesh_));
  s->set_cast_shadow(false);
  s->set_material_override(mat);
  s->set_world_transform(Transform(Mat3(1.5f), pos));
  Weak<MeshNode> ws(s);
  tree()
      ->make_tween(s)
      ->value<float>(
          [ws, mat](const float& u) {
            // The scale grows from 1.5, the size set with the transform above, to 5 in 0.3 s,
            // while alpha and energy fall to zero, so the sphere is invisible by the time it is
            // freed.
            if (MeshNode* m = ws.get()) m->set_scale(Vec3(1.5f + 3.5f * u));
            mat->albedo_color.a = 0.85f * (1.0f - u);
            mat->emission_energy = 2.8f * (1.0f - u);
          },
          0.0f, 1.0f, 0.3)
      .call([ws] {
        if (MeshNode* m = ws.get()) m->free_later();
      });
  Rng rng = fresh_rng();
  auto spark = beam_spark_material(color);
  for (int i = 0; i < 6; ++i) {
    Vec3 to = pos + gaussian_dir(rng) * uf(rng, 4.0f, 11.0f);
    emit_shard(spark, pos, to, Vec3(uf(rng, 0.4f, 0.9f)), uf(rng, 0.3f, 0.6f));
  }
}

Node* Effects::laser_hit(CombatShip* ship, const Vec3& point, const Vec3& normal, float scale) {
  // The scale is passed through a variable of HitFx and not as an argument, so it must be written
  // before the call. It keeps this value afterwards, until the next write.
  HitFx::scorch_scale = scale;
  return HitFx::laser_hit(ship, point, normal);
}

}  // namespace vx
