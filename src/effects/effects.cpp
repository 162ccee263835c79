/*
 * Starts, pools and animates short-lived combat effects. Attaching to a tree seeds the random
 * streams, subscribes to explosions and builds the shared meshes and materials. A shard is a
 * pooled node plus a motion record: emitting one fills the record, the frame step moves the node
 * from it, and an ended node goes back hidden to the free list for the next emission. Wreck
 * pieces, ribbons and ship explosions come back through their own capped free lists. The pools
 * hold weak handles and the scene owns the nodes, so a handle is checked before its node is used.
 */
#include "src/effects/effects.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/effects/fx/debris.h"
#include "src/effects/fx/fx.h"
#include "src/effects/fx/rocket_trail.h"
#include "src/effects/fx/ship_explosion.h"
#include "src/effects/laser_beam.h"
#include "src/util/proc_mesh.h"

namespace vx {

namespace {

// Additive blending makes overlapping streaks brighten each other whatever their draw order, and
// with depth writes off a streak cannot hide what is drawn behind it later.
std::shared_ptr<SurfaceMaterial> glowing_streak(const Color& albedo, const Color& emission,
                                                float energy) {
  auto m = SurfaceMaterial::make();
  m->unshaded = true;
  m->state.blend = BlendMode::ADD;
  m->state.depth_write = false;
  m->albedo_color = albedo;
  m->emission_enabled = true;
  m->emission_color = emission;
  m->emission_energy = energy;
  return m;
}

// The rotation with its columns scaled: a local scale, then the turn.
Mat3 scaled(const Mat3& rot, const Vec3& s) {
  Mat3 m = rot;
  m[0] *= s.x;
  m[1] *= s.y;
  m[2] *= s.z;
  return m;
}

}  // namespace

namespace {

// The effects' streams of the run's seed (Rng::stream_seed): apart from the game's own
// sequence, so a seed repeats its explosions and how much they draw never moves the battle.
constexpr uint64_t EFFECT_CALLS_STREAM = 0xEFFEC7;
constexpr uint64_t KIT_STREAM = 0xF00D;

}  // namespace

// Seed 0 stands in until on_attach knows the run's seed, so effect calls made before that still
// have a defined sequence.
Effects::Effects() : Node("Effects") { reseed(Rng::stream_seed(0, EFFECT_CALLS_STREAM)); }

void Effects::reseed(uint64_t seed) {
  // Each effect call seeds its own generator from this one.
  seeder_.seed_with(seed);
  // The kit's seed is derived from the seed passed in, not from the run's seed directly, so one
  // call restarts both sources together.
  Fx::reseed(Rng::stream_seed(seed, KIT_STREAM));
}

Effects::~Effects() = default;

void Effects::on_attach() {
  if (SceneTree* t = tree()) reseed(Rng::stream_seed(t->rng().seed(), EFFECT_CALLS_STREAM));
  if (EventBus* bus = svc<EventBus>()) {
    bus->subscribe(this, bus->explosion, [this](Vec3 pos, float scale, Vec3 dir, Vec3 vel) {
      _on_explosion(pos, scale, dir, vel);
    });
  }
  // Fixed for the run: the compatibility renderer (and no renderer at all) has no compute
  // device, and the kit drops its lights and detail there.
  Renderer* renderer = svc<Renderer>();
  Fx::low_end = !(renderer && renderer->compute_available());
  build_shared();
  if (touch_device()) {
    soft_disc();
    ensure_blast_textures();
  }
}

void Effects::build_shared() {
  // Both on_attach and prewarm come through here, in either order. A second build would replace
  // materials that existing pieces already hold.
  if (built_) return;
  built_ = true;
  spark_mat_ = ProcMesh::material(rgb(1.0f, 0.85f, 0.45f), 5.0f);
  debris_mat_ = ProcMesh::material(rgb(0.85f, 0.6f, 0.4f), 1.2f);
  hot_debris_mat_ = ProcMesh::material(rgb(1.0f, 0.75f, 0.35f), 6.0f);
  ember_mat_ = ProcMesh::material(rgb(1.0f, 0.5f, 0.14f), 4.5f);
  magma_mat_ = ProcMesh::material(rgb(1.0f, 0.42f, 0.1f), 6.5f);
  shard_mat_ = ProcMesh::material(rgb(0.55f, 0.55f, 0.6f), 0.4f);
  streak_mat_ = glowing_streak(rgb(1.0f, 0.8f, 0.45f, 0.95f), rgb(1.0f, 0.62f, 0.22f), 5.0f);
  impact_streak_mat_ =
      glowing_streak(rgb(1.0f, 0.95f, 0.75f, 1.0f), rgb(1.0f, 0.85f, 0.45f), 7.0f);
  box_mesh_ = Mesh::from_arrays(make_box(Vec3(1.0f)));
  sphere_mesh_ = Mesh::from_arrays(make_sphere(1.0f, 2.0f, 12, 8));
  ring_mesh_ = Mesh::from_arrays(make_torus(0.7f, 1.0f, 32, 12));
  blast_quad_ = Mesh::from_arrays(make_quad(Vec2(2.0f)));
  shockwave_shader_ = ShaderLibrary::shared().load("shaders/shockwave");
}

bool Effects::_use_cinematic_fx() const {
  Settings* s = svc<Settings>();
  return s ? s->rich_fx : true;
}

bool Effects::touch_device() const {
  Touch* t = svc<Touch>();
  return t && t->active;
}

bool Effects::_cheap_blasts() const { return touch_device() && !_use_cinematic_fx(); }

Node* Effects::scene() const {
  SceneTree* t = tree();
  return t ? t->current_scene() : nullptr;
}

std::string Effects::pool_name(const char* base) {
  // Siblings' names are made unique by trying base, base2, base3 ... against every child, which
  // grows with the square of the pool under one scene; a running number is unique at once.
  char name[32];
  // The buffer keeps 31 characters and the number takes up to 10, so a base of at most 21
  // characters never loses a digit. All bases share one counter.
  std::snprintf(name, sizeof name, "%s%u", base, ++pool_serial_);
  return name;
}

// Takes exactly one number from the seeder per call, so how much one effect draws does not change
// the seeds of later ones; the order of the calls does.
Rng Effects::fresh_rng() { return Rng(seeder_.next_u64()); }

uint32_t Effects::color_key(const Color& c) {
  auto byte = [](float v) { return uint32_t(std::lround(std::clamp<float>(v, 0.0f, 1.0f) * 255.0f)); };
  // Channels are clamped before packing, so an HDR blue of 1.6 and a blue of 1.0 both become 255
  // and share a cache entry.
  return byte(c.r) << 24 | byte(c.g) << 16 | byte(c.b) << 8 | byte(c.a);
}

uint32_t Effects::slice_seed(std::string_view key) {
  uint32_t h = 2166136261u;
  for (char c : key) {
    h ^= uint8_t(c);
    h *= 16777619u;
  }
  return h & 2147483647u;
}

const std::vector<SlicePiece>& Effects::cached_slice(const std::shared_ptr<const Mesh>& mesh,
                                                     int pieces, bool axis_mode) {
  static const std::vector<SlicePiece> none;
  if (!mesh) return none;
  // A mesh's resource id is never handed to another mesh during the run, so it is a safe key.
  const uint64_t id = mesh->resource_id();
  for (SliceEntry& e : slice_cache_)
    if (e.mesh_id == id && e.pieces == pieces && e.axis_mode == axis_mode) return e.cut;
  // For mesh 7 cut into 12 scattered chunks the key is "7_12_0". The cut's seed comes from this
  // text alone, so a cut that was evicted comes out with the same seed when made again.
  char key[64];
  std::snprintf(key, sizeof key, "%llu_%d_%d", static_cast<unsigned long long>(id), pieces,
                axis_mode ? 1 : 0);
  SliceEntry made{id, pieces, axis_mode, MeshSlicer::slice(mesh, pieces, slice_seed(key), axis_mode)};
  if (slice_cache_.size() < SLICE_CACHE_CAP) {
    // Growing the vector can move its entries, which is why a reference returned earlier must not
    // be kept across calls.
    slice_cache_.push_back(std::move(made));
    return slice_cache_.back().cut;
  }
  // Replacement goes round by age of insertion: the 33rd cut overwrites entry 0, the 34th entry 1.
  // A cache hit does not make an entry younger.
  SliceEntry& slot = slice_cache_[slice_oldest_];
  slice_oldest_ = (slice_oldest_ + 1) % SLICE_CACHE_CAP;
  slot = std::move(made);
  return slot.cut;
}

std::shared_ptr<Texture> Effects::soft_disc() {
  if (soft_disc_) return soft_disc_;
  constexpr int N = 64;
  // The midpoint of pixels 0 to 63, which keeps the disc symmetric.
  constexpr float C = 31.5f;
  std::vector<uint8_t> px(size_t(N) * N * 4);
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      float r = glm::length(Vec2((x - C) / C, (y - C) / C));
      float a = std::clamp<float>(1.0f - r, 0.0f, 1.0f);
      uint8_t* p = &px[(size_t(y) * N + x) * 4];
      p[0] = p[1] = p[2] = 255;
      // Squaring softens the rim: halfway out, a is 0.5 and the stored alpha 64. Corners lie
      // beyond radius 1 and clamp to 0. Colour stays white throughout, so filtering cannot darken
      // the edge.
      p[3] = uint8_t(std::lround(a * a * 255.0f));
    }
  }
  soft_disc_ = Texture::from_bytes(N, N, TextureFormat::RGBA8, std::move(px), Texture::clamped());
  return soft_disc_;
}

