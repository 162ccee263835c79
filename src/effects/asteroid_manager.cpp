#include "src/effects/asteroid_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/clock.h"
#include "engine/core/scene_tree.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/core/diag.h"
#include "src/core/registry.h"
#include "src/effects/asteroid.h"
#include "src/ship/combat_ship.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

float number_at(const Dict& block, std::string_view key, float fallback) {
  return float(dict_number(block, key, fallback));
}

// How far the vertex at p moves out (positive) or in, in -0.5..0.5: a hash of the position
// alone, so two vertices at one place move together. Worked in double so that the large
// multipliers keep a stable fraction.
double lump_at(const Vec3& p, double sf) {
  const double h = std::sin((double(p.x) + sf) * 12.9898 + double(p.y) * 78.233 + double(p.z) * 37.719) *
                   43758.5453;
  return (h - std::floor(h)) - 0.5;
}

}  // namespace

AsteroidManager::Config AsteroidManager::Config::read(const Dict& block) {
  Config c;
  if (!block.is_object()) return c;
  c.count = int(std::clamp<long long>(dict_int(block, "count", c.count), 0, INT32_MAX));
  c.inner = number_at(block, "inner", c.inner);
  c.outer = number_at(block, "outer", c.outer);
  c.min_size = number_at(block, "min_size", c.min_size);
  c.max_size = number_at(block, "max_size", c.max_size);
  if (const Dict* v = dict_find(block, "color")) c.color = SpaceScene::_col(*v, c.color);
  c.seed = dict_int(block, "seed", c.seed);
  return c;
}

AsteroidManager::AsteroidManager() : WorldNode("AsteroidField") {
  set_frame_enabled(false);  // the step starts with the build
}

AsteroidManager::~AsteroidManager() = default;

// ---- the mesh ----

std::shared_ptr<Mesh> AsteroidManager::make_lumpy_mesh(uint32_t seed) {
  const MeshArrays sphere = make_sphere(1.0f, 2.0f, 10, 7);
  const double sf = double(seed & 65535u) * 0.013;
  // The sphere repeats its seam column and its pole vertices, and the repeats are not bit for
  // bit equal (sin(2 pi) is not 0 in float). The hash turns a millionth into a different lump,
  // so the copies are welded first: each place moves once, and the triangles share it.
  constexpr float WELD = 1e-4f;
  std::vector<Vec3> places;
  std::vector<uint32_t> remap(sphere.positions.size());
  for (size_t v = 0; v < sphere.positions.size(); ++v) {
    const Vec3& p = sphere.positions[v];
    uint32_t at = uint32_t(places.size());
    for (uint32_t u = 0; u < places.size(); ++u) {
      const Vec3 d = places[u] - p;
      if (std::abs(d.x) < WELD && std::abs(d.y) < WELD && std::abs(d.z) < WELD) {
        at = u;
        break;
      }
    }
    if (at == places.size()) places.push_back(p);
    remap[v] = at;
  }
  MeshArrays out;
  out.positions.reserve(places.size());
  for (const Vec3& p : places) out.positions.push_back(p * float(1.0 + lump_at(p, sf) * 0.55));
  const size_t corners = sphere.is_indexed() ? sphere.indices.size() : sphere.positions.size();
  for (size_t k = 0; k + 2 < corners; k += 3) {
    uint32_t tri[3];
    for (int c = 0; c < 3; ++c) {
      const uint32_t src = sphere.is_indexed() ? sphere.indices[k + c] : uint32_t(k + c);
      tri[c] = remap[src];
    }
    if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) continue;  // a pole's sliver
    out.indices.insert(out.indices.end(), tri, tri + 3);
  }
  generate_smooth_normals(out);
  return Mesh::from_arrays(std::move(out));
}

// ---- build ----

