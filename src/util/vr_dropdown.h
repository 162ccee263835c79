#pragma once
// VRDropdown: a selector whose list opens inside the same widget tree as itself, never as a
// window of its own. That is what lets it work on the VR menu panel (the screen's controls
// live in an off-screen view there, where a separate pop-up would never show) and on touch
// screens. The loadout screen picks its ship and weapons with it.
//
// It holds one header button ("  <selected text>   ▾"); pressing it opens the list on the
// topmost widget above the dropdown (the screen control), below the dropdown or, when that
// does not fit in the view and above does, upward. The open list sits on a see-through
// Modal that fills that widget: a press anywhere else closes the list and goes no further,
// and keys and pads stay in the list (ui_up / ui_down move, ui_accept picks, ui_cancel closes
// without picking). Picking an item, even the selected one, emits item_selected. Leaving the
// tree closes the list.
//
// Item values are Dicts, null meaning none.
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/ui/widget.h"

namespace vx {

class Button;
class Modal;
class Panel;

class VRDropdown : public Widget {
 public:
  static constexpr float MIN_W = 260.0f, MIN_H = 34.0f;  // unless the caller sets one
  static constexpr float ITEM_H = 30.0f;                  // px, each item at least
  static constexpr float ROW_ESTIMATE = 31.0f;            // px per item, spacing included
  static constexpr float LIST_EXTRA = 8.0f;               // px: margins and border
  static constexpr float GAP = 2.0f;                      // px between dropdown and list
  static constexpr const char* ARROW = "▾";

  explicit VRDropdown(std::string name = "VRDropdown");
  ~VRDropdown() override;

  // The selected item's index; may be set directly, before entering the tree too (the header
  // shows it once it enters).
  int selected = 0;

  void add_item(std::string text);
  // Grows the values with nulls up to idx; nothing for a negative idx.
  void set_item_metadata(int idx, Dict m);
  // Null when idx is negative or beyond the values.
  Dict get_item_metadata(int idx) const;
  // Sets selected and the header; emits nothing.
  void select(int i);
  int item_count() const { return int(labels_.size()); }
  int metadata_count() const { return int(meta_.size()); }

  bool is_open() const { return open_; }
  void open();
  void close();

  Button* header() const;
  Panel* list() const;
  Modal* backdrop() const;
  Widget* overlay() const;
  // The list's item buttons while open, in order.
  std::vector<Button*> item_buttons() const;

  Signal<int> item_selected;

  void on_attach() override;
  void on_detach() override;

 private:
  void refresh_header();
  void pick(int index);
  Widget* topmost_widget();

  std::vector<std::string> labels_;
  std::vector<Dict> meta_;
  Weak<Button> btn_;
  Weak<Panel> list_;
  Weak<Modal> backdrop_;
  Weak<Widget> overlay_;
  bool open_ = false;
};

}  // namespace vx
