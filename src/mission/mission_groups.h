#pragma once
// The ship groups of a mission: the runner's record of every group id in the "spawns" array,
// in the order the ids first appear. A group holds its spawn definitions in file order, every
// ship spawned for it (dead or freed ones stay, as stale handles every reader skips) and
// whether any of its definitions has spawned on this machine (group triggers and progress
// counts ignore a group until then).
//
// The definitions are kept here, not copied into the held-back list: a definition that has
// spawned is marked "_spawned" in place, so a second spawn of its group, by an action or by a
// late delay, finds it handled.
//
// What it does not do: spawn. The runner's group operations (mission_spawns.cpp) do that.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/object.h"

namespace vx {

class CombatShip;

struct ShipGroup {
  std::string id;
  std::vector<Dict> defs;                 // the group's spawn definitions, file order
  std::vector<Weak<CombatShip>> ships;    // spawn order; stale handles stay
  bool spawned = false;                   // a definition of it has spawned here

  // The first ship of the group that still exists and is not dead, or null.
  CombatShip* first_live() const;
};

class ShipGroups {
 public:
  // The group of that id, or null.
  ShipGroup* find(std::string_view id);
  const ShipGroup* find(std::string_view id) const;
  // The group of that id, made (empty) when new.
  ShipGroup& add(const std::string& id);

  size_t size() const { return groups_.size(); }
  bool empty() const { return groups_.empty(); }
  void clear() { groups_.clear(); }

  // In the order the ids were added. Each group stays where it is for the table's life, so a
  // reference taken from find or add holds while others are added.
  auto begin() const { return groups_.begin(); }
  auto end() const { return groups_.end(); }

 private:
  std::vector<std::unique_ptr<ShipGroup>> groups_;
};

}  // namespace vx
