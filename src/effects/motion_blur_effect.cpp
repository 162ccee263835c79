/*
 * Fills the constants of a compute pass and dispatches it for each view that has colour and
 * velocity. The strength is read once per render call, before the loop, so all views of a frame
 * blur alike.
 */
#include "src/effects/motion_blur_effect.h"

#include <algorithm>

namespace vx {

MotionBlurEffect::MotionBlurEffect()
    : CompositorPass(SHADER, CompositorPoint::AFTER_TRANSPARENT, true) {}

PassConstants MotionBlurEffect::constants_for(IVec2 render_size, float strength, int samples) {
  PassConstants c;
  c.width = float(render_size.x);
  c.height = float(render_size.y);
  // max() would pass a NaN through; a broken value blurs nothing.
  c.strength = strength > 0.0f ? strength : 0.0f;
  // 0 taps becomes 1 and 100 becomes 32.
  c.samples = std::clamp(samples, MIN_SAMPLES, MAX_SAMPLES);
  return c;
}

void MotionBlurEffect::render(PassFrame& frame) {
  const IVec2 size = frame.render_size();
  if (size.x <= 0 || size.y <= 0) return;
  const PassConstants c = constants_for(size, current_strength(), samples);
  const IVec3 groups = PassFrame::groups_for(size);
  for (int v = 0; v < frame.view_count(); ++v)
    if (frame.has_color(v) && frame.has_velocity(v)) frame.dispatch(v, c, groups);
}

}  // namespace vx