void AsteroidManager::build(const Dict& cfg) {
  if (built_) return;
  built_ = true;
  config_ = Config::read(cfg);
  const Config& c = config_;
  rng_.seed_with(uint64_t(c.seed));

  mesh_ = make_lumpy_mesh(rng_.next_u32());
  if (GlslMaterial::exists(SHADER)) {
    auto m = GlslMaterial::load(SHADER);
    m->set_param("rock_color", Vec4(c.color));
    m->set_param("crater_color", Vec4(Vec3(c.color) * (1.0f - CRATER_DARKEN), c.color.a));
    m->set_param("crater_scale", CRATER_SCALE);
    m->set_param("instanced", true);
    material_ = m;
  } else {
    // Without the shader file the belt still shows: plain lit rock tinted by each shade.
    auto m = SurfaceMaterial::make();
    m->albedo_color = c.color;
    m->vertex_color_as_albedo = true;
    m->roughness = 0.9f;
    material_ = m;
  }
  mesh_->set_surface_material(0, material_);
  InstancedMesh* rocks = make_child<InstancedMesh>("Rocks", mesh_);
  rocks->set_instance_count(c.count);
  rocks->set_extra_cull_margin(c.outer);
  rocks_ = rocks;

  const size_t n = size_t(c.count);
  position_.resize(n);
  spin_.resize(n);
  radius_.resize(n);
  hp_.resize(n);
  shade_.resize(n);
  orientation_.resize(n);
  alive_.assign(n, 1);
  active_.assign(n, 0);
  // One statement per draw: the order of the draws is what makes a seed give its belt.
  for (size_t i = 0; i < n; ++i) {
    const float dx = float(rng_.normal());
    const float dy = float(rng_.normal()) * 0.5f;
    const float dz = float(rng_.normal());
    const Vec3 dir = normalized(Vec3(dx, dy, dz));
    const float dist = float(rng_.range(c.inner, c.outer));
    position_[i] = dir * dist;
    radius_[i] = float(rng_.range(c.min_size, c.max_size));
    shade_[i] = float(rng_.range(0.7, 1.15));
    const float sx = float(rng_.normal()) * SPIN_SCALE;
    const float sy = float(rng_.normal()) * SPIN_SCALE;
    const float sz = float(rng_.normal()) * SPIN_SCALE;
    spin_[i] = Vec3(sx, sy, sz);
    const float ax = float(rng_.normal());
    const float ay = float(rng_.normal());
    const float az = float(rng_.normal());
    Vec3 axis = normalized(Vec3(ax, ay, az));
    if (axis == Vec3(0.0f)) axis = UP;
    orientation_[i] = basis_from_axis_angle(axis, float(rng_.range(0.0, double(TAU))));
    hp_[i] = radius_[i] * HP_PER_RADIUS;
    write_instance(rocks, int(i));
  }

  hash_.configure(std::clamp<float>(c.max_size * CELL_PER_SIZE, MIN_CELL, MAX_CELL));
  rebuild_hash();
  set_frame_enabled(true);
}

void AsteroidManager::rebuild_hash() {
  hash_.clear();
  for (int i = 0; i < rock_count(); ++i)
    if (alive_[i]) hash_.insert(uint64_t(i), position_[i], radius_[i]);
  hash_dirty_ = false;
}

void AsteroidManager::write_instance(InstancedMesh* rocks, int i) {
  if (!rocks) return;
  InstanceData d;
  const Vec3& p = position_[i];
  // A dead rock keeps its slot with a zero basis: nothing is drawn, and no index moves.
  const Mat3 b = alive_[i] ? orientation_[i] * radius_[i] : Mat3(0.0f);
  for (int r = 0; r < 3; ++r) d.rows[r] = Vec4(b[0][r], b[1][r], b[2][r], p[r]);
  const float s = shade_[i];
  d.color = rgb(s, s, s);
  rocks->set_instance(i, d);
}

// ---- queries ----

Asteroid* AsteroidManager::body_of(int i) const {
  for (const auto& [index, body] : bodies_)
    if (index == i) return body.get();
  return nullptr;
}

AsteroidManager::SegmentHit AsteroidManager::sweep_segment(const Vec3& a, const Vec3& step,
                                                           float margin) {
  if (hash_dirty_) rebuild_hash();
  const std::vector<uint64_t>& candidates = hash_.query_segment(a, step, margin);
  const float step2 = glm::dot(step, step);
  const int n = rock_count();
  SegmentHit best;
  float best_t = 2.0f;
  for (uint64_t id : candidates) {
    const int i = int(id);
    if (i < 0 || i >= n || !alive_[i] || active_[i]) continue;
    const Vec3 r = a - position_[i];
    const float t = step2 < 0.000001f ? 0.0f : std::clamp<float>(-glm::dot(r, step) / step2, 0.0f, 1.0f);
    const Vec3 near = r + step * t;
    const float reach = radius_[i] + margin;
    if (glm::dot(near, near) <= reach * reach && t < best_t) {
      best_t = t;
      best.index = i;
    }
  }
  if (best) best.point = a + step * best_t;
  return best;
}

