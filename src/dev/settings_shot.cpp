/*
 * Fills the background, then adds the settings panel, keeping just a weak handle to it for callers
 * of panel().
 */
#include "src/dev/settings_shot.h"

#include "engine/core/scene_tree.h"
#include "src/flow/settings_panel.h"
#include "src/ui/ui_kit.h"

namespace vx {

void SettingsShot::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<SettingsShot>(); });
}

void SettingsShot::build() {
  UIKit::fill_bg(this);
  auto* panel = make_child<SettingsPanel>();
  panel_ = panel;
  panel->build({});
}

}  // namespace vx
