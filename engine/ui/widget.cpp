#include "engine/ui/widget.h"

#include <algorithm>

#include "engine/core/scene_tree.h"
#include "engine/ui/ui_stage.h"

namespace vx {

Widget::Widget(std::string name) : CanvasNode(std::move(name)) {}

void Widget::set_anchors(float l, float t, float r, float b) {
  anchors_ = Vec4(l, t, r, b);
  queue_layout();
}

void Widget::set_offsets(float l, float t, float r, float b) {
  offsets_ = Vec4(l, t, r, b);
  queue_layout();
}

void Widget::fill_parent(float margin) {
  set_anchors(0, 0, 1, 1);
  set_offsets(margin, margin, -margin, -margin);
}

void Widget::place(Vec2 position, Vec2 size) {
  set_anchors(0, 0, 0, 0);
  set_offsets(position.x, position.y, position.x + size.x, position.y + size.y);
}

void Widget::set_grow(Grow horizontal, Grow vertical) {
  grow_h_ = horizontal;
  grow_v_ = vertical;
  queue_layout();
}

void Widget::set_min_size(Vec2 s) {
  custom_min_ = s;
  queue_layout();
}

Vec2 Widget::minimum_size() const { return glm::max(custom_min_, content_min_size()); }

bool Widget::has_point(Vec2 screen) const {
  Vec2 p = global_xform().inverse().apply(screen);
  return p.x >= 0 && p.y >= 0 && p.x < rect_size_.x && p.y < rect_size_.y;
}

bool Widget::can_take_focus() const {
  return focus_mode_ == FocusMode::ALL && in_tree() && is_shown();
}

void Widget::take_focus() {
  if (auto* stage = svc<UiStage>()) stage->set_focus(this);
}

void Widget::drop_focus() {
  if (auto* stage = svc<UiStage>(); stage && stage->focused() == this) stage->set_focus(nullptr);
}

bool Widget::has_focus() const { return focused_; }

void Widget::set_neighbour(int side, Widget* w) { neighbours_[side & 3] = Weak<Widget>(w); }

void Widget::deliver_pointer(PointerEvent& e) {
  Vec2 screen = e.position;
  e.local = global_xform().inverse().apply(screen);
  pointer_event.emit(e);
  if (!e.handled) on_pointer(e);
}

void Widget::set_rect(Vec2 position, Vec2 size) {
  size = glm::max(size, Vec2(0));
  rect_pos_ = position;
  if (size != rect_size_) {
    rect_size_ = size;
    request_redraw();
    resized.emit();
  }
  layout_dirty_ = false;
}

void Widget::layout_in(Vec2 parent_size) {
  Vec2 begin(anchors_.x * parent_size.x + offsets_.x, anchors_.y * parent_size.y + offsets_.y);
  Vec2 end(anchors_.z * parent_size.x + offsets_.z, anchors_.w * parent_size.y + offsets_.w);
  Vec2 size = end - begin;
  Vec2 min = minimum_size();
  auto grow = [](float& b, float& s, float m, Grow g) {
    if (s >= m) return;
    float extra = m - s;
    if (g == Grow::BEGIN)
      b -= extra;
    else if (g == Grow::BOTH)
      b -= extra * 0.5f;
    s = m;
  };
  grow(begin.x, size.x, min.x, grow_h_);
  grow(begin.y, size.y, min.y, grow_v_);
  set_rect(begin, size);
  arrange_children();
}

void Widget::arrange_children() {
  for (Widget* w : visible_widget_children()) w->layout_in(rect_size_);
}

std::vector<Widget*> Widget::visible_widget_children() const {
  std::vector<Widget*> out;
  for (const auto& c : children())
    if (auto* w = dynamic_cast<Widget*>(c.get()); w && w->is_visible()) out.push_back(w);
  return out;
}

Xform2D Widget::local_xform() const { return Xform2D::make(rect_pos_, 0.0f, wscale_, pivot_); }

void Widget::set_hovered(bool on) {
  if (hovered_ == on) return;
  hovered_ = on;
  request_redraw();
  (on ? pointer_entered : pointer_exited).emit();
}

void Widget::set_focused_flag(bool on) {
  if (focused_ == on) return;
  focused_ = on;
  request_redraw();
  (on ? focus_gained : focus_lost).emit();
}

}  // namespace vx
