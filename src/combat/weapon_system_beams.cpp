// The beam banks of WeaponSystem: one shot cycle per bank (charge, spike, drop, fade), the
// trace that finds the first ship under the beam, and the hum.
//
// A shot deals at most one hit: only the spike reaches full intensity, and the hit lands on
// the first spike frame whose trace finds a ship. Once started, a shot runs to its end whether
// the trigger is held or not.
#include <algorithm>
#include <cmath>

#include "engine/audio/sound_player_3d.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_space.h"
#include "src/combat/beam_visual.h"
#include "src/combat/weapon_system.h"
#include "src/core/audio.h"
#include "src/core/game_state.h"
#include "src/core/registry.h"
#include "src/data/weapon_data.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_effects.h"

namespace vx {

namespace {

BeamVisual* visual_of(Node* n) { return dynamic_cast<BeamVisual*>(n); }

// Entry distance of the ray o + d s into the box centre +- half (the ship's own frame); 0 from
// inside, negative on a miss. Along an axis the ray barely moves on, o must lie in the slab.
float ray_box(const Vec3& o, const Vec3& d, const Vec3& centre, const Vec3& half) {
  float enter = 0.0f, leave = std::numeric_limits<float>::infinity();
  for (int a = 0; a < 3; ++a) {
    const float lo = centre[a] - half[a], hi = centre[a] + half[a];
    if (std::fabs(d[a]) < 1e-6f) {
      if (o[a] < lo || o[a] > hi) return -1.0f;
      continue;
    }
    float t0 = (lo - o[a]) / d[a], t1 = (hi - o[a]) / d[a];
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    if (enter > leave) return -1.0f;
  }
  return enter;
}

}  // namespace

// --- the per-frame step ---

void WeaponSystem::advance_beams(double dt) {
  for (PrimaryBank& b : primary_banks)
    if (b.weapon->is_beam) advance_beam(b, dt);
}

bool WeaponSystem::start_beam(PrimaryBank& b) {
  CombatShip* s = ship_.get();
  if (!firing_primary || b.cd > 0.0) return false;
  // One cost per shot, however many slots the bank has: it draws one beam.
  if (!s->spend_weapon_energy(b.weapon->energy_cost)) return false;
  Node* scene = tree() ? tree()->current_scene() : nullptr;
  if (!scene) return false;
  std::unique_ptr<Node> made;
  if (beam_maker) made = beam_maker(b.weapon->color, 0.8f, true);
  if (!made || !visual_of(made.get()))
    made = std::make_unique<ShotBeam>(b.weapon->color, 0.8f, true);
  b.beam_node = scene->add_child(std::move(made));
  b.beam_phase = "charge";
  b.beam_t = 0.0;
  count_shots(1);
  if (!hum_on_) hum(true);
  return true;
}

void WeaponSystem::advance_beam(PrimaryBank& b, double dt) {
  if (b.beam_phase == "idle" && !start_beam(b)) return;
  BeamVisual* beam = visual_of(b.beam_node.get());
  if (!beam) {  // the visual vanished: the shot is over, without a cooldown
    b.beam_phase = "idle";
    b.beam_node.reset();
    hum(false);  // the hum belongs to the shot, which has ended
    return;
  }
  CombatShip* s = ship_.get();
  const WeaponData* w = b.weapon;

  b.beam_t += dt;
  const double t = b.beam_t;
  float intensity = 0.0f;
  if (b.beam_phase == "charge") {
    intensity = 0.25f * float(std::min(t / BEAM_CHARGE, 1.0));
    if (t >= BEAM_CHARGE) {
      b.beam_phase = "spike";
      b.beam_t = 0.0;
      b.beam_spiked = false;
      play("heavy_plasma_shot", 1.0, -6.0);
      beam->fire_pulse();
    }
  } else if (b.beam_phase == "spike") {
    intensity = 1.0f;
    if (t >= BEAM_SPIKE) {
      b.beam_phase = "drop";
      b.beam_t = 0.0;
    }
  } else if (b.beam_phase == "drop") {
    intensity = lerpf(1.0f, 0.25f, float(std::min(t / BEAM_DROP, 1.0)));
    if (t >= BEAM_DROP) {
      b.beam_phase = "fade";
      b.beam_t = 0.0;
    }
  } else {  // "fade"
    const float u = float(std::min(t / BEAM_FADE, 1.0));
    intensity = 0.25f * (1.0f - u) * (1.0f - u);
    if (t >= BEAM_FADE) {
      beam->set_intensity(intensity);
      end_beam(b);
      b.cd = interval(w);
      return;  // no aiming on the last frame
    }
  }
  beam->set_intensity(intensity);

  // Aim from the first slot's hardpoint at the convergence point.
  const Transform g = s->world_transform();
  const Vec3 origin = g.xform(hardpoint(b.slots.empty() ? 0 : b.slots.front()));
  const Vec3 aim = normalized(g.basis * s->gun_aim_local);
  const Vec3 dir = normalized(g.origin + aim * CONVERGE - origin);
  const float reach = w->max_range > 0.0f ? w->max_range : BEAM_REACH;
  const BeamTrace tr = beam_trace(origin, dir, reach);
  beam->aim(origin, tr.point);

  if (intensity < 1.0f || !tr.ship || b.beam_spiked) return;
  b.beam_spiked = true;
  CombatShip* target = tr.ship;
  const bool counts = s->is_player && !target->is_capital() && target->faction != s->faction;
  target->beam_damage(w->damage_shield, w->damage_hull, s, tr.point, tr.normal);
  // A spike on another side's fighter is a hit like a bolt's; capitals count their own.
  if (counts)
    if (GameState* gs = svc<GameState>()) gs->stats.shots_hit += 1;
  if (ShipEffects* fx = ShipEffects::of(this)) {
    fx->beam_impact_burst(tr.point, w->color);
    fx->beam_scorch(tr.point, w->color, 1.3f);
  }
}

void WeaponSystem::end_beam(PrimaryBank& b) {
  if (BeamVisual* beam = visual_of(b.beam_node.get())) beam->stop();
  b.beam_node.reset();
  b.beam_phase = "idle";
  hum(false);
}

void WeaponSystem::end_beams() {
  for (PrimaryBank& b : primary_banks)
    if (b.weapon->is_beam && b.beam_phase != "idle") end_beam(b);
}

void WeaponSystem::hum(bool on) {
  hum_on_ = on;
  SoundPlayer3D* p = hum_.get();
  if (!on) {
    if (p) p->stop();
    return;
  }
  if (!p) {
    p = make_child<SoundPlayer3D>("BeamHum");
    p->set_near_distance(30.0f);
    p->set_far_distance(1500.0f);
    p->set_volume_db(-10.0f);
    if (const Audio* audio = svc<Audio>()) p->set_stream(audio->loop_stream("beam_hum"));
    hum_ = p;
  }
  p->play();
}

// --- the trace ---

WeaponSystem::BeamTrace WeaponSystem::beam_trace(const Vec3& origin, const Vec3& dir,
                                                 float reach) const {
  const CombatShip* shooter = ship_.get();
  BeamTrace out;
  out.point = origin + dir * reach;
  float best = reach;

  // The hull bodies, without the shooter's own.
  if (PhysicsSpace* space = PhysicsSpace::find_for(this)) {
    const StaticBody* own = shooter ? shooter->hull_body() : nullptr;
    const ObjectId skip[1] = {own ? own->id() : ObjectId{}};
    RayQuery q;
    q.from = origin;
    q.to = out.point;
    q.mask = CombatShip::HULL_QUERY_LAYER;
    q.hit_bodies = true;
    q.hit_volumes = false;
    if (own) q.exclude = skip;
    const RayHit h = space->cast_ray(q);
    CombatShip* owner = nullptr;
    for (Node* n = h ? h.collider.get() : nullptr; n && !owner; n = n->parent())
      owner = dynamic_cast<CombatShip*>(n);
    if (owner && owner != shooter) {
      out.ship = owner;
      out.point = h.point;
      best = glm::length(h.point - origin);
      out.normal = glm::dot(h.normal, dir) > 0.0f ? -h.normal : h.normal;
    }
  }

  // Every registered ship's hit box (or sphere), capitals included.
  CombatShip* found = nullptr;
  float found_d = best;
  if (Registry* reg = svc<Registry>()) {
    for (CombatShip* c : reg->ships()) {
      if (c == shooter || c->is_dead || c->warping_in) continue;
      float d;
      if (c->hit_half != Vec3(0.0f)) {
        const Transform g = c->world_transform();
        const Mat3 inv = glm::inverse(g.basis);
        const Vec3 ld = inv * dir;
        const float scale = glm::length(ld);
        // Distances in the ship's frame are carried back to world metres by the scale.
        d = ray_box(inv * (origin - g.origin), ld / scale, c->hit_center, c->hit_half);
        if (d >= 0.0f) d /= scale;
      } else {
        const float r = 0.9f * (c->data ? c->data->radius : 0.0f);
        const Vec3 oc = origin - c->world_position();
        const float bb = glm::dot(oc, dir), cc = glm::dot(oc, oc) - r * r;
        const float disc = bb * bb - cc;
        d = disc >= 0.0f ? std::max(0.0f, -bb - std::sqrt(disc)) : -1.0f;
        // A sphere wholly behind the origin is no hit.
        if (disc >= 0.0f && -bb + std::sqrt(disc) < 0.0f) d = -1.0f;
      }
      if (d >= 0.0f && d < found_d) {
        found_d = d;
        found = c;
      }
    }
  }
  if (found) {
    out.ship = found;
    out.point = origin + dir * found_d;
    out.normal = normalized(out.point - found->world_position());
    if (HullPoint hp = found->hull_impact(origin, origin + dir * (found_d + 4.0f), 0.0f)) {
      out.point = hp.pos;
      out.normal = hp.normal;
    }
  }
  return out;
}

}  // namespace vx
