#pragma once
// MakeShipyardRig, "scenes/dev/make_shipyard_rig": writes the rig `shipyard` into
// `scenes/ships`: the shipyard tug's model in its grey-blue and four engine nozzles at the
// stern corners; it carries no guns.
#include "src/dev/rig_generator.h"

namespace vx {

class MakeShipyardRig : public RigGenerator {
 public:
  static constexpr const char* PATH = "scenes/dev/make_shipyard_rig";

  MakeShipyardRig() : RigGenerator("MakeShipyardRig") {}
  static void register_scene();

 protected:
  std::vector<Rig> rigs() const override;
  std::string saved_line(const Rig&, const std::string& result) const override {
    return "SHIPYARD_RIG -> " + result;
  }
  std::string pack_failed_line(const Rig&) const override { return "SHIPYARD_RIG pack FAILED"; }
  std::string closing_line() const override { return "SHIPYARD_RIG done"; }
};

}  // namespace vx
