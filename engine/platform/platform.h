#pragma once
// Platform: the service that hands out the page bridge, the handheld services and the window:
// desktop stand-ins (a window that only keeps its state) unless a test or the renderer puts
// others in.
#include <memory>

#include "engine/core/node.h"
#include "engine/platform/handheld.h"
#include "engine/platform/page_bridge.h"
#include "engine/platform/window.h"

namespace vx {

class Platform : public Node {
 public:
  Platform();
  PageBridge& page() { return *page_; }
  Handheld& handheld() { return *handheld_; }
  Window& window() { return *window_; }
  void set_page(std::unique_ptr<PageBridge> page);
  void set_handheld(std::unique_ptr<Handheld> handheld);
  void set_window(std::unique_ptr<Window> window);

 private:
  std::unique_ptr<PageBridge> page_;
  std::unique_ptr<Handheld> handheld_;
  std::unique_ptr<Window> window_;
};

}  // namespace vx
