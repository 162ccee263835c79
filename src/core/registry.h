#pragma once
// Registry: the live world index of a mission, reached as a service (svc<Registry>()):
// every ship (capital ships also listed apart), decoy flares, asteroids, hazards, the asteroid
// field and the player's ship. It answers faction queries and swept-segment candidate
// queries for weapons, AI pilots and collisions.
//
// It holds handles, not owners: the scene owns the objects, and every list is read through a
// view that skips whatever has been freed, so no caller ever sees a freed object. Ships stay
// listed until they unregister (dying, breaking up, warping out, docking); those of a finished
// mission that never did are skipped once freed.
//
// Caches, each stamped with SceneTree::physics_steps() and rebuilt at most once per physics
// step, on that step's first query:
//   - the faction lists (a ship registered or unregistered mid-step shows there next step);
//   - the ship grid (cell 64 m: non-capital ships, dead and arriving ones included);
//   - the asteroid grid (cell 96 m).
// Objects that move after a rebuild are found where they were at the rebuild.
//
// Lifetime of results: get_by_faction's list holds for the step; ships_near and
// asteroids_near return the grid's one scratch list, valid until the next query of the same
// grid, possibly with an entry more than once. Iterate at once; never keep it.
// Cost: after warm-up, queries allocate nothing.
// Main thread only.
#include <cstdint>
#include <vector>

#include "engine/core/node.h"
#include "src/combat/flare.h"
#include "src/core/asteroid_body.h"
#include "src/core/faction.h"
#include "src/core/live_list.h"
#include "src/util/spatial_hash.h"

namespace vx {

class AsteroidManager;
class CombatShip;

class Registry : public Node {
 public:
  using Faction = vx::Faction;
  static constexpr float SHIP_CELL = 64.0f;
  static constexpr float ASTEROID_CELL = 96.0f;

  Registry();

  // Appends the ship once (and to capitals when its record says so), then announces it with
  // ship_spawned. Registering a listed ship again changes nothing and announces nothing.
  void register_(CombatShip* ship);
  // Takes the ship off ships and capitals; the player handle clears when it was the player.
  // Emits nothing; a ship that is not listed changes nothing.
  void unregister(CombatShip* ship);
  bool is_registered(const CombatShip* ship) const;

  // The player's ship (emits player_set), or null.
  void set_player(CombatShip* ship);
  CombatShip* player() const;

  LiveList<CombatShip> ships() const { return LiveList<CombatShip>(&ships_); }
  LiveList<CombatShip> capitals() const { return LiveList<CombatShip>(&capitals_); }

  // Flares add themselves as they enter the scene and leave as they go.
  void add_flare(Flare* flare);
  void remove_flare(Flare* flare);
  LiveList<Flare> flares() const { return LiveList<Flare>(&flares_); }
  // Ended flares kept for Flare::drop: keep_flare takes one (false once FLARE_POOL_CAP are
  // kept: it frees itself); take_flare hands back a retired one (past the frame it ended in)
  // still in a tree and not being freed, the last kept first, or null.
  static constexpr size_t FLARE_POOL_CAP = 64;
  bool keep_flare(Flare* flare);
  Flare* take_flare();
  size_t kept_flares() const { return flare_free_.size(); }

  // Rocks (and whatever takes their part) add and remove themselves.
  void add_asteroid(AsteroidBody* body);
  void remove_asteroid(AsteroidBody* body);
  void clear_asteroids();
  LiveList<AsteroidBody> asteroids() const { return LiveList<AsteroidBody>(&asteroids_); }

  // Asteroids set up to fly at a target; each adds itself when set up and leaves when done.
  void add_hazard(AsteroidBody* body);
  void remove_hazard(AsteroidBody* body);
  LiveList<AsteroidBody> hazards() const { return LiveList<AsteroidBody>(&hazards_); }

  // The current scene's asteroid field, set by the scene builder; null when there is none.
  Weak<AsteroidManager> asteroid_field;

  // Registered ships of that side that still exist and are not arriving (dead ones stay until
  // they unregister). The same list for the rest of the physics step.
  LiveList<CombatShip> get_by_faction(Faction faction);
  // HOSTILE for a FRIENDLY ship, FRIENDLY for any other side; empty for null.
  LiveList<CombatShip> hostiles_of(const CombatShip* ship);
  // The nearest living hostile (ties keep the earlier entry), or null.
  CombatShip* nearest_hostile(const CombatShip* from);
  // The living hostile whose nose points most directly at target, beyond cos = 0.6 (about
  // 53°); ties keep the earlier entry; null when none points that close.
  CombatShip* attacker_of(const CombatShip* target);

  // Candidates near the segment a -> a + step, grown by margin.
  LiveIds<AsteroidBody> asteroids_near(const Vec3& a, const Vec3& step, float margin);
  // Non-capital ships only; capitals are tested through capitals() and their parts.
  LiveIds<CombatShip> ships_near(const Vec3& a, const Vec3& step, float margin);

  static constexpr float ATTACK_CONE_DOT = 0.6f;

 private:
  int64_t current_step() const;
  void refresh_factions();

  std::vector<Weak<CombatShip>> ships_;
  std::vector<Weak<CombatShip>> capitals_;
  std::vector<Weak<Flare>> flares_;
  std::vector<Weak<Flare>> flare_free_;
  std::vector<Weak<AsteroidBody>> asteroids_;
  std::vector<Weak<AsteroidBody>> hazards_;
  Weak<CombatShip> player_;

  std::vector<Weak<CombatShip>> by_faction_[int(Faction::COUNT_)];
  bool faction_built_[int(Faction::COUNT_)] = {};
  int64_t faction_step_ = -1;

  SpatialHash ship_grid_;
  SpatialHash asteroid_grid_;
  int64_t ship_grid_step_ = -1;
  int64_t asteroid_grid_step_ = -1;

  static const std::vector<Weak<CombatShip>> NO_SHIPS;
};

}  // namespace vx
