#include "engine/platform/platform.h"

namespace vx {

Platform::Platform()
    : Node("Platform"),
      page_(std::make_unique<DesktopPageBridge>()),
      handheld_(std::make_unique<DesktopHandheld>()) {
  set_frame_enabled(false);
  set_physics_enabled(false);
}

void Platform::set_page(std::unique_ptr<PageBridge> page) {
  page_ = page ? std::move(page) : std::make_unique<DesktopPageBridge>();
}

void Platform::set_handheld(std::unique_ptr<Handheld> handheld) {
  handheld_ = handheld ? std::move(handheld) : std::make_unique<DesktopHandheld>();
}

}  // namespace vx
