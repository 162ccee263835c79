#pragma once
// MakeDockScene, "scenes/dev/make_dock_scene": writes the dock layout `scenes/dev/dock_layout`
// (the drum station with the shipyard tug docked against its -Z face) and prints the dock
// pose for mission m01. Lengths in metres; the layout's origin is the station's position.
//
//   DockLayout
//     Station          at the origin
//       Model          the "station_drum" visual, fitted to 480 m
//     DockPose         marker, yaw 180 (the tug's nose toward +Z), at the dock position
//       Mule
//         Model        the "station_shipyard" visual, fitted to 110 m
//
// The dock position starts at (0, 0, -300) and is then moved so that the tug's world box is
// centred on the station's across x and y and its nose reaches OVERLAP past the station's
// -Z face. Quits with exit code 0, or 1 when the layout was not written.
#include <string>
#include <vector>

#include "src/dev/dev_scene.h"

namespace vx {

class MakeDockScene : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/make_dock_scene";
  static constexpr const char* FOLDER = "scenes/dev";
  static constexpr const char* FILE = "scenes/dev/dock_layout.json";
  static constexpr float STATION_SCALE = 4.0f;
  static constexpr float OVERLAP = 25.0f;  // how far the tug's nose reaches into the station
  static inline const Vec3 STATION_WORLD{0.0f, -30.0f, 3400.0f};  // the station in m01
  static inline const Vec3 START_POSE{0.0f, 0.0f, -300.0f};

  MakeDockScene() : DevScene("MakeDockScene") {}
  static void register_scene();

  void build() override;

  // The dock position moved from pose by the two world boxes (see the top).
  static Vec3 dock_position(const Bounds& station, const Bounds& tug, const Vec3& pose);
  // The three report lines for a dock position, the station's box and the tug's largest z
  // before the move.
  static std::vector<std::string> report(const Vec3& dock, const Bounds& station,
                                         float tug_nose_before);
  // "(x, y, z)" in whole metres.
  static std::string whole_metres(const Vec3& v);

 private:
  void place_and_write();

  std::string data_root_;
  Weak<WorldNode> layout_, station_, pose_, mule_;
};

}  // namespace vx
