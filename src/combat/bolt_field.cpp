/*
 * Keeps all bolts as slots in parallel arrays and draws them through one instanced mesh. Slots
 * below count are live; add() fills the next one and remove() moves the last into the gap, so an
 * index does not name the same bolt for long. step() snapshots the capitals, runs the batch
 * fighter pass, then sweeps the bolts that are left, moves them, drops the spent and uploads the
 * rest. When the batch pass declines, test_fighters does its work bolt by bolt.
 */
#include "src/combat/bolt_field.h"

#include <algorithm>
#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "engine/physics/physics_layers.h"
#include "engine/physics/physics_space.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "native/batch_laws.h"
#include "src/combat/projectile.h"
#include "src/combat/projectile_pool.h"
#include "src/combat/weapon_hit.h"
#include "src/core/ablate.h"
#include "src/core/diag.h"
#include "src/core/native_ext.h"
#include "src/core/registry.h"
#include "src/data/weapon_data.h"
#include "src/effects/asteroid_manager.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_part.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

constexpr const char* BOLT_SHADER = "shaders/bolt";

// A ship a bolt may meet this step at all: still there, alive, not a capital (capitals are
// met through their parts) and not still arriving.
bool fighter_candidate(const CombatShip* s) {
  return s && !s->is_dead && !s->is_capital() && !s->warping_in;
}

}  // namespace

// --- geometry ---

float bolt_sweep_box(const Vec3& p, const Vec3& v, const Vec3& centre, const Vec3& half,
                     float m) {
  // Callers read a result of 0 or more as the fraction of v covered at contact, and a negative one
  // as a miss. The vectors go in by the address of their first component, so Vec3 must stay three
  // packed floats.
  return batch::sweep_box(&p.x, &v.x, &centre.x, &half.x, m);
}

float bolt_sweep_sphere(const Vec3& r, const Vec3& v, float reach) {
  return batch::sweep_sphere(&r.x, &v.x, reach);
}

// --- records ---

BoltField::BoltField(std::string name) : WorldNode(std::move(name)) {}

BoltField::~BoltField() = default;

void BoltField::set_native(std::unique_ptr<NativeMathApi> native) { native_ = std::move(native); }

// Reads the switches once per field. Repeated boltskip= arguments add up, and "all" covers
// fighters, rocks and capitals but not dormant, which has to be named itself.
void BoltField::read_args(const Node* from) {
  if (skip.args_read) return;
  skip.args_read = true;
  const Os* os = from->tree() ? from->tree()->os() : nullptr;
  if (!os) return;
  for (const std::string& arg : os->user_args()) {
    if (arg.rfind("boltskip=", 0) != 0) continue;
    const std::string v = arg.substr(9);
    const bool all = v == "all";
    skip.fighters = skip.fighters || all || v == "fight";
    skip.rocks = skip.rocks || all || v == "ast";
    skip.capitals = skip.capitals || all || v == "cap";
    skip.dormant = skip.dormant || v == "dormant";
  }
}

void BoltField::on_attach() {
  read_args(this);
  // A backend handed over through set_native before attaching is kept.
  if (!native_) native_ = make_native_math();
  if (!batch_.get()) build_batch();
}

void BoltField::build_batch() {
  // instance_xform counts on these sizes: radius 1 and length 10, so half the length is 5.
  auto mesh = Mesh::from_arrays(make_capsule(1.0f, 10.0f, 8, 2));
  if (GlslMaterial::exists(BOLT_SHADER)) {
    mesh->set_surface_material(0, GlslMaterial::load(BOLT_SHADER));
  } else {
    // Without the shader file bolts still show: a bright unlit colour from each instance.
    auto m = SurfaceMaterial::make();
    m->unshaded = true;
    m->vertex_color_as_albedo = true;
    mesh->set_surface_material(0, m);
  }
  InstancedMesh* batch = make_child<InstancedMesh>("Batch", mesh);
  // Bolts fly kilometres from the node's own origin: never cull the batch by its bounds.
  batch->set_extra_cull_margin(16384.0f);
  batch->set_cast_shadow(false);
  // _cap is the room allocated, not the bolts shown; write_batch sets the visible count.
  batch->set_instance_count(_cap);
  batch->set_visible_count(0);
  batch_ = batch;
}

