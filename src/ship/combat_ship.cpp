// CombatShip: creation, registration, the order of work in each physics step, the queries,
// countermeasures and the debug display. Flight and damage live in their own files.
#include "src/ship/combat_ship.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/clock.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/shape_outline.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/ai/ai_pilot.h"
#include "src/combat/bullets.h"
#include "src/combat/flare.h"
#include "src/core/dbg.h"
#include "src/core/diag.h"
#include "src/core/game_state.h"
#include "src/core/registry.h"
#include "src/ship/ship_effects.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

// Green for the shapes, orange for the fallback hit sphere of projectiles.
const Color DEBUG_SHAPE_COLOR{0.3f, 1.0f, 0.4f, 0.4f};
const Color DEBUG_SPHERE_COLOR{1.0f, 0.55f, 0.2f, 0.4f};
constexpr float DRUM_SPIN = 0.1f;  // rad/s about the ship's own Z

// The model's geometry, measured the way the procedural meshes measure it (merged bounds in
// the visual's own frame; triangle corners in ship space for a visual placed unrotated at the
// ship's origin), over every mesh under the visual, the visual included.
bool visual_bounds(WorldNode* vis, Bounds& out) {
  bool any = false;
  for_each_mesh_node(vis, [&](const MeshNode& node, const Transform& t) {
    const Mesh& mesh = *node.mesh();
    const Bounds b = mesh.bounds().transformed(t);
    out = any ? out.merged(b) : b;
    any = true;
  });
  return any;
}

void append_triangle_corners(const MeshArrays& a, const Transform& t, const Vec3& scale,
                             std::vector<Vec3>& out) {
  auto corner = [&](uint32_t i) { return t.xform(a.positions[i]) * scale; };
  const size_t n = a.is_indexed() ? a.indices.size() : a.positions.size();
  auto index = [&](size_t k) { return a.is_indexed() ? a.indices[k] : uint32_t(k); };
  auto valid = [&](uint32_t i) { return i < a.positions.size(); };
  if (a.primitive == Primitive::TRIANGLES) {
    for (size_t k = 0; k + 2 < n; k += 3) {
      uint32_t i0 = index(k), i1 = index(k + 1), i2 = index(k + 2);
      if (!valid(i0) || !valid(i1) || !valid(i2)) continue;
      out.push_back(corner(i0));
      out.push_back(corner(i1));
      out.push_back(corner(i2));
    }
  } else if (a.primitive == Primitive::TRIANGLE_STRIP) {
    for (size_t k = 0; k + 2 < n; ++k) {
      uint32_t i0 = index(k), i1 = index(k + 1), i2 = index(k + 2);
      if (!valid(i0) || !valid(i1) || !valid(i2)) continue;
      if (k & 1) std::swap(i0, i1);  // keep the winding of a strip's odd triangles
      out.push_back(corner(i0));
      out.push_back(corner(i1));
      out.push_back(corner(i2));
    }
  }
}

std::vector<Vec3> visual_faces(WorldNode* vis) {
  std::vector<Vec3> faces;
  const Vec3 scale = vis->transform().scale();
  for_each_mesh_node(vis, [&](const MeshNode& node, const Transform& t) {
    const Mesh& mesh = *node.mesh();
    for (int i = 0; i < mesh.surface_count(); ++i)
      append_triangle_corners(mesh.surface_arrays(i), t, scale, faces);
  });
  return faces;
}

std::shared_ptr<SurfaceMaterial> debug_material(const Color& color) {
  auto m = SurfaceMaterial::make();
  m->albedo_color = color;
  m->unshaded = true;
  m->state.blend = BlendMode::ALPHA;
  m->state.cull = CullMode::NONE;
  m->state.depth_test = false;
  m->state.depth_write = false;
  return m;
}

// Capsules stand along Y; the ship's lie along its Z axis.
Mat3 along_z() { return basis_from_axis_angle(RIGHT, PI / 2); }

}  // namespace

