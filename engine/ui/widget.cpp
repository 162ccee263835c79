/*
 * Turns anchors and offsets into rectangles, and pointer and focus calls into signals and flags.
 * The placement setters store values and mark the layout dirty; the rect changes when layout_in
 * runs, which fits the minimum size, stores the result through set_rect and passes the new size
 * down to the visible child widgets. Moving a widget or changing its anchors in place runs the
 * same sum backwards, from rect to offsets. Focus requests go through the stage that serves the
 * widget, which decides whether to grant them.
 */
#include "engine/ui/widget.h"

#include <algorithm>

#include "engine/canvas/canvas_root.h"
#include "engine/core/canvas_layer.h"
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

// The far offsets are negative because they count from the right and bottom anchors: a margin of 8
// in a parent 200 wide spans 8 to 192.
void Widget::fill_parent(float margin) {
  set_anchors(0, 0, 1, 1);
  set_offsets(margin, margin, -margin, -margin);
}

// With all anchors at 0 the last two offsets are the far edges, not the size: position (10, 20)
// and size (100, 30) give 10, 20, 110, 50.
void Widget::place(Vec2 position, Vec2 size) {
  set_anchors(0, 0, 0, 0);
  set_offsets(position.x, position.y, position.x + size.x, position.y + size.y);
}

namespace {
// The 2D frame of a node's own coordinates on its picture: a canvas item's global transform;
// a plain node takes the nearest canvas item above it (identity at a layer or a root).
Xform2D frame_of(const Node* n) {
  for (; n; n = n->parent()) {
    if (dynamic_cast<const CanvasLayer*>(n) || dynamic_cast<const CanvasRoot*>(n)) break;
    if (auto* c = dynamic_cast<const CanvasNode*>(n)) return c->global_xform();
  }
  return Xform2D{};
}

// The area a widget under parent anchors to: a widget parent's rect, else the picture's size.
Vec2 area_under(const Node* parent) {
  if (auto* w = dynamic_cast<const Widget*>(parent)) return w->size();
  auto* r = dynamic_cast<const CanvasRoot*>(parent);
  if (!r) r = canvas_root_above(parent);
  if (r) return r->canvas_size();
  if (parent && parent->tree())
    return Vec2(float(parent->tree()->view_width()), float(parent->tree()->view_height()));
  return Vec2(0);
}

// Offsets that put a rect (position and size in the parent's coordinates) at these anchors.
Vec4 offsets_for(Vec4 anchors, Vec2 area, Vec2 pos, Vec2 size) {
  // The inverse of the sum in layout_in. With both horizontal anchors at 1, an area 200 wide, x
  // 150 and width 40, the offsets are -50 and -10, which lay out again to 150 and 190.
  return Vec4(pos.x - anchors.x * area.x, pos.y - anchors.y * area.y,
              pos.x + size.x - anchors.z * area.x, pos.y + size.y - anchors.w * area.y);
}
}  // namespace

Vec2 Widget::anchor_area() const { return area_under(parent()); }

// Works from the rect of the last layout; before the first one that is an empty rect at 0, 0.
void Widget::set_anchors_keep_rect(float l, float t, float r, float b) {
  anchors_ = Vec4(l, t, r, b);
  offsets_ = offsets_for(anchors_, anchor_area(), rect_pos_, rect_size_);
  queue_layout();
}

