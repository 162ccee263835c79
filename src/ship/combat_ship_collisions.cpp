// CombatShip: the contact pass of each physics step, for every ship but capitals. Contacts
// push the ship out, take away the velocity that approaches the other, and turn hard closing
// speeds into hull damage (take_damage, so shielded ships are pushed but never hurt).
//
// Each ship moves itself only, by half a fighter overlap: the other ship resolves its half in
// its own step from what is left then, so two ships 2 m into each other part by 1 m and then
// by 0.5 m. Position and velocity are written once, after all contacts. In a scene with a
// combat director (every battle and mission) fighter contacts are the director's instead,
// resolved after every ship has moved; this push serves scenes without one.
#include <algorithm>
#include <cmath>

#include "engine/physics/physics_body.h"
#include "engine/physics/physics_space.h"
#include "src/core/registry.h"
#include "src/ship/combat_ship.h"

namespace vx {

namespace {

constexpr float SHIP_CLOSING_SAFE = 60.0f;
constexpr float SHIP_CLOSING_K = 0.6f;
constexpr float ROCK_CLOSING_SAFE = 35.0f;
constexpr float ROCK_CLOSING_K = 1.25f;
constexpr float ROCK_BREAK_SPEED = 90.0f;

// Removes the part of vel that runs into the surface of normal n; answers the closing speed
// (0 when not approaching).
float remove_approach(Vec3& vel, const Vec3& n) {
  const float vn = glm::dot(vel, n);
  if (vn >= 0.0f) return 0.0f;
  vel -= n * vn;
  return -vn;
}

}  // namespace

void CombatShip::collision_damage(float closing, float threshold, float factor,
                                  CombatShip* other) {
  if (closing > threshold && !is_shielded())
    take_damage(0.0f, (closing - threshold) * factor, world_position(), other);
}

void CombatShip::_resolve_collisions(float dt) {
  ++stand_in.collision_steps;
  if (is_capital() || !data) return;
  Registry* reg = svc<Registry>();
  if (!reg) return;
  Vec3 pos = world_position();
  Vec3 vel = velocity;
  if (!switches.native_collision) collide_fighters(pos, vel);
  for (CombatShip* cap : reg->capitals()) {
    if (cap == this || cap->is_dead) continue;
    if (is_player && !cap->_hull_tris.empty())
      collide_capital_hull(cap, pos, vel, dt);
    else
      collide_capital_box(cap, pos, vel);
  }
  if (!reg->asteroids().empty()) collide_asteroids(pos, vel);
  if (is_dead) return;  // a contact killed it: the death owns the ship now
  if (pos != world_position()) set_world_position(pos);
  velocity = vel;
}

void CombatShip::collide_fighters(Vec3& pos, Vec3& vel) {
  Registry* reg = svc<Registry>();
  const float r = data->radius;
  // The grid may list a ship more than once; each counts once.
  static std::vector<const CombatShip*> seen;
  seen.clear();
  struct Hit {
    CombatShip* other;
    float closing;
  };
  static std::vector<Hit> hits;
  hits.clear();
  for (CombatShip* o : reg->ships_near(pos, Vec3(0.0f), r + 30.0f)) {
    if (o == this || o->is_dead || !o->data || o->data->is_capital) continue;
    const Vec3 d = pos - o->world_position();
    const float sum = r + o->data->radius;
    const float d2 = glm::dot(d, d);
    if (d2 >= sum * sum || d2 <= 0.000001f) continue;  // most candidates end here
    if (std::find(seen.begin(), seen.end(), o) != seen.end()) continue;
    seen.push_back(o);
    const float dist = std::sqrt(d2);
    const Vec3 n = d / dist;
    pos += n * ((sum - dist) * 0.5f);
    const float closing = remove_approach(vel, n);
    if (closing > SHIP_CLOSING_SAFE) hits.push_back({o, closing});
  }
  // Damage after the walk: a death inside it must not change the list being read.
  for (const Hit& h : hits) collision_damage(h.closing, SHIP_CLOSING_SAFE, SHIP_CLOSING_K, h.other);
}

void CombatShip::collide_capital_box(CombatShip* cap, Vec3& pos, Vec3& vel) {
  if (cap->size_half == Vec3(0.0f)) return;
  const Transform g = cap->world_transform();
  const Mat3 rot = orthonormalized(g.basis);
  const Vec3 local = glm::transpose(rot) * (pos - g.origin) - cap->hit_center;
  const Vec3 box = cap->size_half + Vec3(data->radius);
  Vec3 pen;
  for (int i = 0; i < 3; ++i) {
    pen[i] = box[i] - std::fabs(local[i]);
    if (pen[i] <= 0.0f) return;
  }
  int axis = 0;
  if (pen.y <= pen.x && pen.y <= pen.z) axis = 1;
  else if (pen.z <= pen.x && pen.z <= pen.y) axis = 2;
  const float sign = local[axis] < 0.0f ? -1.0f : 1.0f;
  const Vec3 n = rot[axis] * sign;
  pos += n * pen[axis];
  const float closing = remove_approach(vel, n);
  collision_damage(closing, SHIP_CLOSING_SAFE, SHIP_CLOSING_K, cap);
}

void CombatShip::collide_capital_hull(CombatShip* cap, Vec3& pos, Vec3& vel, float dt) {
  StaticBody* body = cap->hull_body();
  PhysicsSpace* space = body ? body->space() : nullptr;
  if (!space) return;
  const float r = data->radius;
  const float speed = glm::length(vel);
  const float step = speed * dt;
  const Transform g = cap->world_transform();
  if (glm::length(pos - g.origin) > glm::length(cap->size_half) + r + step + 4.0f) return;
  const Mat3 rot = orthonormalized(g.basis);
  const Vec3 local = glm::transpose(rot) * (pos - g.origin) - cap->hit_center;
  const Vec3 grown = cap->size_half + Vec3(r + step + 2.0f);
  for (int i = 0; i < 3; ++i)
    if (std::fabs(local[i]) > grown[i]) return;

  if (speed > 0.0001f) {
    const Vec3 dir = vel / speed;
    RayQuery q;
    q.from = pos - vel * dt;
    q.to = q.from + dir * (step + r);
    q.mask = HULL_QUERY_LAYER;
    const RayHit h = space->cast_ray(q);
    if (h && h.collider.get() == body) {
      Vec3 n = normalized(h.normal);
      if (glm::dot(n, dir) > 0.0f) n = -n;
      pos = h.point + n * r;
      const float closing = remove_approach(vel, n);
      collision_damage(closing, SHIP_CLOSING_SAFE, SHIP_CLOSING_K, cap);
    }
  }
  static const Vec3 PROBES[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& p : PROBES) {
    RayQuery q;
    q.from = pos;
    q.to = pos + p * r;
    q.mask = HULL_QUERY_LAYER;
    const RayHit h = space->cast_ray(q);
    if (!h || h.collider.get() != body) continue;
    const float dist = glm::length(h.point - pos);
    if (dist >= r) continue;
    Vec3 n = normalized(h.normal);
    if (glm::dot(n, p) > 0.0f) n = -n;
    pos += n * (r - dist);
    remove_approach(vel, n);
  }
}

void CombatShip::collide_asteroids(Vec3& pos, Vec3& vel) {
  Registry* reg = svc<Registry>();
  const float r = data->radius;
  static std::vector<const AsteroidBody*> seen;
  seen.clear();
  struct Hit {
    float closing;
    Weak<AsteroidBody> rock;
    Vec3 n;
  };
  static std::vector<Hit> hits;
  hits.clear();
  for (AsteroidBody* rock : reg->asteroids_near(pos, Vec3(0.0f), r + 65.0f)) {
    if (std::find(seen.begin(), seen.end(), rock) != seen.end()) continue;
    seen.push_back(rock);
    const Vec3 d = pos - rock->world_position();
    const float dist = glm::length(d);
    const float sum = r + rock->radius;
    if (dist <= 0.001f || dist >= sum) continue;
    const Vec3 n = d / dist;
    pos += n * ((sum - dist) * 0.7f);
    const float closing = remove_approach(vel, n);
    if (closing > 0.0f) {
      rock->shove(-n * (closing + 20.0f) * r * 0.4f);
      hits.push_back({closing, Weak<AsteroidBody>(rock), n});
    } else {
      rock->shove(-n * 30.0f);
    }
  }
  for (const Hit& h : hits) {
    collision_damage(h.closing, ROCK_CLOSING_SAFE, ROCK_CLOSING_K, nullptr);
    if (h.closing > ROCK_BREAK_SPEED)
      if (AsteroidBody* rock = h.rock.get()) rock->damage(h.closing * 0.4f, pos, -h.n);
  }
}

}  // namespace vx
