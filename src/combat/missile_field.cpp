/*
 * Flies the field's homing missiles as one batch held in parallel arrays, where the slots below
 * count are live. add fills the next slot; each physics step then copies the state into flat
 * scratch arrays, has the native library steer and move the missiles, sweeps their new paths
 * against the fighters, detonates or keeps each one, and redraws the two instanced batches. The
 * order matters: hits are tested from the positions just flown to, and drawing needs the packed
 * arrays and the final count.
 */
#include "src/combat/missile_field.h"

#include <algorithm>

#include "src/data/weapon_data.h"
#include "src/ship/combat_ship.h"

namespace vx {

void MissileField::add(const WeaponData* w, CombatShip* shooter, const Transform& xform,
                       const Vec3& inherit_vel, CombatShip* homing) {
  if (!w) return;
  // Off the rail with a sideways kick before the motor lights.
  Rng* rng = tree() ? &tree()->rng() : nullptr;
  const float side = rng && rng->chance(0.5) ? -1.0f : 1.0f;
  const float kick = rng ? float(rng->range(6.0, 9.0)) : 7.5f;
  // In the launch frame the missile drops at 12 m/s and slides 6 to 9 m/s to either side; without
  // a tree it slides 7.5 m/s along +X.
  const Vec3 vel =
      inherit_vel - normalized(xform.basis[1]) * 12.0f + normalized(xform.basis[0]) * (side * kick);
  // These are single values that missile_homing applies to the whole batch, so the latest add sets
  // them for every missile in flight. A 280 m/s weapon gives an acceleration of 200 m/s².
  _max_speed = w->projectile_speed;
  _accel = w->projectile_speed / 1.4f;
  _homing_rate = w->turn_rate;
  const size_t i = size_t(count);
  if (i >= _pos.size()) {
    const size_t n = i + 1;
    _pos.resize(n);
    _vel.resize(n);
    _life.resize(n);
    _ignite.resize(n);
    _fac.resize(n);
    _margin.resize(n);
    _w.resize(n);
    _shooter.resize(n);
    _target.resize(n);
  }
  _pos[i] = xform.origin;
  _vel[i] = vel;
  _life[i] = w->projectile_life;
  _ignite[i] = 0.5f;
  _fac[i] = shooter ? int(shooter->faction) : -1;
  _margin[i] = std::max(w->projectile_size, 0.4f);
  _w[i] = w;
  _shooter[i] = shooter;
  _target[i] = homing;
  ++count;
}

std::vector<Vec3> MissileField::snapshot_pos() const {
  return std::vector<Vec3>(_pos.begin(), _pos.begin() + count);
}

std::vector<Vec3> MissileField::snapshot_vel() const {
  return std::vector<Vec3>(_vel.begin(), _vel.begin() + count);
}

}  // namespace vx

// --- the batched step, hits and drawing ---

#include "engine/audio/sound_sink.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/combat/projectile.h"
#include "src/combat/projectile_pool.h"
#include "src/core/event_bus.h"
#include "src/core/native_ext.h"
#include "src/core/registry.h"

