#include "engine/platform/platform.h"

namespace vx {

Platform::Platform()
    : Node("Platform"),
      page_(std::make_unique<DesktopPageBridge>()),
      handheld_(std::make_unique<DesktopHandheld>()),
      window_(std::make_unique<KeptWindow>()),
      back_(std::make_unique<DesktopBackRequest>()),
      plugins_(std::make_unique<DesktopPlugins>()) {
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

void Platform::set_back(std::unique_ptr<BackRequest> back) {
  back_ = back ? std::move(back) : std::make_unique<DesktopBackRequest>();
}

void Platform::set_plugins(std::unique_ptr<Plugins> plugins) {
  plugins_ = plugins ? std::move(plugins) : std::make_unique<DesktopPlugins>();
}

}  // namespace vx