// --- shards ---

MeshNode* Effects::take_piece(Node* scene) {
  MeshNode* piece = pop_live<MeshNode>(shard_free_);
  if (!piece) {
    piece = scene->add_child(std::make_unique<MeshNode>(pool_name("Shard"), box_mesh_));
    piece->set_cast_shadow(false);
  } else if (piece->parent() != scene) {
    // A live piece may still sit under another parent; left there, it would follow that node's
    // transform and lifetime instead of this scene's.
    piece->move_to(scene);
  }
  piece->show();
  return piece;
}

void Effects::emit_shard(const std::shared_ptr<Material>& material, const Vec3& from,
                         const Vec3& to, const Vec3& s0, float life, const Vec3& spin,
                         float shrink_at, bool align) {
  Node* sc = scene();
  if (!sc) return;
  MeshNode* piece = take_piece(sc);
  piece->set_material_override(material);
  Mat3 basis(1.0f);
  Vec3 path = to - from;
  if (align && glm::length(path) > ALIGN_MIN_PATH) basis = facing(path, UP);
  Transform t;
  t.basis = scaled(basis, s0);
  t.origin = from;
  // A reused piece still has the pose in which its last flight ended, so it is placed now instead
  // of waiting for the next step.
  piece->set_transform(t);
  Shard rec;
  rec.node = piece;
  rec.life = life;
  rec.from = from;
  rec.to = to;
  rec.s0 = s0;
  rec.spin = spin;
  rec.shrink_at = shrink_at;
  rec.turn = basis;
  flying_.push_back(rec);
}

