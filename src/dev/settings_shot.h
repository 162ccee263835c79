#pragma once
// SettingsShot, "scenes/dev/settings_shot": the settings panel alone on the kit background,
// for the core shot tool (`-- shot frames=120 out=...`); it takes no picture itself. The
// panel is built with an empty close action, so Back and cancel do nothing and the panel
// stays up for as long as the run lasts; it works like the real one otherwise, and a change
// made in it is saved.
#include "src/dev/dev_scene.h"
#include "src/flow/settings_panel.h"

namespace vx {

class SettingsShot : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/settings_shot";

  SettingsShot() : DevScene("SettingsShot") {}
  static void register_scene();

  void build() override;

  SettingsPanel* panel() const { return panel_.get(); }

 private:
  Weak<SettingsPanel> panel_;
};

}  // namespace vx
