#pragma once
// ProbeStation, "scenes/dev/probe_station": the drum station (ship record station_drum) as
// the game builds it, fitted to eight times its radius, measured and drawn with three axis
// lines of 360 m (red +X, green +Y, blue +Z) in a 1200 x 1200 window: from above,
// probe_station_top.png, and from ahead, probe_station_front.png, in the developer capture
// folder. It prints the merged bounds of its meshes in the visual's own space times the
// visual's scale along X, and each mesh's own bounds, in whole metres:
//   STATION overall AABB  pos=<lowest corner>  size=<size>  end=<highest corner>
//   STATION center=<centre>  half=<half the size>
//     mesh '<name>' local_center=<centre> size=<size>     (one per mesh)
// then "PROBE done".
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "src/dev/dev_scene.h"

namespace vx {

class ProbeStation : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/probe_station";
  static constexpr const char* RECORD = "station_drum";
  static constexpr float AXIS = 360.0f;
  static inline const IVec2 WINDOW{1200, 1200};

  // The report of a visual as it stands.
  static std::vector<std::string> report(WorldNode* visual);

  ProbeStation() : DevScene("ProbeStation") {}
  static void register_scene();
  void build() override;

 private:
  void add_axes();

  Weak<WorldNode> visual_;
};

}  // namespace vx