void BoltField::add(const WeaponData* w, CombatShip* shooter, const Transform& xform,
                    const Vec3& inherit_vel) {
  // No record may hold a null weapon, because the step and the drawing use _w without checking.
  if (!w) return;
  const Vec3 vel = normalized(xform.forward()) * w->projectile_speed + inherit_vel;
  const float r = std::max(0.6f * w->projectile_size, 0.18f);
  // Half the drawn length. Size 0.5 at speed 700 gives a factor of 10, so 5 long and hlen 2.5; the
  // 2.2 * r floor keeps slow, tiny bolts longer than they are wide.
  const float hlen =
      std::max(w->projectile_size * std::clamp<float>(w->projectile_speed / 70.0f, 6.0f, 14.0f), 2.2f * r) *
      0.5f;
  // Copied at launch, so the bolt keeps its side after the shooter is gone; -1 means it never had
  // one.
  const int faction = shooter ? int(shooter->faction) : -1;
  const size_t i = size_t(count);
  // The arrays do not shrink when bolts go, so a slot past the live ones is overwritten before any
  // array grows. All nine must stay the same length.
  if (i < _pos.size()) {
    _pos[i] = xform.origin;
    _vel[i] = vel;
    _born[i] = xform.origin;
    _life[i] = w->projectile_life;
    _rad[i] = r;
    _hlen[i] = hlen;
    _faction[i] = faction;
    _w[i] = w;
    _shooter[i] = shooter;
  } else {
    _pos.push_back(xform.origin);
    _vel.push_back(vel);
    _born.push_back(xform.origin);
    _life.push_back(w->projectile_life);
    _rad.push_back(r);
    _hlen.push_back(hlen);
    _faction.push_back(faction);
    _w.push_back(w);
    _shooter.push_back(shooter);
  }
  ++count;
  if (count > _cap) {
    // Grows by at least 128 at a time, so a burst of fire does not resize the batch for every
    // bolt.
    _cap = std::max(count, _cap + 128);
    if (InstancedMesh* batch = batch_.get()) batch->set_instance_count(_cap);
  }
}

std::vector<Vec3> BoltField::active_snapshot() const {
  return std::vector<Vec3>(_pos.begin(), _pos.begin() + count);
}

// Fills the gap with the last live bolt, so the cost does not depend on the count, but order is
// lost. A loop that removes slot i must look at slot i again.
void BoltField::remove(int i) {
  const int last = count - 1;
  if (i != last) {
    const size_t a = size_t(i), b = size_t(last);
    _pos[a] = _pos[b];
    _vel[a] = _vel[b];
    _born[a] = _born[b];
    _life[a] = _life[b];
    _rad[a] = _rad[b];
    _hlen[a] = _hlen[b];
    _faction[a] = _faction[b];
    _w[a] = _w[b];
    _shooter[a] = _shooter[b];
  }
  _shooter[size_t(last)].reset();  // a spare slot holds no handle
  --count;
}

// --- the step ---

void BoltField::on_physics_step(double dt) { step(float(dt)); }

