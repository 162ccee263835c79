/*
 * Picks the layout size for menus, using the view while the service's size is not positive on both
 * axes.
 */
#include "src/ui/layout_size.h"

#include "engine/core/scene_tree.h"

namespace vx {

Vec2 ui_layout_size(const SceneTree* tree) {
  if (!tree) return Vec2(0.0f);
  if (const UiSizeSource* vr = tree->svc<UiSizeSource>()) {
    Vec2 s = vr->ui_size();
    if (s.x > 0.0f && s.y > 0.0f) return s;
  }
  return Vec2(float(tree->view_width()), float(tree->view_height()));
}

}  // namespace vx
