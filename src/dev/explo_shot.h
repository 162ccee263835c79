#pragma once
// ExploShot, "scenes/dev/explo_shot": the layered ship explosion, a molten jet and three scorch
// marks of growing size on a dummy hull, photographed at fixed moments of their lives.
// Arguments: "out=" the picture prefix ("/tmp/explo"), "scale=" the explosion's blast scale
// (1.2), "mobile=1" touch mode (the effects' lower-detail forms). Pictures <prefix>_t010.png to
// <prefix>_t240.png, each with "EXPLO_SHOT WROTE <path>", then "EXPLO_SHOT DONE".
//
// The default prefix lies in a shared folder; the capture writes a temporary file of its own
// and renames it over the target, so a link planted there is replaced, never followed.
#include <string>
#include <vector>

#include "src/dev/dev_scene.h"

namespace vx {

class ExploShot : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/explo_shot";
  static constexpr const char* DEFAULT_PREFIX = "/tmp/explo";
  static constexpr float DEFAULT_SCALE = 1.2f;
  static constexpr float INTENSITY = 1.2f;
  static constexpr float SCORCH_FACTORS[3] = {0.6f, 2.0f, 5.0f};
  static inline const Vec3 SCORCH_AT[3] = {{10.0f, -1.5f, 1.0f}, {13.0f, 0.5f, 1.0f}, {16.0f, 1.2f, 1.0f}};
  static inline const Vec3 HULL_POS{13.0f, 0.0f, 0.0f};
  static inline const Vec3 HULL_SIZE{10.0f, 6.0f, 2.0f};
  static inline const Vec3 BLAST_POS{-10.0f, 0.0f, 0.0f};
  static inline const Vec3 JET_POS{-10.0f, -2.0f, 0.0f};
  static inline const std::vector<double> MARKS = {0.1, 0.3, 0.6, 1.0, 1.6, 2.4};

  ExploShot() : DevScene("ExploShot") {}
  static void register_scene();

  void build() override;

  // What both explosion scenes stand in: the space set-up without planet under the sun
  // (-0.4, 0.2, -0.9) and a dark tint, the camera (field of view 60) at camera_at looking at the
  // origin, touch mode on "mobile=1" (before any effect starts) and the effect pools cleared.
  static void prepare(DevScene& scene, const Vec3& camera_at);

 protected:
  // The three calls on the effects that leave marks on the hull (a test records them).
  virtual Node* scorch(Node* hull, const Vec3& pos, const Vec3& normal, float factor);
  virtual void spark(const Vec3& pos, const Vec3& dir);

 private:
  // Everything at once, in one frame.
  void start_subject();
};

}  // namespace vx
