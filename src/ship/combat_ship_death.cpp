// CombatShip: how ships die. The player's ship only marks itself dead (the mission plays its
// death camera, then asks for begin_player_death_fx); a death-camera ship stops in place; a
// fighter breaks up cinematically with rich effects, else explodes at once and drifts as a
// burning wreck; a capital tumbles with secondary blasts and then breaks apart with a
// shockwave.
#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/registry.h"
#include "src/core/touch.h"
#include "src/effects/fx/fx.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_effects.h"
#include "src/ship/ship_part.h"

namespace vx {

namespace {

// Lengths of 0.0001 or less give the zero vector, so a ship at rest passes no direction instead of
// dividing by zero.
Vec3 dir_or_zero(const Vec3& v) {
  const float l = glm::length(v);
  return l > 0.0001f ? v / l : Vec3(0.0f);
}

}  // namespace

bool CombatShip::rich_fx() const {
  const ShipEffects* fx = ShipEffects::of(this);
  return fx && fx->use_cinematic_fx();
}

// The ship's own velocity goes along with each blast. Without a ShipEffects the call does nothing.
void CombatShip::explode_at(const Vec3& pos, float scale, const Vec3& dir) {
  if (ShipEffects* fx = ShipEffects::of(this)) fx->_on_explosion(pos, scale, dir, velocity);
}

// A random direction: three uniform components, normalised.
static Vec3 random_dir(Rng& rng) {
  // A draw too close to zero has no direction to normalise, so it is thrown away. After eight such
  // draws the result is UP.
  for (int i = 0; i < 8; ++i) {
    const Vec3 v(float(rng.range(-1.0, 1.0)), float(rng.range(-1.0, 1.0)),
                 float(rng.range(-1.0, 1.0)));
    if (glm::length(v) > 0.001f) return normalized(v);
  }
  return UP;
}

void CombatShip::_die(CombatShip* killer) {
  // Both flags are needed: a capital keeps is_dead false through its whole break-up, and only
  // _cap_dying stops a second hit from starting the death again.
  if (is_dead || _cap_dying) return;
  EventBus* bus = svc<EventBus>();
  Registry* reg = svc<Registry>();
  const Weak<CombatShip> self(this), by(killer);
  // The player's ship dies at once: the mission owns what follows.
  if (is_player) {
    is_dead = true;
    in_afterburner = false;
    return;
  }
  // A scripted death plays its cinematic before the ship goes.
  if (death_cinematic) {
    // Neither wreck_ nor _fdying is set on this path, so _death_step leaves the ship where it is.
    // The killer's on_kill is not called here.
    is_dead = true;
    disarmed = true;
    in_afterburner = false;
    velocity *= 0.25f;
    if (bus) bus->ship_destroyed.emit(self, by);
    died.emit(by);
    if (reg) reg->unregister(this);
    return;
  }
  // Capitals break apart over time instead of blowing up.
  if (is_capital()) return start_breakup(killer, true);
  // Everything else explodes now.
  is_dead = true;
  // The death is announced before the cinematic starts, while is_dead is already set, so a
  // listener that calls _die again returns at the first check.
  if (rich_fx()) {
    if (bus) bus->ship_destroyed.emit(self, by);
    died.emit(by);
    if (killer && !killer->is_dead) killer->on_kill(this);
    if (reg) reg->unregister(this);
    return start_cinematic(false);
  }
  const Vec3 pos = world_position();
  const float r = data ? data->radius : 1.0f;
  explode_at(pos, r, dir_or_zero(velocity));
  if (bus) bus->blast_shake.emit(pos, 0.7f, 100.0f);
  if (ShipEffects* fx = ShipEffects::of(this)) fx->ship_chunks(pos, r, velocity);
  if (bus) bus->ship_destroyed.emit(self, by);
  // Outside a tree there is no random source, and the sound falls back to the fixed value 1.0.
  Rng* rng = tree() ? &tree()->rng() : nullptr;
  play("explosion", rng ? rng->range(0.8, 1.2) : 1.0, -2.0);
  died.emit(by);
  // A killer that is gone or already dead gets no credit.
  if (killer && !killer->is_dead) killer->on_kill(this);
  // The ship leaves the registry now, although its node stays in the tree as a wreck for another
  // 3.2 seconds.
  if (reg) reg->unregister(this);
  start_wreck();
}

// Clears invulnerability and empties the hull and every section before _die, so death listeners
// read zeros. A capital already breaking up passes the is_dead check but stops inside _die.
void CombatShip::force_destroy(CombatShip* killer) {
  if (is_dead) return;
  invulnerable = false;
  hull = 0.0f;
  for (auto& [id, hp] : section_hp) hp = 0.0f;
  _die(killer);
}

// --- energy effects ---

void CombatShip::clear_engine_fx() {
  // The handles are weak because a glow or trail node may already be gone. Emptying both lists
  // makes a repeated call do nothing.
  for (const Weak<MeshNode>& w : glows_)
    if (MeshNode* n = w.get()) n->free_later();
  glows_.clear();
  for (Trail& t : _trails)
    if (MeshNode* n = t.node.get()) n->free_later();
  _trails.clear();
}

void CombatShip::remove_energy_fx() {
  if (MeshNode* b = bubble_.get()) b->free_later();
  bubble_.reset();
  clear_engine_fx();
}

// --- the cinematic fighter death and the player's break-up ---

void CombatShip::start_cinematic(bool player_breakup) {
  // This flag is what makes _death_step move and finish the ship; without it a dead ship stays
  // frozen.
  _fdying = true;
  player_fx_ = player_breakup;
  remove_energy_fx();
  disarmed = true;
  const float r = data ? data->radius : 1.0f;
  // Size factor: a radius of 4.5 gives 1.0, a radius of 1.8 or less gives 0.4, and 16.65 or more
  // gives 3.7.
  const float b = std::clamp<float>(r / 4.5f, 0.4f, 3.7f);
  Rng& rng = tree()->rng();
  // Bigger ships take longer to go. A radius of 9 gives b = 2, so the player's break-up lasts 1.8
  // seconds and another ship's 1.4.
  death_life_ = player_breakup ? std::clamp<float>(b * 0.9f, 0.6f, 2.4f) : std::clamp<float>(b * 0.7f, 0.2f, 2.2f);
  death_t_ = 0.0f;
  pop_timer_ = float(rng.range(0.12, 0.3));
  const float sx = player_breakup ? 2.0f : 2.2f, sz = player_breakup ? 2.6f : 3.0f;
  spin_ = Vec3(float(rng.range(-sx, sx)), float(rng.range(-sx, sx)), float(rng.range(-sz, sz)));
  // The random kick comes before the first blast, so the blast direction already includes it.
  velocity += random_dir(rng) * float(rng.range(0.5, 2.5));
  explode_at(world_position(), 0.8f * r, dir_or_zero(velocity));
  if (ShipEffects* fx = ShipEffects::of(this)) fx->hull_fire(this, r);
  play("explosion", rng.range(0.8, 1.05), -4.0);
}

void CombatShip::begin_player_death_fx() {
  // start_cinematic reads the tree's random source, hence the tree check. Without rich effects
  // nothing starts, and the player's ship stays frozen.
  if (_fdying || !rich_fx() || !tree()) return;
  start_cinematic(true);
}

void CombatShip::_death_step(float dt) {
  ++stand_in.death_steps;
  if (wreck_) return wreck_step(dt);
  if (!_fdying) return;  // dead and frozen: the player's ship, a death-camera ship
  SceneTree* t = tree();
  if (!t) return;
  Rng& rng = t->rng();
  death_t_ += dt;
  translate(velocity * dt);
  rotate_local(RIGHT, spin_.x * dt);
  rotate_local(UP, spin_.y * dt);
  rotate_local(Vec3(0, 0, 1), spin_.z * dt);
  const float r = data ? data->radius : 1.0f;
  pop_timer_ -= dt;
  // Small blasts stop 0.08 seconds before the end, leaving a short gap before the final explosion.
  if (pop_timer_ <= 0.0f && death_t_ < death_life_ - 0.08f) {
    pop_timer_ = float(rng.range(0.18, 0.45));
    const Vec3 off(float(rng.range(-1.0, 1.0)), float(rng.range(-1.0, 1.0)),
                   float(rng.range(-1.0, 1.0)));
    // The offset is in the ship's own axes, up to 0.7 radii on each, so the blasts turn with the
    // tumbling hull.
    explode_at(world_transform().xform(off * 0.7f * r), std::max(0.3f * r, 3.0f), Vec3(0.0f));
  }
  if (death_t_ < death_life_) return;
  // Everything below runs once, since clearing the flag makes later steps return early.
  _fdying = false;
  const Vec3 pos = world_position();
  ShipEffects* fx = ShipEffects::of(this);
  const float b = std::clamp<float>(r / 4.5f, 0.4f, 3.7f);
  // Debris is requested while the hull is still visible. If it reports false, plain chunks take
  // its place.
  const bool pieces = fx && fx->ship_debris(visual(), pos, velocity, 1.2f, b, false);
  if (!pieces && fx) fx->ship_chunks(pos, r, velocity);
  set_hull_visible(false);
  if (fx) fx->ship_explosion(pos, r, velocity, data ? data->ship_class : "");
  if (EventBus* bus = svc<EventBus>()) bus->blast_shake.emit(pos, 0.7f, 100.0f);
  play("explosion", rng.range(0.7, 0.95), -1.0);
  // The player's node is kept, only hidden; other ships hand over their hull fire and are freed.
  if (player_fx_) return;
  if (fx) fx->keep_hull_fire(this);
  free_later();
}

// --- the wreck ---

void CombatShip::start_wreck() {
  wreck_ = true;
  // The wreck reuses death_t_ as its own clock, from which wreck_step times the scorching, the
  // dissolve and the removal.
  death_t_ = 0.0f;
  remove_energy_fx();
  in_afterburner = false;
  _ab_level = 0.0f;
  Rng* rng = tree() ? &tree()->rng() : nullptr;
  auto u = [&](double a, double b) { return rng ? float(rng->range(a, b)) : 0.0f; };
  spin_ = Vec3(u(-0.6, 0.6), u(-0.6, 0.6), u(-0.9, 0.9));
}

void CombatShip::wreck_step(float dt) {
  death_t_ += dt;
  translate(velocity * dt);
  rotate_local(RIGHT, spin_.x * dt);
  rotate_local(UP, spin_.y * dt);
  rotate_local(Vec3(0, 0, 1), spin_.z * dt);
  const float t = death_t_;
  // The material swap happens once, at the first step past one second. Later steps only update the
  // materials stored in wreck_mats_.
  if (!wreck_scorched_ && t >= 1.0f) {
    wreck_scorched_ = true;
    const Touch* touch = svc<Touch>();
    wreck_cheap_ = touch && touch->active;
    Diag* diag = svc<Diag>();
    if (diag) diag->mark(wreck_cheap_ ? "wreck_cheap" : "wreck_shader");
    std::shared_ptr<GlslMaterial> shader;
    if (!wreck_cheap_) {
      // One shader instance is shared by all the geometry, so the pieces dissolve together.
      shader = GlslMaterial::load("shaders/wreck");
      shader->set_param("dissolve", 0.0f);
    }
    for_each_geometry(this, [&](GeometryNode& g) {
      if (!wreck_cheap_) {
        g.set_material_override(shader);
        wreck_mats_.emplace_back(Weak<GeometryNode>(&g), shader);
        return;
      }
      auto* m = dynamic_cast<MeshNode*>(&g);
      std::shared_ptr<SurfaceMaterial> base;
      if (m && m->mesh() && m->mesh()->surface_count() > 0)
        base = std::dynamic_pointer_cast<SurfaceMaterial>(m->surface_material(0));
      if (!base) return;
      // The duplicate keeps the scorching on this wreck; writing to the base would recolour
      // whatever else uses that material.
      auto dup = base->duplicate();
      dup->albedo_color = rgb(0.07f, 0.06f, 0.055f);
      g.set_material_override(dup);
      wreck_mats_.emplace_back(Weak<GeometryNode>(&g), dup);
    });
  }
  if (wreck_scorched_) {
    // Dissolve runs from 0 at 1.4 seconds to 1 at 3.2, when the node is freed; at 2.3 it is 0.5.
    const float d = std::clamp<float>((t - 1.4f) / 1.8f, 0.0f, 1.0f);
    // The glow swings between 0 and 1 about once a second, while the factor with d dims the colour
    // to a quarter.
    const float glow = 0.5f + 0.5f * std::sin(6.0f * t);
    const Vec3 cold(0.06f, 0.05f, 0.045f), hot(0.32f, 0.11f, 0.03f);
    const Vec3 c = (cold + (hot - cold) * glow) * (0.25f + 0.75f * (1.0f - d));
    const float k = 0.25f + 0.75f * (1.0f - d);
    for (auto& [node, mat] : wreck_mats_) {
      if (auto* glsl = dynamic_cast<GlslMaterial*>(mat.get())) {
        glsl->set_param("dissolve", d);
      } else if (auto* sm = dynamic_cast<SurfaceMaterial*>(mat.get())) {
        sm->albedo_color = Color(c.x, c.y, c.z, k);
      }
    }
  }
  if (t >= 3.2f) free_later();
}

// --- the capital break-up ---

void CombatShip::begin_capital_breakup(bool emit) {
  if (_cap_dying) return;
  // Blames the last attacker. With emit false, finish_breakup sends no death signals and gives no
  // kill credit.
  start_breakup(last_attacker.get(), emit);
}

void CombatShip::start_breakup(CombatShip* killer, bool emit) {
  SceneTree* t = tree();
  // is_dead stays false until finish_breakup, because _breakup_step does nothing for a dead ship.
  // This method has no guard of its own; both callers check _cap_dying first.
  _cap_dying = true;
  breakup_emit_ = emit;
  last_attacker = Weak<CombatShip>(killer);
  disarmed = true;
  invulnerable = true;
  drift_active = advance = cruise = false;
  if (Registry* reg = svc<Registry>()) reg->unregister(this);
  remove_energy_fx();
  for (const Weak<ShipPart>& w : _parts)
    if (ShipPart* p = w.get()) {
      p->set_detectable(false);
      p->set_layer(0);
      p->abort_beam();
    }
  if (!t) return;
  Rng& rng = t->rng();
  const float r = data ? data->radius : 1.0f;
  death_life_ = float(rng.range(2.5, 4.8));
  death_t_ = 0.0f;
  breakup_intensity_ = float(rng.range(1.7, 2.5));
  // The tumble moves the ship: the game's own source, not the effects'.
  spin_axis_ = Fx::rand_dir(rng);
  spin_speed_ = float(rng.range(0.1, 0.3));
  // The kick grows with size: a radius of 50 gives a factor of 6, so 0.6 to 3 units of speed.
  velocity += Fx::rand_dir(rng) * float(rng.range(0.1, 0.5)) * std::max(0.12f * r, 1.0f);
  const Vec3 pos = world_position();
  explode_at(pos, r * float(rng.range(0.7, 0.95)), dir_or_zero(velocity));
  if (EventBus* bus = svc<EventBus>()) bus->blast_shake.emit(pos, 0.9f, 800.0f);
  if (ShipEffects* fx = ShipEffects::of(this)) fx->hull_fire(this, r);
  play("explosion", rng.range(0.85, 1.05), -2.0);
  // This is an upper limit; the break-up can end with pops unused.
  pops_left_ = int(rng.range_int(12, 20));
  pop_timer_ = float(rng.range(0.2, 0.5));
}

void CombatShip::_breakup_step(float dt) {
  ++stand_in.breakup_steps;
  SceneTree* t = tree();
  if (!t || is_dead) return;
  death_t_ += dt;
  translate(velocity * dt);
  if (spin_speed_ > 0.0f) {
    Transform g = world_transform();
    // Multiplying on the left turns the ship about a fixed world axis, so the tumble does not
    // wander as the hull turns.
    g.basis = basis_from_axis_angle(spin_axis_, spin_speed_ * dt) * g.basis;
    set_world_transform(g);
  }
  pop_timer_ -= dt;
  if (pops_left_ > 0 && pop_timer_ <= 0.0f && death_t_ < death_life_ - 0.1f) {
    --pops_left_;
    pop_timer_ = float(t->rng().range(0.12, 0.3));
    breakup_pop();
  }
  if (death_t_ >= death_life_) finish_breakup();
}

void CombatShip::breakup_pop() {
  Rng& rng = tree()->rng();
  const float r = data ? data->radius : 1.0f;
  // The spread is longest along the ship's Z axis: a radius of 50 allows 45 across, 27.5 up or
  // down and 112 fore or aft.
  const Vec3 off = Vec3(float(rng.range(-0.9, 0.9)), float(rng.range(-0.55, 0.55)),
                        float(rng.range(-1.6, 1.6)) * 1.4f) * r;
  const Transform g = world_transform();
  const Vec3 at = g.xform(off);
  explode_at(at, std::max(r * float(rng.range(0.14, 0.24)), 4.0f), Vec3(0.0f));
  if (rich_fx() && rng.range(0.0, 1.0) < 0.6) {
    Node* scene = tree()->current_scene();
    // Jets point away from the centre; a pop almost at the centre has no clear outward side and
    // takes a random one.
    Vec3 out = glm::length(off) > 0.2f ? normalized(at - g.origin) : Fx::rand_dir();
    out = normalized(out + Fx::rand_dir() * 0.4f);
    const float power = float(rng.range(0.7, 1.1)) * std::clamp<float>(r / 4.5f, 0.4f, 3.7f) * 0.5f;
    if (scene) {
      WorldNode* jet = scene->add_child(Fx::molten_jet(out, power));
      jet->set_world_position(at);
    }
  }
  if (rng.range(0.0, 1.0) < 0.4) play("explosion", rng.range(0.55, 0.85), -10.0);
}

void CombatShip::finish_breakup() {
  is_dead = true;
  Rng& rng = tree()->rng();
  const Vec3 pos = world_position();
  const float r = data ? data->radius : 1.0f;
  EventBus* bus = svc<EventBus>();
  if (bus) bus->blast_shake.emit(pos, 0.8f, 800.0f);
  ShipEffects* fx = ShipEffects::of(this);
  if (fx && fx->ship_debris(visual(), pos, velocity, breakup_intensity_,
                            std::clamp<float>(r / 4.5f, 0.4f, 3.7f), true)) {
    set_hull_visible(false);
  } else {
    explode_at(pos, 1.7f * r, Vec3(0.0f));
    if (fx) fx->ship_chunks(pos, 0.6f * r, velocity);
  }
  // The attacker may have vanished during the break-up; the signals then carry an empty handle and
  // nobody is credited.
  CombatShip* killer = last_attacker.get();
  const Weak<CombatShip> self(this), by(killer);
  if (breakup_emit_) {
    if (bus) bus->ship_destroyed.emit(self, by);
    if (killer && !killer->is_dead) killer->on_kill(this);
  }
  // The order is ship_destroyed, then the shockwave damage, then died.
  shockwave();
  play("explosion", rng.range(0.55, 0.75), -4.0);
  if (breakup_emit_) died.emit(by);
  if (ShipEffects* fx = ShipEffects::of(this)) fx->keep_hull_fire(this);
  free_later();
}

void CombatShip::shockwave() {
  Registry* reg = svc<Registry>();
  if (!reg || !data) return;
  const float radius = 1.5f * data->radius;
  const Vec3 pos = world_position();
  // Targets are collected before any damage, because a ship that dies unregisters itself and would
  // change the list being walked.
  std::vector<Weak<CombatShip>> hit;
  for (CombatShip* s : reg->ships())
    if (s != this && !s->is_dead && glm::length(s->world_position() - pos) < radius)
      hit.emplace_back(s);
  CombatShip* killer = last_attacker.get();
  for (const Weak<CombatShip>& w : hit) {
    CombatShip* s = w.get();
    // An earlier hit in this loop may have killed or removed this one.
    if (!s || s->is_dead) continue;
    // Damage falls off linearly between centres. A radius of 40 reaches 60 units, so a ship 15
    // away gets f = 0.75, which is 195 and 165.
    const float f = 1.0f - glm::length(s->world_position() - pos) / radius;
    s->take_damage(260.0f * f, 220.0f * f, s->world_position(), killer);
  }
}

}  // namespace vx
