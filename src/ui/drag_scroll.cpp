/*
 * Turns pointer events aimed at a scroll area into vertical scrolling: attach connects one child
 * node to the area's subtree signal, and on_pointer keeps the state of the press.
 */
#include "src/ui/drag_scroll.h"

#include <cmath>

namespace vx {

DragScroll* DragScroll::of(const ScrollView* area) {
  if (!area) return nullptr;
  for (const auto& c : area->children())
    if (auto* d = dynamic_cast<DragScroll*>(c.get())) return d;
  return nullptr;
}

DragScroll* DragScroll::attach(ScrollView* area) {
  if (!area) return nullptr;
  if (DragScroll* existing = of(area)) return existing;
  DragScroll* d = area->add_child(std::unique_ptr<DragScroll>(new DragScroll()));
  area->subtree_pointer_event.connect(d, [d, area](PointerEvent& e) { d->on_pointer(area, e); });
  return d;
}

void DragScroll::on_pointer(ScrollView* area, PointerEvent& e) {
  using K = PointerEvent::Kind;
  const bool left_button = e.kind == K::BUTTON && e.button == 1;
  if (left_button || e.kind == K::TOUCH) {
    if (e.pressed) {
      pressing_ = true;
      did_drag_ = false;
      press_y_ = e.position.y;
      press_scroll_ = area->scroll();
    } else {
      pressing_ = false;
    }
    // Press and release stay unhandled, so a button inside the area can still react to them.
    return;
  }
  if ((e.kind == K::MOTION || e.kind == K::DRAG) && pressing_) {
    const float dy = e.position.y - press_y_;
    if (std::fabs(dy) > THRESHOLD) did_drag_ = true;
    if (did_drag_) {
      // Measured from the press, so rounding never adds up: pressed at y 200 with scroll 50, a
      // move to 179.5 gives dy -20.5 and scroll 70.
      area->set_scroll(press_scroll_ - std::trunc(dy));
      e.handled = true;
    }
  }
}

}  // namespace vx
