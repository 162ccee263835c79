#pragma once
// MotionBlurEffect: the high-end renderer's motion-blur pass. It sits in the compositor of the
// scene's environment (SpaceScene::build_environment attaches it), runs after the transparent
// geometry and smears each pixel of the view's colour along its motion vector. The renderer
// sets it up on first sight where compute runs; without compute, or without a shader that
// builds, it stays inert and says nothing (engine/render/compositor.h).
//
// The kernel is shaders/motion_blur_comp: `samples` taps along the pixel's motion over the
// last frame, the reach scaled by `strength`.
//
// Threads: `strength` is class-wide, written on the main thread (the settings' slider, the
// scene builder) and read by the pass on the drawing thread once per frame; atomic, relaxed:
// a frame may draw with the old value, nothing else depends on it. `samples` is set before the
// pass joins a compositor and not changed after.
#include <array>
#include <atomic>
#include <cstdint>

#include "engine/math/math.h"
#include "engine/render/compositor.h"

namespace vx {

class MotionBlurEffect : public CompositorPass {
 public:
  static constexpr const char* SHADER = "shaders/motion_blur_comp";
  static constexpr int MIN_SAMPLES = 1;
  static constexpr int MAX_SAMPLES = 32;

  // Blur strength for every pass (1.0 the plain blur of one frame's motion, 0 none).
  static inline std::atomic<float> strength{1.0f};
  static void set_strength(float value) { strength.store(value, std::memory_order_relaxed); }
  static float current_strength() { return strength.load(std::memory_order_relaxed); }

  MotionBlurEffect();

  int samples = 8;  // taps per pixel; the block carries it clamped to 1..32

  // The 16-byte block the kernel reads for a frame of `render_size` pixels: the size, the
  // strength (negative sent as 0) and the taps (clamped to 1..32).
  static PassConstants constants_for(IVec2 render_size, float strength, int samples);
  static std::array<uint8_t, 16> block_for(IVec2 render_size, float strength, int samples) {
    return pack_constants(constants_for(render_size, strength, samples));
  }

  // One dispatch per view that has both its colour and its motion vectors, over 8 x 8 groups
  // covering the internal render size (the renderer calls no pass for a zero side).
  void render(PassFrame& frame) override;
};

}  // namespace vx
