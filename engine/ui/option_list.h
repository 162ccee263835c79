#pragma once
// OptionList: the ordinary choice list. Closed, it shows the chosen item's text with an arrow;
// a click, a tap or ui_accept opens the list of items right under it (above it when the
// screen has no room below), over everything else on the screen. The open list is modal: it
// keeps the focus (ui_up and ui_down move between the items, ui_accept picks the focused
// one) and takes every click; a click or tap outside it, or ui_cancel, closes it without a
// pick. Only the open list answers ui_cancel, so a dialog around a closed list handles its
// own cancel as before.
//
// The open list lives inside the widget tree, as a canvas layer of its own (POPUP_LAYER)
// under the OptionList: it goes with the list when the list is freed, runs when the list runs
// (a list on a screen that works while paused works too), and escapes the clipping and the
// fading of the rows around it.
//
// Each item has a text and a Dict value for the caller. A screen showing a stored option picks
// its item first with select_quietly and connects after, so building it writes nothing back.
// What it does not do: scroll a long list (every item is shown), or let the player type.
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/signal.h"
#include "engine/ui/controls.h"

namespace vx {

class CanvasLayer;

class OptionList : public Widget {
 public:
  static constexpr int POPUP_LAYER = 4096;

  struct Item {
    std::string text;
    Dict value;
  };

  explicit OptionList(std::string name = "OptionList");

  void add_item(std::string text, Dict value = {});
  size_t item_count() const { return items_.size(); }
  const Item& item(size_t i) const { return items_.at(i); }
  // The chosen item's index, -1 before any.
  int selected() const { return selected_; }
  // Null before any.
  const Item* selected_item() const;
  // Emits item_selected when the choice changes; an index out of range changes nothing.
  void select(int index);
  void select_quietly(int index);

  bool is_open() const;
  // Opens the list (with no items, nothing), focus on the chosen item.
  void open();
  // Closes without a pick; the focus goes back to the list.
  void close();
  // The open list's item buttons, top to bottom; empty while closed.
  std::vector<Button*> item_buttons() const;
  // The open list's box, or null.
  Widget* popup_box() const;

  void set_font_size(int size) { font_size_ = std::max(1, size), request_redraw(), queue_layout(); }
  int font_size() const { return font_size_; }
  // The closed look (normal, hovered, focused) and the open list's box and items.
  FlatStyle box_style[3];
  FlatStyle popup_style;
  FlatStyle item_style[3];  // normal, hovered, focused
  Color text_color{0.9f, 0.95f, 1.0f, 1.0f};
  Color arrow_color{0.4f, 0.8f, 1.0f, 1.0f};

  Vec2 content_min_size() const override;
  void draw(Canvas& c) override;
  void on_pointer(PointerEvent& e) override;
  bool on_focus_action(std::string_view action, bool pressed) override;

  Signal<int> item_selected;

 private:
  void pick(int index);
  std::vector<Item> items_;
  int selected_ = -1;
  int font_size_ = 16;
  bool down_ = false;
  Weak<CanvasLayer> popup_;
  Weak<Widget> box_;
};

}  // namespace vx
