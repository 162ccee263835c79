#pragma once
// MotionBlurEffect: the compositor's motion-blur pass. Its class-wide strength is written by
// the settings (and the scene builder) on the main thread and read by the pass each frame,
// possibly from the render thread, hence atomic.
#include <atomic>

namespace vx {

class MotionBlurEffect {
 public:
  static inline std::atomic<float> strength{1.0f};
};

}  // namespace vx
