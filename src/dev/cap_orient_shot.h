#pragma once
// CapOrientShot, "scenes/dev/cap_orient_shot": the six capital ship models (medium detail,
// read from their bytes), each scaled to a longest side of 20 m and centred, between a green
// marker at the forward end of the axis (0, 0, -15) and a red one at (0, 0, 15), from above
// and from three-quarters ahead. With "yawed=1" each is first turned by the model yaw table,
// as the game turns it. Per key: "CAP_ORIENT <key> aabb=... yawed=...", two pictures
// cap_orient_<key>_<raw|yawed>_top.png and _34.png in the developer capture folder, each
// announced "CAP_ORIENT wrote <path>"; a key without its file prints "CAP_ORIENT <key>: NO MED
// MODEL". Last, "CAP_ORIENT done".
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "src/dev/dev_scene.h"

namespace vx {

class Camera;

class CapOrientShot : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/cap_orient_shot";
  static inline const std::vector<std::string> KEYS = {"terran_corvette",   "corvane_corvette",
                                                       "terran_cruiser",    "corvane_cruiser",
                                                       "terran_mothership", "corvane_mothership"};
  static constexpr float SIDE = 20.0f;

  // The turn of a key in degrees: the model yaw table's, as a destroyer for the motherships
  // and as a corvette for the rest.
  static float yaw_of(const std::string& key);
  static std::string picture(const std::string& key, bool yawed, const char* view);
  static std::string bounds_line(const std::string& key, const Vec3& size, bool yawed);

  CapOrientShot() : DevScene("CapOrientShot") {}
  static void register_scene();
  void build() override;

 private:
  void shoot(size_t index, bool yawed);

  Weak<Camera> camera_;
  Weak<WorldNode> model_;
};

}  // namespace vx
