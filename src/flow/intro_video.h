#pragma once
// IntroVideo: the intro film's scene, "scenes/intro_video". The screen that opens it first sets
// next_path, the scene the film leads to when it ends or is skipped (the main menu sets the
// briefing after New Campaign, and itself after "Intro").
//
// For now it is a stand-in without a film: after its first frame it opens next_path (the main
// menu when next_path is empty or not a registered scene). The film player fills the same
// scene in behind the same names.
#include <string>

#include "engine/core/node.h"

namespace vx {

class IntroVideo : public Node {
 public:
  static constexpr const char* PATH = "scenes/intro_video";
  // Class-wide: set before the scene opens, read when it leaves.
  static inline std::string next_path = "scenes/ui/main_menu";

  IntroVideo() : Node("IntroVideo") {}
  void on_frame(double dt) override;

  static void register_scene();

 private:
  bool left_ = false;
};

}  // namespace vx