namespace vx {

namespace {

// The exhaust and drawing axes of a flight direction.
void flight_axes(const Vec3& vel, Vec3& d, Vec3& bx, Vec3& by) {
  // Normalising a zero velocity would give NaN axes, so at 0.1 m/s or less the missile points
  // along -Z.
  d = glm::dot(vel, vel) > 0.01f ? glm::normalize(vel) : Vec3(0.0f, 0.0f, -1.0f);
  // Within about 8° of vertical the cross product with Y shrinks towards zero, so X takes its
  // place.
  const Vec3 up = std::abs(glm::dot(d, Vec3(0, 1, 0))) > 0.99f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
  bx = glm::normalize(glm::cross(up, d));
  by = glm::normalize(glm::cross(d, bx));
}

float frand(Rng* rng, float lo, float hi) { return rng ? float(rng->range(lo, hi)) : 0.5f * (lo + hi); }

}  // namespace

MissileField::MissileField(std::string name) : WorldNode(std::move(name)) {
  auto body_mat = SurfaceMaterial::make();
  body_mat->albedo_color = rgb(0.62f, 0.65f, 0.7f);
  body_mat->metallic = 0.6f;
  body_mat->roughness = 0.4f;
  bodies_ = make_child<InstancedMesh>(
      "Bodies", Mesh::from_arrays(make_capsule(1.0f, 4.0f, 8, 1), body_mat));
  // The motor glow is the pooled missiles' own, in the exhaust tint.
  auto glow_mat = Projectile::_glow_mat(EXHAUST_TINT);
  glows_ = make_child<InstancedMesh>("Glows", Mesh::from_arrays(make_quad(Vec2(2.0f)), glow_mat));
  for (InstancedMesh* b : {bodies_, glows_}) {
    b->set_extra_cull_margin(16384.0f);
    b->set_cast_shadow(false);
    b->set_visible_count(0);
  }
}

MissileField::~MissileField() = default;

void MissileField::set_native(std::unique_ptr<NativeMathApi> native) { native_ = std::move(native); }

void MissileField::on_attach() {
  if (!native_) native_ = make_native_math();
}

void MissileField::grow_batches() {
  if (count <= _cap) return;
  _cap = std::max(count, _cap + CAPACITY_STEP);
  bodies_->set_instance_count(_cap);
  glows_->set_instance_count(_cap);
}

void MissileField::on_physics_step(double step) {
  const float dt = float(step);
  grow_batches();
  if (count == 0) {
    bodies_->set_visible_count(0);
    glows_->set_visible_count(0);
    return;
  }
  if (!native_) return;
  const Registry* reg = svc<Registry>();
  const int n = count;
  pos_.resize(size_t(3 * n));
  vel_.resize(size_t(3 * n));
  tpos_.resize(size_t(3 * n));
  tvel_.resize(size_t(3 * n));
  has_.resize(size_t(n));
  life_.resize(size_t(n));
  ign_.resize(size_t(n));
  margin_.resize(size_t(n));
  fac_.resize(size_t(n));
  // Targets, and the flares that take them away for good.
  for (int i = 0; i < n; ++i) {
    const size_t k = size_t(i);
    CombatShip* t = _target[k].get();
    // A missing or dead target, or no registry, means unguided flight for this step but leaves the
    // handle alone; only a flare of another side within DECOY_R clears it.
    if (t && !t->is_dead && reg) {
      for (Flare* f : reg->flares()) {
        if (int(f->faction) == _fac[k]) continue;
        if (glm::distance(f->world_position(), _pos[k]) < DECOY_R) {
          _target[k] = Weak<CombatShip>();
          t = nullptr;
          break;
        }
      }
    } else {
      t = nullptr;
    }
    const Vec3 tp = t ? t->world_position() : _pos[k];
    const Vec3 tv = t ? t->velocity : Vec3(0.0f);
    for (int c = 0; c < 3; ++c) {
      pos_[3 * k + size_t(c)] = _pos[k][c];
      vel_[3 * k + size_t(c)] = _vel[k][c];
      tpos_[3 * k + size_t(c)] = tp[c];
      tvel_[3 * k + size_t(c)] = tv[c];
    }
    has_[k] = t ? 1 : 0;
    life_[k] = _life[k];
    ign_[k] = _ignite[k];
    margin_[k] = _margin[k];
    fac_[k] = _fac[k];
  }
  // Flight.
  native_->missile_homing(pos_.data(), vel_.data(), tpos_.data(), tvel_.data(), has_.data(),
                          life_.data(), ign_.data(), n, _homing_rate, _max_speed, _accel, dt, out_);
  if (out_.size() < size_t(9 * n)) return;
  for (int i = 0; i < n; ++i) {
    const size_t k = size_t(i);
    const float* o = out_.data() + 9 * k;
    _pos[k] = Vec3(o[0], o[1], o[2]);
    _vel[k] = Vec3(o[3], o[4], o[5]);
    _life[k] = o[6];
    _ignite[k] = o[7];
    // The scratch copies must follow, or the hit sweep would start from where the missile was
    // before this step.
    for (int c = 0; c < 3; ++c) {
      pos_[3 * k + size_t(c)] = _pos[k][c];
      vel_[3 * k + size_t(c)] = _vel[k][c];
    }
  }
  // Hits on the fighters along the path each missile flies next.
  fighters_.collect(reg);
  const int m = fighters_.size();
  // Cleared so that a step without fighters cannot read the previous step's hits.
  hits_.clear();
  if (m > 0) {
    native_->bolt_fighter_hits(pos_.data(), vel_.data(), fac_.data(), margin_.data(), n,
                               fighters_.pos.data(), fighters_.vel.data(), fighters_.rad.data(),
                               fighters_.fac.data(), fighters_.shapes.data(), m, dt, hits_);
  }
  const bool hits_ok = hits_.size() >= size_t(6 * n);
  // Detonations, exhaust, and packing the survivors to the front in order.
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    const size_t k = size_t(i);
    int j = -1;
    if (hits_ok) {
      // Contact points fill the first 3n floats, and triples starting with the fighter index fill
      // the next 3n: with n = 4, missile 1 has its contact at 3 to 5 and its index at 15.
      const float idx = hits_[3 * (size_t(n) + k)];
      j = idx >= 0.0f && idx < float(m) ? int(idx) : -1;  // anything else counts as none
    }
    // The hit is checked before the lifetime, so a missile that expires in this step can still
    // deal its damage.
    if (j >= 0) {
      detonate(i, Vec3(hits_[3 * k], hits_[3 * k + 1], hits_[3 * k + 2]), fighters_.ships[size_t(j)]);
      continue;
    }
    if (_life[k] <= 0.0f) {
      detonate(i, _pos[k], nullptr);
      continue;
    }
    emit_exhaust(i, dt);
    // kept never passes i, so a copy lands only on a slot already handled. If missile 1 of 0 to 3
    // is spent, 2 moves to 1 and 3 to 2.
    keep(i, kept++);
  }
  count = kept;
  draw();
}

