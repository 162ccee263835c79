#pragma once
// LodCompare, "scenes/dev/lod_compare": a model key's low-detail model (left) and its
// medium-detail model from the ModelLoader (right), each scaled to a longest side of 10 m,
// side by side, with both triangle counts on the result line.
//   key=  model key (corvane_bomber)
//   out=  picture file (lod_compare.png in the developer capture folder)
// A missing low-detail file prints "LODCOMPARE: no skel <path>" and leaves the left empty; a
// medium model that does not come leaves the right empty with a count of 0. The picture is
// taken either way.
#include <string>

#include "engine/core/object.h"
#include "src/dev/dev_scene.h"

namespace vx {

class LodCompare : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/lod_compare";
  static constexpr const char* DEFAULT_KEY = "corvane_bomber";
  static constexpr const char* PICTURE = "lod_compare.png";
  static constexpr float SIDE = 10.0f;
  // The wait for the medium model: frames counted as 0.016 s each, up to 8 s.
  static constexpr double FRAME_SECONDS = 0.016;
  static constexpr double WAIT_LIMIT = 8.0;
  static int wait_frame_limit();

  static std::string result_line(const std::string& path, long long left, long long right);

  LodCompare() : DevScene("LodCompare") {}
  static void register_scene();
  void build() override;

  bool answered() const { return answered_; }

 private:
  void arrive(std::unique_ptr<WorldNode> model);

  bool answered_ = false;
  long long left_tris_ = 0, right_tris_ = 0;
};

}  // namespace vx
