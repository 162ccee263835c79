// Projectile: what a flying projectile hits (fighters, rocks, torpedoes, capital parts), the
// damage it deals, its impact, fizzle and end, and the return to the pool.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/audio/sound_sink.h"
#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_space.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/particles.h"
#include "engine/render/primitives.h"
#include "src/combat/projectile.h"
#include "src/combat/projectile_pool.h"
#include "src/combat/weapon_hit.h"
#include "src/core/dbg.h"
#include "src/core/event_bus.h"
#include "src/core/registry.h"
#include "src/data/weapon_data.h"
#include "src/effects/asteroid_manager.h"
#include "src/ship/combat_ship.h"
#include "src/ship/guided_missile_pilot.h"
#include "src/ship/ship_part.h"

namespace vx {

namespace {

// Closest approach of a + seg * t (t in 0..1) to c; t = 0 for a segment under 1e-3 m.
float closest_t(const Vec3& a, const Vec3& seg, const Vec3& c) {
  const float len2 = glm::dot(seg, seg);
  if (len2 < 1e-6f) return 0.0f;
  // The clamp keeps the answer on the segment. From a = (0,0,0) with seg = (10,0,0) and c =
  // (4,3,0) it is 40 / 100 = 0.4, so the nearest point is (4,0,0), 3 m from c.
  return std::clamp<float>(glm::dot(c - a, seg) / len2, 0.0f, 1.0f);
}

// Entry parameter of the segment a + d * t (t in 0..1) into the box [lo, hi], or < 0 when it
// misses. An axis along which d is under 1e-7 only checks that a lies within the slab.
float slab_entry(const Vec3& a, const Vec3& d, const Vec3& lo, const Vec3& hi) {
  // Starting the interval at 0..1 limits the line to the segment, so a start inside the box
  // answers 0, which counts as a hit.
  float t0 = 0.0f, t1 = 1.0f;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < 1e-7f) {
      if (a[i] < lo[i] || a[i] > hi[i]) return -1.0f;
      continue;
    }
    float ta = (lo[i] - a[i]) / d[i];
    float tb = (hi[i] - a[i]) / d[i];
    // Travel toward the negative side meets hi before lo. With a = 10, d = -20 and a slab of
    // -2..2, ta is 0.6 and tb 0.4; swapped, the stay inside runs from 0.4 to 0.6 and the entry is
    // 0.4.
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    // The interval is the part of the path inside all slabs seen so far; once it is empty the
    // remaining axes cannot bring it back.
    if (t0 > t1) return -1.0f;
  }
  return t0;
}

}  // namespace

// --- fighters ---

void Projectile::test_fighters(const Vec3& start, const Vec3& step, float dt) {
  Registry* reg = svc<Registry>();
  if (!reg) return;
  const float margin = hit_margin();
  const CombatShip* from = shooter.get();
  CombatShip* best = nullptr;
  // Both tests below answer at most 1, so 2 lets the first hit win the comparison.
  float best_t = 2.0f;
  for (CombatShip* s : reg->ships_near(start, step, margin)) {
    if (s->is_dead || s == from || s->is_capital() || s->warping_in) continue;
    if (int(s->faction) == shooter_faction) continue;  // never the own side
    // Taking the ship's own motion out of the step lets it be tested as if it stood still. A 10 m
    // step toward a ship closing at 60 m/s over 1/60 s becomes 11 m, so the two cannot pass
    // through each other between steps.
    const Vec3 rel = step - s->velocity * dt;
    float t = -1.0f;
    // A zero hit_half means the ship has no box, and the sphere below stands in for it.
    if (s->hit_half != Vec3(0.0f)) {
      const Transform g = s->world_transform();
      const Vec3 a = g.apply_inverse(start);
      // The direction takes the inverse basis without the translation. An affine change of frame
      // leaves the segment parameter as it was, so this t compares directly with those of other
      // ships, boxed or not.
      const Vec3 d = glm::inverse(g.basis) * rel;
      const Vec3 half = s->hit_half + Vec3(margin);
      t = slab_entry(a, d, s->hit_center - half, s->hit_center + half);
    } else {
      const float ct = closest_t(start, rel, s->world_position());
      const float r = s->data ? s->data->radius : s->grid_radius();
      // The sphere is drawn in to nine tenths of the radius before the margin is added: radius 10
      // and margin 0.4 give a reach of 9.4 m.
      if (glm::length(start + rel * ct - s->world_position()) <= 0.9f * r + margin) t = ct;
    }
    if (t >= 0.0f && t < best_t) {
      best_t = t;
      best = s;
    }
  }
  if (!best) return;
  // The contact uses the real step, not the relative one, so it lies on the path the projectile
  // flew in the world.
  Vec3 contact = start + step * best_t;
  Vec3 normal(0.0f);
  const float speed = glm::length(velocity);
  // The hull queries refine the place and normal of a hit already decided. When neither finds a
  // surface, the path point and a zero normal stand and the damage is still dealt.
  HullPoint hp = best->hull_impact(start, start + step, speed);
  // Below 0.1 m/s the direction passed is zero, which also keeps the division away from a zero
  // speed.
  if (!hp) hp = best->hull_surface_near(contact, speed >= 0.1f ? -velocity / speed : Vec3(0.0f));
  if (hp) {
    contact = hp.pos;
    normal = hp.normal;
  }
  damage_fighter(best, contact, normal);
  // This comes after the damage because it ends the flight and may put the node straight back on
  // the free list.
  impact(contact);
}

