#pragma once
// Platform: the service that hands out the page bridge and the handheld services, desktop
// stand-ins unless a test puts fakes in.
#include <memory>

#include "engine/core/node.h"
#include "engine/platform/handheld.h"
#include "engine/platform/page_bridge.h"

namespace vx {

class Platform : public Node {
 public:
  Platform();
  PageBridge& page() { return *page_; }
  Handheld& handheld() { return *handheld_; }
  void set_page(std::unique_ptr<PageBridge> page);
  void set_handheld(std::unique_ptr<Handheld> handheld);

 private:
  std::unique_ptr<PageBridge> page_;
  std::unique_ptr<Handheld> handheld_;
};

}  // namespace vx
