/*
 * Keeps one header button for good, but builds the list anew each time it opens and discards it on
 * closing. open() climbs to the topmost widget, puts a backdrop there, a panel on the backdrop and
 * a column of one button per label in the panel. An item press goes through pick(), which closes
 * the list and then emits; a backdrop press or ui_cancel goes straight to close(), which emits
 * nothing. The list can hang outside the dropdown's own subtree, so the two sides hold each other
 * only through weak handles. Labels added while the list is open appear at the next open().
 */
#include "src/util/vr_dropdown.h"

#include <algorithm>

#include "engine/ui/controls.h"
#include "engine/ui/layouts.h"
#include "engine/ui/modal.h"
#include "engine/ui/ui_stage.h"

namespace vx {

namespace {

const Color TEXT(0.82f, 0.92f, 1.0f, 1.0f);
const Color BRIGHT(1.0f, 1.0f, 1.0f, 1.0f);
const Color EDGE(0.25f, 0.7f, 0.85f, 0.8f);

FlatStyle box(Color bg, Color edge) {
  FlatStyle s;
  s.bg = bg;
  s.border = Vec4(1.0f);
  s.border_color = edge;
  s.corner_radius = 4.0f;
  s.margin = Vec4(6.0f, 2.0f, 6.0f, 2.0f);
  return s;
}

void style_button(Button& b, float min_h) {
  b.set_min_size(Vec2(0.0f, min_h));
  b.set_align(HAlign::LEFT);
  b.set_focus_mode(FocusMode::ALL);
  b.set_cursor(CursorShape::POINTING_HAND);
  // At rest the border is EDGE at alpha 0.45 instead of 0.8. Hover and focus share one look, so an
  // item reached by keys or pad stands out exactly as one under the pointer.
  b.set_style(Button::NORMAL, box(Color(0.045f, 0.085f, 0.125f, 0.9f), Color(EDGE.r, EDGE.g, EDGE.b, 0.45f)));
  const FlatStyle lit = box(Color(0.07f, 0.14f, 0.19f, 0.95f), EDGE);
  b.set_style(Button::HOVER, lit);
  b.set_style(Button::FOCUS, lit);
  b.set_style(Button::PRESSED, box(Color(0.03f, 0.06f, 0.09f, 0.95f), EDGE));
  b.set_font_color(Button::NORMAL, TEXT);
  b.set_font_color(Button::HOVER, BRIGHT);
  b.set_font_color(Button::FOCUS, BRIGHT);
  b.set_font_color(Button::PRESSED, BRIGHT);
}

// The catcher behind the open list: see-through, it keeps the pointer and the focus inside
// the list, and a press on it closes the list without reaching what lies beneath.
class DropBackdrop : public Modal {
 public:
  explicit DropBackdrop(VRDropdown* owner) : Modal(Color(0, 0, 0, 0), "DropBackdrop"),
                                             owner_(owner) {}
  void on_pointer(PointerEvent& e) override {
    // Motion and releases are consumed as well; only a press goes on to close the list.
    e.handled = true;
    const bool press = (e.kind == PointerEvent::Kind::BUTTON || e.kind == PointerEvent::Kind::TOUCH)
                       && e.pressed;
    if (press)
      if (VRDropdown* d = owner_.get()) d->close();
  }

 private:
  Weak<VRDropdown> owner_;
};

// An item of the open list: a button that also lets ui_cancel close the list.
class DropItem : public Button {
 public:
  DropItem(std::string text, VRDropdown* owner) : Button(std::move(text), "DropItem"),
                                                  owner_(owner) {}
  bool on_focus_action(std::string_view action, bool pressed) override {
    if (action == "ui_cancel") {
      if (pressed)
        if (VRDropdown* d = owner_.get()) d->close();
      // The release is consumed too, so neither half of a ui_cancel reaches Button's own handling.
      return true;
    }
    return Button::on_focus_action(action, pressed);
  }