void AsteroidManager::hit_dormant(int i, float amount, const Vec3& at, const Vec3& dir) {
  if (i < 0 || i >= rock_count() || !alive_[i] || active_[i]) return;
  promote(i);
  if (Asteroid* body = body_of(i)) body->damage(amount, at, dir);
}

// ---- promotion ----

void AsteroidManager::promote(int i) {
  if (Diag* diag = svc<Diag>()) diag->mark("ast_promote");
  Asteroid* body = make_child<Asteroid>();
  body->field_index = i;
  const float s = shade_[i];
  const Color color(Vec3(config_.color) * s, config_.color.a);
  body->setup(radius_[i], color, this, rng_, mesh_);
  body->set_world_transform(Transform(orientation_[i], position_[i]));
  body->hp = hp_[i];
  body->set_angular_velocity(spin_[i]);
  // The belt's instance follows the body and keeps drawing it.
  if (MeshNode* m = body->mesh_node()) m->hide();
  active_[i] = 1;
  bodies_.emplace_back(i, Weak<Asteroid>(body));
}

void AsteroidManager::demote(int i, Asteroid* body) {
  hp_[i] = body->hp;
  body->free_later();
  active_[i] = 0;
  hash_dirty_ = true;  // it has moved since the hash saw it
}

// ---- the frame ----

void AsteroidManager::on_frame(double dt) { step(float(dt)); }

void AsteroidManager::step(float dt) {
  if (!built_) return;
  Diag* diag = Diag::PROFILING ? svc<Diag>() : nullptr;
  const double t0 = diag ? steady_ms() : 0.0;
  InstancedMesh* rocks = rocks_.get();
  const int n = rock_count();

  // Dormant rocks turn.
  for (int i = 0; i < n; ++i) {
    if (!alive_[i] || active_[i]) continue;
    const Vec3& w = spin_[i];
    const float rate = glm::length(w);
    const float angle = rate * dt;
    if (angle <= 0.000001f) continue;
    orientation_[i] = basis_from_axis_angle(w / rate, angle) * orientation_[i];
    write_instance(rocks, i);
  }

  // One slice of the belt meets the player.
  Registry* registry = svc<Registry>();
  const CombatShip* player = registry ? registry->player() : nullptr;
  const Vec3 player_pos = player ? player->world_position() : Vec3(0.0f);
  if (player) {
    constexpr float PROMOTE2 = PROMOTE_DIST * PROMOTE_DIST;
    for (int i = slice_; i < n; i += SLICES) {
      if (!alive_[i] || active_[i]) continue;
      const Vec3 d = position_[i] - player_pos;
      if (glm::dot(d, d) < PROMOTE2) promote(i);
    }
  }
  slice_ = (slice_ + 1) % SLICES;

  // Bodies: gone or broken ones take their rock with them; the rest carry it along, and
  // those left behind at rest go back to the belt.
  for (size_t k = 0; k < bodies_.size();) {
    const int i = bodies_[k].first;
    Asteroid* body = bodies_[k].second.get();
    bool keep = true;
    if (!body || body->is_shattered()) {
      alive_[i] = 0;
      active_[i] = 0;
      keep = false;
    } else {
      const Transform& t = body->world_transform();
      position_[i] = t.origin;
      orientation_[i] = orthonormalized(t.basis);
      const Vec3 d = t.origin - player_pos;
      const bool far = !player || glm::dot(d, d) > DEMOTE_DIST * DEMOTE_DIST;
      const Vec3 v = body->linear_velocity();
      if (far && glm::dot(v, v) < DEMOTE_SPEED * DEMOTE_SPEED) {
        demote(i, body);
        keep = false;
      }
    }
    write_instance(rocks, i);
    if (keep) {
      ++k;
    } else {
      bodies_[k] = bodies_.back();
      bodies_.pop_back();
    }
  }

  if (diag) diag->prof("ast", steady_ms() - t0);
}

}  // namespace vx
