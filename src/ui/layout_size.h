#pragma once
// The layout size of every menu screen. In VR the screens are drawn on a panel in front of the
// player, whose size the VR panel service decides; elsewhere it is the visible size of the
// window. Screens ask here instead of reading the view, so they need do nothing for VR.
#include <tuple>

#include "engine/math/math.h"

namespace vx {

class SceneTree;

// What the VR panel service answers (it serves as this, so svc<UiSizeSource>() finds it): the
// size the 2D screens lay themselves out in, in pixels.
class UiSizeSource {
 public:
  using serves_as = std::tuple<UiSizeSource>;
  virtual ~UiSizeSource() = default;
  virtual Vec2 ui_size() const = 0;
};

// The tree's UiSizeSource when it has one (and it answers a positive size), else the tree's
// view size; (0, 0) without a tree.
Vec2 ui_layout_size(const SceneTree* tree);

}  // namespace vx