void BoltField::step(float dt) {
  fighter_pass_ran = false;
  if (count == 0) {
    if (InstancedMesh* batch = batch_.get()) batch->set_visible_count(0);
    return;
  }
  if (Diag::off.bolts) return;  // bolts hang still and are not redrawn
  Diag* diag = Diag::PROFILING ? svc<Diag>() : nullptr;
  const double t0 = diag ? steady_ms() : 0.0;

  Registry* reg = svc<Registry>();
  // Capitals that can be met this step.
  capitals_.clear();
  space_ = nullptr;
  if (reg)
    for (CombatShip* c : reg->capitals())
      if (!c->is_dead && !c->warping_in && c->data)
        capitals_.push_back({c->world_position(), c->data->radius});
  // Looked up only when a capital can be met; test_capital_parts gives up without it.
  if (!capitals_.empty()) space_ = PhysicsSpace::find_for(this);
  const Bullets* bullets = svc<Bullets>();
  const bool torps_live = bullets && !bullets->torpedoes.empty();
  const Ablate* ablate = svc<Ablate>();
  const bool collide = !(ablate && ablate->bolt_collide_off);
  // Fighters go first through the batch pass (the extension's or the same law compiled here);
  // the per-bolt sweep below then skips them.
  if (!skip.fighters && collide) fighter_pass_ran = fighter_pass(reg, dt);
  const bool rocks_listed = reg && !reg->asteroids().empty();

  // Each bolt sweeps its step against rocks, capitals and (without the batch pass) fighters.
  for (int i = 0; i < count;) {
    const WeaponData* w = _w[size_t(i)];
    // b.s is the whole displacement of this step, so a fast bolt is tested along its path and
    // cannot jump over a target. The margin is at least 0.4, even for smaller projectiles.
    Sweep b{i, _pos[size_t(i)], _vel[size_t(i)] * dt, std::max(w->projectile_size, 0.4f), dt, w,
            _shooter[size_t(i)].get(), _faction[size_t(i)]};
    bool hit = false;
    if (collide && reg) {
      // The tests stop at the first kind that hits, in this order, and do not compare distances
      // between kinds. Own-side ships are tested separately, and only for the player's bolts.
      if (!skip.fighters && !fighter_pass_ran) hit = test_fighters(reg, b, false);
      if (!hit && b.shooter && b.shooter->is_player) hit = test_fighters(reg, b, true);
      if (!hit && !skip.rocks && rocks_listed) hit = test_rocks(reg, b);
      if (!hit && torps_live) hit = test_torpedoes(b);
      if (!hit && !skip.capitals && !capitals_.empty()) hit = test_capital_parts(b);
    } else if (b.shooter && b.shooter->is_player && reg) {
      // The player's friendly test stays on whatever the switches say.
      hit = test_fighters(reg, b, true);
    }
    if (hit) {
      remove(i);  // the moved bolt is processed next, in this slot
      continue;
    }
    Vec3& p = _pos[size_t(i)];
    p += b.s + SpaceScene::corotate(p, dt);
    float& life = _life[size_t(i)];
    life -= dt;
    // A max_range of 0 or less means no range limit. Age and range are checked after the hit
    // tests, so a bolt can still strike on its last step.
    const float range = w->max_range;
    if (life <= 0.0f || (range > 0.0f && glm::length(p - _born[size_t(i)]) >= range)) {
      remove(i);
      continue;
    }
    ++i;
  }
  // The pointer is good for this step only and is not kept beyond it.
  space_ = nullptr;

  // Upload only after the sweep has dropped the spent bolts.
  write_batch();
  if (diag) diag->prof("bolt", steady_ms() - t0);
}

// --- hit tests ---

bool BoltField::test_fighters(Registry* reg, const Sweep& b, bool friends) {
  CombatShip* best = nullptr;
  // Above any fraction of a step, so the first real contact replaces it.
  float best_t = 2.0f;
  for (CombatShip* f : reg->ships_near(b.p, b.s, b.m)) {
    if (!fighter_candidate(f) || f == b.shooter) continue;
    const bool same = int(f->faction) == b.faction;
    if (same != friends) continue;
    // Works in the fighter's rest frame: a bolt moving 10 this step after a fighter that moves 2
    // the same way sweeps only 8. The fraction found is then applied to the bolt's own path to get
    // the world contact.
    const Vec3 v = b.s - f->velocity * b.dt;
    float t;
    if (f->hit_half != Vec3(0.0f)) {
      const Transform g = f->world_transform();
      const Mat3 inv = glm::inverse(g.basis);
      t = bolt_sweep_box(inv * (b.p - g.origin), inv * v, f->hit_center, f->hit_half, b.m);
    } else {
      // A ship with no hit box is met as a sphere of 0.9 times its radius.
      t = bolt_sweep_sphere(b.p - f->world_position(), v, 0.9f * f->data->radius + b.m);
    }
    if (t >= 0.0f && t < best_t) {  // strictly smaller: the first of equals stays
      best_t = t;
      best = f;
    }
  }
  if (!best) return false;
  fighter_hit(reg, best, b.p + b.s * best_t, b);
  return true;
}