 private:
  Weak<VRDropdown> owner_;
};

}  // namespace

VRDropdown::VRDropdown(std::string name) : Widget(std::move(name)) {
  set_min_size(Vec2(MIN_W, MIN_H));
  set_pointer_mode(PointerMode::IGNORE);
  auto* b = make_child<Button>("", "Header");
  style_button(*b, MIN_H);
  b->set_anchors(0.0f, 0.0f, 1.0f, 0.0f);
  b->set_offsets(0.0f, 0.0f, 0.0f, MIN_H);
  b->pressed.connect(this, [this] {
    if (open_)
      close();
    else
      open();
  });
  btn_ = b;
}

VRDropdown::~VRDropdown() = default;

// list() and backdrop() are null while closed, because close() resets their handles. overlay_ is
// not reset there, so overlay() can still name the widget that carried the last list.
Button* VRDropdown::header() const { return btn_.get(); }
Panel* VRDropdown::list() const { return list_.get(); }
Modal* VRDropdown::backdrop() const { return backdrop_.get(); }
Widget* VRDropdown::overlay() const { return overlay_.get(); }

std::vector<Button*> VRDropdown::item_buttons() const {
  std::vector<Button*> out;
  Panel* l = list_.get();
  if (!l || l->children().empty()) return out;
  // Relies on the column being the panel's first child, as open() builds it; an extra child placed
  // before it would hide the items from this search.
  for (const auto& c : l->children().front()->children())
    if (auto* b = dynamic_cast<Button*>(c.get())) out.push_back(b);
  return out;
}

void VRDropdown::add_item(std::string text) {
  labels_.push_back(std::move(text));
  refresh_header();
}

void VRDropdown::set_item_metadata(int idx, Dict m) {
  // A negative index names no item: writing it would land outside the values.
  if (idx < 0) return;
  if (size_t(idx) >= meta_.size()) meta_.resize(size_t(idx) + 1);
  meta_[size_t(idx)] = std::move(m);
}

Dict VRDropdown::get_item_metadata(int idx) const {
  if (idx < 0 || size_t(idx) >= meta_.size()) return Dict();
  return meta_[size_t(idx)];
}

void VRDropdown::select(int i) {
  selected = i;
  refresh_header();
}

void VRDropdown::refresh_header() {
  Button* b = btn_.get();
  // An index without a label leaves the old text standing. With selected = 2 set before any item
  // exists, the header stays blank until the third add_item() supplies that label.
  if (!b || selected < 0 || selected >= int(labels_.size())) return;
  b->set_text("  " + labels_[size_t(selected)] + "   " + ARROW);
}

void VRDropdown::on_attach() { refresh_header(); }

void VRDropdown::on_detach() {
  // Leaving with the screen: the list goes too, and the focus is no longer ours to hand back.
  open_ = false;
  close();
}

Widget* VRDropdown::topmost_widget() {
  Widget* top = this;
  for (Node* p = parent(); p; p = p->parent()) {
    auto* w = dynamic_cast<Widget*>(p);
    // The climb ends at the first ancestor that is not a Widget, even if more widgets lie above
    // it. Without a widget parent the dropdown itself carries the list.
    if (!w) break;
    top = w;
  }
  return top;
}

void VRDropdown::open() {
  if (open_) return;
  open_ = true;
  Widget* over = topmost_widget();
  overlay_ = over;

  auto* back = over->make_child<DropBackdrop>(this);
  backdrop_ = back;

  // The list sits on the backdrop, which fills the overlay: positions below are the overlay's.
  auto* panel = back->make_child<Panel>("DropList");
  FlatStyle s;
  s.bg = Color(0.05f, 0.08f, 0.11f, 0.98f);
  s.border = Vec4(1.0f);
  s.border_color = EDGE;
  s.corner_radius = 4.0f;
  s.margin = Vec4(3.0f);
  panel->set_style(s);
  panel->set_holds_children(true);
  auto* col = panel->make_child<ColumnLayout>("Items");
  col->set_gap(1.0f);
  DropItem* focus = nullptr;
  for (size_t i = 0; i < labels_.size(); ++i) {
    auto* item = col->add_child(std::make_unique<DropItem>("  " + labels_[i], this));
    style_button(*item, ITEM_H);
    const int index = int(i);
    item->pressed.connect(this, [this, index] { pick(index); });
    // The first item is taken as a fallback and replaced when the selected one comes by, so an
    // out-of-range selected still puts the focus in the list. Without labels focus stays null and
    // is not moved.
    if (index == selected || !focus) focus = item;
  }
  list_ = panel;

  // Where the dropdown is on the overlay and on the picture.
  const Xform2D to_over = over->global_xform().inverse();
  const Vec2 top_left = to_over.apply(world_position());
  const float global_top = world_position().y;
  const float global_bottom = global_top + size().y;
  // The height comes from constants, not from the new panel. A row is ITEM_H plus the column gap
  // (30 + 1 = 31), the extra is two margins and two borders (3 + 3 + 1 + 1 = 8), so five items
  // give 163. Changing the style above means changing these constants too.
  const float est = float(labels_.size()) * ROW_ESTIMATE + LIST_EXTRA;
  const UiStage* stage = UiStage::serving(this);
  const float view_h = stage ? stage->layout_size().y : 0.0f;
  float y = top_left.y + size().y + GAP;
  // Opens upward only if the list overruns the bottom and fits above; if neither side has room it
  // stays below. Header from 500 to 534, five items, view 680 high: 534 + 2 + 163 = 699 is too low
  // and 500 - 163 - 2 = 335 is above 0, so it goes up. Without a stage view_h is 0, which favours
  // upward.
  if (global_bottom + GAP + est > view_h && global_top - est - GAP > 0.0f)
    y = top_left.y - GAP - est;
  const float w = std::max(size().x, minimum_size().x);
  panel->place(Vec2(top_left.x, y), Vec2(w, est));
  panel->set_min_size(Vec2(w, 0.0f));

  if (focus)
    if (UiStage* st = UiStage::serving(this)) st->set_focus(focus);
}

void VRDropdown::close() {
  // Remembered before the flag is cleared, since only a list that was open hands the focus back to
  // the header. on_detach() clears open_ first for that reason, and a repeated close() finds empty
  // handles and does nothing.
  const bool was_open = open_;
  open_ = false;
  // Hidden now and freed later: the focus handed back this frame is not refused by a Modal
  // still standing.
  if (Modal* b = backdrop_.get()) {
    b->hide();
    b->free_later();
  }
  if (Panel* l = list_.get()) {
    l->hide();
    l->free_later();
  }
  backdrop_.reset();
  list_.reset();
  if (was_open)
    if (Button* b = btn_.get())
      if (UiStage* st = UiStage::serving(this)) st->set_focus(b);
}

void VRDropdown::pick(int index) {
  selected = index;
  refresh_header();
  // Closing comes before the signal, so a handler sees the new selection and a closed list, and
  // may call open() again without having its list torn down here.
  close();
  item_selected.emit(index);
}

}  // namespace vx
