#pragma once
// Widget: a rectangle of the GUI. Where it sits comes from anchors (fractions of the parent's
// rectangle, or of the view for a top-level widget) plus pixel offsets, unless a layout
// parent places it; its size never drops below its minimum (custom plus content).
// Widgets draw themselves (draw) and take pointer events routed by UiStage; a helper can watch
// a widget's pointer events through `pointer_event` and consume them before the widget acts,
// or watch a whole subtree through `subtree_pointer_event` (a list that scrolls by dragging
// must see the presses and motions aimed at the buttons inside it).
#include <functional>
#include <string>
#include <vector>

#include "engine/canvas/canvas_node.h"
#include "engine/canvas/cursor.h"
#include "engine/core/object.h"

namespace vx {

enum class PointerMode : uint8_t {
  STOP,    // takes pointer events and stops them
  PASS,    // takes them and lets the widgets beneath have them too
  IGNORE,  // never under the pointer (pass-through)
};

enum class FocusMode : uint8_t { NONE, ALL };

// Which way a widget grows when its minimum size outgrows its anchored rectangle.
enum class Grow : uint8_t { END, BEGIN, BOTH };

// Bits of how a widget takes space in a layout.
enum SizeFlags : uint8_t {
  SIZE_SHRINK_BEGIN = 0,
  SIZE_FILL = 1,
  SIZE_EXPAND = 2,
  SIZE_EXPAND_FILL = 3,
  SIZE_SHRINK_CENTER = 4,
  SIZE_SHRINK_END = 8,
};

struct PointerEvent {
  enum class Kind : uint8_t { MOTION, BUTTON, WHEEL, TOUCH, DRAG, PAN };
  Kind kind = Kind::MOTION;
  Vec2 position{0};  // screen pixels
  Vec2 local{0};     // in the receiving widget's coordinates (set by the stage)
  Vec2 relative{0};  // motion, drag and pan
  int button = 1;    // 1 left, 2 right, 3 middle
  bool pressed = false;
  Vec2 wheel{0};     // wheel: +y is away from the user (scroll up)
  int finger = 0;    // touch and drag
  bool handled = false;

  // A press or release of the left button, or a touch: what clicks a control.
  bool is_primary_press() const {
    return (kind == Kind::BUTTON && button == 1) || kind == Kind::TOUCH;
  }
};

class Widget : public CanvasNode {
 public:
  explicit Widget(std::string name = "Widget");

  // --- placement ---
  // Anchors as fractions of the parent rectangle: left, top, right, bottom.
  void set_anchors(float left, float top, float right, float bottom);
  // Offsets in pixels from the anchors: left, top, right, bottom.
  void set_offsets(float left, float top, float right, float bottom);
  // Shorthands: fill the parent, or sit at a point with a size.
  void fill_parent(float margin = 0.0f);
  void place(Vec2 position, Vec2 size);
  void set_grow(Grow horizontal, Grow vertical);
  // New anchors with the offsets worked out so that the rect stays where it is now.
  void set_anchors_keep_rect(float left, float top, float right, float bottom);
  Vec4 anchors() const { return anchors_; }
  Vec4 offsets() const { return offsets_; }

  // Moves the widget under new_parent keeping its place on its picture: the offsets are worked
  // out again for its anchors in the new parent (the pixel it sat at in the window is the pixel
  // it sits at in an offscreen view it moves into, and back).
  void move_to(Node* new_parent) override;

  // The size of what the anchors are fractions of: the parent widget's rect, else the picture
  // the widget lays out on (its CanvasRoot's size, or the window's).
  Vec2 anchor_area() const;

  // Position in the parent's coordinates and size, as laid out now.
  Vec2 rect_position() const { return rect_pos_; }
  Vec2 size() const { return rect_size_; }
  Vec2 world_position() const { return global_xform().apply(Vec2(0)); }
  bool has_point(Vec2 screen) const;
  // The same test for a point in this widget's own coordinates (PointerEvent::local).
  bool has_local_point(Vec2 local) const {
    return local.x >= 0 && local.y >= 0 && local.x < rect_size_.x && local.y < rect_size_.y;
  }

  void set_min_size(Vec2 s);
  Vec2 custom_min_size() const { return custom_min_; }
  // The size this widget needs: its content's, at least the custom minimum.
  Vec2 minimum_size() const;
  // What the content alone needs (labels: their text; layouts: their children).
  virtual Vec2 content_min_size() const { return Vec2(0); }

  void set_h_flags(uint8_t flags) { h_flags_ = flags, queue_layout(); }
  void set_v_flags(uint8_t flags) { v_flags_ = flags, queue_layout(); }
  uint8_t h_flags() const { return h_flags_; }
  uint8_t v_flags() const { return v_flags_; }
  void set_stretch(float ratio) { stretch_ = ratio, queue_layout(); }
  float stretch() const { return stretch_; }

