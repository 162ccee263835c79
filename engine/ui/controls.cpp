/*
 * Draws text, boxes and pictures, and turns pointer and focus input into button clicks. Setters
 * store a value and request a redraw; a change of text or font size also queues a layout, because
 * the minimum size follows from it. Drawing starts at the widget's own origin and fills the size
 * the last layout gave it. Text needs a font: without one, a label draws nothing and a button
 * draws only its box.
 */
#include "engine/ui/controls.h"

#include <cmath>

namespace vx {

namespace {
std::shared_ptr<Font> font_or_default(const std::shared_ptr<Font>& f) {
  return f ? f : Font::default_font();
}
}  // namespace

// --- FlatStyle ---

void FlatStyle::draw(Canvas& c, Vec2 size) const {
  if (shadow_color.a > 0.0f && shadow_size > 0.0f) {
    // A soft edge made of rings fading outwards.
    const int rings = std::max(1, int(std::ceil(shadow_size / 2.0f)));
    // Rings go from the widest and faintest to the narrowest and strongest, and their overlap
    // builds the fade. With shadow_size 8 there are 4 rings, growing the box by 8, 6, 4 and 2 with
    // alpha factors of about 0.09, 0.19, 0.28 and 0.38.
    for (int i = rings; i >= 1; --i) {
      float grow = shadow_size * float(i) / float(rings);
      Color col = shadow_color;
      col.a *= (1.0f - float(i - 1) / float(rings)) / float(rings) * 1.5f;
      c.draw_round_rect(shadow_offset - Vec2(grow), size + Vec2(2 * grow), corner_radius + grow,
                        col);
    }
  }
  bool has_border = border_color.a > 0.0f && (border.x + border.y + border.z + border.w) > 0.0f;
  if (has_border) {
    c.draw_round_rect(Vec2(0), size, corner_radius, border_color);
    // The inner corner radius shrinks by the wider of the left and top borders: radius 8 with
    // borders of 2 gives 6.
    Vec2 inner_pos(border.x, border.y);
    Vec2 inner_size = size - Vec2(border.x + border.z, border.y + border.w);
    if (bg.a > 0.0f && inner_size.x > 0 && inner_size.y > 0)
      c.draw_round_rect(inner_pos, inner_size,
                        std::max(0.0f, corner_radius - std::max(border.x, border.y)), bg);
  } else if (bg.a > 0.0f) {
    c.draw_round_rect(Vec2(0), size, corner_radius, bg);
  }
}

// --- Label ---

Label::Label(std::string text, std::string name) : Widget(std::move(name)), text_(std::move(text)) {
  set_pointer_mode(PointerMode::IGNORE);
}

// For changes that alter the text's measured size: the cached size is dropped before a layout is
// queued. Colour, shadow and alignment only need a redraw.
void Label::changed() {
  min_valid_ = false;
  request_redraw();
  queue_layout();
}

void Label::set_text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  changed();
}
void Label::set_font_size(int size) {
  font_size_ = std::max(1, size);
  changed();
}
void Label::set_font(std::shared_ptr<Font> font) {
  font_ = std::move(font);
  changed();
}
void Label::set_color(Color c) {
  color_ = c;
  request_redraw();
}
void Label::set_outline(int width, Color color) {
  outline_ = std::max(0, width);
  outline_color_ = color;
  changed();
}
void Label::set_shadow(Color color, Vec2 offset) {
  shadow_color_ = color;
  shadow_offset_ = offset;
  request_redraw();
}
void Label::set_align(HAlign h, VAlign v) {
  halign_ = h;
  valign_ = v;
  request_redraw();
}
void Label::set_autowrap(bool on) {
  autowrap_ = on;
  changed();
}

std::vector<std::string> Label::lines() const {
  std::shared_ptr<Font> f = font_or_default(font_);
  if (!f) return {text_};
  if (autowrap_ && size().x > 0) return wrap_text(*f, text_, font_size_, size().x);
  std::vector<std::string> out;
  size_t start = 0;
  // Going one step past the end pushes the last line too, so an empty text gives one empty line.
  for (size_t i = 0; i <= text_.size(); ++i)
    if (i == text_.size() || text_[i] == '\n') {
      out.push_back(text_.substr(start, i - start));
      start = i + 1;
    }
  return out;
}

