/*
 * Draws a one-line choice box and builds its popup on demand: a canvas layer holding a full-screen
 * veil, a box, and a column with one button per item. open() creates that tree, lays it out and
 * moves the focus into it; close() tears it down and takes the focus back. A button's pressed
 * signal runs pick(), which closes and then selects, while the veil and ui_cancel call close()
 * alone. Whether the list is open is read from the weak popup_, so no separate flag has to be kept
 * in step.
 */
#include "engine/ui/option_list.h"

#include <algorithm>
#include <cmath>

#include "engine/core/canvas_layer.h"
#include "engine/ui/layouts.h"
#include "engine/ui/modal.h"
#include "engine/ui/ui_stage.h"

namespace vx {

namespace {

constexpr float ARROW_ROOM = 26.0f;  // right of the text, for the arrow
constexpr float ITEM_HEIGHT = 34.0f;

// One item of the open list: a button that also closes the list on ui_cancel, and that a tap
// presses like a click.
class OptionItem : public Button {
 public:
  OptionItem(std::string text, OptionList* owner) : Button(std::move(text), "Item"), owner_(owner) {}
  bool on_focus_action(std::string_view action, bool pressed) override {
    if (action == "ui_cancel") {
      if (pressed)
        if (OptionList* o = owner_.get()) o->close();
      // Claimed for press and release alike, even with the owner gone, so UiStage::offer_input
      // marks the event handled.
      return true;
    }
    return Button::on_focus_action(action, pressed);
  }
  void on_pointer(PointerEvent& e) override {
    if (e.kind == PointerEvent::Kind::TOUCH) {
      PointerEvent as_click = e;
      as_click.kind = PointerEvent::Kind::BUTTON;
      as_click.button = 1;
      Button::on_pointer(as_click);
      // The button marked only the copy. The stage's delivery loop reads the original, and without
      // this would carry the tap on to the box and the veil.
      e.handled = as_click.handled;
      return;
    }
    Button::on_pointer(e);
  }

 private:
  Weak<OptionList> owner_;
};

// The veil of the open list: clear, over the whole screen. A press on it (anywhere outside
// the box) closes the list without a pick. It places the box under the list each layout, so
// the box follows the list while the screen around it lays out again.
class PopupVeil : public Modal {
 public:
  explicit PopupVeil(OptionList* owner) : Modal(Color(0, 0, 0, 0), "PopupVeil"), owner_(owner) {}
  void on_pointer(PointerEvent& e) override {
    e.handled = true;
    // Only the press closes; the matching release is swallowed like everything else that arrives
    // here.
    if (e.is_primary_press() && e.pressed)
      if (OptionList* o = owner_.get()) o->close();
  }
  void arrange_children() override {
    OptionList* o = owner_.get();
    Widget* box = o ? o->popup_box() : nullptr;
    // Null until open() has filled box_, and again after close(), when the hidden veil still
    // exists until its deferred free.
    if (!box) return;
    // The list and the veil hang on different canvas layers, so the list's corners go through
    // global space into the veil's own before they can be compared with its size.
    Xform2D to_me = global_xform().inverse();
    Xform2D from_owner = o->global_xform();
    Vec2 top_left = to_me.apply(from_owner.apply(Vec2(0)));
    Vec2 bottom_right = to_me.apply(from_owner.apply(o->size()));
    Vec2 min = box->minimum_size();
    // Never narrower than the list: a 160 wide list with a box minimum of 120 gives 160, with a
    // minimum of 220 gives 220.
    Vec2 sz(std::max(min.x, bottom_right.x - top_left.x), min.y);
    float y = bottom_right.y + 2.0f;
    // Flips above only if the box overflows below and fits above. On a 600 high veil, a list from
    // 560 to 594 with a 100 high box starts at 596, would end at 696, and so moves to 458. If
    // neither side fits it stays below.
    if (y + sz.y > size().y && top_left.y - 2.0f - sz.y >= 0.0f) y = top_left.y - 2.0f - sz.y;
    // The inner max keeps the upper bound from going negative when the box is wider than the veil,
    // since std::clamp needs low <= high.
    float x = std::clamp(top_left.x, 0.0f, std::max(0.0f, size().x - sz.x));
    box->set_rect(Vec2(x, y), sz);
    box->arrange_children();
  }