// --- class-wide ---

void CombatShip::reset_for_mission() {
  // The invincibility switches are not among these: the mission start clears them later, and
  // keeps all_invincible while a benchmark run drives the mission.
  switches.no_visual = false;
  switches.native_collision = false;
  switches.native_flight = false;
  switches.trail_field = nullptr;
}

Color CombatShip::faction_color(Faction f) {
  switch (f) {
    case Faction::FRIENDLY: return rgb(0.4f, 0.8f, 1.0f);
    case Faction::HOSTILE: return rgb(1.0f, 0.45f, 0.35f);
    default: return rgb(0.8f, 0.8f, 0.5f);
  }
}

std::unique_ptr<CombatShip> CombatShip::create(const ShipData* data, Faction faction,
                                               const std::string& name) {
  if (!data) return nullptr;
  auto ship = std::make_unique<CombatShip>();
  ship->data = data;
  ship->faction = faction;
  ship->pilot_name = name.empty() ? data->display_name : name;
  return ship;
}

// --- creation ---

void CombatShip::on_start() {
  if (!built_ && data) build();
}

void CombatShip::build() {
  built_ = true;
  const float r = data->radius;

  // Difficulty on hostiles: hit points scale, and Easy slows them to a fixed 0.75.
  if (faction == Faction::HOSTILE) {
    if (const GameState* gs = svc<GameState>()) {
      hull_scale *= float(gs->enemy_scale);
      if (gs->difficulty == "Easy") speed_mul = 0.75f;
    }
  }

  // Hull, shields, energy and systems from the record.
  hull_max = data->hull_hp * hull_scale;
  hull = hull_max;
  shield_max = data->shield_per_sector;
  shields.fill(shield_max);
  weapon_energy = data->weapon_energy_max;
  ab_fuel = data->afterburner_fuel;
  cm_count = data->countermeasures;
  scannable = data->scannable;
  cargo_label = data->cargo_label;

  // Capitals build their sections and subsystems; other ships take no collision layer.
  if (is_capital()) _build_capital();

  // Benchmarks and stress scenes: a capsule and a cubic hit box, nothing else.
  if (switches.no_visual && !is_capital()) {
    const float cr = std::max(0.6f * r, 0.5f);
    const float ch = std::max(1.8f * r, 2.0f * cr + 0.1f);
    shapes_.push_back({Shape::capsule(cr, ch), Transform(along_z(), Vec3(0.0f))});
    size_half = Vec3(r);
    hit_half = Vec3(r);
    hit_center = Vec3(0.0f);
    finish_registration(false);
    return;
  }

  // The visual, fitted to its length by its maker.
  WorldNode* vis = nullptr;
  if (visual_maker) {
    if (std::unique_ptr<WorldNode> made = visual_maker(*this)) vis = add_child(std::move(made));
  }
  visual_ = Weak<WorldNode>(vis);
  drum_spin_ = data->mesh_kind == "drumstation";

  // Sizes and hit box from the merged bounds.
  Bounds bounds;
  const bool has_bounds = vis && visual_bounds(vis, bounds) && bounds.longest_axis() > 0.001f;
  const float s = vis ? vis->transform().scale().x : 1.0f;
  fit_hit_box(bounds, has_bounds, s);

  // Colliders, engine effects, shield bubble and the hull body.
  if (is_capital()) {
    char line[160];
    Diag* diag = svc<Diag>();
    std::snprintf(line, sizeof line, "fit_capital_colliders %s ...", data->id.c_str());
    if (diag) diag->event(line);
    _fit_capital_colliders();
    std::snprintf(line, sizeof line, "fit_capital_colliders %s done", data->id.c_str());
    if (diag) diag->event(line);
  } else {
    add_body_capsule(bounds, has_bounds, s);
    _build_engine_fx();
    if (shield_max > 0.0f) _build_shield_bubble();
    if (vis) build_hull_body(visual_faces(vis));
    if (ShipEffects* fx = ShipEffects::of(this); fx && vis) fx->prepare_ship_debris(vis);
    // Room for the children still to come: pilot and weapons, and at its death the blast and
    // up to nine hull flames, so a death adds them without growing the list.
    reserve_children(child_count() + LATER_CHILDREN);
  }

  // Registration and the debug display.
  finish_registration(true);
}

