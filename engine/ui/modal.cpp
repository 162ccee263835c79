/*
 * Paints a veil over the area it fills and tells whether a widget lies inside it.
 */
#include "engine/ui/modal.h"

#include "engine/canvas/canvas.h"

namespace vx {

Modal::Modal(Color veil, std::string name) : Widget(std::move(name)), veil_(veil) {
  fill_parent();
  set_pointer_mode(PointerMode::STOP);
}

void Modal::draw(Canvas& c) {
  if (veil_.a > 0.0f) c.draw_rect(Vec2(0), size(), veil_);
}

// True for the modal itself, false for null.
bool Modal::holds(const Widget* w) const {
  for (const Node* n = w; n; n = n->parent())
    if (n == this) return true;
  return false;
}

}  // namespace vx
