#pragma once
// A scene tree for the effect kit's tests: made active (the kit asks the active tree for the
// touch mode and its random source), optionally with a Touch service, and the kit's low-end
// switch put back afterwards.
#include <memory>

#include "engine/core/node.h"
#include "engine/core/scene_tree.h"
#include "engine/core/world_node.h"
#include "src/core/touch.h"
#include "src/effects/fx/fx.h"

namespace vx::fx_test {

struct FxTree {
  explicit FxTree(bool touch = false, bool low_end = false) {
    tree.make_active();
    touch_ = tree.services().provide(tree, std::make_unique<Touch>());
    touch_->active = touch;
    Fx::low_end = low_end;
    scene = tree.root()->make_child<WorldNode>("Scene");
  }
  ~FxTree() { Fx::low_end = false; }
  void set_touch(bool on) { touch_->active = on; }
  // Runs frames of dt until seconds have passed.
  void run(double seconds, double dt = 1.0 / 60.0) {
    int n = int(seconds / dt + 0.5);
    for (int i = 0; i < n; ++i) tree.advance(dt);
  }

  SceneTree tree;
  WorldNode* scene = nullptr;

 private:
  Touch* touch_ = nullptr;
};

}  // namespace vx::fx_test
