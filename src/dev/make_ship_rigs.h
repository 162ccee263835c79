#pragma once
// MakeShipRigs, "scenes/dev/make_ship_rigs": writes the fighter rigs `interceptor`, `assault`,
// `heavy` and `bomber` into `scenes/ships`: the kind's model in the friendly fallback blue, a
// gun muzzle per primary slot of the kind's ship record spread evenly from x -0.85 to 0.85
// (one slot: on the centre line) at z -0.5, and two nozzles at the tail.
#include <string>
#include <vector>

#include "src/dev/rig_generator.h"

namespace vx {

class MakeShipRigs : public RigGenerator {
 public:
  static constexpr const char* PATH = "scenes/dev/make_ship_rigs";
  struct Kind {
    std::string kind;    // the rig's file name and mesh kind
    std::string record;  // the ship record whose primary slots give the muzzles
  };
  static const std::vector<Kind> KINDS;

  MakeShipRigs() : RigGenerator("MakeShipRigs") {}
  static void register_scene();

  // The muzzles of a ship with `slots` primary slots, "muzzle0" first.
  static std::vector<Marker> muzzles(int slots);

 protected:
  std::vector<Rig> rigs() const override;
  std::string saved_line(const Rig& rig, const std::string& result) const override;
  std::string pack_failed_line(const Rig& rig) const override;
  std::string closing_line() const override { return "RIGS DONE"; }
};

}  // namespace vx
