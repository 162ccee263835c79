/*
 * Works in two directions: minimum sizes are gathered from the children upwards, and rectangles
 * are handed out from the container downwards. content_min_size combines the children's
 * minimum_size; once the container has its own size, arrange_children gives its children
 * rectangles relative to itself and has them arrange their own. Hidden children are left out of
 * both steps, so they take no room and leave no gap.
 */
#include "engine/ui/layouts.h"

#include <algorithm>
#include <cmath>

namespace vx {

namespace {
// Where a child of minimum size m sits inside a slot of size s, by its flags.
void fit_in_slot(uint8_t flags, float slot_pos, float slot_size, float min, float* pos,
                 float* size) {
  // The first flag found decides. Only SIZE_FILL ignores the minimum; the other cases keep it even
  // when the slot is smaller: a minimum of 30 centred in a slot of 20 starts 5 before it.
  if (flags & SIZE_FILL) {
    *pos = slot_pos;
    *size = slot_size;
  } else if (flags & SIZE_SHRINK_CENTER) {
    *size = min;
    *pos = slot_pos + std::floor((slot_size - min) * 0.5f);
  } else if (flags & SIZE_SHRINK_END) {
    *size = min;
    *pos = slot_pos + slot_size - min;
  } else {
    *size = min;
    *pos = slot_pos;
  }
}

// Sets the size first, because the child's arrange_children may read it.
void place_child(Widget* w, Vec2 pos, Vec2 size) {
  w->set_rect(pos, size);
  w->arrange_children();
}
}  // namespace

// --- BoxLayout ---

BoxLayout::BoxLayout(bool vertical, std::string name)
    : Widget(std::move(name)), vertical_(vertical) {
  set_pointer_mode(PointerMode::IGNORE);
}

// Sums along the axis and takes the largest across it: a column of 50 x 20 and 80 x 30 with a gap
// of 4 needs 80 x 54.
Vec2 BoxLayout::content_min_size() const {
  Vec2 m(0);
  int n = 0;
  for (Widget* w : visible_widget_children()) {
    Vec2 c = w->minimum_size();
    if (vertical_) {
      m.y += c.y;
      m.x = std::max(m.x, c.x);
    } else {
      m.x += c.x;
      m.y = std::max(m.y, c.y);
    }
    ++n;
  }
  if (n > 1) (vertical_ ? m.y : m.x) += gap_ * float(n - 1);
  return m;
}

void BoxLayout::arrange_children() {
  std::vector<Widget*> kids = visible_widget_children();
  if (kids.empty()) return;
  const int axis = vertical_ ? 1 : 0, cross = 1 - axis;
  const Vec2 own = size();
  float used = gap_ * float(kids.size() - 1);
  float stretch_total = 0.0f;
  std::vector<float> len(kids.size());
  for (size_t i = 0; i < kids.size(); ++i) {
    len[i] = kids[i]->minimum_size()[axis];
    used += len[i];
    uint8_t flags = vertical_ ? kids[i]->v_flags() : kids[i]->h_flags();
    if (flags & SIZE_EXPAND) stretch_total += kids[i]->stretch();
  }
  // When the children need more than there is, spare is 0 and they keep their minimums, running
  // past the end.
  float spare = std::max(0.0f, own[axis] - used);
  float cursor = 0.0f;
  if (stretch_total <= 0.0f)
    cursor = align_ == Align::CENTER ? std::floor(spare * 0.5f) : align_ == Align::END ? spare : 0.0f;
  for (size_t i = 0; i < kids.size(); ++i) {
    Widget* w = kids[i];
    uint8_t flags = vertical_ ? w->v_flags() : w->h_flags();
    float l = len[i];
    // Expanding children add a share of the spare to their minimum: a row 300 wide with two
    // minimums of 50 and a gap of 4 has 196 spare, so stretches 1 and 3 add 49 and 147. Rounding
    // down can leave a few pixels unused at the end.
    if (stretch_total > 0.0f && (flags & SIZE_EXPAND)) l += std::floor(spare * w->stretch() / stretch_total);
    uint8_t cross_flags = vertical_ ? w->h_flags() : w->v_flags();
    float cpos, csize;
    fit_in_slot(cross_flags, 0.0f, own[cross], w->minimum_size()[cross], &cpos, &csize);
    Vec2 pos, sz;
    pos[axis] = cursor;
    sz[axis] = l;
    pos[cross] = cpos;
    sz[cross] = csize;
    place_child(w, pos, sz);
    cursor += l + gap_;
  }
}

// --- GridLayout ---

GridLayout::GridLayout(int columns, std::string name)
    : Widget(std::move(name)), columns_(std::max(1, columns)) {
  set_pointer_mode(PointerMode::IGNORE);
}

void GridLayout::measure(std::vector<float>& cols, std::vector<float>& rows) const {
  std::vector<Widget*> kids = visible_widget_children();
  cols.assign(size_t(columns_), 0.0f);
  // Rounds up so that a part-filled last row counts: 5 children in 2 columns make 3 rows.
  rows.assign((kids.size() + columns_ - 1) / columns_, 0.0f);
  for (size_t i = 0; i < kids.size(); ++i) {
    Vec2 m = kids[i]->minimum_size();
    cols[i % columns_] = std::max(cols[i % columns_], m.x);
    rows[i / columns_] = std::max(rows[i / columns_], m.y);
  }
}

Vec2 GridLayout::content_min_size() const {
  std::vector<float> cols, rows;
  measure(cols, rows);
  Vec2 m(0);
  for (float c : cols) m.x += c;
  for (float r : rows) m.y += r;
  if (cols.size() > 1) m.x += hgap_ * float(cols.size() - 1);
  if (rows.size() > 1) m.y += vgap_ * float(rows.size() - 1);
  return m;
}

void GridLayout::arrange_children() {
  std::vector<Widget*> kids = visible_widget_children();
  std::vector<float> cols, rows;
  measure(cols, rows);
  // Spare width goes to the columns evenly.
  float minw = content_min_size().x;
  // Spare height is not shared out: rows keep the height of their tallest child.
  float extra = cols.empty() ? 0.0f : std::max(0.0f, size().x - minw) / float(cols.size());
  for (float& c : cols) c += extra;
  float y = 0.0f;
  for (size_t r = 0; r < rows.size(); ++r) {
    float x = 0.0f;
    for (size_t c = 0; c < cols.size(); ++c) {
      size_t i = r * cols.size() + c;
      if (i >= kids.size()) break;
      place_child(kids[i], Vec2(x, y), Vec2(cols[c], rows[r]));
      x += cols[c] + hgap_;
    }
    y += rows[r] + vgap_;
  }
}

// --- Padding, Centered ---

Padding::Padding(Vec4 margins, std::string name) : Widget(std::move(name)), margins_(margins) {
  set_pointer_mode(PointerMode::IGNORE);
}

Vec2 Padding::content_min_size() const {
  Vec2 m(0);
  for (Widget* w : visible_widget_children()) m = glm::max(m, w->minimum_size());
  return m + Vec2(margins_.x + margins_.z, margins_.y + margins_.w);
}

void Padding::arrange_children() {
  Vec2 pos(margins_.x, margins_.y);
  Vec2 sz = glm::max(size() - Vec2(margins_.x + margins_.z, margins_.y + margins_.w), Vec2(0));
  for (Widget* w : visible_widget_children()) place_child(w, pos, sz);
}

Vec2 Centered::content_min_size() const {
  Vec2 m(0);
  for (Widget* w : visible_widget_children()) m = glm::max(m, w->minimum_size());
  return m;
}

void Centered::arrange_children() {
  for (Widget* w : visible_widget_children()) {
    Vec2 m = w->minimum_size();
    place_child(w, glm::floor((size() - m) * 0.5f), m);
  }
}

// --- ScrollView ---

ScrollView::ScrollView(std::string name) : Widget(std::move(name)) { set_clip_children(true); }

float ScrollView::content_height() const {
  std::vector<Widget*> kids = visible_widget_children();
  return kids.empty() ? 0.0f : kids.front()->minimum_size().y;
}

float ScrollView::max_scroll() const { return std::max(0.0f, content_height() - size().y); }

void ScrollView::set_scroll(float px) {
  float v = std::clamp(px, 0.0f, max_scroll());
  // Compared after clamping, so pushing against either end emits nothing.
  if (v == scroll_) return;
  scroll_ = v;
  queue_layout();
  request_redraw();
  // Moves the content at once, so that handlers of scrolled, and a scroll_to_show that follows,
  // find it in its new place.
  arrange_children();
  scrolled.emit(scroll_);
}

Vec2 ScrollView::content_min_size() const {
  // Scrolls vertically: it needs its content's width, not its height.
  std::vector<Widget*> kids = visible_widget_children();
  return kids.empty() ? Vec2(0) : Vec2(kids.front()->minimum_size().x, 0);
}

void ScrollView::arrange_children() {
  // The content may have shrunk since the last scroll: with 400 of content and a page of 200, a
  // scroll of 300 drops to 200. scrolled is not emitted here.
  scroll_ = std::clamp(scroll_, 0.0f, max_scroll());
  std::vector<Widget*> kids = visible_widget_children();
  if (kids.empty()) return;
  Widget* content = kids.front();
  float h = std::max(content->minimum_size().y, size().y);
  place_child(content, Vec2(0, -scroll_), Vec2(size().x, h));
}

void ScrollView::draw(Canvas& c) {
  if (!bar_visible_ || max_scroll() <= 0.0f) return;
  float track = size().y;
  // The thumb is to the track as the page is to the content, but at least 16: a page of 200 over
  // 800 gives 50, and at scroll 300 of 600 it sits at 75.
  float thumb = std::max(16.0f, track * page() / content_height());
  float y = (track - thumb) * (scroll_ / max_scroll());
  c.draw_rect(Vec2(size().x - 4.0f, y), Vec2(3.0f, thumb), Color(1, 1, 1, 0.35f));
}

void ScrollView::scroll_to_show(const Widget* w) {
  if (!w) return;
  // Where w sits in this view's own coordinates now (the content is already moved up by
  // the scroll).
  Xform2D to_view = global_xform().inverse() * w->global_xform();
  float top = to_view.apply(Vec2(0)).y;
  float bottom = to_view.apply(Vec2(0, w->size().y)).y;
  // A widget that starts above the page, or is taller than it, is aligned by its top; one that
  // ends below moves up just enough. With a page of 200, a scroll of 100 and a widget from 180 to
  // 230, the scroll becomes 130.
  if (top < 0.0f || bottom - top > page())
    set_scroll(scroll_ + top);
  else if (bottom > page())
    set_scroll(scroll_ + bottom - page());
}

void ScrollView::descendant_focused(Widget* w) {
  if (follow_focus_) scroll_to_show(w);
}

void ScrollView::on_pointer(PointerEvent& e) {
  if (e.kind == PointerEvent::Kind::WHEEL && e.wheel.y != 0.0f) {
    float before = scroll_;
    set_scroll(scroll_ - e.wheel.y * wheel_step_);
    // At either end the scroll does not change and the event stays unhandled.
    if (scroll_ != before) e.handled = true;
  }
}

}  // namespace vx