  // --- look ---
  void set_opacity(float a) {
    Color m = tint();
    m.a = a;
    set_tint(m);
  }
  float opacity() const { return tint().a; }
  void set_widget_scale(Vec2 s) { wscale_ = s; }
  Vec2 widget_scale() const { return wscale_; }
  void set_pivot(Vec2 p) { pivot_ = p; }
  Vec2 pivot() const { return pivot_; }

  // --- pointer and focus ---
  void set_pointer_mode(PointerMode m) { pointer_mode_ = m; }
  PointerMode pointer_mode() const { return pointer_mode_; }
  void set_cursor(CursorShape c) { cursor_ = c; }
  CursorShape cursor() const { return cursor_; }
  void set_tooltip(std::string text) { tooltip_ = std::move(text); }
  const std::string& tooltip() const { return tooltip_; }

  void set_focus_mode(FocusMode m) { focus_mode_ = m; }
  FocusMode focus_mode() const { return focus_mode_; }
  virtual bool can_take_focus() const;
  void take_focus();
  void drop_focus();
  bool has_focus() const;
  // Explicit neighbours for the menu actions (else the stage picks by geometry).
  void set_neighbour(int side, Widget* w);  // 0 left, 1 up, 2 right, 3 down
  Widget* neighbour(int side) const { return neighbours_[side & 3].get(); }

  // Runs the watchers first; the widget's own on_pointer only if none consumed it.
  void deliver_pointer(PointerEvent& e);
  virtual void on_pointer(PointerEvent& e) {}
  // The stage gave focus to w, a widget somewhere below this one (a scroll area brings it
  // into view).
  virtual void descendant_focused(Widget* w) {}
  // A menu action while focused ("ui_accept", ...): true when taken.
  virtual bool on_focus_action(std::string_view action, bool pressed) { return false; }

  Signal<PointerEvent&> pointer_event;
  // Every pointer event bound for this widget or any widget below it, before that widget (or
  // its own pointer_event watchers) sees it; the outermost widget hears it first. Setting
  // handled keeps the event from the target. `local` is in this widget's coordinates.
  Signal<PointerEvent&> subtree_pointer_event;
  Signal<> pointer_entered;
  Signal<> pointer_exited;
  Signal<> resized;
  Signal<> focus_gained;
  Signal<> focus_lost;

  // --- layout (UiStage and layout widgets) ---
  // Places the widget in its parent's space; emits resized when the size changes.
  void set_rect(Vec2 position, Vec2 size);
  // Computes this widget's rect from its anchors inside parent_size, then lays out the
  // children (layouts override arrange_children).
  void layout_in(Vec2 parent_size);
  virtual void arrange_children();
  void queue_layout() { layout_dirty_ = true; }
  bool is_layout_dirty() const { return layout_dirty_; }

  Xform2D local_xform() const override;
  Vec4 clip_rect() const override { return Vec4(0, 0, rect_size_.x, rect_size_.y); }

  // Called by the stage.
  void set_hovered(bool on);
  bool is_hovered() const { return hovered_; }
  void set_focused_flag(bool on);

 protected:
 protected:
  // For a control that acts on a click (left button or touch): takes every press and release
  // of that kind, takes focus on the press, and answers true for a release inside that follows
  // a press on this control. `down` is the control's own held flag.
  bool take_click(PointerEvent& e, bool& down);

  // Children that are widgets, visible ones only.
  std::vector<Widget*> visible_widget_children() const;

 private:
  Vec4 anchors_{0, 0, 0, 0};
  Vec4 offsets_{0, 0, 0, 0};
  Grow grow_h_ = Grow::END, grow_v_ = Grow::END;
  Vec2 rect_pos_{0}, rect_size_{0};
  Vec2 custom_min_{0};
  uint8_t h_flags_ = SIZE_FILL, v_flags_ = SIZE_FILL;
  float stretch_ = 1.0f;
  Vec2 wscale_{1};
  Vec2 pivot_{0};
  PointerMode pointer_mode_ = PointerMode::STOP;
  CursorShape cursor_ = CursorShape::ARROW;
  FocusMode focus_mode_ = FocusMode::NONE;
  std::string tooltip_;
  Weak<Widget> neighbours_[4];
  bool hovered_ = false;
  bool focused_ = false;
  bool layout_dirty_ = true;
};

// Chains the widgets top to bottom for the menu actions: each one's down neighbour is the
// next, its up neighbour the one before (for columns whose controls sit at different heights
// in their rows, where a pick by geometry alone could skip one).
void link_column(const std::vector<Widget*>& order);

// Focuses the widget pick() names now if it can take focus; otherwise (not in a tree yet, or
// not laid out) once the frame ends, on owner's tree or else the active one.
void focus_soon(Node& owner, std::function<Widget*()> pick);

}  // namespace vx
