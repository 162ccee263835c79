#pragma once
// Bullets: the projectile service, reached as svc<Bullets>(). Every shot of the game passes
// through spawn, which routes it to one of three simulations: unguided gun bolts to the
// scene's bolt field, single homing missiles to the batched missile field while the developer
// switch use_missile_field asks for it, and everything else to a pooled Projectile.
//
// It keeps the pool of projectile nodes (a last-in, first-out free list of Weak handles, so a
// node freed with its scene is skipped, never touched), the list of live torpedoes that guns
// can shoot down, the countermeasure diversion, and the four per-scene nodes "Bolts",
// "Missiles", "Exhaust" and "Projectiles". Each of those is made on first need under the
// current scene and made again whenever the remembered one is gone or no longer a child of
// the current scene, so every scene gets its own set and the old set goes with the old scene.
//
// What it does not do: fly anything (the fields and projectiles do), or free a projectile
// (projectiles live under "Projectiles" and go with their scene).
// Main thread only; called from the callers' frame and physics steps.
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/math/math.h"

namespace vx {

class BoltField;
class CombatShip;
class ExhaustField;
class MissileField;
class Projectile;
class ShipPart;
class WorldNode;
struct WeaponData;

class Bullets : public Node {
 public:
  Bullets() : Node("Bullets") {}

  // Fires one shot: a pooled Projectile for a missile, rocket or torpedo (or for a gun given
  // a homing target), or null when a field took the shot or there is no current scene.
  // launch's -Z axis is the firing direction; inherited_vel in m/s (turrets pass zero). The
  // homing fields are set after the projectile's launch, and a launch at the player's ship
  // emits incoming_missile.
  Projectile* spawn(const WeaponData* weapon, CombatShip* shooter, const Transform& launch,
                    const Vec3& inherited_vel, CombatShip* homing_target = nullptr,
                    ShipPart* homing_part = nullptr);

  // Hidden idle projectiles under "Projectiles" until the free list holds n (the mission
  // start asks for 64, so the first salvos create nothing).
  void prewarm(int n);
  // Back onto the free list, unless it is already there.
  void recycle(Projectile* p);

  // Countermeasure: up to largest projectiles in flight homing on target, of another side,
  // within range metres of from, nearest first, lose their target; returns how many did.
  // Missile-field missiles are not touched (flares decoy those).
  int divert_incoming(CombatShip* target, const Vec3& from, float range, int largest);

  // An exhaust puff (position, velocity in m/s, life in s, size and growth in m, colour)
  // through the scene's exhaust field.
  void emit_exhaust(const Vec3& position, const Vec3& velocity, float life, float size,
                    float growth, const Color& color);

  // Live bolts of the scene's bolt field plus pooled projectiles in flight (missile-field
  // missiles are not counted).
  int active_count() const;
  // The pooled projectiles in flight; the pointers hold for the current step.
  std::vector<Projectile*> active_missiles() const;
  // Developer overlays and benchmarks; empty when the field does not exist.
  std::vector<Vec3> bolt_snapshot() const;
  std::vector<Vec3> missile_pos_snapshot() const;
  std::vector<Vec3> missile_vel_snapshot() const;

  // Forgets the free list, the torpedo list and the four scene nodes (they belong to the old
  // scene and go with it); total_created stays. Every mission start calls it before prewarm.
  void reset();

  // Projectile nodes ever created; never reset.
  int total_created = 0;
  // Live anti-capital projectiles; each adds itself at launch and removes itself at its end.
  std::vector<Weak<Projectile>> torpedoes;
  // Route single homing missiles to the missile field. Developer scenes set it; every
  // mission start clears it.
  bool use_missile_field = false;

  // The current scene's nodes, made when missing; null without a current scene.
  BoltField* bolt_field();
  MissileField* missile_field();
  ExhaustField* exhaust_field();
  WorldNode* projectile_root();

  // The free list as it stands (tests look at its order and its stale entries).
  const std::vector<Weak<Projectile>>& free_list() const { return free_; }

 private:
  // divert_incoming's candidates, kept so that a countermeasure allocates nothing.
  struct Incoming {
    float d;
    Projectile* p;
  };
  std::vector<Incoming> incoming_;
  Projectile* take_idle(const WeaponData* weapon);
  // The remembered node when it is still a child of the current scene, else null.
  template <class T>
  T* current(const Weak<T>& slot) const;
  template <class T>
  T* ensure(Weak<T>& slot, const char* name);

  std::vector<Weak<Projectile>> free_;
  Weak<WorldNode> container_;
  Weak<BoltField> bolts_;
  Weak<MissileField> missiles_;
  Weak<ExhaustField> exhaust_;
};

}  // namespace vx
