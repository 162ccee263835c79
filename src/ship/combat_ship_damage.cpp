// CombatShip's shields, hull and damage: the four sectors chosen by where a hit lands, armour
// pierce, collapse lock-outs and regeneration, friendly fire, difficulty, the co-op host's
// say, the hit impulse, beam ticks, and the hull body that shots and the player's ship ray-test.
#include <algorithm>
#include <cmath>

#include "engine/audio/sound_sink.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_space.h"
#include "src/core/event_bus.h"
#include "src/core/game_state.h"
#include "src/core/net.h"
#include "src/core/net_game.h"
#include "src/core/registry.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_effects.h"

namespace vx {

namespace {

bool is_finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool is_easy(const GameState* gs) { return gs && gs->difficulty == "Easy"; }

}  // namespace

CombatShip::Sector CombatShip::sector_at(const Vec3& world_point) const {
  const Vec3 p = world_transform().apply_inverse(world_point);
  if (std::fabs(p.z) >= std::fabs(p.x)) return p.z < 0.0f ? Sector::FRONT : Sector::REAR;
  return p.x > 0.0f ? Sector::RIGHT : Sector::LEFT;
}

bool CombatShip::in_effects_range(const Vec3& point) const {
  if (is_player) return true;
  const Registry* reg = svc<Registry>();
  const CombatShip* player = reg ? reg->player() : nullptr;
  if (!player) return false;
  return glm::length(point - player->world_position()) <= EFFECTS_RANGE;
}

void CombatShip::play(const char* key, double pitch, double volume_db) const {
  play_sound(this, key, pitch, volume_db);
}

void CombatShip::buzz(int ms) const {
  if (Touch* touch = svc<Touch>()) touch->buzz(ms);
}

// --- the damage entries ---

void CombatShip::take_damage(float ds, float dh, const Vec3& hit_pos, CombatShip* attacker,
                             float armor_pierce, const Vec3& hit_normal) {
  if (is_dead || is_shielded()) return;
  // The player's own shots on a friend only show.
  if (attacker && attacker->is_player && !is_player && attacker->faction == faction) {
    friendly_fire_effects(hit_pos, attacker, hit_normal);
    return;
  }
  // The push comes before the co-op question: a refused hit still shoves the ship.
  const bool attacker_alive = attacker && !attacker->is_dead;
  if (attacker_alive) hit_impulse(hit_pos, attacker, ds + dh);
  // Online the host judges every hit.
  if (const Net* net = svc<Net>(); net && net->is_online()) {
    if (const NetGame* ng = svc<NetGame>(); ng && !ng->damage_allowed(this, ds, dh, hit_pos, attacker))
      return;
  }
  // Difficulty.
  if (attacker_alive) {
    if (const GameState* gs = svc<GameState>()) {
      if (attacker->faction == Faction::HOSTILE) {
        ds *= float(gs->enemy_scale);
        dh *= float(gs->enemy_scale);
      } else if (attacker->faction == Faction::FRIENDLY && !attacker->is_player && is_easy(gs)) {
        ds *= 0.5f;
        dh *= 0.5f;
      }
    }
  }
  // Remember the attacker even when the shield takes it all, so a later kill is credited.
  last_attacker = Weak<CombatShip>(attacker);
  // Shield sector first, then armour, then hull.
  const int s = int(sector_at(hit_pos));
  float remaining = dh;
  EventBus* bus = svc<EventBus>();
  const bool in_range = in_effects_range(hit_pos);
  // The sector absorbs; hull damage bleeds through in proportion to what it did not, and
  // piercing damage through in proportion to how depleted it already was.
  if (shield_max > 0.0f && shields[s] > 0.0f) {
    const float f = std::clamp<float>(shields[s] / shield_max, 0.0f, 1.0f);
    const float absorbed = std::min(shields[s], ds);
    shields[s] -= absorbed;
    if (shields[s] <= 0.0f) {
      shields[s] = 0.0f;
      shield_lockout[s] = SHIELD_DOWN_LOCKOUT;
      if (in_range) _shield_collapse_fx(hit_pos);
      if (is_player) buzz(90);
    }
    if (bus) bus->damage_dealt.emit(Weak<CombatShip>(this), absorbed, s);
    if (is_player) play("hit_shield", 1.0, -8.0);
    if (absorbed > 0.0f && in_range) _register_shield_hit(hit_pos, shields[s] / shield_max);
    const float bleed = 1.0f - absorbed / std::max(ds, 0.001f);
    remaining = dh * armor_pierce * (1.0f - f) + dh * (1.0f - armor_pierce) * bleed;
  }
  // The hull.
  if (remaining > 0.0f) {
    hull -= remaining;
    if (bus) bus->damage_dealt.emit(Weak<CombatShip>(this), remaining, s);
    if (is_player) {
      play("hit_hull", 1.0, -4.0);
      buzz(55);
    }
    if (in_range) hull_hit_effects(hit_pos, attacker, hit_normal, dh);
  }
  if (hull <= 0.0f) {
    _die(attacker);
  } else if (!critical_sent_ && hull_fraction() < 0.5f) {
    critical_sent_ = true;
    if (bus) bus->ship_critical.emit(Weak<CombatShip>(this));
  }
}

void CombatShip::friendly_fire_effects(const Vec3& hit_pos, const CombatShip* attacker,
                                       const Vec3& normal) {
  if (!in_effects_range(hit_pos)) return;
  const int s = int(sector_at(hit_pos));
  if (shield_max > 0.0f && shields[s] > 0.0f)
    _register_shield_hit(hit_pos, shields[s] / shield_max);
  else
    hull_hit_effects(hit_pos, attacker, normal, 6.0f);
}

void CombatShip::hull_hit_effects(const Vec3& hit_pos, const CombatShip* attacker,
                                  const Vec3& normal, float hull_damage) {
  ShipEffects* fx = ShipEffects::of(this);
  const Vec3 from_attacker =
      attacker ? normalized(hit_pos - attacker->world_position()) : Vec3(0.0f);
  if (fx) fx->hull_spark(hit_pos, from_attacker);
  Vec3 n = normal;
  if (glm::dot(n, n) <= 0.01f) {
    n = normalized(hit_pos - world_position());
    if (glm::dot(n, n) < 0.5f) n = UP;
  }
  _add_scorch(hit_pos, n, hull_damage);
  if (fx) fx->hull_spark_source(this, hit_pos, n);
}

void CombatShip::hit_impulse(const Vec3& hit_pos, const CombatShip* attacker, float impact) {
  if (is_dead || is_capital() || !attacker) return;
  Vec3 dir = hit_pos - attacker->world_position();
  const float len = glm::length(dir);
  if (len < 0.01f) return;
  dir /= len;
  // Heavier ships barely notice: mass grows with the radius to the power 2.5.
  const float mass = std::pow(std::max(data->radius, 1.0f), 2.5f);
  const float magnitude = std::clamp<float>(impact * HIT_IMPULSE_K / mass, 0.0f, HIT_IMPULSE_MAX);
  if (magnitude < 0.02f) return;
  if (flight_external) {
    // The rails move the ship; the arcade run reads and decays this nudge itself.
    Vec3 flinch(0.0f);
    const Dict& m = meta();
    if (auto it = m.find("flinch"); it != m.end() && it->is_array() && it->size() == 3)
      flinch = Vec3((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>());
    flinch += dir * std::min(magnitude * 0.22f, 3.0f);
    meta()["flinch"] = Dict::array({flinch.x, flinch.y, flinch.z});
  } else {
    velocity += dir * magnitude;
    const Transform& g = world_transform();
    const Vec3 torque = glm::cross(hit_pos - g.origin, dir);
    const float tl = glm::length(torque);
    if (tl > 0.001f) {
      const Vec3 local = glm::transpose(orthonormalized(g.basis)) * (torque / tl);
      angular += local * std::clamp<float>(magnitude * HIT_SPIN_K, 0.0f, HIT_SPIN_MAX);
    }
  }
  if (is_player) {
    const Settings* settings = svc<Settings>();
    if (!settings || settings->camera_shake)
      if (EventBus* bus = svc<EventBus>()) bus->blast_shake.emit(hit_pos, HIT_SHAKE, 40.0f);
  }
}

void CombatShip::beam_damage(float ds, float dh, CombatShip* attacker, const Vec3& at,
                             const Vec3& nrm) {
  if (is_dead) return;
  const bool at_given = at != Vec3(0.0f);
  const Vec3 hit = at_given ? at : world_position();
  const Vec3 part_at = at_given ? at : Vec3(std::numeric_limits<float>::infinity());
  const Vec3 normal = is_finite(nrm) ? nrm : Vec3(0.0f);
  if (attacker && attacker->is_player && attacker->faction == faction) {
    if (is_capital()) {
      // The part shows the hit and deals nothing for the player's own side.
      if (ShipPart* part = route_capital_hit(hit, attacker))
        _part_hit(part, ds, dh, attacker, false, part_at, nrm);
    } else {
      friendly_fire_effects(hit, attacker, normal);
    }
    return;
  }
  if (is_shielded()) return;
  if (is_capital()) {
    if (ShipPart* part = route_capital_hit(hit, attacker))
      _part_hit(part, ds, dh, attacker, false, part_at, nrm);
    else
      take_damage(ds, dh, hit, attacker);
    return;
  }
  take_damage(ds, dh, hit, attacker, 0.5f, normal);
}

void CombatShip::on_kill(CombatShip* victim) {
  if (!is_player) return;
  if (GameState* gs = svc<GameState>()) gs->record_kill();
  buzz(70);
}

// --- regeneration ---

void CombatShip::regenerate_shields(float dt) {
  if (shield_max <= 0.0f) return;
  bool wants = false;
  for (int s = 0; s < 4; ++s) {
    if (shield_lockout[s] > 0.0f) shield_lockout[s] = std::max(shield_lockout[s] - dt, 0.0f);
    if (shield_lockout[s] <= 0.0f && shields[s] < shield_max) wants = true;
  }
  // Full shields are the common case: no service lookup for them.
  if (!wants) return;
  float pool = data->shield_regen * ets_shield * dt;
  if (!is_player && is_easy(svc<GameState>())) pool /= 3.0f;
  // FRONT, REAR, LEFT, RIGHT: the enum's own order.
  for (int s = 0; s < 4 && pool > 0.0f; ++s) {
    if (shield_lockout[s] > 0.0f || shields[s] >= shield_max) continue;
    const float take = std::min(pool, shield_max - shields[s]);
    shields[s] += take;
    pool -= take;
  }
}

// --- the hull body and its rays ---

void CombatShip::build_hull_body(const std::vector<Vec3>& faces) {
  if (hull_body_built_ || faces.size() < 12) return;
  hull_body_built_ = true;
  auto body = std::make_unique<StaticBody>("HullBody");
  body->set_layer(HULL_QUERY_LAYER);
  body->set_mask(0);
  body->set_shape(Shape::triangle_mesh(faces));
  hull_body_ = Weak<StaticBody>(add_child(std::move(body)));
}

HullPoint CombatShip::hull_impact(const Vec3& from, const Vec3& to, float bolt_speed) {
  StaticBody* body = hull_body();
  PhysicsSpace* space = body ? body->space() : nullptr;
  if (!space) return {};
  const Vec3 seg = to - from;
  const float len = glm::length(seg);
  if (len < 0.0001f) return {};
  const Vec3 dir = seg / len;
  // Start a step's travel behind the shot (a fast bolt may already be inside the hull) and
  // reach past the far side of the hit box.
  const float back = bolt_speed * float(tree()->physics_dt()) + std::max(data->radius, 2.0f);
  const float span = 2.0f * glm::length(hit_half) + len;
  RayQuery q;
  q.from = from - dir * back;
  q.to = from + dir * (back + span);
  q.mask = HULL_QUERY_LAYER;
  const RayHit h = space->cast_ray(q);
  if (!h || h.collider.get() != body) return {};
  Vec3 n = normalized(h.normal);
  if (glm::dot(n, dir) > 0.0f) n = -n;
  return {true, h.point, n};
}

HullPoint CombatShip::hull_surface_near(const Vec3& contact, const Vec3& fallback_dir) {
  StaticBody* body = hull_body();
  PhysicsSpace* space = body ? body->space() : nullptr;
  if (!space) return {};
  const Vec3 centre = world_transform().xform(hit_center);
  Vec3 out = contact - centre;
  if (glm::length(out) < 0.01f) out = glm::length(fallback_dir) > 0.1f ? fallback_dir : UP;
  out = normalized(out);
  const float r = std::max({glm::length(hit_half), 1.6f * data->radius, 4.0f});
  RayQuery q;
  q.from = centre + out * r;
  q.to = centre;
  q.mask = HULL_QUERY_LAYER;
  const RayHit h = space->cast_ray(q);
  if (!h || h.collider.get() != body) return {};
  Vec3 n = normalized(h.normal);
  if (glm::dot(n, out) < 0.0f) n = -n;
  return {true, h.point, n};
}

}  // namespace vx
