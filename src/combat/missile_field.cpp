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
  const Vec3 vel =
      inherit_vel - normalized(xform.basis[1]) * 12.0f + normalized(xform.basis[0]) * (side * kick);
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
