#pragma once
// Platform: the service that hands out the page bridge, the handheld services, the window, the
// back request and the native plug-ins: desktop stand-ins (a window that only keeps its state;
// the rest "not available", doing nothing and printing nothing) unless a test or the renderer
// puts others in. It never picks one by the features Os reports: whoever knows the build puts
// the right one in, and putting in null brings the desktop stand-in back.
#include <memory>

#include "engine/core/node.h"
#include "engine/platform/back_request.h"
#include "engine/platform/handheld.h"
#include "engine/platform/page_bridge.h"
#include "engine/platform/plugins.h"
#include "engine/platform/window.h"

namespace vx {

class Platform : public Node {
 public:
  Platform();
  PageBridge& page() { return *page_; }
  Handheld& handheld() { return *handheld_; }
  Window& window() { return *window_; }
  BackRequest& back() { return *back_; }
  Plugins& plugins() { return *plugins_; }
  void set_page(std::unique_ptr<PageBridge> page);
  void set_handheld(std::unique_ptr<Handheld> handheld);
  void set_window(std::unique_ptr<Window> window);
  // Listeners of the old back request are not carried over.
  void set_back(std::unique_ptr<BackRequest> back);
  void set_plugins(std::unique_ptr<Plugins> plugins);

 private:
  std::unique_ptr<PageBridge> page_;
  std::unique_ptr<Handheld> handheld_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<BackRequest> back_;
  std::unique_ptr<Plugins> plugins_;
};

}  // namespace vx