// Passes the side stored at launch beside the shooter, whose pointer is null once that ship is
// gone. Without a weapon no damage is dealt, though the caller still goes on to impact.
void Projectile::damage_fighter(CombatShip* ship, const Vec3& point, const Vec3& normal) {
  if (!weapon) return;
  deal_ship_hit(svc<Registry>(), ship,
                {.weapon = weapon,
                 .shooter = shooter.get(),
                 .shooter_faction = shooter_faction,
                 .point = point,
                 .normal = normal},
                OwnSideHits::COUNTED);
}

// --- rocks ---

void Projectile::test_asteroids(const Vec3& start, const Vec3& step) {
  Registry* reg = svc<Registry>();
  if (!reg || reg->asteroids().empty()) return;
  const float margin = hit_margin();
  AsteroidBody* best = nullptr;
  float best_t = 2.0f;
  for (AsteroidBody* a : reg->asteroids_near(start, step, margin)) {
    const Vec3 c = a->world_position();
    // Rocks are tested with the plain step, their own motion being left out.
    const float t = closest_t(start, step, c);
    if (glm::length(start + step * t - c) <= a->radius + margin && t < best_t) {
      best_t = t;
      best = a;
    }
  }
  // The record is built even when no body was in reach; body is then null and best_t still 2,
  // which puts body_point two steps ahead. Whether the flight ends rests on the answer of
  // deal_rock_hit.
  const RockHit rock{.body = best,
               .body_point = start + step * best_t,
               .start = start,
               .step = step,
               .margin = margin,
               .dir = flight_dir()};
  Vec3 contact;
  if (!deal_rock_hit(*reg, rock, {.weapon = weapon, .shooter = shooter.get()}, &contact)) return;
  impact(contact);
}

// --- torpedoes (bolts only) ---

void Projectile::test_torpedoes(const Vec3& start, const Vec3& step, float dt) {
  Bullets* bullets = svc<Bullets>();
  if (!bullets) return;
  // hit_margin is at least 0.4, so the reach is 3 m or more.
  const float reach = TORP_HIT_R + hit_margin();
  for (size_t i = 0; i < bullets->torpedoes.size(); ++i) {
    Projectile* t = bullets->torpedoes[i].get();
    if (!t || t == this || !t->active || t->shooter_faction == shooter_faction) continue;
    // The torpedo's motion is taken out as for fighters. The first torpedo in list order within
    // reach is hit, not the nearest.
    const Vec3 rel = step - t->velocity * dt;
    const Vec3 c = t->world_position();
    const float k = closest_t(start, rel, c);
    const Vec3 off = start + rel * k - c;
    if (glm::dot(off, off) > reach * reach) continue;
    count_player_hit(shooter.get());
    t->fizzle();  // takes it off the list we walk: stop here
    // The shot ends silently here instead of through impact, so the fizzle gives the one sound and
    // effect.
    end_flight();
    return;
  }
}

// --- capital parts ---