// Each per-missile array has to be copied here and resized in add, or a survivor would take on
// values of a spent missile.
void MissileField::keep(int from, int to) {
  if (from == to) return;
  const size_t a = size_t(from), b = size_t(to);
  _pos[b] = _pos[a];
  _vel[b] = _vel[a];
  _life[b] = _life[a];
  _ignite[b] = _ignite[a];
  _fac[b] = _fac[a];
  _margin[b] = _margin[a];
  _w[b] = _w[a];
  _shooter[b] = _shooter[a];
  _target[b] = _target[a];
}

void MissileField::detonate(int i, const Vec3& at, CombatShip* ship) {
  const size_t k = size_t(i);
  const WeaponData* w = _w[k];
  // Damage comes before the no_visual exit, so that switch removes only the explosion and its
  // sound. A missile that runs out of life passes a null ship and hurts nobody here.
  if (ship && w)
    ship->take_damage(w->damage_shield, w->damage_hull, at, _shooter[k].get(), w->armor_pierce);
  if (CombatShip::switches.no_visual || !w) return;
  if (EventBus* bus = svc<EventBus>())
    bus->emit_explosion(at, std::clamp(2.2f + 1.8f * w->projectile_size, 2.4f, 4.6f), Vec3(0, 1, 0));
  Rng* rng = tree() ? &tree()->rng() : nullptr;
  play_sound(this, "explosion", frand(rng, 0.8f, 1.0f), -9.0);
}

void MissileField::emit_exhaust(int i, float dt) {
  const size_t k = size_t(i);
  if (_ignite[k] > 0.0f) return;  // the motor is not lit yet
  Bullets* bullets = svc<Bullets>();
  if (!bullets) return;
  Rng* rng = tree() ? &tree()->rng() : nullptr;
  Vec3 d, bx, by;
  flight_axes(_vel[k], d, bx, by);
  const Vec3 rear = _pos[k] - d * 0.95f;
  // Where the tail was one step ago at the current velocity; the smoke is strung between the two
  // points, so a fast missile still leaves a continuous trail.
  const Vec3 prev = rear - _vel[k] * dt;
  for (int j = 0; j < 2; ++j) {
    const Vec3 v = -d * JET_SPEED * frand(rng, 0.7f, 1.0f) + bx * frand(rng, -2.0f, 2.0f) +
                   by * frand(rng, -2.0f, 2.0f);
    bullets->emit_exhaust(rear, v, 0.16f, PUFF_SIZE * 0.45f, 0.05f, rgb(1.0f, 0.95f, 0.82f, 0.9f));
  }
  const int puffs = smoke_puffs(glm::length(prev - rear));
  for (int j = 0; j < puffs; ++j) {
    const Vec3 at = rear + (prev - rear) * (float(j) / float(puffs));
    const Vec3 v = -d * frand(rng, 0.3f, 1.0f) + bx * frand(rng, -0.5f, 0.5f) + by * frand(rng, -0.5f, 0.5f);
    bullets->emit_exhaust(at, v, PUFF_LIFE, PUFF_SIZE * 1.5f, 1.7f, rgb(0.55f, 0.78f, 1.0f, 0.34f));
  }
}

// A missile at 300 m/s covers 5 m in a step of 1/60 s, which gives 7 puffs; beyond 12.8 m the cap
// of 16 widens the spacing.
int MissileField::smoke_puffs(float path_length) {
  return std::clamp(int(std::ceil(path_length / 0.8f)), 3, 16);
}

void MissileField::draw() {
  Rng* rng = tree() ? &tree()->rng() : nullptr;
  for (int i = 0; i < count; ++i) {
    const size_t k = size_t(i);
    Vec3 d, x, z;
    flight_axes(_vel[k], d, x, z);
    // flight_axes returns d x bx as its third axis, which would mirror a basis that has d as its Y
    // column, so the axis is computed again with the opposite sign.
    z = glm::normalize(glm::cross(x, d));
    bodies_->set_instance_transform(i, Transform(Mat3(x * 0.18f, d * 0.42f, z * 0.18f), _pos[k]));
    // A zero scale hides the glow before ignition while keeping glow and body at the same index.
    const float glow = _ignite[k] > 0.0f ? 0.0f : 0.85f + frand(rng, 0.0f, 0.45f);
    glows_->set_instance_transform(i, Transform(Mat3(glow), _pos[k] - d * 0.85f));
  }
  bodies_->set_visible_count(count);
  glows_->set_visible_count(count);
}

}  // namespace vx
