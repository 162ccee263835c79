#pragma once
// Spawner: the ship factory. Every mode turns a ship id and its spawn options into a live,
// equipped ship through spawn(): the ship is created, given its settings, added under root
// (which builds it), placed, and its components are attached under their fixed names.
//
// Spawn options are a Dict (they come from mission files); the two options that name ships,
// "leader" and "order_target", are handles carried beside it in SpawnLinks. Every value read
// is type-checked: one of the wrong type takes its default with one warning naming the key,
// so a malformed mission file never ends the game.
//
// Value forms in the Dict: positions are [x, y, z]; "basis" is three columns [[x axis],
// [y axis], [z axis]]; "order" is the whole number of an AIPilot::Order.
#include <string>
#include <string_view>

#include "engine/core/dict.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "src/core/faction.h"

namespace vx {

class CombatShip;
class Node;

// The spawn options that name ships.
struct SpawnLinks {
  Weak<CombatShip> leader;        // "leader": the ship to form up on
  Weak<CombatShip> order_target;  // "order_target": the ship an attack order names
  bool has_order_target = false;  // the key is present (copied whatever the order)
};

class Spawner {
 public:
  Spawner() = delete;

  // The new ship under root at the world position pos, or null (with a warning on the error
  // output) for an id not in the ship table.
  static CombatShip* spawn(Node* root, std::string_view ship_id, Faction faction, const Vec3& pos,
                           const Dict& opts = Dict::object(), const SpawnLinks& links = {});

  // Whether a ship of this kind gets an AI pilot: not the player's, not a capital, not
  // "inert", and a top speed above 0.
  static bool gets_pilot(const CombatShip& ship, bool player, bool inert);
};

}  // namespace vx
