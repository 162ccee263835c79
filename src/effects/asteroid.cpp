/*
 * Gives a single rock its look, collision shape, motion and end. setup turns a radius, a colour
 * and an Rng into mesh, material, hull and starting velocities; hits, shoves and the homing step
 * then act on that state until shatter sets shattered_, which they test first. Shattering leads
 * back into setup, which builds the children in the parent's colour and under the same field.
 * Attach and detach keep the registry in step with the tree.
 */
#include "src/effects/asteroid.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <variant>

#include "engine/audio/sound_sink.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/physics_layers.h"
#include "engine/physics/shape.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "src/core/registry.h"
#include "src/effects/asteroid_manager.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_effects.h"

namespace vx {

namespace {

constexpr float HULL_GRID = 8.0f;  // corners closer than 1/8 of the unit mesh count as one

// Draws into named locals because C++ leaves the evaluation order of function arguments open;
// inside the Vec3 call, one seed could put its numbers on different axes.
Vec3 normal_vec(Rng& rng, float y_scale = 1.0f) {
  const float x = float(rng.normal());
  const float y = float(rng.normal()) * y_scale;
  const float z = float(rng.normal());
  return Vec3(x, y, z);
}

}  // namespace

// Radius 20 and its mass of 16 are placeholders that setup replaces; hp stays 0 until then.
Asteroid::Asteroid() : AsteroidBody("Asteroid") {
  radius = 20.0f;
  set_gravity_scale(0.0f);
  set_mass(std::max(radius * radius * radius * 0.002f, 0.5f));
  set_linear_damping(0.25f);
  set_angular_damping(0.1f);
  set_layer(LAYER_ASTEROID);
  set_mask(LAYER_ASTEROID);
  set_can_sleep(true);
  set_physics_enabled(false);  // the step is the hazard's homing, and only a hazard homes
}

std::shared_ptr<GlslMaterial> Asteroid::shared_material() {
  // Weak, so the material goes with the last rock that drew with it and nothing outlives the
  // scenes; the shader library keeps the compiled file between them anyway.
  static std::weak_ptr<GlslMaterial> cache;
  if (auto m = cache.lock()) return m;
  if (!GlslMaterial::exists(SHADER)) return nullptr;
  auto m = GlslMaterial::load(SHADER);
  // The belt sets this true on its own material from the same shader file. Here it is false, and
  // setup passes colours as instance parameters, so rocks of different colours can share this one
  // material.
  m->set_param("instanced", false);
  cache = m;
  return m;
}

// Works on the unmodified mesh, so the radius passed must equal the node's scale or the shape and
// the drawn rock part ways.
std::vector<Vec3> Asteroid::hull_points(const Mesh& mesh, float radius) {
  std::vector<Vec3> out;
  if (mesh.surface_count() == 0) return out;
  const MeshArrays& a = mesh.surface_arrays(0);
  std::set<std::tuple<long, long, long>> seen;
  const size_t corners = a.is_indexed() ? a.indices.size() : a.positions.size();
  for (size_t k = 0; k < corners; ++k) {
    const size_t v = a.is_indexed() ? a.indices[k] : k;
    if (v >= a.positions.size()) continue;
    const Vec3& p = a.positions[v];
    // Neighbouring corners fall on one grid key: x = 0.95 gives lround(7.6) = 8 and x = 1.02 gives
    // lround(8.16) = 8, so with equal y and z the second is dropped. The point kept is the first
    // corner itself, not the grid position.
    const auto key = std::make_tuple(std::lround(p.x * HULL_GRID), std::lround(p.y * HULL_GRID),
                                     std::lround(p.z * HULL_GRID));
    if (!seen.insert(key).second) continue;
    out.push_back(p * radius);
  }
  return out;
}

void Asteroid::setup(float r, const Color& color, AsteroidManager* field, Rng& rng,
                     std::shared_ptr<Mesh> shared_mesh) {
  radius = r;
  field_ = field;
  hp = r * HP_PER_RADIUS;
  // Mass follows volume with a floor: radius 10 gives 2, while radius 5 would give 0.25 and is
  // raised to 0.5.
  set_mass(std::max(r * r * r * 0.002f, 0.5f));

  // The seed is drawn only when no mesh was handed in, so that choice also shifts the later tumble
  // and drift draws.
  std::shared_ptr<Mesh> mesh =
      shared_mesh ? std::move(shared_mesh) : AsteroidManager::make_lumpy_mesh(rng.next_u32());
  MeshNode* m = mesh_node_.get();
  if (!m) m = make_child<MeshNode>("Mesh");
  mesh_node_ = m;
  m->set_mesh(mesh);
  m->set_cast_shadow(false);
  m->set_scale(Vec3(r));
  if (auto shared = shared_material()) {
    material_ = shared;
    m->set_instance_param("rock_color", Vec4(color));
    m->set_instance_param("crater_color",
                          Vec4(Vec3(color) * (1.0f - AsteroidManager::CRATER_DARKEN), color.a));
    m->set_instance_param("crater_scale", AsteroidManager::CRATER_SCALE);
  } else {
    auto plain = SurfaceMaterial::make();
    plain->albedo_color = color;
    plain->roughness = 0.9f;
    material_ = plain;
  }
  m->set_material_override(material_);

  ShapeResult hull = Shape::convex_hull(hull_points(*mesh, r));
  // A hull that can't be built falls back to a sphere, so the rock still collides.
  set_shape(hull.ok ? hull.shape : Shape::sphere(r));

  set_angular_velocity(normal_vec(rng) * 0.09f);
  const Vec3 drift = normal_vec(rng, 0.4f);
  // Callers that want a certain motion must set it after setup, as shatter does, because these
  // lines overwrite both velocities.
  set_linear_velocity(drift * float(rng.range(0.5, 3.0)));
}

// Reads the colour back from whichever material path setup took: the instance parameter first,
// then the plain albedo.
Color Asteroid::rock_color() const {
  if (const MeshNode* m = mesh_node_.get()) {
    if (const UniformValue* v = m->instance_param("rock_color"))
      if (const Vec4* c = std::get_if<Vec4>(v)) return *c;
    if (auto* plain = dynamic_cast<const SurfaceMaterial*>(m->material_override().get()))
      return plain->albedo_color;
  }
  return DEFAULT_COLOR;
}

// ---- hits ----

bool Asteroid::damage(float amount, const Vec3& at, const Vec3& from_dir) {
  if (shattered_) return false;
  hp -= amount;
  Registry* registry = svc<Registry>();
  const CombatShip* player = registry ? registry->player() : nullptr;
  if (player && glm::distance(player->world_position(), at) <= SPARK_RANGE)
    if (ShipEffects* fx = ShipEffects::of(this)) fx->hull_spark(at, from_dir);
  // Exactly zero breaks the rock too: radius 10 starts with 40 hp, so one hit of 40 is enough.
  // Returning here skips the push, so debris and children inherit the velocity from before this
  // hit.
  if (hp <= 0.0f) {
    shatter();
    return true;
  }
  apply_central_impulse(normalized(from_dir) * (amount * HIT_PUSH));
  return false;
}

void Asteroid::shove(const Vec3& impulse) {
  if (!shattered_) apply_central_impulse(impulse);
}

// ---- hazard ----

void Asteroid::setup_hazard(WorldNode* target, float dmg, float speed) {
  if (shattered_) return;
  hazard = true;
  hazard_target = target;
  hazard_damage = dmg;
  hazard_speed = speed;
  // Overwrites hp instead of adding to it, so earlier damage is forgotten: radius 10 gets 60.
  hp = radius * HP_PER_RADIUS * HAZARD_HP_FACTOR;
  if (Registry* registry = svc<Registry>()) registry->add_hazard(this);
  set_physics_enabled(true);
}

// Leaves velocity and the raised hp as they are; only the homing stops.
void Asteroid::end_hazard() {
  hazard = false;
  if (Registry* registry = svc<Registry>()) registry->remove_hazard(this);
  set_physics_enabled(false);
}

void Asteroid::on_physics_step(double) {
  if (!hazard || shattered_) return;
  WorldNode* target = hazard_target.get();
  if (!target) return end_hazard();  // it drifts on as a plain rock
  const Vec3 to = target->world_position() - world_position();
  const float d = glm::length(to);
  // Keeps the division by d away from zero; the velocity from the step before stays in force.
  if (d < 0.5f) return;
  // Rewritten on each homing step, so a push from damage or shove does not throw the rock off
  // course for long.
  set_linear_velocity(to / d * hazard_speed);
  float contact = PLAIN_TARGET_RADIUS;
  if (const CombatShip* ship = dynamic_cast<const CombatShip*>(target))
    contact = ship->data ? ship->data->radius : ship->grid_radius();
  // Centre distance against both radii: a plain target of 60 and a rock of 10 touch at 70.
  if (d > contact + radius) return;
  // A target that is no RamTarget takes no damage, yet the rock still breaks on it.
  if (auto* rammed = dynamic_cast<RamTarget*>(target))
    rammed->ram_capital_hull(hazard_damage, world_position());
  shatter();
}

// ---- shatter ----

void Asteroid::shatter() {
  if (shattered_) return;
  // Set before the effects and children, so a call that comes back here during them returns at
  // once.
  shattered_ = true;
  set_physics_enabled(false);
  const Color color = rock_color();
  const Vec3 pos = world_position();
  const Vec3 vel = linear_velocity();
  if (ShipEffects* fx = ShipEffects::of(this))
    fx->rock_debris(pos, color, std::clamp(int(radius * 0.9f), 8, 40),
                    std::clamp<float>(radius * 0.12f, 0.6f, 4.0f), vel);
  SceneTree* t = tree();
  play_sound(this, CRACK_SOUND, t ? t->rng().range(0.85, 1.1) : 1.0, -6.0);

  AsteroidManager* f = field_.get();
  if (radius >= MIN_SPLIT_RADIUS && f) {
    // Children draw from their own generator, so the tree's gives up one number here however many
    // are made.
    Rng gen(t ? t->rng().next_u64() : id().value);
    const int n = int(gen.range_int(2, 3));
    // Splitting dies out because a child has at most 0.62 of the radius: from 40 the largest line
    // runs 24.8, 15.4, 9.5, 5.9, and 5.9 is below MIN_SPLIT_RADIUS.
    const float child_r = radius * float(gen.range(0.5, 0.62));
    if (child_r >= MIN_CHILD_RADIUS) {
      for (int k = 0; k < n; ++k) {
        // Parented to the field, not to this rock, which is about to be freed.
        Asteroid* c = f->make_child<Asteroid>();
        c->setup(child_r, color, f, gen);
        Vec3 dir = normalized(normal_vec(gen));
        // A zero draw has no direction; UP keeps the child moving off the centre.
        if (dir == Vec3(0.0f)) dir = UP;
        c->set_world_position(pos + dir * (radius * 0.5f));
        c->set_linear_velocity(vel + dir * float(gen.range(12.0, 26.0)));
      }
    }
  }
  free_later();
}

// ---- registry ----

void Asteroid::on_attach() {
  AsteroidBody::on_attach();
  if (Registry* registry = svc<Registry>()) registry->add_asteroid(this);
}

void Asteroid::on_detach() {
  AsteroidBody::on_detach();
  if (Registry* registry = svc<Registry>()) {
    registry->remove_asteroid(this);
    // Runs for plain rocks as well, so no hazard entry outlives the rock's time in the tree.
    registry->remove_hazard(this);
  }
}

}  // namespace vx
