#pragma once
// NetGame: host-authoritative mission replication between co-op host and clients, reached as
// svc<NetGame>().
//
// For now it is the contract's stand-in: while co-op is off every hit is allowed, as the real
// rule has it; while online it gives the answer a test sets. The co-op item fills in the
// host's and clients' rules behind the same name.
#include <cstdint>

#include "engine/core/dict.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/math/math.h"

namespace vx {

class CombatShip;

class NetGame : public Node {
 public:
  NetGame() : Node("NetGame") {}

  // Whether this hit may be applied here (target, shield and hull damage, hit point,
  // attacker). Ships ask before they apply shields and hull.
  bool damage_allowed(CombatShip* target, float shield_damage, float hull_damage,
                      const Vec3& hit_point, CombatShip* attacker) const;

  // Reports a secondary launch (ship, homing target or null) to the co-op peers; the weapon
  // banks call it while online for a ship that is not a replica. The stand-in sends nothing.
  virtual void on_missile_fired(CombatShip* ship, CombatShip* target) {}

  // --- what the mission asks of it ---
  // True on a co-op client (online and not the host).
  bool is_replica() const;
  // False only on a co-op client: single play and the host simulate the mission.
  bool simulates() const { return !is_replica(); }
  // The host always; a client once it has the full state or a snapshot.
  bool is_synced() const { return !is_replica() || stand_in_synced; }
  // When online, starts replicating the mission with root as the object whose co-op hooks it
  // calls. The stand-in notes both.
  void begin_mission(Node* root, int64_t own_ship_id) {
    stand_in_mission_root = root;
    stand_in_own_ship_id = own_ship_id;
  }
  // On the host of a running co-op mission sends the actions to every client; elsewhere
  // nothing. The stand-in sends nothing.
  void broadcast_actions(const Dict& actions) {}
  // The net id of a ship the host simulates; 0 for any other (the stand-in: always 0). Virtual,
  // as the launch report is, so a test's fake can hand out ids and replicas.
  virtual int64_t net_id_of(const CombatShip* ship) const { return 0; }
  // The replica with that net id, or none.
  virtual CombatShip* get_ghost(int64_t net_id) const { return nullptr; }

  // The stand-in's answer while online, for tests of the callers.
  bool stand_in_online_answer = true;
  bool stand_in_synced = true;      // a client's is_synced
  Weak<Node> stand_in_mission_root;  // what begin_mission was given
  int64_t stand_in_own_ship_id = 0;
};

}  // namespace vx
