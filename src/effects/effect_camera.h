#pragma once
// The camera an effect node is drawn from: its offscreen view's (the view's named camera, else
// the first camera under it), else the tree's current one. Null when there is none, and the
// effects then leave their state as it is. And whether the game runs in touch mode, asked of
// the node's tree, or of the running one while a scene is put together outside a tree.
#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/view.h"
#include "src/core/touch.h"

namespace vx {

inline Camera* first_camera_under(const Node* node) {
  for (const auto& c : node->children()) {
    if (auto* cam = dynamic_cast<Camera*>(c.get())) return cam;
    if (Camera* cam = first_camera_under(c.get())) return cam;
  }
  return nullptr;
}

inline Camera* effect_camera(const Node* node) {
  if (OffscreenView* v = offscreen_view_of(node)) {
    if (Camera* c = v->camera.get()) return c;
    return first_camera_under(v);
  }
  return Camera::current_in(node->tree());
}

inline bool touch_mode_for(const Node* node) {
  SceneTree* tree = node && node->tree() ? node->tree() : SceneTree::active();
  const Touch* touch = tree ? tree->svc<Touch>() : nullptr;
  return touch && touch->active;
}

}  // namespace vx