// Returns false when it has not handled the bolts, and step() then falls back to test_fighters.
// When it returns true, bolts that hit are gone and count is already lowered.
bool BoltField::fighter_pass(Registry* reg, float dt) {
  if (!reg) return false;
  FighterPack& f = fighters_;
  f.collect(reg);
  const int m = f.size();
  if (m == 0) return false;
  // Every bolt in one call.
  const int n = count;
  n_pos_.resize(size_t(3 * n));
  n_vel_.resize(size_t(3 * n));
  n_margin_.resize(size_t(n));
  n_fac_.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    const size_t k = size_t(i);
    for (int c = 0; c < 3; ++c) {
      n_pos_[3 * k + size_t(c)] = _pos[k][c];
      n_vel_[3 * k + size_t(c)] = _vel[k][c];
    }
    n_margin_[k] = std::max(_w[k]->projectile_size, 0.4f);
    n_fac_[k] = _faction[k];
  }
  if (native_) {
    native_->bolt_fighter_hits(n_pos_.data(), n_vel_.data(), n_fac_.data(), n_margin_.data(), n,
                               f.pos.data(), f.vel.data(), f.rad.data(), f.fac.data(),
                               f.shapes.data(), m, dt, n_out_);
  } else {
    batch::bolt_fighter_hits(n_pos_.data(), n_vel_.data(), n_fac_.data(), n_margin_.data(), n,
                             f.pos.data(), f.vel.data(), f.rad.data(), f.fac.data(),
                             f.shapes.data(), m, dt, scratch_, n_out_);
  }
  // The result holds n contact points, then n triples whose first value is the fighter index. With
  // n = 4, bolt 1 has its contact at 3 to 5 and its index at 15. A short result is refused before
  // any record has changed, so the fallback starts from intact bolts.
  if (n_out_.size() < size_t(6 * n)) return false;
  // Hits in slot order; the others packed to the front in their order. A fighter killed by an
  // earlier bolt of this step is no longer there: such a bolt is tested again on the fighters
  // still alive, and may meet one behind it.
  bool someone_died = false;
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    const size_t k = size_t(i);
    const float idx = n_out_[3 * (size_t(n) + k)];
    // The index arrives as a float; NaN fails both comparisons and so counts as no hit.
    int j = idx >= 0.0f && idx < float(m) ? int(idx) : -1;  // anything else is none
    Vec3 contact(n_out_[3 * k], n_out_[3 * k + 1], n_out_[3 * k + 2]);
    if (j >= 0 && f.ships[size_t(j)]->is_dead) {
      if (!someone_died) {
        someone_died = true;
        // The mask is needed only after a death, so most steps need not fill it.
        gone_.assign(size_t(m), 0);
      }
      // Marks every dead fighter, not just this one, since others may have died since the last
      // look.
      for (int q = 0; q < m; ++q)
        if (f.ships[size_t(q)]->is_dead) gone_[size_t(q)] = 1;
      float t = 0.0f;
      j = batch::bolt_first_fighter(n_pos_.data(), n_vel_.data(), n_fac_.data(),
                                    n_margin_.data(), i, f.pos.data(), f.vel.data(),
                                    f.rad.data(), f.fac.data(), f.shapes.data(), m, dt,
                                    gone_.data(), t);
      if (j >= 0) contact = _pos[k] + (_vel[k] * dt) * t;
    }
    if (j >= 0) {
      const WeaponData* w = _w[k];
      Sweep b{i, _pos[k], _vel[k] * dt, std::max(w->projectile_size, 0.4f), dt, w,
              _shooter[k].get(), _faction[k]};
      // Packing has written only to slots below k, so the velocity fighter_hit reads at b.i is
      // still this bolt's.
      fighter_hit(reg, f.ships[size_t(j)], contact, b);
      _shooter[k].reset();
      continue;
    }
    // kept never passes i, so a move cannot overwrite a bolt not yet looked at. The source handle
    // is reset, so slots beyond the new count hold none.
    if (kept != i) {
      const size_t a = size_t(kept);
      _pos[a] = _pos[k];
      _vel[a] = _vel[k];
      _born[a] = _born[k];
      _life[a] = _life[k];
      _rad[a] = _rad[k];
      _hlen[a] = _hlen[k];
      _faction[a] = _faction[k];
      _w[a] = _w[k];
      _shooter[a] = _shooter[k];
      _shooter[k].reset();
    }
    ++kept;
  }
  count = kept;
  return true;
}

