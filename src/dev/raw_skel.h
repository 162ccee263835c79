#pragma once
// RawSkel, "scenes/dev/raw_skel": one low-detail ship model as imported, with no fitting and
// no turn, every mesh in one plain grey drawn on both faces so that holes and flipped faces
// show; its triangle count and the size of its bounds on the tag line.
//   key=  model key (corvane_bomber): the file models/<key>_skel.glb
//   out=  picture file (raw_skel.png in the developer capture folder)
// Without the file it prints "RAWSKEL: missing <path>" and the run ends with exit code 1.
#include <string>

#include "src/dev/dev_scene.h"

namespace vx {

class RawSkel : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/raw_skel";
  static constexpr const char* DEFAULT_KEY = "corvane_bomber";
  static constexpr const char* PICTURE = "raw_skel.png";
  static constexpr float FRAME_MULTIPLE = 2.2f;
  static inline const Vec3 FRAME_DIR{0.4f, 0.3f, 1.0f};

  // Where the camera stands for bounds: the centre plus the normalised direction times 2.2
  // times the larger of half the diagonal and 1 m.
  static Vec3 camera_position(const Bounds& bounds);
  static std::string wrote_line(const std::string& path, const std::string& key, long long tris,
                                const Vec3& size);

  RawSkel() : DevScene("RawSkel") {}
  static void register_scene();
  void build() override;
};

}  // namespace vx