void Widget::move_to(Node* new_parent) {
  if (!new_parent || new_parent == parent() || new_parent == this || is_ancestor_of(new_parent))
    return;
  // Where its rect's corner is on the picture now, and where that lies in the new parent.
  Vec2 corner = global_xform().apply(Vec2(0));
  // The corner, the new frame and the area are all read before the move, since the widget's global
  // transform depends on its parent.
  Xform2D to_new = frame_of(new_parent).inverse();
  Vec2 area = area_under(new_parent);
  Node* old = parent();
  Node::move_to(new_parent);
  // The base move can leave the parent as it was; the offsets must then stay untouched.
  if (parent() == old) return;
  // local_xform's origin is rect_pos + pivot - scaled pivot: undo the pivot's share.
  Vec2 origin = to_new.apply(corner);
  // With scale 2 and pivot (10, 10) this origin is (-10, -10), so the rect position lies 10
  // further along each axis than the corner seen on the picture.
  Xform2D self = Xform2D::make(Vec2(0), 0.0f, widget_scale(), pivot());
  Vec2 pos = origin - self.origin;
  offsets_ = offsets_for(anchors_, area, pos, rect_size_);
  set_rect(pos, rect_size_);
  // set_rect clears the dirty flag, so the request has to follow it.
  queue_layout();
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
  return has_local_point(global_xform().inverse().apply(screen));
}

// Needs e.local already set, as deliver_pointer does. A release is consumed even when no press
// came before it, but then answers false.
bool Widget::take_click(PointerEvent& e, bool& down) {
  if (!e.is_primary_press()) return false;
  e.handled = true;
  if (e.pressed) {
    down = true;
    take_focus();
    return false;
  }
  if (!down) return false;
  // Cleared before the inside test, so a release outside ends the press too.
  down = false;
  return has_local_point(e.local);
}

bool Widget::can_take_focus() const {
  return focus_mode_ == FocusMode::ALL && in_tree() && is_shown();
}

void Widget::take_focus() {
  if (auto* stage = UiStage::serving(this)) stage->set_focus(this);
}

// Acts only while this widget holds the stage's focus, so it cannot take focus away from another
// one.
void Widget::drop_focus() {
  if (auto* stage = UiStage::serving(this); stage && stage->focused() == this)
    stage->set_focus(nullptr);
}

bool Widget::has_focus() const { return focused_; }

// Links one way only. The mask wraps the side into 0 to 3, so 4 means left.
void Widget::set_neighbour(int side, Widget* w) { neighbours_[side & 3] = Weak<Widget>(w); }

void Widget::deliver_pointer(PointerEvent& e) {
  Vec2 screen = e.position;
  e.local = global_xform().inverse().apply(screen);
  pointer_event.emit(e);
  if (!e.handled) on_pointer(e);
}

// A move alone emits nothing. Position and size are both stored before resized goes out, so
// handlers read the new rect.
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
  // Example: begin 100, size 40 and minimum 60 give 100 to 160 for END, 80 to 140 for BEGIN and 90
  // to 150 for BOTH. A negative size, from crossed edges, is raised the same way.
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

// Looks at direct children only: widgets below a plain node are not found here and do not lay out
// against this rect.
std::vector<Widget*> Widget::visible_widget_children() const {
  std::vector<Widget*> out;
  for (const auto& c : children())
    if (auto* w = dynamic_cast<Widget*>(c.get()); w && w->is_visible()) out.push_back(w);
  return out;
}

Xform2D Widget::local_xform() const { return Xform2D::make(rect_pos_, 0.0f, wscale_, pivot_); }

// Repeated calls with the same value emit nothing, and the flag changes before the signal so that
// handlers see the new state.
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

void link_column(const std::vector<Widget*>& order) {
  // Written as i + 1 so that an empty list does not wrap the unsigned size. The first widget's up
  // and the last one's down neighbour keep what they had.
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    order[i]->set_neighbour(3, order[i + 1]);
    order[i + 1]->set_neighbour(1, order[i]);
  }
}

void focus_soon(Node& owner, std::function<Widget*()> pick) {
  if (Widget* w = pick(); w && w->can_take_focus()) {
    w->take_focus();
    return;
  }
  // pick() runs a second time at the end of the frame, so it may name a widget that did not exist
  // on the first call. Without any tree the request is dropped.
  if (SceneTree* t = owner.tree() ? owner.tree() : SceneTree::active())
    t->call_later(&owner, [pick = std::move(pick)] {
      if (Widget* w = pick()) w->take_focus();
    });
}

}  // namespace vx
