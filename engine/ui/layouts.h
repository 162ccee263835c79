#pragma once
// Layout widgets: they place their visible widget children and take the size those need.
// ColumnLayout and RowLayout stack children with a gap; children with SIZE_EXPAND share the
// leftover space by their stretch ratios. GridLayout fills rows of N columns. Padding insets
// its children; Centered centres them at their minimum size. ScrollView shows its first child
// through a vertical scroll with a bar; following the focus, it scrolls just far enough to
// show a control inside it that takes the focus.
#include "engine/ui/widget.h"

namespace vx {

class BoxLayout : public Widget {
 public:
  enum class Align : uint8_t { BEGIN, CENTER, END };
  BoxLayout(bool vertical, std::string name);
  void set_gap(float px) { gap_ = px, queue_layout(); }
  float gap() const { return gap_; }
  // Where children sit along the axis when none expands.
  void set_align(Align a) { align_ = a, queue_layout(); }
  Vec2 content_min_size() const override;
  void arrange_children() override;

 private:
  bool vertical_;
  float gap_ = 4.0f;
  Align align_ = Align::BEGIN;
};

class ColumnLayout : public BoxLayout {
 public:
  explicit ColumnLayout(std::string name = "ColumnLayout") : BoxLayout(true, std::move(name)) {}
};

class RowLayout : public BoxLayout {
 public:
  explicit RowLayout(std::string name = "RowLayout") : BoxLayout(false, std::move(name)) {}
};

class GridLayout : public Widget {
 public:
  explicit GridLayout(int columns = 2, std::string name = "GridLayout");
  void set_columns(int n) { columns_ = std::max(1, n), queue_layout(); }
  void set_gaps(float h, float v) { hgap_ = h, vgap_ = v, queue_layout(); }
  Vec2 content_min_size() const override;
  void arrange_children() override;

 private:
  void measure(std::vector<float>& cols, std::vector<float>& rows) const;
  int columns_;
  float hgap_ = 4.0f, vgap_ = 4.0f;
};

class Padding : public Widget {
 public:
  explicit Padding(Vec4 margins = Vec4(8), std::string name = "Padding");
  void set_margins(Vec4 m) { margins_ = m, queue_layout(); }  // left, top, right, bottom
  Vec2 content_min_size() const override;
  void arrange_children() override;

 private:
  Vec4 margins_;
};

class Centered : public Widget {
 public:
  explicit Centered(std::string name = "Centered") : Widget(std::move(name)) {
    set_pointer_mode(PointerMode::IGNORE);
  }
  Vec2 content_min_size() const override;
  void arrange_children() override;
};

class ScrollView : public Widget {
 public:
  explicit ScrollView(std::string name = "ScrollView");

  float scroll() const { return scroll_; }
  // Clamped to [0, max_scroll()].
  void set_scroll(float px);
  float max_scroll() const;
  // The visible height: the bar's page.
  float page() const { return size().y; }
  float content_height() const;
  void set_wheel_step(float px) { wheel_step_ = px; }
  void set_bar_visible(bool on) { bar_visible_ = on, request_redraw(); }
  // Off by default.
  void set_follow_focus(bool on) { follow_focus_ = on; }
  bool follows_focus() const { return follow_focus_; }
  // Scrolls the least that shows all of w (a widget inside the content), or its top when it
  // is taller than the page. Positions are those of the last layout.
  void scroll_to_show(const Widget* w);
  void descendant_focused(Widget* w) override;

  Vec2 content_min_size() const override;
  void arrange_children() override;
  void draw(Canvas& c) override;
  void on_pointer(PointerEvent& e) override;

  Signal<float> scrolled;

 private:
  float scroll_ = 0.0f;
  float wheel_step_ = 40.0f;
  bool bar_visible_ = true;
  bool follow_focus_ = false;
};

}  // namespace vx