void Effects::step_shards(double dt) {
  // Runs backwards because removal copies the last record into the gap: that record was already
  // stepped in this pass, so none is skipped or stepped twice.
  for (size_t i = flying_.size(); i-- > 0;) {
    Shard& r = flying_[i];
    MeshNode* n = r.node.get();
    if (!n || !n->in_tree()) {
      flying_[i] = flying_.back();
      flying_.pop_back();
      continue;
    }
    r.t += dt;
    // The floor on life keeps a zero life from dividing by zero; such a piece ends within 0.1 ms
    // of effect time.
    float u = std::clamp<float>(float(r.t / std::max(r.life, 1e-4f)), 0.0f, 1.0f);
    // Ease-out: at half its life the piece has covered 0.75 of its path.
    float e = 1.0f - (1.0f - u) * (1.0f - u);
    // With shrink_at 0.6, a piece at u = 0.8 has lost half its size. With shrink_at 1 it keeps
    // full size until it is hidden, and the floor on the divisor covers that case.
    float su = u < r.shrink_at ? 0.0f : (u - r.shrink_at) / std::max(1.0f - r.shrink_at, 0.001f);
    Vec3 scale = r.s0 * (1.0f - su);
    Transform t;
    t.origin = r.from + (r.to - r.from) * e;
    // A spin replaces the emitted rotation, so a piece with both spin and align tumbles from the
    // unturned pose. The spin follows linear time, not the eased path.
    t.basis = scaled(r.spin != Vec3(0.0f) ? basis_from_euler(r.spin * u) : r.turn, scale);
    n->set_transform(t);
    if (u >= 1.0f) {
      n->hide();
      // The handle must be saved before the next line, since r refers to the slot that is about to
      // be overwritten.
      shard_free_.push_back(r.node);
      flying_[i] = flying_.back();
      flying_.pop_back();
    }
  }
}

