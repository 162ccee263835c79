/*
 * Turns a fixed table of mesh kinds and ship records into rig descriptions for the RigGenerator
 * base. rigs() pairs each kind's model with gun markers from muzzles() and two fixed nozzles, and
 * the line methods word the report.
 */
#include "src/dev/make_ship_rigs.h"

#include "engine/core/scene_tree.h"
#include "src/core/faction.h"
#include "src/data/ship_data.h"

namespace vx {

const std::vector<MakeShipRigs::Kind> MakeShipRigs::KINDS = {
    {"interceptor", "fighter_interceptor"},
    {"assault", "fighter_assault"},
    {"heavy", "fighter_heavy"},
    {"bomber", "bomber"},
};

void MakeShipRigs::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<MakeShipRigs>(); });
}

std::vector<RigGenerator::Marker> MakeShipRigs::muzzles(int slots) {
  std::vector<Marker> out;
  for (int i = 0; i < slots; ++i) {
    // Three slots give x -0.85, 0 and 0.85. One slot is split off because slots - 1 would then
    // divide by zero.
    const float x = slots == 1 ? 0.0f : -0.85f + 1.7f * float(i) / float(slots - 1);
    out.push_back({"muzzle" + std::to_string(i), Vec3(x, 0.0f, -0.5f)});
  }
  return out;
}

std::vector<RigGenerator::Rig> MakeShipRigs::rigs() const {
  std::vector<Rig> out;
  for (const Kind& k : KINDS) {
    Rig rig;
    rig.file = k.kind;
    rig.model = {.kind = k.kind, .color = Color(0.62f, 0.78f, 1.0f, 1.0f),
                 .faction = int(Faction::FRIENDLY), .scale = 1.0f, .fit = 2.0f};
    const ShipData* record = rig_record(*this, k.record);
    // A record that is not found counts as zero slots, so the rig is still returned, with its
    // nozzles but no muzzles.
    rig.markers = muzzles(record ? record->primary_slots : 0);
    rig.markers.push_back({"nozzle0", Vec3(-0.22f, 0.0f, 0.55f)});
    rig.markers.push_back({"nozzle1", Vec3(0.22f, 0.0f, 0.55f)});
    out.push_back(std::move(rig));
  }
  return out;
}

std::string MakeShipRigs::saved_line(const Rig& rig, const std::string& result) const {
  return "RIG " + rig.file + " -> " + result;
}

std::string MakeShipRigs::pack_failed_line(const Rig& rig) const {
  return "RIG " + rig.file + " pack FAILED";
}

}  // namespace vx
