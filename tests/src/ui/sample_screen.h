#pragma once
// A screen made from kit calls alone, the way the game's menus are made: the backdrop, a
// title over a column of menu buttons (the first focused once the frame ends), a framed panel
// with a section heading, chips and a drag-scrollable list. Tests check its structure now and
// a screenshot of it once the renderer draws the canvas.
#include <string>

#include "engine/core/canvas_layer.h"
#include "src/ui/drag_scroll.h"
#include "src/ui/ui_kit.h"

namespace vx {

struct SampleScreen {
  Widget* screen = nullptr;
  ColumnLayout* menu = nullptr;
  Button* first = nullptr;
  Button* locked = nullptr;
  Panel* panel = nullptr;
  ScrollView* list = nullptr;
  DragScroll* drag = nullptr;
  int list_clicks = 0;  // presses of list rows that were not the end of a drag
};

inline void build_sample_screen(Node* parent, SampleScreen& s) {
  auto* layer = parent->make_child<CanvasLayer>("Menu", 10);
  s.screen = layer->make_child<Widget>("Screen");
  s.screen->fill_parent();
  s.screen->set_pointer_mode(PointerMode::IGNORE);
  UIKit::fill_bg(s.screen);

  s.menu = UIKit::center_box(s.screen, 12);
  s.menu->add_child(UIKit::title("SAMPLE SCREEN"));
  s.menu->add_child(UIKit::label("Every widget here comes from the kit."));
  s.first = s.menu->add_child(UIKit::button("Campaign", [] {}));
  s.menu->add_child(UIKit::button("Instant Action", [] {}));
  s.locked = s.menu->add_child(UIKit::button("Co-op (locked)", [] {}));
  s.locked->set_disabled(true);
  s.menu->add_child(UIKit::divider(200));
  s.menu->add_child(UIKit::button("Quit", [] {}, 200, 36));
  UIKit::stagger_children(s.menu);
  UIKit::focus_first(s.menu);

  s.panel = UIKit::panel_box(s.screen, Vec2(40, 60), Vec2(300, 320));
  auto* col = s.panel->make_child<ColumnLayout>();
  col->set_gap(8);
  col->add_child(UIKit::section("CUSTOM MISSIONS"));
  auto* chips = col->make_child<RowLayout>();
  chips->set_gap(6);
  chips->add_child(UIKit::chip("NEW"));
  chips->add_child(UIKit::chip("HARD", UIKit::HOSTILE));
  col->add_child(UIKit::wrap_label("Drag the list to scroll it; a short drag is still a click."));
  s.list = col->make_child<ScrollView>();
  s.list->set_min_size(Vec2(0, 150));
  s.list->set_v_flags(SIZE_EXPAND_FILL);
  auto* rows = s.list->make_child<ColumnLayout>();
  rows->set_gap(6);
  s.drag = DragScroll::attach(s.list);
  for (int i = 1; i <= 8; ++i) {
    SampleScreen* sp = &s;
    rows->add_child(UIKit::button("Mission " + std::to_string(i), [sp] {
      if (!sp->drag->did_drag()) ++sp->list_clicks;
    }, 240, 40));
  }
  UIKit::appear(s.panel, 0.1);
}

}  // namespace vx
