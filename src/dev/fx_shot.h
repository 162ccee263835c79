#pragma once
// FxShot, "scenes/dev/fx_shot": one explosion asked of the effects service the way the game
// asks for it (the `explosion` signal), photographed at fixed moments of its life.
// Arguments: "out=" the picture prefix ("fx" in the developer capture folder), "scale=" the
// explosion's scale (12; from Effects::POP_MIN_SCALE up it brings delayed secondary pops),
// "mobile=1" touch mode. Pictures <prefix>_t006.png to <prefix>_t200.png, each with
// "FX_SHOT WROTE <path>", then "FX_SHOT DONE".
#include <string>
#include <vector>

#include "src/dev/dev_scene.h"

namespace vx {

class FxShot : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/fx_shot";
  static constexpr const char* DEFAULT_NAME = "fx";
  static constexpr float DEFAULT_SCALE = 12.0f;
  static inline const Vec3 DIRECTION{0.4f, 0.1f, 0.0f};
  static inline const std::vector<double> MARKS = {0.06, 0.2, 0.45, 0.8, 1.3, 2.0};

  FxShot() : DevScene("FxShot") {}
  static void register_scene();

  void build() override;
};

}  // namespace vx
