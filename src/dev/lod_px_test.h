#pragma once
// LodPxTest, "scenes/dev/lod_px_test": level-of-detail switching by share of the view and by
// pixels. A 12 m box as the low-detail model of a ShipLOD, straight ahead of a camera with a
// 75-degree vertical field of view, measured with a view of 1280 x 720 (small) and one of
// 7680 x 4320 (big; only its projection is used, nothing of that size is drawn). The share
// must agree between the two, the pixels must scale with the view, the small view must stay
// on the skeleton and the big one must trip by pixels. It prints one "LOD_PX" line per view
// and "LOD_PX_TEST ... => PASS|FAIL", and the run ends with 0.
//
// The box stands 206 m away (its near face at 200 m): nearer, the small view's share alone
// would pass the medium tier's threshold and the check could not tell the pixel rule from the
// share rule.
#include <string>

#include "engine/core/object.h"
#include "src/dev/dev_scene.h"
#include "src/ship/ship_lod.h"

namespace vx {

class LodPxTest : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/lod_px_test";
  static constexpr float BOX = 12.0f;
  static constexpr float DISTANCE = 206.0f;
  static constexpr float FOV = 75.0f;
  static inline const IVec2 SMALL{1280, 720};
  static inline const IVec2 BIG{7680, 4320};

  struct Verdict {
    bool frac_match = false, px_scaled = false, small_skeleton = false, big_detailed = false;
    bool pass() const { return frac_match && px_scaled && small_skeleton && big_detailed; }
  };
  // Whether a measurement asks for the medium tier (ShipLOD's thresholds).
  static bool trips(const ShipLOD::Metrics& m);
  static Verdict judge(const ShipLOD::Metrics& small, const ShipLOD::Metrics& big);
  static std::string view_line(const char* label, const ShipLOD::Metrics& m);
  static std::string verdict_line(const Verdict& v);

  LodPxTest() : DevScene("LodPxTest") {}
  static void register_scene();
  void build() override;

  // Where the box stands; a test moves it to break the check on purpose.
  float distance = DISTANCE;

  const ShipLOD::Metrics& small() const { return small_; }
  const ShipLOD::Metrics& big() const { return big_; }

 private:
  void measure(IVec2 size, ShipLOD::Metrics* out);

  ShipLOD::Metrics small_, big_;
  Weak<WorldNode> view_;
};

}  // namespace vx
