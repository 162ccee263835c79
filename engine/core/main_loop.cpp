/*
 * Steps the tree and then draws, once per frame, with a fixed or measured dt, until a quit or the
 * frame limit.
 */
#include "engine/core/main_loop.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/scene_tree.h"

namespace vx {

int run_main_loop(SceneTree& tree, const LoopOptions& options, const LoopHooks& hooks) {
  double last = tree.clock().now();
  long long frames = 0;
  while (!tree.quit_requested()) {
    // Tested before the frame runs, so quit_after = 0 steps nothing.
    if (options.quit_after >= 0 && frames >= options.quit_after) break;
    if (hooks.pump_events && !hooks.pump_events()) {
      tree.quit(0);
      break;
    }
    double dt;
    if (options.fixed_fps > 0.0) {
      dt = 1.0 / options.fixed_fps;
    } else {
      double now = tree.clock().now();
      dt = std::clamp(now - last, 0.0, options.max_frame_dt);
      last = now;
    }
    tree.advance(dt);
    if (hooks.draw) hooks.draw();
    ++frames;
    if (options.fixed_fps <= 0.0 && tree.max_fps() > 0.0) {
      // Work since last counts against the frame: at a cap of 50, 5 ms of it leaves 15 ms to
      // sleep.
      double spare = 1.0 / tree.max_fps() - (tree.clock().now() - last);
      if (spare > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(spare));
    }
  }
  return tree.quit_requested() ? tree.exit_code() : 0;
}

}  // namespace vx
