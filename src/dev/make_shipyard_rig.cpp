/*
 * Describes one rig, the shipyard model with four nozzle markers and no muzzles, and registers the
 * scene that makes it.
 */
#include "src/dev/make_shipyard_rig.h"

#include "engine/core/scene_tree.h"
#include "src/core/faction.h"

namespace vx {

void MakeShipyardRig::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<MakeShipyardRig>(); });
}

std::vector<RigGenerator::Rig> MakeShipyardRig::rigs() const {
  Rig rig;
  rig.file = "shipyard";
  rig.model = {.kind = "shipyard", .color = Color(0.7f, 0.74f, 0.82f, 1.0f),
               .faction = int(Faction::FRIENDLY), .scale = 1.0f, .fit = 2.0f};
  // The corners of a 0.4 by 0.4 square centred on the z axis, in the plane z = 0.8.
  rig.markers = {{"nozzle0", Vec3(-0.2f, 0.2f, 0.8f)},
                 {"nozzle1", Vec3(0.2f, 0.2f, 0.8f)},
                 {"nozzle2", Vec3(-0.2f, -0.2f, 0.8f)},
                 {"nozzle3", Vec3(0.2f, -0.2f, 0.8f)}};
  return {rig};
}

}  // namespace vx