// Refines the contact in two tries: the bolt's path against the hull, then the hull surface near
// the swept contact. If both fail, the swept contact stands with a zero normal.
void BoltField::fighter_hit(Registry* reg, CombatShip* target, const Vec3& contact,
                            const Sweep& b) {
  const Vec3 vel = _vel[size_t(b.i)];
  const float speed = glm::length(vel);
  const Vec3 back = speed > 0.0f ? -vel / speed : Vec3(0.0f);
  Vec3 at = contact, normal(0.0f);
  HullPoint hp = target->hull_impact(b.p, b.p + b.s, speed);
  if (!hp) hp = target->hull_surface_near(contact, back);
  if (hp) {
    at = hp.pos;
    normal = hp.normal;
  }
  // A bolt whose shooter is gone spares no side with its blast.
  const WeaponHit hit{.weapon = b.w,
                      .shooter = b.shooter,
                      .shooter_faction = b.shooter ? int(b.shooter->faction) : -1,
                      .point = at,
                      .normal = normal};
  deal_ship_hit(reg, target, hit, OwnSideHits::NOT_COUNTED);
}

bool BoltField::test_rocks(Registry* reg, const Sweep& b) {
  AsteroidBody* best = nullptr;
  float best_t = 2.0f;
  for (AsteroidBody* a : reg->asteroids_near(b.p, b.s, b.m)) {
    const float t = bolt_sweep_sphere(b.p - a->world_position(), b.s, a->radius + b.m);
    if (t >= 0.0f && t < best_t) {
      best_t = t;
      best = a;
    }
  }
  const Vec3 vel = _vel[size_t(b.i)];
  // Goes on even when no listed rock was met: best is then null and body_point means nothing, but
  // dormant rocks can still be asked for.
  const RockHit rock{.body = best,
               .body_point = b.p + b.s * best_t,
               .start = b.p,
               .step = b.s,
               .margin = b.m,
               .dormant_rocks = !skip.dormant,
               .dir = glm::dot(vel, vel) <= 0.01f ? Vec3(0.0f, 0.0f, -1.0f) : normalized(vel)};
  return deal_rock_hit(*reg, rock, {.weapon = b.w, .shooter = b.shooter}, nullptr);
}

bool BoltField::test_torpedoes(const Sweep& b) {
  Bullets* bullets = svc<Bullets>();
  if (!bullets) return false;
  for (const Weak<Projectile>& wt : bullets->torpedoes) {
    Projectile* t = wt.get();
    // Only live torpedoes of another faction count; the list holds weak handles, so some may be
    // empty.
    if (!t || !t->active || t->shooter_faction == b.faction) continue;
    const Vec3 v = b.s - t->velocity * b.dt;
    if (bolt_sweep_sphere(b.p - t->world_position(), v, TORP_HIT_R + b.m) < 0.0f) continue;
    count_player_hit(b.shooter);
    t->fizzle();  // may take it off the list: stop walking it now
    return true;
  }
  return false;
}