 private:
  Weak<OptionList> owner_;
};

FlatStyle plain_box(Color bg, Color border) {
  FlatStyle s;
  s.bg = bg;
  s.border = Vec4(1);
  s.border_color = border;
  s.corner_radius = 4.0f;
  s.margin = Vec4(10, 4, 10, 4);
  return s;
}

}  // namespace

OptionList::OptionList(std::string name) : Widget(std::move(name)) {
  set_focus_mode(FocusMode::ALL);
  set_cursor(CursorShape::POINTING_HAND);
  box_style[0] = plain_box(Color(0.08f, 0.12f, 0.17f, 1.0f), Color(0.4f, 0.8f, 1.0f, 0.45f));
  box_style[1] = plain_box(Color(0.11f, 0.17f, 0.23f, 1.0f), Color(0.4f, 0.8f, 1.0f, 0.8f));
  box_style[2] = plain_box(Color(0.11f, 0.17f, 0.23f, 1.0f), Color(0.5f, 1.0f, 0.6f, 1.0f));
  popup_style = plain_box(Color(0.04f, 0.07f, 0.1f, 0.98f), Color(0.4f, 0.8f, 1.0f, 0.8f));
  popup_style.margin = Vec4(3);
  popup_style.shadow_color = Color(0, 0, 0, 0.5f);
  popup_style.shadow_size = 10.0f;
  item_style[0] = plain_box(Color(0, 0, 0, 0), Color(0, 0, 0, 0));
  item_style[1] = plain_box(Color(0.4f, 0.8f, 1.0f, 0.18f), Color(0, 0, 0, 0));
  // Opaque: a bordered box draws its border colour under the whole box.
  item_style[2] = plain_box(Color(0.1f, 0.24f, 0.17f, 1.0f), Color(0.5f, 1.0f, 0.6f, 0.9f));
}

// Buttons are made in open(), so an item added while the list is open appears at the next opening.
// Adding chooses nothing.
void OptionList::add_item(std::string text, Dict value) {
  items_.push_back({std::move(text), std::move(value)});
  request_redraw();
  queue_layout();
}

const OptionList::Item* OptionList::selected_item() const {
  // The sign is tested before the cast, as -1 would turn into a huge size_t.
  return selected_ >= 0 && size_t(selected_) < items_.size() ? &items_[size_t(selected_)] : nullptr;
}

void OptionList::select_quietly(int index) {
  if (index < 0 || size_t(index) >= items_.size()) return;
  selected_ = index;
  request_redraw();
}

// Stores the index before emitting, so a listener that reads selected() sees the new choice.
// Picking the current item again emits nothing.
void OptionList::select(int index) {
  if (index < 0 || size_t(index) >= items_.size() || index == selected_) return;
  select_quietly(index);
  item_selected.emit(index);
}

bool OptionList::is_open() const { return popup_.get() != nullptr; }

Widget* OptionList::popup_box() const { return box_.get(); }

std::vector<Button*> OptionList::item_buttons() const {
  std::vector<Button*> out;
  Widget* box = box_.get();
  // Relies on the column's name given in open(); the two must change together.
  Node* col = box ? box->find_child("Items") : nullptr;
  if (!col) return out;
  for (size_t i = 0; i < col->child_count(); ++i)
    if (auto* b = dynamic_cast<Button*>(col->child(i))) out.push_back(b);
  return out;
}

void OptionList::open() {
  if (is_open() || items_.empty() || !in_tree()) return;
  auto* layer = make_child<CanvasLayer>("Popup", POPUP_LAYER);
  popup_ = layer;
  auto* veil = layer->add_child(std::make_unique<PopupVeil>(this));
  auto* box = veil->make_child<Panel>("Box");
  box->set_style(popup_style);
  box->set_holds_children(true);
  box_ = box;
  auto* col = box->make_child<ColumnLayout>("Items");
  col->set_gap(1.0f);
  Button* focus = nullptr;
  for (size_t i = 0; i < items_.size(); ++i) {
    auto* b = col->add_child(std::make_unique<OptionItem>(items_[i].text, this));
    b->set_name("Item" + std::to_string(i));
    b->set_font_size(font_size_);
    b->set_align(HAlign::LEFT);
    b->set_min_size(Vec2(0.0f, ITEM_HEIGHT));
    b->set_style(Button::NORMAL, item_style[0]);
    b->set_style(Button::HOVER, item_style[1]);
    b->set_style(Button::PRESSED, item_style[2]);
    b->set_style(Button::FOCUS, item_style[2]);
    for (int s = 0; s < Button::STATE_COUNT; ++s) b->set_font_color(Button::State(s), text_color);
    // A position is enough to identify the item because items_ is only ever appended to. The weak
    // pointer makes a press after the list is gone do nothing.
    const int index = int(i);
    Weak<OptionList> self(this);
    b->pressed.connect(this, [self, index] {
      if (OptionList* o = self.get()) o->pick(index);
    });
    // With nothing chosen, selected_ is -1 and the first item gets the focus.
    if (int(i) == std::max(selected_, 0)) focus = b;
  }
  // Laid out now, so the box stands in place for the focus and a click in this same frame.
  if (UiStage* stage = UiStage::serving(this)) {
    stage->update_layout();
    stage->set_focus(focus);
  }
  request_redraw();
}

// Does nothing when already closed, so a stray call cannot pull the focus to this list.
void OptionList::close() {
  CanvasLayer* layer = popup_.get();
  if (!layer) return;
  // Hidden now, so the focus handed back below is not held by the closing list's veil.
  layer->set_visible(false);
  // Deferred because close() is often reached from inside one of the popup's own buttons or its
  // veil, which must outlive the call.
  layer->free_later();
  popup_.reset();
  box_.reset();
  take_focus();
  request_redraw();
}

// Closing comes first, so listeners of item_selected find the popup gone and may open another
// dialog or move the focus without close() undoing it.
void OptionList::pick(int index) {
  close();
  select(index);
}

// Measured over all items rather than the chosen one, so the width stays put when the choice
// changes. Without a font only the height is estimated, from the font size.
Vec2 OptionList::content_min_size() const {
  std::shared_ptr<Font> f = Font::default_font();
  const FlatStyle& s = box_style[0];
  Vec2 m = s.margin_size() + Vec2(ARROW_ROOM, 0.0f);
  if (!f) return m + Vec2(0.0f, float(font_size_));
  float w = 0.0f;
  for (const Item& it : items_) w = std::max(w, f->line_width(it.text, font_size_));
  return m + Vec2(w, f->line_height(font_size_));
}

void OptionList::draw(Canvas& c) {
  // While the popup is open the focus sits on one of its items, so is_open() is what keeps the
  // focused look here.
  const int look = has_focus() || is_open() ? 2 : is_hovered() ? 1 : 0;
  const FlatStyle& s = box_style[look];
  s.draw(c, size());
  const float mid = std::floor(size().y * 0.5f);
  // The arrow: a small triangle pointing down.
  const float ax = size().x - s.margin.z - 8.0f;
  // At width 200 with a right margin of 10 the tip is at x 182 and the arrow spans 176 to 188,
  // inside the ARROW_ROOM strip that begins at 164.
  c.draw_polygon({Vec2(ax - 6.0f, mid - 3.0f), Vec2(ax + 6.0f, mid - 3.0f), Vec2(ax, mid + 4.0f)},
                 arrow_color);
  std::shared_ptr<Font> f = Font::default_font();
  const Item* it = selected_item();
  if (!f || !it) return;
  // draw_string is given the baseline: with mid 17, line height 20 and ascent 15, the line's top
  // is at 7 and y is 22.
  float y = mid - std::floor(f->line_height(font_size_) * 0.5f) + f->ascent(font_size_);
  c.draw_string(f, Vec2(s.margin.x, y), it->text, font_size_, text_color);
}

void OptionList::on_pointer(PointerEvent& e) {
  if (take_click(e, down_)) open();
}

bool OptionList::on_focus_action(std::string_view action, bool pressed) {
  if (action != "ui_accept") return false;
  if (pressed) open();
  // The release is claimed too, though only the press opens.
  return true;
}

}  // namespace vx
