#pragma once
// TrackedController: one hand controller. Every frame it follows the aim pose of its tracker
// ("left_hand" or "right_hand") relative to the TrackingOrigin above it, and turns the
// runtime's button changes into button_pressed / button_released with the button's name.
// Readings go to the runtime (names as in xr_runtime.h); without a runtime, or while the hand
// is not tracked, everything reads zero and the node keeps its last place.
#include <string>

#include "engine/core/signal.h"
#include "engine/core/world_node.h"
#include "engine/math/math.h"

namespace vx {

class TrackedController : public WorldNode {
 public:
  explicit TrackedController(std::string name = "TrackedController", std::string tracker = "");

  std::string tracker;  // "left_hand" or "right_hand"

  bool is_tracked() const;
  float input_float(std::string_view name) const;
  Vec2 input_vec2(std::string_view name) const;
  bool is_down(std::string_view name) const;

  Signal<const std::string&> button_pressed;
  Signal<const std::string&> button_released;

  void on_frame(double dt) override;

 private:
  uint64_t seen_update_ = 0;
};

}  // namespace vx
