#pragma once
// DragScroll: drag scrolling for a scroll area, with the mouse and on touch screens. It hangs
// itself under the area (so it lives exactly as long as the area) and watches every pointer
// event aimed at the area or anything inside it.
//
// A press (left button or a touch) only becomes a drag once the pointer has moved more than
// THRESHOLD pixels up or down; from then on, for the rest of that press, the area follows the
// pointer and the motion events are consumed. did_drag() stays set after the release, so a
// list button pressed on that release can tell the drag was not a click and ignore it.
// What it does not do: fling or ease after the release, or scroll sideways.
#include "engine/ui/layouts.h"

namespace vx {

class DragScroll : public Node {
 public:
  static constexpr float THRESHOLD = 10.0f;  // pixels

  // Makes the area drag-scrollable; a second call returns the one already there.
  static DragScroll* attach(ScrollView* area);
  // The DragScroll of area, or null.
  static DragScroll* of(const ScrollView* area);

  // Whether the current (or last) press has become a drag.
  bool did_drag() const { return did_drag_; }
  bool is_pressing() const { return pressing_; }

 private:
  DragScroll() : Node("DragScroll") {}
  void on_pointer(ScrollView* area, PointerEvent& e);

  bool pressing_ = false;
  bool did_drag_ = false;
  float press_y_ = 0.0f;
  float press_scroll_ = 0.0f;
};

}  // namespace vx
