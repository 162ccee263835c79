#pragma once
// CombatShip: every entity built from the ship table (the player's and AI ships, capitals,
// cargo pods, drones, stations and ground buildings).
//
// This is the part of the ship that the registry and the services' stand-ins read today: its
// record, side, arrival and death flags, place and hit box. Flight, shields, hull, capital
// sections, collisions and death fill it in behind the same names.
#include <string>

#include "engine/core/world_node.h"
#include "src/core/faction.h"
#include "src/data/ship_data.h"

namespace vx {

class CombatShip : public WorldNode {
 public:
  // The four shield sectors; damage_dealt carries the numeric value.
  enum class Sector : int { FRONT = 0, REAR = 1, LEFT = 2, RIGHT = 3 };

  explicit CombatShip(std::string name = "CombatShip") : WorldNode(std::move(name)) {}

  // The ship's class record, owned by GameData for the whole run; null only for a ship made
  // by hand without one (tests, tools).
  const ShipData* data = nullptr;
  Faction faction = Faction::NEUTRAL;
  // Still arriving through a warp portal: not yet part of the fight.
  bool warping_in = false;
  bool is_dead = false;
  // Half extents of the hit box, ship space, metres.
  Vec3 hit_half{0.0f};

  bool is_capital() const { return data && data->is_capital; }
  // Unit forward (-Z) in the world; the basis may carry scale.
  Vec3 forward_dir() const { return normalized(global_transform().forward()); }
  // The radius the ship occupies in the registry's grid: the record's size or the hit box,
  // whichever is larger.
  float grid_radius() const {
    float r = glm::length(hit_half);
    return data && data->radius > r ? data->radius : r;
  }
};

}  // namespace vx
