#include "src/combat/bolt_field.h"

#include <algorithm>

#include "src/data/weapon_data.h"
#include "src/ship/combat_ship.h"

namespace vx {

void BoltField::add(const WeaponData* w, CombatShip* shooter, const Transform& xform,
                    const Vec3& inherit_vel) {
  if (!w) return;
  const Vec3 vel = normalized(xform.forward()) * w->projectile_speed + inherit_vel;
  const float r = std::max(0.6f * w->projectile_size, 0.18f);
  const float hlen =
      std::max(w->projectile_size * clampf(w->projectile_speed / 70.0f, 6.0f, 14.0f), 2.2f * r) *
      0.5f;
  const int faction = shooter ? int(shooter->faction) : -1;
  const size_t i = size_t(count);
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
}

std::vector<Vec3> BoltField::active_snapshot() const {
  return std::vector<Vec3>(_pos.begin(), _pos.begin() + count);
}

}  // namespace vx
