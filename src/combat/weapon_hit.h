#pragma once
// What one weapon hit does once it has landed: the rule both carriers of bolts share, the
// pooled bolts of BoltField and the node Projectiles (missiles, rockets, torpedoes, the bolts
// of turrets). Each carrier finds what it strikes in its own way (a swept sphere, a box slab,
// a trigger volume); from the contact on, the blast falloff, the damage to a rock and the
// counting of the player's hits are written once, here.
// What it does not do: find the hit, draw the impact, or end the carrier's flight.
#include "engine/math/math.h"

namespace vx {

class AsteroidBody;
class CombatShip;
class Registry;
struct WeaponData;

// One hit, as the carrier saw it.
struct WeaponHit {
  const WeaponData* weapon = nullptr;  // the carrier's record; a hit without one deals nothing
  CombatShip* shooter = nullptr;       // null once the shooter is gone
  int shooter_faction = -1;            // the side a blast spares; -1 spares none
  Vec3 point{0.0f};                    // world contact point, metres
  Vec3 normal{0.0f};                   // hull normal at the contact; zero when unknown
};

// Whether a direct hit on a ship of the shooter's own side counts as one of the player's
// hits. A pooled bolt may strike friends (the player's stray fire) and does not count them;
// a projectile never tests its own side, so it counts every hit it deals.
enum class OwnSideHits { COUNTED, NOT_COUNTED };

// Deals the hit. With a blast radius, every ship within it but the shooter and the shooter's
// side takes the damage scaled by 1 - distance / radius (no hull normal), and `target` is only
// where the blast went off; otherwise `target` (may be null: nothing is dealt) takes the full
// damage at the contact. The blast always counts as a hit; a direct hit counts as own_side
// says. Without a registry a blast damages nothing but still counts.
void deal_ship_hit(Registry* reg, CombatShip* target, const WeaponHit& hit,
                   OwnSideHits own_side);

// A rock hit: the live rock the carrier's own test found first, else the dormant rock of the
// registry's field first met along the carrier's path (start + step, margin metres wide).
struct RockHit {
  AsteroidBody* body = nullptr;  // the live rock found, or null
  Vec3 body_point{0.0f};         // where the path met it
  Vec3 start{0.0f};              // the carrier's path this step, for the dormant rocks
  Vec3 step{0.0f};
  float margin = 0.0f;
  bool dormant_rocks = true;  // false leaves the dormant field out (a cost probe)
  Vec3 dir{0.0f, 0.0f, -1.0f};  // the push on the rock: the carrier's flight direction
};

// Deals the weapon's hull plus shield damage to the rock and counts the player's hit. Answers
// whether a rock was struck, and where in *contact (may be null).
bool deal_rock_hit(Registry& reg, const RockHit& rock, const WeaponHit& hit, Vec3* contact);

// One more of the player's hits in GameState's stats when the shooter is the player.
void count_player_hit(const CombatShip* shooter);

}  // namespace vx
