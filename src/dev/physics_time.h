#pragma once
// PhysicsTime: the engine's physics time per step, as a probe inside the physics step can use
// it. The engine's reading (SceneTree::last_physics_seconds, PerfCounters::physics_ms) is the
// last whole frame's physics steps, and is only known once that frame is over; read from inside
// a step it belongs to the frame before, which in an uncapped loop has mostly run no step at
// all. So the probe feeds this from its frame step: the reading of the frame before, divided
// by the steps that frame ran, is kept as the time of one step until a later frame with steps
// replaces it.
#include <cstdint>

#include "engine/core/scene_tree.h"

namespace vx::dev {

struct PhysicsTime {
  // Call once in every frame step.
  void on_frame(const SceneTree& tree) {
    const uint64_t now = tree.physics_steps();
    if (last_frame_steps > 0) step_ms = tree.last_physics_seconds() * 1000.0 / double(last_frame_steps);
    last_frame_steps = seen ? now - steps_at_frame : 0;
    steps_at_frame = now;
    seen = true;
  }
  double step_ms = 0.0;  // the latest known time of one step, ms
  uint64_t last_frame_steps = 0;
  uint64_t steps_at_frame = 0;
  bool seen = false;
};

}  // namespace vx::dev
