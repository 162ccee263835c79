#include "engine/platform/platform.h"

namespace vx {

Platform::Platform()
    : Node("Platform"),
      page_(std::make_unique<DesktopPageBridge>()),
      handheld_(std::make_unique<DesktopHandheld>()),
      window_(std::make_unique<KeptWindow>()) {
  set_frame_enabled(false);
  set_physics_enabled(false);
}

void Platform::set_page(std::unique_ptr<PageBridge> page) {
  page_ = page ? std::move(page) : std::make_unique<DesktopPageBridge>();
}

void Platform::set_handheld(std::unique_ptr<Handheld> handheld) {
  handheld_ = handheld ? std::move(handheld) : std::make_unique<DesktopHandheld>();
}

void Platform::set_window(std::unique_ptr<Window> window) {
  window_ = window ? std::move(window) : std::make_unique<KeptWindow>();
}

}  // namespace vx
