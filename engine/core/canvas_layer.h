#pragma once
// CanvasLayer: a 2D layer drawn over the 3D view; layers stack by number, higher on top.
// The 2D drawing itself lives in engine/canvas.
#include "engine/core/node.h"

namespace vx {

class CanvasLayer : public Node {
 public:
  explicit CanvasLayer(std::string name = "CanvasLayer", int layer = 1)
      : Node(std::move(name)), layer_(layer) {}
  int layer() const { return layer_; }
  void set_layer(int layer) { layer_ = layer; }
  bool is_visible() const { return visible_; }
  void set_visible(bool visible) { visible_ = visible; }

 private:
  int layer_;
  bool visible_ = true;
};

}  // namespace vx
