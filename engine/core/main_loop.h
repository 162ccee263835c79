#pragma once
// The frame loop: advance the tree, draw, repeat until something asks to quit. In real time
// it sleeps so frames come no faster than the tree's cap (SceneTree::max_fps, read every
// frame, so a scene can lift it).
#include <functional>

namespace vx {

class SceneTree;

struct LoopOptions {
  double fixed_fps = 0.0;       // > 0: each frame is exactly 1/fixed_fps seconds, unthrottled
  long long quit_after = -1;    // >= 0: stop after this many frames
  double max_frame_dt = 0.25;   // real-time frames longer than this are clipped
};

struct LoopHooks {
  std::function<bool()> pump_events;  // false: the window was closed
  std::function<void()> draw;         // after each advance
};

// Returns the exit code the tree was quit with (0 when quit_after ended it).
int run_main_loop(SceneTree& tree, const LoopOptions& options, const LoopHooks& hooks = {});

}  // namespace vx