Vec2 Label::content_min_size() const {
  std::shared_ptr<Font> f = font_or_default(font_);
  if (!f) return Vec2(0);
  if (autowrap_) {
    // Wrapping text asks for no width; its height follows the width it was given.
    size_t n = size().x > 0 ? lines().size() : 1;
    return Vec2(0, float(n) * f->line_height(font_size_) + 2.0f * outline_);
  }
  // Only the unwrapped size is cached, since the wrapped one depends on the current width. The
  // outline counts on both sides: a 50 x 20 text with outline 2 needs 54 x 24.
  if (!min_valid_) {
    min_cache_ = f->measure(text_, font_size_) + Vec2(2.0f * outline_);
    min_valid_ = true;
  }
  return min_cache_;
}

void Label::draw(Canvas& c) {
  std::shared_ptr<Font> f = font_or_default(font_);
  if (!f || text_.empty()) return;
  std::vector<std::string> ls = lines();
  float lh = f->line_height(font_size_);
  float total = lh * float(ls.size());
  float y = valign_ == VAlign::TOP      ? 0.0f
            : valign_ == VAlign::CENTER ? std::floor((size().y - total) * 0.5f)
                                        : size().y - total;
  y += f->ascent(font_size_) + float(outline_);
  for (const std::string& line : ls) {
    float w = f->line_width(line, font_size_);
    float x = halign_ == HAlign::LEFT     ? float(outline_)
              : halign_ == HAlign::CENTER ? std::floor((size().x - w) * 0.5f)
                                          : size().x - w - float(outline_);
    if (shadow_color_.a > 0.0f)
      c.draw_string(f, Vec2(x, y) + shadow_offset_, line, font_size_, shadow_color_);
    c.draw_string_outlined(f, Vec2(x, y), line, font_size_, color_, outline_, outline_color_);
    y += lh;
  }
}

// --- Button ---

Button::Button(std::string text, std::string name) : Widget(std::move(name)), text_(std::move(text)) {
  set_focus_mode(FocusMode::ALL);
  set_cursor(CursorShape::POINTING_HAND);
  for (int i = 0; i < STATE_COUNT; ++i) font_colors_[i] = Color(1);
  font_colors_[DISABLED] = Color(1, 1, 1, 0.4f);
  styles_[NORMAL].bg = Color(0.2f, 0.2f, 0.25f, 1);
  styles_[NORMAL].margin = Vec4(8, 4, 8, 4);
  // The other states start as copies of NORMAL; a later set_style changes one state and is not
  // passed on to the rest.
  styles_[HOVER] = styles_[PRESSED] = styles_[DISABLED] = styles_[FOCUS] = styles_[NORMAL];
}

void Button::set_text(std::string text) {
  text_ = std::move(text);
  request_redraw();
  queue_layout();
}
void Button::set_font_size(int size) {
  font_size_ = std::max(1, size);
  request_redraw();
  queue_layout();
}
void Button::set_font(std::shared_ptr<Font> font) {
  font_ = std::move(font);
  request_redraw();
}
void Button::set_style(State state, const FlatStyle& style) {
  styles_[state] = style;
  request_redraw();
  queue_layout();
}
void Button::set_font_color(State state, Color c) {
  font_colors_[state] = c;
  request_redraw();
}

void Button::set_disabled(bool on) {
  if (disabled_ == on) return;
  disabled_ = on;
  // Forgets a press in progress, so that a release after the button is enabled again does not
  // count as a click.
  down_ = false;
  if (on) drop_focus();
  request_redraw();
}

bool Button::can_take_focus() const { return !disabled_ && Widget::can_take_focus(); }

// The first match wins: disabled, pressed, focused, hovered. A held button shows PRESSED only
// while the pointer is over it, and a focused one keeps the FOCUS look when hovered.
Button::State Button::visual_state() const {
  if (disabled_) return DISABLED;
  if (down_ && is_hovered()) return PRESSED;
  if (has_focus()) return FOCUS;
  if (is_hovered()) return HOVER;
  return NORMAL;
}

// Uses the NORMAL margins whatever the state, so hovering or pressing does not change the size the
// layout sees.
Vec2 Button::content_min_size() const {
  Vec2 m = styles_[NORMAL].margin_size();
  std::shared_ptr<Font> f = font_or_default(font_);
  if (f && !text_.empty()) m += f->measure(text_, font_size_);
  return m;
}