void CombatShip::fit_hit_box(const Bounds& bounds, bool has_bounds, float s) {
  const float r = data->radius;
  if (!has_bounds) {
    // Nothing measurable to fit: the hit box is the record's radius, as without a visual.
    hit_half = Vec3(r);
    return;
  }
  size_half = bounds.size * 0.5f * s;
  hit_center = bounds.center() * s;
  hit_half = glm::max(size_half, Vec3(0.85f * r));
}

void CombatShip::add_body_capsule(const Bounds& bounds, bool has_bounds, float s) {
  const float r = data->radius;
  const Bounds b = has_bounds ? bounds : Bounds{Vec3(-0.5f * r), Vec3(r)};
  const Vec3 size = b.size * s;
  const float cr = std::max(size.x, size.y) * 0.5f * 0.85f;
  const float ch = std::max(size.z, 2.0f * cr + 0.1f);
  const Vec3 centre = b.center() * s;
  shapes_.push_back({Shape::capsule(cr, ch),
                     Transform(along_z(), centre)});
}

void CombatShip::finish_registration(bool show_debug_now) {
  if (Registry* reg = svc<Registry>()) reg->register_(this);
  if (Dbg* dbg = svc<Dbg>()) {
    dbg->toggled.connect(this, [this](bool on) { set_debug_visible(on); });
    if (show_debug_now && dbg->enabled) set_debug_visible(true);
  }
}

// --- debug display ---

void CombatShip::set_debug_visible(bool on) {
  debug_on_ = on;
  if (on && !debug_built_) build_debug_meshes();
  for (const Weak<WorldNode>& w : debug_nodes_)
    if (WorldNode* n = w.get()) n->set_visible(on);
}

void CombatShip::build_debug_meshes() {
  debug_built_ = true;
  auto green = debug_material(DEBUG_SHAPE_COLOR);
  auto add_outline = [&](WorldNode* under, const Shape& shape, const Transform& at) {
    auto node = std::make_unique<MeshNode>("DebugShape", Mesh::from_arrays(outline_mesh(shape), green));
    node->set_transform(at);
    node->set_cast_shadow(false);
    debug_nodes_.emplace_back(under->add_child(std::move(node)));
  };
  for (const ShipShape& s : shapes_) add_outline(this, s.shape, s.at);
  // The parts' shapes too (capital sections and subsystems). The hull body is left out: it
  // is what rays test, not a volume, and its triangles would hide everything else.
  std::vector<PhysicsObject*> parts;
  std::vector<Node*> stack{this};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (auto* p = dynamic_cast<PhysicsObject*>(n); p && p != hull_body()) parts.push_back(p);
    for (const auto& c : n->children()) stack.push_back(c.get());
  }
  for (PhysicsObject* p : parts) add_outline(p, p->shape(), p->shape_transform());
  if (!is_capital()) {
    const float r = 0.9f * data->radius;
    auto sphere = std::make_unique<MeshNode>(
        "DebugHitSphere",
        Mesh::from_arrays(make_sphere(r, 2.0f * r, 16, 8), debug_material(DEBUG_SPHERE_COLOR)));
    sphere->set_cast_shadow(false);
    debug_nodes_.emplace_back(add_child(std::move(sphere)));
  }
}

// --- the physics step ---

