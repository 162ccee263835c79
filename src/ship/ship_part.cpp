#include "src/ship/ship_part.h"

#include "src/combat/projectile.h"
#include "src/data/weapon_data.h"

namespace vx {

void ShipPart::on_projectile_hit(Projectile* proj, const Vec3* at, const Vec3* nrm) {
  CombatShip* s = ship.get();
  if (!s || !proj || !proj->weapon) return;
  constexpr float INF = std::numeric_limits<float>::infinity();
  const WeaponData& w = *proj->weapon;
  s->_part_hit(this, w.damage_shield, w.damage_hull, proj->shooter.get(), w.anti_capital,
               at ? *at : proj->global_position(), nrm ? *nrm : Vec3(INF));
}

}  // namespace vx