void Button::draw(Canvas& c) {
  State s = visual_state();
  styles_[s].draw(c, size());
  std::shared_ptr<Font> f = font_or_default(font_);
  if (!f || text_.empty()) return;
  const Vec4& mg = styles_[s].margin;
  float w = f->line_width(text_, font_size_);
  float inner_w = size().x - mg.x - mg.z;
  float x = halign_ == HAlign::LEFT     ? mg.x
            : halign_ == HAlign::CENTER ? mg.x + std::floor((inner_w - w) * 0.5f)
                                        : size().x - mg.z - w;
  float inner_h = size().y - mg.y - mg.w;
  float y = mg.y + std::floor((inner_h - f->line_height(font_size_)) * 0.5f) + f->ascent(font_size_);
  c.draw_string(f, Vec2(x, y), text_, font_size_, font_colors_[s]);
}

void Button::on_pointer(PointerEvent& e) {
  if (disabled_) return;
  if (e.kind == PointerEvent::Kind::BUTTON && e.button == 1) {
    if (e.pressed) {
      down_ = true;
      e.handled = true;
      if (focus_mode() == FocusMode::ALL) take_focus();
      request_redraw();
    } else if (down_) {
      // Cleared before pressed is emitted, so handlers already see the button up. A release away
      // from the button ends the press without a click.
      down_ = false;
      e.handled = true;
      request_redraw();
      if (has_local_point(e.local)) pressed.emit();
    }
  }
}

// Clicks on the press alone, but returns true for the release too. down_ is not touched, so the
// PRESSED look comes from the pointer only.
bool Button::on_focus_action(std::string_view action, bool is_press) {
  if (action != "ui_accept" || disabled_) return false;
  if (is_press) pressed.emit();
  return true;
}

// --- Panel, ColorBox, ImageBox ---

Panel::Panel(std::string name) : Widget(std::move(name)) {
  style_.bg = Color(0.1f, 0.1f, 0.12f, 0.9f);
}

// The children share one rectangle, so the panel needs the largest width and the largest height
// among them, not their sum.
Vec2 Panel::content_min_size() const {
  if (!holds_) return Vec2(0);
  Vec2 m(0);
  for (Widget* w : visible_widget_children()) m = glm::max(m, w->minimum_size());
  return m + style_.margin_size();
}

void Panel::arrange_children() {
  if (!holds_) {
    Widget::arrange_children();
    return;
  }
  const Vec4& mg = style_.margin;
  Vec2 inner = glm::max(size() - style_.margin_size(), Vec2(0));
  for (Widget* w : visible_widget_children()) {
    // The rectangle must be set first, because the child's arrange_children may read its size.
    w->set_rect(Vec2(mg.x, mg.y), inner);
    w->arrange_children();
  }
}

ColorBox::ColorBox(Color color, std::string name) : Widget(std::move(name)), color_(color) {}

ImageBox::ImageBox(std::string name) : Widget(std::move(name)) {
  set_pointer_mode(PointerMode::IGNORE);
}

void ImageBox::set_texture(std::shared_ptr<Texture> texture, Vec2 texture_size) {
  texture_ = std::move(texture);
  // At least 1 per side, as draw divides by it.
  tex_size_ = glm::max(texture_size, Vec2(1));
  request_redraw();
}

void ImageBox::draw(Canvas& c) {
  if (!texture_) return;
  Vec2 s = size();
  if (fit_ == Fit::STRETCH) {
    c.draw_texture_rect(texture_, Vec2(0), s);
    return;
  }
  float sx = s.x / tex_size_.x, sy = s.y / tex_size_.y;
  if (fit_ == Fit::KEEP_CENTERED) {
    // The smaller scale keeps the whole picture visible: 100 x 50 in a 200 x 200 box gives scales
    // 2 and 4, so it is drawn 200 x 100 at (0, 50).
    float k = std::min(sx, sy);
    Vec2 d = tex_size_ * k;
    c.draw_texture_rect(texture_, (s - d) * 0.5f, d);
  } else {
    // Cover: fill the box, cropping the texture's overflow through the uv.
    float k = std::max(sx, sy);
    // The fraction of the texture that stays visible. For 100 x 50 in 200 x 200, k is 4, shown is
    // (0.5, 1) and u runs from 0.25 to 0.75.
    Vec2 shown = s / (tex_size_ * k);
    Vec2 uv0 = (Vec2(1) - shown) * 0.5f;
    c.draw_texture_rect(texture_, Vec2(0), s, Color(1), uv0, uv0 + shown);
  }
}

}  // namespace vx
