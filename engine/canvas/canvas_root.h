#pragma once
// CanvasRoot: a node whose 2D items make a picture of their own instead of drawing over the
// window. The canvas items and widgets below it are laid out against its size, collected into
// its own frame (collect_canvas(root, ...)) and take pointer events only through its own UI
// stage; the window's frame, layout and pointer routing pass its subtree by. A root inside
// another root's subtree is a picture of its own again.
//
// The renderer's OffscreenView is one: a view drawn into a texture that a 3D quad shows.
#include "engine/core/node.h"
#include "engine/math/math.h"

namespace vx {

class CanvasRoot : public Node {
 public:
  using Node::Node;
  // The picture's size in pixels: what its top-level widgets lay out against.
  virtual Vec2 canvas_size() const = 0;
};

// The nearest CanvasRoot strictly above node (null: the node draws over the window).
CanvasRoot* canvas_root_above(const Node* node);

}  // namespace vx
