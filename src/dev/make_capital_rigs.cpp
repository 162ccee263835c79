/*
 * Turns a table of capital ships into rig descriptions and gives the base class RigGenerator these
 * and the lines to print about them.
 */
#include "src/dev/make_capital_rigs.h"

#include "engine/core/scene_tree.h"
#include "src/core/faction.h"
#include "src/data/ship_data.h"
#include "src/util/proc_mesh.h"

namespace vx {

// Each ship has a row per side because the faction goes into the model key, which names the file.
const std::vector<MakeCapitalRigs::Row> MakeCapitalRigs::ROWS = {
    {"cap_corvette", "corvette", int(Faction::FRIENDLY)},
    {"cap_corvette", "corvette", int(Faction::HOSTILE)},
    {"cap_destroyer", "destroyer", int(Faction::FRIENDLY)},
    {"cap_destroyer", "destroyer", int(Faction::HOSTILE)},
};

void MakeCapitalRigs::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<MakeCapitalRigs>(); });
}

std::vector<RigGenerator::Rig> MakeCapitalRigs::rigs() const {
  std::vector<Rig> out;
  for (const Row& row : rows_) {
    Rig rig;
    rig.file = ProcMesh::_model_key(row.kind, row.faction);
    // A fit of 2 is two radii in length, the same unit as the markers below: with a radius of 40,
    // an offset of 20 becomes 0.5.
    rig.model = {.kind = row.kind, .color = Color(0.62f, 0.78f, 1.0f, 1.0f),
                 .faction = row.faction, .scale = 1.0f, .fit = 2.0f};
    // Without a ship record the rig is still listed, with no markers.
    if (const ShipData* record = rig_record(*this, row.record))
      for (const SubsystemEntry& s : record->subsystems)
        rig.markers.push_back({s.id, s.offset / record->radius});
    out.push_back(std::move(rig));
  }
  return out;
}

std::string MakeCapitalRigs::saved_line(const Rig& rig, const std::string& result) const {
  return "CAPRIG " + rig.file + " -> " + result + " (" + std::to_string(rig.markers.size()) +
         " markers)";
}

std::string MakeCapitalRigs::pack_failed_line(const Rig& rig) const {
  return "CAPRIG " + rig.file + " pack FAILED";
}

}  // namespace vx
