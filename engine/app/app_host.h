#pragma once
// AppHost: what stands between the frame loop and the devices. It starts the renderer for the
// asked method (with its fallbacks; NullRenderer in headless runs), puts it in the service
// table, hands the platform its window, starts SDL input, and then each frame pumps the
// window's events into input, keeps the tree's view size in step with the window, draws and
// presents, shows the cursor the GUI asks for and copies the figures into PerfCounters.
//
// Headless (the null renderer) a frame is drawn only when somebody will look at it: a listener
// on Renderer::frame_drawn (the capture tool waits on one) or draw_headless. Nobody sees a
// null renderer's picture, and its walk of the tree costs more than a battle's AI.
#include <memory>
#include <string>

#include "engine/core/main_loop.h"
#include "engine/render/renderer.h"

namespace vx {

class SceneTree;
class Os;

struct AppOptions {
  bool headless = false;
  std::string method;  // "" for the project default
  int width = 1280;
  int height = 720;
  // Headless: draw every frame anyway (for a test that reads the null renderer's draw list).
  bool draw_headless = false;
};

class AppHost {
 public:
  AppHost(SceneTree& tree, Os& os);
  ~AppHost();

  // Starts the renderer and the devices; the method that came up goes to Os.
  void start(const AppOptions& options);
  Renderer* renderer() const { return renderer_; }

  // For run_main_loop.
  LoopHooks hooks();
  bool pump();
  void draw();
  // Whether draw() draws this frame (always with a device; headless only when looked at).
  bool wants_frame() const;

 private:
  SceneTree& tree_;
  Os& os_;
  Renderer* renderer_ = nullptr;  // owned by the tree's service table
  bool sdl_input_ = false;
  bool headless_ = false;
  bool draw_headless_ = false;
};

}  // namespace vx