void Projectile::on_volume_entered(TriggerVolume* volume) {
  // One physics step can report several parts. The first that is hit clears active, and the later
  // events stop here instead of dealing damage again.
  if (!active || !weapon) return;
  auto* entered = dynamic_cast<ShipPart*>(volume);
  if (!entered) return;  // ships and anything else that is not a part
  CombatShip* entered_ship = entered->ship.get();
  if (!entered_ship || entered_ship->warping_in) return;

  const Vec3 pos = world_position();
  const Vec3 dir = flight_dir();
  const float margin = hit_margin();
  ShipPart* armour = nullptr;
  ShipPart* sub = nullptr;
  float armour_d = std::numeric_limits<float>::max();
  float sub_d = std::numeric_limits<float>::max();
  auto consider = [&](ShipPart* p) {
    if (!p || p->part_faction() == shooter_faction) return;
    const Vec3 c = p->world_position();
    const float d = glm::length(c - pos);
    // Armour qualifies by overlap alone, whether or not it is alive; a subsystem must be alive and
    // also close to the flight line.
    if (p->is_armor) {
      if (d < armour_d) {
        armour_d = d;
        armour = p;
      }
      return;
    }
    if (!p->alive) return;
    const Vec3 off = c - pos;
    // Removing the share along dir leaves the sideways distance. For off = (3,0,-10) and dir =
    // (0,0,-1) it is 3 m, so a part with hit_radius 2 and margin 0.4 is passed by.
    const float off_line = glm::length(off - dir * glm::dot(off, dir));
    if (off_line <= p->hit_radius + margin && d < sub_d) {
      sub_d = d;
      sub = p;
    }
  };
  // All overlapped parts compete, not just the one that raised the event, so the order of events
  // within a step does not decide between armour and the subsystem behind it.
  for (const Weak<TriggerVolume>& w : overlapping_volumes())
    consider(dynamic_cast<ShipPart*>(w.get()));
  // The entered part may be missing from the overlaps by now; it is added so that its event is not
  // lost.
  if (!overlaps(entered)) consider(entered);

  ShipPart* chosen = nullptr;
  // An ordinary weapon on line with a subsystem hits it even when armour overlaps too. An
  // anti-capital weapon takes the armour first.
  if (!weapon->anti_capital && sub) {
    chosen = sub;
  } else if (armour) {
    chosen = armour;
  } else if (weapon->anti_capital) {
    // An anti-capital weapon that overlaps no armour looks through the entered ship's whole part
    // list for the nearest armour, and settles for the subsystem if the ship has none.
    float best = std::numeric_limits<float>::max();
    for (const Weak<ShipPart>& w : entered_ship->_parts) {
      ShipPart* p = w.get();
      if (!p || !p->is_armor) continue;
      const float d = glm::length(p->world_position() - pos);
      if (d < best) {
        best = d;
        chosen = p;
      }
    }
    if (!chosen) chosen = sub;
  } else {
    chosen = sub;
  }
  if (!chosen) return;  // nothing qualifies: fly on

  if (chosen->is_armor) {
    // The surface ray: from a little behind the path to 6 m ahead, on that ship's own hull.
    bool found = false;
    Vec3 at(0.0f), nrm(0.0f);
    CombatShip* part_ship = chosen->ship.get();
    PhysicsSpace* space = this->space();
    if (part_ship && space && part_ship->hull_body() && tree()) {
      // The nose may already be inside the hull, so the ray starts two steps and 6 m back: at 300
      // m/s and 1/60 s that is 16 m.
      const float back = glm::length(velocity) * float(tree()->physics_dt()) * 2.0f + 6.0f;
      RayQuery q;
      q.from = pos - dir * back;
      q.to = pos + dir * 6.0f;
      q.mask = HULL_QUERY_LAYER;
      q.hit_bodies = true;
      q.hit_volumes = false;
      const RayHit h = space->cast_ray(q);
      // A hit on another ship's hull in between is dropped; the part is then told of the hit
      // without a point or normal.
      if (h && h.collider.get() == part_ship->hull_body()) {
        found = true;
        at = h.point;
        nrm = normalized(h.normal);
        // The normal is turned to face against the flight, whichever way the surface was wound.
        if (glm::dot(nrm, dir) > 0.0f) nrm = -nrm;
      }
    }
    if (found) chosen->on_projectile_hit(this, &at, &nrm);
    else chosen->on_projectile_hit(this);
  } else {
    chosen->on_projectile_hit(this);
  }
  impact(pos);
}

// A solid body ends the flight with the usual impact effects at the projectile's position; no
// damage is dealt on this path.
void Projectile::on_body_entered(PhysicsBody* body) {
  if (!active || !body) return;
  impact(world_position());
}

// --- impact and end ---