bool BoltField::test_capital_parts(const Sweep& b) {
  const float step_len = glm::length(b.s);
  bool near = false;
  for (const CapitalSnap& c : capitals_) {
    // Cheap sphere test that spares most bolts the ray. A capital of radius 100 and a step of 10
    // give a reach of 118, compared squared to avoid a root.
    const float reach = c.radius + step_len + 8.0f;
    const Vec3 d = b.p - c.pos;
    if (glm::dot(d, d) <= reach * reach) {
      near = true;
      break;
    }
  }
  if (!near || !space_) return false;
  RayQuery q;
  q.from = b.p;
  q.to = b.p + b.s;
  q.mask = LAYER_CAPITAL_PART;
  q.hit_bodies = false;
  q.hit_volumes = true;
  const RayHit h = space_->cast_ray(q);
  if (!h) return false;
  auto* part = dynamic_cast<ShipPart*>(h.collider.get());
  // A destroyed part does not stop the bolt.
  if (!part || !part->alive) return false;
  const bool player = b.shooter && b.shooter->is_player;
  // The player's bolts can strike parts of his own side; everyone else's pass through theirs.
  if (!player && part->part_faction() == b.faction) return false;
  CombatShip* cap = part->ship.get();
  if (!cap || cap->warping_in) return false;
  Vec3 contact = h.point, normal = h.normal;
  const Vec3 dir = step_len > 0.0001f ? b.s / step_len : normalized(contact - b.p);
  // The ray met the part's volume, so the hull is searched up to 6 units further along the flight
  // for the visible surface. If there is none, the volume contact stays.
  if (HullPoint hp = cap->hull_impact(b.p, contact + dir * 6.0f, b.w->projectile_speed)) {
    contact = hp.pos;
    normal = hp.normal;
  }
  // Anti-capital weapons damage the very part they struck; for others the ship decides which part
  // takes the hit.
  ShipPart* target = b.w->anti_capital ? part : cap->route_capital_hit(contact, b.shooter);
  cap->_part_hit(target, b.w->damage_shield, b.w->damage_hull, b.shooter, b.w->anti_capital,
                 contact, normal);
  return true;
}

// --- drawing ---

Transform BoltField::instance_xform(const Vec3& pos, const Vec3& vel, float r, float hlen) {
  const Vec3 d = glm::dot(vel, vel) <= 0.0001f ? Vec3(0.0f, 0.0f, -1.0f) : normalized(vel);
  // The cross product collapses when the bolt flies nearly along the reference axis, so a steep
  // one is measured against x instead.
  const Vec3 up = std::fabs(glm::dot(d, Vec3(0.0f, 1.0f, 0.0f))) > 0.99f ? Vec3(1.0f, 0.0f, 0.0f)
                                                                         : Vec3(0.0f, 1.0f, 0.0f);
  const Vec3 x = normalized(glm::cross(up, d));
  const Vec3 z = normalized(glm::cross(x, d));
  // The capsule's long axis is y. Its half length of 5 times hlen * 0.2 gives hlen: 2.5 becomes a
  // scale of 0.5.
  return Transform(Mat3(x * r, d * (hlen * 0.2f), z * r), pos);
}

void BoltField::write_batch() {
  InstancedMesh* batch = batch_.get();
  if (!batch) return;
  for (int i = 0; i < count; ++i) {
    const size_t k = size_t(i);
    batch->set_instance_transform(i, instance_xform(_pos[k], _vel[k], _rad[k], _hlen[k]));
    batch->set_instance_color(i, _w[k]->color);
  }
  // Hides the instances past the live bolts, which still hold old transforms.
  batch->set_visible_count(count);
}

}  // namespace vx
