#pragma once
// SplashShot, "scenes/dev/splash_shot": the title splash over the hero ship, for the core shot
// tool (`-- shot frames=120 out=...`); it takes no picture itself and runs until the tool or
// the window ends the run. The space environment with its default planet and sun; the
// medium-detail interceptor read from its bytes, else the procedural assault ship; the title
// and the strap line, neither translated; the whole root, camera included, turning about the
// vertical axis at 0.2 rad/s.
#include "src/dev/dev_scene.h"

namespace vx {

class SplashShot : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/splash_shot";
  static constexpr const char* HERO_KEY = "terran_interceptor";
  static constexpr float TURN_RATE = 0.2f;     // rad/s about +Y
  static constexpr float HERO_LENGTH = 8.5f;   // metres, the longest side

  SplashShot() : DevScene("SplashShot") {}
  static void register_scene();

  void build() override;
  void each_frame(double dt) override;

  // Whether the hero is the model read from bytes (false: the procedural fallback).
  bool hero_is_model() const { return hero_is_model_; }

 private:
  bool hero_is_model_ = false;
};

}  // namespace vx
