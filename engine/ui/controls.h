#pragma once
// The GUI's basic widgets: Label, Button, Panel, ColorBox, ImageBox, and FlatStyle, the box
// look buttons and panels draw (background, borders, rounded corners, margins, shadow/glow).
#include <memory>
#include <string>
#include <vector>

#include "engine/canvas/font.h"
#include "engine/ui/widget.h"

namespace vx {

struct FlatStyle {
  Color bg{0, 0, 0, 0};
  Vec4 border{0};  // widths: left, top, right, bottom
  Color border_color{0, 0, 0, 0};
  float corner_radius = 0.0f;
  Vec4 margin{0};  // content margins: left, top, right, bottom
  Color shadow_color{0, 0, 0, 0};
  float shadow_size = 0.0f;  // a soft ring this wide (a glow with a light colour)
  Vec2 shadow_offset{0};

  // Draws the box filling size at the origin.
  void draw(Canvas& c, Vec2 size) const;
  Vec2 margin_size() const { return Vec2(margin.x + margin.z, margin.y + margin.w); }
};

enum class VAlign : uint8_t { TOP, CENTER, BOTTOM };

class Label : public Widget {
 public:
  explicit Label(std::string text = {}, std::string name = "Label");

  void set_text(std::string text);
  const std::string& text() const { return text_; }
  void set_font_size(int size);
  int font_size() const { return font_size_; }
  void set_font(std::shared_ptr<Font> font);
  const std::shared_ptr<Font>& font() const { return font_; }
  void set_color(Color c);
  Color color() const { return color_; }
  void set_outline(int width, Color color);
  int outline_width() const { return outline_; }
  void set_shadow(Color color, Vec2 offset);
  void set_align(HAlign h, VAlign v = VAlign::TOP);
  void set_autowrap(bool on);
  bool autowrap() const { return autowrap_; }

  // Lines as drawn now (wrapped at the current width when autowrap is on).
  std::vector<std::string> lines() const;
  Vec2 content_min_size() const override;
  void draw(Canvas& c) override;

 private:
  void changed();
  std::string text_;
  std::shared_ptr<Font> font_;
  int font_size_ = 16;
  Color color_{1};
  int outline_ = 0;
  Color outline_color_{0, 0, 0, 1};
  Color shadow_color_{0, 0, 0, 0};
  Vec2 shadow_offset_{1, 1};
  HAlign halign_ = HAlign::LEFT;
  VAlign valign_ = VAlign::TOP;
  bool autowrap_ = false;
  mutable bool min_valid_ = false;
  mutable Vec2 min_cache_{0};
};

class Button : public Widget {
 public:
  enum State { NORMAL, HOVER, PRESSED, DISABLED, FOCUS, STATE_COUNT };

  explicit Button(std::string text = {}, std::string name = "Button");

  void set_text(std::string text);
  const std::string& text() const { return text_; }
  void set_font_size(int size);
  int font_size() const { return font_size_; }
  void set_font(std::shared_ptr<Font> font);
  void set_style(State state, const FlatStyle& style);
  const FlatStyle& style(State state) const { return styles_[state]; }
  void set_font_color(State state, Color c);
  Color font_color(State state) const { return font_colors_[state]; }
  void set_align(HAlign h) { halign_ = h, request_redraw(); }

  void set_disabled(bool on);
  bool is_disabled() const { return disabled_; }
  bool is_pressed_down() const { return down_; }
  // The state whose look shows now.
  State visual_state() const;

  // With FocusMode::ALL a press of the left mouse button also takes the focus.
  bool can_take_focus() const override;
  Vec2 content_min_size() const override;
  void draw(Canvas& c) override;
  void on_pointer(PointerEvent& e) override;
  bool on_focus_action(std::string_view action, bool pressed) override;

  // Once per click (release over the button) or ui_accept while focused.
  Signal<> pressed;

 private:
  std::string text_;
  std::shared_ptr<Font> font_;
  int font_size_ = 16;
  FlatStyle styles_[STATE_COUNT];
  Color font_colors_[STATE_COUNT];
  HAlign halign_ = HAlign::CENTER;
  bool disabled_ = false;
  bool down_ = false;
};

// A box drawn with a FlatStyle. Its children sit at their anchors, unless it holds them: then
// each fills the box inside the style's margins and the box grows to what they need (a framed
// dialog or a tag sized by its text).
class Panel : public Widget {
 public:
  explicit Panel(std::string name = "Panel");
  void set_style(const FlatStyle& s) { style_ = s, request_redraw(), queue_layout(); }
  const FlatStyle& style() const { return style_; }
  void set_holds_children(bool on) { holds_ = on, queue_layout(); }
  bool holds_children() const { return holds_; }
  Vec2 content_min_size() const override;
  void arrange_children() override;
  void draw(Canvas& c) override { style_.draw(c, size()); }

 private:
  FlatStyle style_;
  bool holds_ = false;
};

class ColorBox : public Widget {
 public:
  explicit ColorBox(Color color = Color(1), std::string name = "ColorBox");
  void set_color(Color c) { color_ = c, request_redraw(); }
  Color color() const { return color_; }
  void draw(Canvas& c) override { c.draw_rect(Vec2(0), size(), color_); }

 private:
  Color color_;
};

class ImageBox : public Widget {
 public:
  enum class Fit : uint8_t { STRETCH, KEEP_CENTERED, COVER };
  explicit ImageBox(std::string name = "ImageBox");
  // texture_size: the texture's pixel size (aspect for the fits that keep it).
  void set_texture(std::shared_ptr<Texture> texture, Vec2 texture_size);
  void set_fit(Fit f) { fit_ = f, request_redraw(); }
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  Vec2 content_min_size() const override { return Vec2(0); }
  void draw(Canvas& c) override;

 private:
  std::shared_ptr<Texture> texture_;
  Vec2 tex_size_{1};
  Fit fit_ = Fit::STRETCH;
};

}  // namespace vx
