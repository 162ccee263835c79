#include "src/combat/projectile.h"

#include <algorithm>

#include "src/combat/projectile_pool.h"
#include "src/data/weapon_data.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_part.h"

namespace vx {

void Projectile::launch(const WeaponData* w, CombatShip* from, const Transform& frame,
                        const Vec3& inherited_vel) {
  weapon = w;
  shooter = from;
  shooter_faction = from ? int(from->faction) : -1;
  homing_target.reset();
  homing_part.reset();
  homing_rate = 0.0f;
  player_piloted = false;
  pilot_ctrl.reset();
  pilot_dir = Vec3(0.0f);
  set_global_transform(frame);
  launch_pos_ = frame.origin;
  life = w ? w->projectile_life : 0.0f;
  const float speed = w ? w->projectile_speed : 0.0f;
  velocity = normalized(frame.forward()) * speed + inherited_vel;
  body_visible_ = true;
  if (w && w->anti_capital) {
    if (Bullets* bullets = svc<Bullets>()) {
      auto& list = bullets->torpedoes;
      if (std::find(list.begin(), list.end(), Weak<Projectile>(this)) == list.end())
        list.push_back(this);
    }
  }
  active = true;
  show();
  set_physics_enabled(true);
}

void Projectile::end_flight() {
  active = false;
  set_physics_enabled(false);
  homing_target.reset();
  Bullets* bullets = svc<Bullets>();
  if (bullets) std::erase(bullets->torpedoes, Weak<Projectile>(this));
  hide();
  if (bullets) bullets->recycle(this);
}

}  // namespace vx