void Projectile::impact(const Vec3& point) {
  if (!active) return;
  const Vec3 dir = flight_dir();
  const WeaponData* w = weapon;
  EventBus* bus = svc<EventBus>();
  // The weapon's blast radius sets the explosion's size when there is one. A primary weapon
  // without a blast matches neither branch and ends without explosion or sound.
  if (w && w->blast_radius > 0.0f) {
    if (bus) bus->emit_explosion(point, w->blast_radius, dir);
    play_sound(this, "explosion", tree() ? tree()->rng().range(0.85, 1.05) : 0.95,
                      -6.0);
  } else if (w && w->kind == WeaponData::Kind::SECONDARY) {
    // A projectile_size of 0.5 gives 3.1; size 2 would give 5.8 and is held to 4.6.
    const float scale =
        w->anti_capital ? 6.5f : std::clamp<float>(2.2f + 1.8f * w->projectile_size, 2.4f, 4.6f);
    if (bus) bus->emit_explosion(point, scale, dir);
    play_sound(this, "explosion", tree() ? tree()->rng().range(0.8, 1.0) : 0.9, -9.0);
  }
  if (player_piloted)
    if (GuidedMissilePilot* pilot = pilot_ctrl.get()) {
      // The link is cut before the call, so the pilot's handler sees a projectile it no longer
      // steers, though one still active until end_flight below.
      pilot_ctrl.reset();
      player_piloted = false;
      pilot->on_missile_end(point);
    }
  end_flight();
}

void Projectile::fizzle() {
  if (!active) return;
  const Vec3 pos = world_position();
  // Calling an empty std::function throws, so an unset puff_maker has to be tested first.
  if (puff_maker) puff_maker(pos);
  play_sound(this, "explosion", tree() ? tree()->rng().range(1.5, 1.7) : 1.6, -16.0);
  end_flight();
}

void Projectile::end_flight() {
  if (!active) return;
  // Cleared before the teardown, so anything that calls back in meanwhile finds the flight over.
  active = false;
  set_physics_enabled(false);
  set_detects_others(false);
  homing_target.reset();
  // A ribbon may have gone with its scene already; its weak link is then null and is skipped.
  for (const Weak<WorldNode>& t : trails_)
    if (WorldNode* n = t.get(); n && trail_release) trail_release(n);
  trails_.clear();
  Bullets* bullets = svc<Bullets>();
  if (bullets) std::erase(bullets->torpedoes, Weak<Projectile>(this));
  if (MeshNode* c = capsule_.get()) c->hide();
  if (WorldNode* b = body_.get()) b->hide();
  if (MeshNode* g = glow_.get()) g->hide();
  if (MeshNode* d = debug_box_.get()) d->hide();
  if (ParticleEmitter* j = jet_.get()) j->set_emitting(false);
  ParticleEmitter* s = smoke_.get();
  // Lingering needs a tree to run the timer; without one the node goes idle at once.
  if (smoke_running_ && s && tree()) {
    // Let the smoke already in the air fade where it is before the node goes idle.
    s->set_emitting(false);
    smoke_running_ = false;
    lingering_ = true;
    // The countdown is kept for the node's next flights: one made per flight would cost an
    // allocation (and a connection) each time a missile ends.
    if (!linger_) {
      linger_ = tree()->create_timer(SMOKE_LINGER, true, true);
      linger_->timeout.connect(this, [this] { finish_end(); });
    } else {
      tree()->restart_timer(linger_, SMOKE_LINGER);
    }
    // The node is not on the free list while it lingers, so take_idle cannot hand it out and pull
    // the smoke away.
    return;
  }
  smoke_running_ = false;
  if (s) s->set_emitting(false);
  finish_end();
}

void Projectile::finish_end() {
  lingering_ = false;
  // The timer can fire after a direct launch has put the node back in flight; hiding and recycling
  // it then would offer a flying missile to the next shot.
  if (active) return;  // relaunched meanwhile
  hide();
  if (Bullets* bullets = svc<Bullets>()) bullets->recycle(this);
}

// --- debug view ---

void Projectile::update_debug_box() {
  const Dbg* dbg = svc<Dbg>();
  const bool on = active && dbg && dbg->enabled;
  MeshNode* box = debug_box_.get();
  if (!on) {
    if (box) box->hide();
    return;
  }
  if (!box) {
    // One material serves the debug boxes of all projectiles; the mesh is built per node, the
    // first time the view is on during a flight.
    static std::shared_ptr<SurfaceMaterial> mat;
    if (!mat) {
      mat = SurfaceMaterial::make();
      mat->unshaded = true;
      mat->albedo_color = DEBUG_BOX_COLOR;
      mat->state.blend = BlendMode::ALPHA;
      mat->state.depth_write = false;
      mat->state.cull = CullMode::NONE;
    }
    auto node = std::make_unique<MeshNode>("DebugBox", Mesh::from_arrays(make_box(box_)));
    node->set_material_override(mat);
    node->set_cast_shadow(false);
    // The mesh is centred on its origin, so half its length moves it behind the nose: a 6 m box
    // covers z from 0 to 6, flight being along -Z.
    node->set_position(Vec3(0.0f, 0.0f, box_.z * 0.5f));
    box = add_child(std::move(node));
    debug_box_ = box;
  }
  box->show();
}

}  // namespace vx
