#pragma once
// NozzleCheck, "scenes/dev/nozzle_check": the interceptor's engine nozzle markers drawn on the
// ship. A friendly "fighter_interceptor" named "T", held at the origin (position only) for
// the whole run, in a 1400 x 1000 studio; after 100 frames the nozzles of the rig kind
// "interceptor" for its radius r are printed ("NOZZLECHK nozzles=[...]") and marked with red
// dots of radius 0.05 r. Two pictures from behind, (0, 0.45 r, 2.7 r) looking at (0, 0, 0.15 r),
// each after 6 frames: nozzlechk_medium.png with whichever tier the holder's own rule shows,
// then nozzlechk_skeleton.png with the holder pinned to its low tier; each announced
// "NOZZLECHK WROTE <tag>", then "NOZZLECHK done".
#include <string>

#include "engine/core/object.h"
#include "src/dev/dev_scene.h"

namespace vx {

class Camera;
class CombatShip;

class NozzleCheck : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/nozzle_check";
  static constexpr const char* SHIP = "fighter_interceptor";
  static constexpr const char* RIG = "interceptor";
  static constexpr int HOLD_FRAMES = 100;
  static constexpr int SETTLE_FRAMES = 6;
  static inline const IVec2 WINDOW{1400, 1000};
  static inline const Color DOT{1.0f, 0.12f, 0.08f, 1.0f};

  // "nozzlechk_<tag>.png"
  static std::string picture(const std::string& tag);
  // Camera and its target for a ship of radius r.
  static Vec3 camera_position(float r);
  static Vec3 camera_target(float r);

  NozzleCheck() : DevScene("NozzleCheck") {}
  static void register_scene();
  void build() override;
  void each_frame(double dt) override;

  CombatShip* ship() const;

 private:
  void shoot(const std::string& tag);

  Weak<Camera> camera_;
  Weak<CombatShip> ship_;
  float radius_ = 0.0f;
};

}  // namespace vx
