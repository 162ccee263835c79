/*
 * Turns a contact already found into damage and the player's hit count. Ship hits split into blast
 * and direct damage, rock hits into live and dormant rocks, and each path that counts ends in
 * count_player_hit.
 */
#include "src/combat/weapon_hit.h"

#include "engine/core/scene_tree.h"
#include "src/core/asteroid_body.h"
#include "src/core/game_state.h"
#include "src/core/registry.h"
#include "src/data/weapon_data.h"
#include "src/effects/asteroid_manager.h"
#include "src/ship/combat_ship.h"

namespace vx {

void deal_ship_hit(Registry* reg, CombatShip* target, const WeaponHit& hit,
                   OwnSideHits own_side) {
  const WeaponData* w = hit.weapon;
  if (!w) return;
  if (w->blast_radius > 0.0f) {
    if (reg) {
      for (CombatShip* s : reg->ships()) {
        // Sparing the shooter separately matters when shooter_faction is -1 and matches no side.
        if (s == hit.shooter || int(s->faction) == hit.shooter_faction) continue;
        const float d = glm::length(s->world_position() - hit.point);
        if (d > w->blast_radius) continue;
        // With a 100 m radius, a ship 25 m away takes 0.75 of the damage and one at the rim none;
        // armor_pierce is not scaled.
        const float f = 1.0f - d / w->blast_radius;
        s->take_damage(w->damage_shield * f, w->damage_hull * f, hit.point, hit.shooter,
                       w->armor_pierce);
      }
    }
    count_player_hit(hit.shooter);
    return;
  }
  if (!target) {
    count_player_hit(hit.shooter);
    return;
  }
  target->take_damage(w->damage_shield, w->damage_hull, hit.point, hit.shooter, w->armor_pierce,
                      hit.normal);
  if (own_side == OwnSideHits::COUNTED || int(target->faction) != hit.shooter_faction)
    count_player_hit(hit.shooter);
}

bool deal_rock_hit(Registry& reg, const RockHit& rock, const WeaponHit& hit, Vec3* contact) {
  const float amount = hit.weapon ? hit.weapon->damage_hull + hit.weapon->damage_shield : 0.0f;
  Vec3 at;
  if (rock.body) {
    at = rock.body_point;
    rock.body->damage(amount, at, rock.dir);
  } else {
    // A miss returns before the count and leaves *contact unwritten.
    if (!rock.dormant_rocks) return false;
    AsteroidManager* field = reg.asteroid_field.get();
    if (!field) return false;
    // The live rock had precedence, so the field is swept only without one.
    const AsteroidManager::SegmentHit h = field->sweep_segment(rock.start, rock.step, rock.margin);
    if (!h) return false;
    at = h.point;
    field->hit_dormant(h.index, amount, at, rock.dir);
  }
  count_player_hit(hit.shooter);
  if (contact) *contact = at;
  return true;
}

void count_player_hit(const CombatShip* shooter) {
  if (!shooter || !shooter->is_player) return;
  if (GameState* gs = svc<GameState>()) gs->stats.shots_hit += 1;
}

}  // namespace vx
