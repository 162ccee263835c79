#pragma once
// GameData: the game's fixed stat tables, 14 weapons and 17 ship classes, reached as a
// service (svc<GameData>()).
//
// The tables are built in code when the service is made, weapons first, then ships, and are
// read-only afterwards; GameState is created after it because the default loadout needs the
// ship table. Records live as long as the service (the whole run), so ships, banks and bolts
// keep plain pointers to them.
// What it does not do: read data files, or change a record after start-up.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/node.h"
#include "src/data/record_table.h"
#include "src/data/ship_data.h"
#include "src/data/weapon_data.h"

namespace vx {

class GameData : public Node {
 public:
  GameData();

  // The record, or null for an id that is not in the table (the empty id included); callers
  // treat null as a missing class.
  const ShipData* get_ship(std::string_view id) const { return ships_.get(id); }
  const WeaponData* get_weapon(std::string_view id) const { return weapons_.get(id); }

  // The tables in build order, for iteration (the tech room pages through ships in order).
  const RecordTable<ShipData>& ships() const { return ships_; }
  const RecordTable<WeaponData>& weapons() const { return weapons_; }

  // What went wrong while building: an extra naming no field, or a value of the wrong type.
  // Empty in a correct build; each is also printed once.
  const std::vector<std::string>& build_problems() const { return problems_; }

  // Scales a capital to target_length: the radius becomes half of it, and every section
  // offset and box and every subsystem offset and hit radius (where given) scale by the same
  // factor. Hit points do not change.
  static void _resize_capital(ShipData& ship, float target_length);

 private:
  void _build_weapons();
  void _build_ships();

  RecordTable<WeaponData> weapons_;
  RecordTable<ShipData> ships_;
  std::vector<std::string> problems_;
};

}  // namespace vx