void CombatShip::on_physics_step(double step) {
  if (!built_) return;
  const float dt = float(step);
  if (Diag::off.ships) return;                          // 1. the cost probe freezes ships
  if (_cap_dying) return _breakup_step(dt);            // 2.
  if (is_dead) return _death_step(dt);                 // 3.
  if (warping_in) return _update_warp_grid();          // 4.
  if (net_ghost) return _replica_step(dt);             // 5.

  // The sections are timed only while profiling: reading the clock costs more than the
  // lighter sections themselves.
  Diag* diag = Diag::PROFILING ? svc<Diag>() : nullptr;
  const double t0 = diag ? steady_ms() : 0.0;

  if (drum_spin_) rotate_local(Vec3(0.0f, 0.0f, 1.0f), DRUM_SPIN * dt);  // 6.
  if (is_player) SpaceScene::update_nearest_planet(world_position());  // 7.
  if (AIPilot::all.combat_active && (cruise || advance || drift_active))
    _capital_manoeuvre(dt);  // 8.

  const double t1 = diag ? steady_ms() : 0.0;
  if (!switches.native_flight && !flight_external) fly(dt);  // 9.
  const double t2 = diag ? steady_ms() : 0.0;
  if (!flight_external) _resolve_collisions(dt);  // 10.
  const double t3 = diag ? steady_ms() : 0.0;
  regenerate(dt);         // 11.
  _update_energy_fx(dt);  // 12. glow, shield bubble, damage smoke...
  const double t4 = diag ? steady_ms() : 0.0;
  _update_trails(dt);     // ...and the engine trails
  cm_cooldown_ = std::max(0.0, cm_cooldown_ - step);  // 13.

  if (diag) {
    const double t5 = steady_ms();
    diag->prof("ship", t5 - t0);
    diag->prof("s_fly", t2 - t1);
    diag->prof("s_col", t3 - t2);
    diag->prof("s_rest", (t1 - t0) + (t4 - t3));
    diag->prof("s_trail", t5 - t4);
  }
}

// --- queries ---

float CombatShip::hull_fraction() const {
  if (hull_max == 0.0f) return 0.0f;
  return std::clamp<float>(hull / hull_max, 0.0f, 1.0f);
}

float CombatShip::shield_fraction() const {
  if (is_capital()) return cap_shield_max > 0.0f ? cap_shield / cap_shield_max : 0.0f;
  if (shield_max <= 0.0f) return 0.0f;
  return (shields[0] + shields[1] + shields[2] + shields[3]) / (4.0f * shield_max);
}

bool CombatShip::is_shielded() const {
  return invulnerable || (is_player && switches.debug_invincible) || switches.all_invincible;
}

float CombatShip::portal_radius() const {
  float half = std::max(size_half.x, size_half.y);
  if (half <= 0.01f) half = 0.5f * (data ? data->radius : 0.0f);
  return std::max(half * 1.4f, 6.0f);
}

void CombatShip::set_hull_visible(bool on) {
  if (WorldNode* v = visual_.get()) v->set_visible(on);
}

StaticBody* CombatShip::hull_body() const { return hull_body_.get(); }

bool CombatShip::launch_countermeasure() {
  if (is_dead || cm_count <= 0 || cm_cooldown_ > 0.0) return false;
  Node* scene = tree() ? tree()->current_scene() : nullptr;
  if (!scene) return false;
  --cm_count;
  cm_cooldown_ = CM_COOLDOWN;
  const Transform g = world_transform();
  const Vec3 back = normalized(g.basis[2]);
  const float r = data ? data->radius : 0.0f;
  Rng& rng = tree()->rng();
  const float jx = float(rng.range(-6.0, 6.0));
  const float jy = float(rng.range(-6.0, 6.0));
  Flare* placed = Flare::drop(scene, faction, velocity * 0.4f + back * 25.0f + Vec3(jx, jy, 0.0f));
  placed->set_world_position(g.origin + back * (0.9f * r));
  if (Bullets* bullets = svc<Bullets>()) bullets->divert_incoming(this, g.origin, 600.0f, 1);
  play("lock_tick", 0.6, -12.0);
  return true;
}

}  // namespace vx