// --- the step ---

void Effects::on_frame(double dt) {
  auto t0 = std::chrono::steady_clock::now();
  if (!blasts_.empty()) step_blasts(dt);
  if (!pops_.empty()) step_pops(dt, scene());
  if (!flying_.empty()) step_shards(dt);
  if (Diag* d = svc<Diag>()) {
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
    d->prof("fx", ms);
  }
}

// --- lifecycle ---

bool Effects::take_back(Node* node) {
  // A kept node stays a child of its present parent, only hidden. False, for a full list or any
  // other type, leaves the node untouched.
  if (auto* d = dynamic_cast<Debris*>(node)) {
    if (debris_free_.size() >= DEBRIS_POOL_CAP) return false;
    d->hide();
    debris_free_.push_back(Weak<Debris>(d));
    return true;
  }
  if (auto* t = dynamic_cast<RocketTrail*>(node)) {
    if (trail_free_.size() >= TRAIL_POOL_CAP) return false;
    t->hide();
    trail_free_.push_back(Weak<RocketTrail>(t));
    return true;
  }
  if (auto* x = dynamic_cast<ShipExplosion*>(node)) {
    if (explosion_free_.size() >= EXPLOSION_POOL_CAP) return false;
    x->hide();
    explosion_free_.push_back(Weak<ShipExplosion>(x));
    return true;
  }
  return false;
}

RocketTrail* Effects::reuse_trail(Node* sc) {
  // Without a scene nothing is popped, so the kept ribbons stay available.
  RocketTrail* t = sc ? pop_live<RocketTrail>(trail_free_) : nullptr;
  if (!t) return nullptr;
  if (t->parent() != sc) t->move_to(sc);
  t->reset();
  return t;
}

void Effects::reset_fx() {
  // Only these records move and hide pieces in flight. Cleared while their scene still lives,
  // those pieces would stay visible and frozen in place.
  flying_.clear();
  shard_free_.clear();
  debris_free_.clear();
  trail_free_.clear();
  explosion_free_.clear();
  hull_fire_free_.clear();
  muzzles_.clear();
  puffs_.clear();
  blasts_.clear();
  pops_.clear();
  for (auto& list : blast_free_) list.clear();
}

std::vector<std::shared_ptr<Material>> Effects::prewarm() {
  build_shared();
  ensure_blast_textures();
  LaserBeam::flare_tex();
  std::vector<std::shared_ptr<Material>> out;
  out.reserve(10);
  const bool cheap = _cheap_blasts();
  for (BlastKind k : {BlastKind::FIREBALL, BlastKind::SMOKE, BlastKind::RING}) {
    // The node dies at the end of each pass; the material lives on through the list.
    std::unique_ptr<MeshNode> node = make_blast(k, cheap);
    out.push_back(node->material_override());
  }
  for (const auto& m : {spark_mat_, debris_mat_, hot_debris_mat_, streak_mat_,
                        impact_streak_mat_, ember_mat_, shard_mat_})
    out.push_back(m);
  return out;
}

}  // namespace vx
