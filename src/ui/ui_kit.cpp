/*
 * Builds the styled widgets that menu screens are made of, and runs their motion: appear effects,
 * self-scrolling text and the drifting star backdrop. Ownership follows the return type: builders
 * that return a unique_ptr leave the caller to add the widget, while those that take a root or
 * layer attach the new node there and return a plain pointer the tree owns. Appear effects run as
 * tweens bound to the widget, and one asked for outside a tree waits in a helper child until the
 * widget is attached. AutoScroll and MenuBackdrop are nodes that keep their own state.
 */
#include "src/ui/ui_kit.h"

#include "engine/render/texture.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/sound_sink.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"

namespace vx {

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr Color WHITE = rgb(1, 1, 1);
constexpr Color BLACK = rgb(0, 0, 0);

Color lerp_color(Color a, Color b, float k) { return a + (b - a) * k; }

FlatStyle button_style(Color bg, Color border, float h) {
  FlatStyle s;
  s.bg = bg;
  s.border = Vec4(4, 1, 1, 1);  // the thick left edge marks a menu button
  s.border_color = border;
  s.corner_radius = 7;
  // Vertical padding is 16% of the height but at least 4: a height of 50 gives 8, a height of 20
  // would give 3.2 and gets 4.
  float vm = std::max(4.0f, h * 0.16f);
  s.margin = Vec4(18, vm, 14, vm);
  return s;
}

// Starts an appear on the widget above it the moment that widget enters a tree, then goes.
// A helper child rather than a signal of the node: it goes wherever the widget goes and is
// freed with it, which is what "a widget freed before it starts is skipped" asks.
class AppearStarter : public Node {
 public:
  AppearStarter(double delay, double dur) : Node("AppearStarter"), delay_(delay), dur_(dur) {}
  void on_attach() override;

 private:
  double delay_, dur_;
  // The free is deferred, so this keeps a second attach before it from starting the effect twice.
  bool done_ = false;
};

// Fade and growth are two separate tweens that share the same delay, so they run side by side. The
// caller has already set the opacity to 0.
void start_appear(Widget* c, double delay, double dur) {
  c->set_pivot(c->size() * 0.5f);
  // The pivot follows the widget's centre through later layouts; one hook per widget however
  // often it appears.
  if (!c->meta().contains("_appear_pivot")) {
    c->meta()["_appear_pivot"] = true;
    c->resized.connect(c, [c] { c->set_pivot(c->size() * 0.5f); });
  }
  // Set before the delay, so the widget does not shrink visibly when the growth begins.
  c->set_widget_scale(Vec2(0.965f));
  SceneTree* tree = c->tree();
  if (!tree) return;
  auto fade = tree->make_tween(c);
  fade->wait(delay);
  fade->value<float>([c](const float& a) { c->set_opacity(a); }, 0.0f, 1.0f, dur)
      .with(Trans::SINE, Ease::IN_OUT);
  auto grow = tree->make_tween(c);
  grow->wait(delay);
  // The growth lasts 15% longer than the fade, so the overshoot of the BACK curve settles on an
  // almost opaque widget: with dur 0.4 the fade ends after 0.4 s and the growth after 0.46 s.
  grow->value<Vec2>([c](const Vec2& s) { c->set_widget_scale(s); }, Vec2(0.965f), Vec2(1.0f),
                    dur * 1.15)
      .with(Trans::BACK, Ease::OUT);
}

void AppearStarter::on_attach() {
  if (done_) return;
  done_ = true;
  if (auto* c = dynamic_cast<Widget*>(parent())) start_appear(c, delay_, dur_);
  // This runs inside the node's own on_attach, so it must not delete itself on the spot.
  free_later();
}

// Visits a node before its children and siblings in child order. The out pointer doubles as the
// stop flag: once it is set, the loops of the outer calls end too.
void depth_first_button(Node* n, Button** out) {
  for (size_t i = 0; i < n->child_count() && !*out; ++i) {
    Node* c = n->child(i);
    // A disabled or unfocusable button is passed over, but its children are still searched.
    if (auto* b = dynamic_cast<Button*>(c); b && b->can_take_focus() && !b->is_disabled()) {
      *out = b;
      return;
    }
    depth_first_button(c, out);
  }
}

std::shared_ptr<Texture> texture_from_image(const Image& image) { return Texture::from_image(image); }

}  // namespace

// --- palette users ---

void UIKit::fill_bg(Node* root) {
  if (!root) return;
  auto* bg = root->make_child<ColorBox>(BG, "Background");
  // Both ends have the same red, green and blue, so only the opacity falls off towards the bottom.
  auto* glow = root->make_child<GradientFill>(rgb(0.05f, 0.09f, 0.13f, 0.55f),
                                              rgb(0.05f, 0.09f, 0.13f, 0.0f));
  auto* backdrop = root->make_child<MenuBackdrop>();
  for (Widget* w : {static_cast<Widget*>(bg), static_cast<Widget*>(glow),
                    static_cast<Widget*>(backdrop)}) {
    w->fill_parent();
    // These three cover the whole root, so they must not take the pointer from the menu.
    w->set_pointer_mode(PointerMode::IGNORE);
  }
}

std::unique_ptr<Label> UIKit::title(std::string text, int sz) {
  auto l = std::make_unique<Label>(std::move(text), "Title");
  l->set_font_size(sz);
  l->set_color(ACCENT);
  // The outline grows with the font, cut to whole pixels: size 40 gives 8.8 and so 8.
  l->set_outline(int(float(sz) * 0.22f), alpha(ACCENT, 0.22f));
  l->set_shadow(alpha(BLACK, 0.6f), Vec2(0, 3));
  l->set_align(HAlign::CENTER);
  return l;
}

std::unique_ptr<Label> UIKit::label(std::string text, int sz, Color col) {
  auto l = std::make_unique<Label>(std::move(text));
  l->set_font_size(sz);
  l->set_color(col);
  return l;
}

std::unique_ptr<Label> UIKit::wrap_label(std::string text, int sz, Color col) {
  auto l = label(std::move(text), sz, col);
  l->set_autowrap(true);
  return l;
}

// Forty percent of the height, cut to a whole number and kept within 14 to 19: 44 gives 17, 30
// would give 12 and gets 14, 60 would give 24 and gets 19.
int UIKit::button_font_size(float h) { return std::clamp(int(h * 0.4f), 14, 19); }

std::unique_ptr<Button> UIKit::button(std::string text, std::function<void()> cb, float width,
                                      float h) {
  auto b = std::make_unique<Button>(std::move(text));
  b->set_min_size(Vec2(width, h));
  b->set_font_size(button_font_size(h));
  b->set_font_color(Button::NORMAL, rgb(0.82f, 0.92f, 1.0f));
  b->set_font_color(Button::HOVER, WHITE);
  b->set_font_color(Button::FOCUS, WHITE);
  b->set_font_color(Button::PRESSED, ACCENT);
  b->set_font_color(Button::DISABLED, rgb(0.45f, 0.52f, 0.58f));
  b->set_style(Button::NORMAL, button_style(rgb(0.045f, 0.085f, 0.125f, 0.88f),
                                            alpha(CYAN, 0.45f), h));
  FlatStyle hover = button_style(rgb(0.07f, 0.14f, 0.19f, 0.95f), ACCENT, h);
  hover.shadow_color = alpha(ACCENT, 0.35f);
  hover.shadow_size = 8;
  b->set_style(Button::HOVER, hover);
  // Focus shares the hover look, so keyboard or gamepad selection is as visible as the pointer.
  b->set_style(Button::FOCUS, hover);
  b->set_style(Button::PRESSED, button_style(rgb(0.03f, 0.06f, 0.09f, 0.95f), ACCENT, h));
  b->set_style(Button::DISABLED, button_style(rgb(0.03f, 0.045f, 0.06f, 0.6f),
                                              alpha(CYAN, 0.15f), h));
  b->set_focus_mode(FocusMode::ALL);
  b->set_cursor(CursorShape::POINTING_HAND);
  Button* raw = b.get();
  auto hover_sound = [raw] {
    // Checked when the event arrives, so a button disabled after it was built is silent as well.
    if (!raw->is_disabled()) play_sound(raw, "ui_hover", 1.0, -16.0);
  };
  raw->pointer_entered.connect(raw, hover_sound);
  raw->focus_gained.connect(raw, hover_sound);
  // An empty callback is not connected, so pressing such a button does not call an empty function.
  if (cb) raw->pressed.connect(raw, std::move(cb));
  return b;
}

Button* UIKit::first_focusable_button(Node* root) {
  Button* found = nullptr;
  if (root) depth_first_button(root, &found);
  return found;
}

void UIKit::focus_first(Node* root) {
  if (!root) return;
  // A screen not yet attached falls back to the active tree, and with neither the request is
  // dropped.
  SceneTree* tree = root->tree() ? root->tree() : SceneTree::active();
  if (!tree) return;
  // At the end of the frame: the screen that asks is usually still being built.
  tree->call_later(root, [root] {
    // The search runs in the deferred call, so it also finds buttons added after focus_first
    // returned.
    if (Button* b = first_focusable_button(root)) b->take_focus();
  });
}

ColumnLayout* UIKit::center_box(Node* root, float sep) {
  auto* box = root->make_child<ColumnLayout>("CenterBox");
  // All four anchors meet in the middle and the offsets are zero, so the box has no extent of its
  // own. It grows both ways from that point and stays centred as rows are added.
  box->set_anchors(0.5f, 0.5f, 0.5f, 0.5f);
  box->set_offsets(0, 0, 0, 0);
  box->set_grow(Grow::BOTH, Grow::BOTH);
  box->set_align(BoxLayout::Align::CENTER);
  box->set_gap(sep);
  return box;
}

Panel* UIKit::panel_rect(Node* root) {
  auto* p = root->make_child<Panel>();
  FlatStyle s;
  s.bg = PANEL;
  s.border = Vec4(1);
  s.border_color = alpha(CYAN, 0.5f);
  s.corner_radius = 8;
  s.margin = Vec4(16);
  s.shadow_color = alpha(BLACK, 0.45f);
  s.shadow_size = 12;
  p->set_style(s);
  p->set_holds_children(true);
  add_brackets(p);
  return p;
}

Panel* UIKit::panel_box(Node* root, Vec2 pos, Vec2 sz) {
  Panel* p = panel_rect(root);
  p->place(pos, sz);
  p->set_min_size(sz);
  return p;
}

// With vr_panel the root gets exactly the given size at the origin. Otherwise size is ignored and
// the root follows its parent.
Widget* UIKit::screen_root(Node* layer, Vec2 size, bool vr_panel) {
  auto* root = layer->make_child<Widget>("Root");
  if (vr_panel)
    root->place(Vec2(0.0f), size);
  else
    root->fill_parent();
  root->set_pointer_mode(PointerMode::IGNORE);
  return root;
}

Panel* UIKit::centred_panel(Node* root) {
  Panel* p = panel_rect(root);
  p->set_name("Box");
  p->set_anchors(0.5f, 0.5f, 0.5f, 0.5f);
  p->set_offsets(0.0f, 0.0f, 0.0f, 0.0f);
  p->set_grow(Grow::BOTH, Grow::BOTH);
  return p;
}

Panel* UIKit::over_panel(Node* root, Vec2 min_size) {
  Panel* p = centred_panel(root);
  // Starts from a copy of the panel_rect style, so the background and shadow carry over and only
  // the fields set below differ.
  FlatStyle look = p->style();
  look.border = Vec4(1.0f);
  look.border_color = CYAN;
  look.corner_radius = 4.0f;
  look.margin = Vec4(16.0f);
  p->set_style(look);
  p->set_min_size(min_size);
  return p;
}

std::unique_ptr<ColorBox> UIKit::divider(float width, Color col, float a) {
  auto d = std::make_unique<ColorBox>(alpha(col, a), "Divider");
  d->set_pointer_mode(PointerMode::IGNORE);
  // A width of zero or less means stretch across the space available; section relies on this for
  // its line.
  if (width <= 0.0f) {
    d->set_min_size(Vec2(0, 2));
    d->set_h_flags(SIZE_EXPAND_FILL);
  } else {
    d->set_min_size(Vec2(width, 2));
    d->set_h_flags(SIZE_SHRINK_CENTER);
  }
  return d;
}

std::unique_ptr<RowLayout> UIKit::section(std::string text, Color col) {
  auto row = std::make_unique<RowLayout>("Section");
  row->set_gap(10);
  Label* l = row->add_child(label(std::move(text), 12, alpha(col, 0.85f)));
  l->set_v_flags(SIZE_SHRINK_CENTER);
  ColorBox* d = row->add_child(divider(0.0f, col, 0.2f));
  d->set_v_flags(SIZE_SHRINK_CENTER);
  return row;
}

std::unique_ptr<Panel> UIKit::chip(std::string text, Color col, int sz) {
  auto p = std::make_unique<Panel>("Chip");
  FlatStyle s;
  s.bg = alpha(col, 0.13f);
  s.border = Vec4(1);
  s.border_color = alpha(col, 0.75f);
  s.corner_radius = 9;
  s.margin = Vec4(10, 2, 10, 2);
  p->set_style(s);
  p->set_holds_children(true);
  // White is given the chip colour's own alpha, so the blend lightens the text without changing
  // its opacity: a channel at 0.5 becomes 0.6.
  p->add_child(label(std::move(text), sz, lerp_color(col, alpha(WHITE, col.a), 0.2f)));
  return p;
}

Brackets* UIKit::add_brackets(Widget* target, Color col) {
  return target ? target->make_child<Brackets>(col) : nullptr;
}

void UIKit::appear(Widget* c, double delay, double dur) {
  if (!c) return;
  // Hidden at once on both paths, so the widget is not shown at full strength before its effect
  // starts.
  c->set_opacity(0.0f);
  if (c->in_tree())
    start_appear(c, delay, dur);
  else
    c->make_child<AppearStarter>(delay, dur);
}

// Adding a starter to a child leaves the box's own child list unchanged, so the loop's indices
// stay valid.
void UIKit::stagger_children(Widget* box, double base, double step, double dur) {
  if (!box) return;
  int i = 0;
  for (size_t k = 0; k < box->child_count(); ++k) {
    auto* w = dynamic_cast<Widget*>(box->child(k));
    // Skipped children do not advance i, so they leave no gap in the rhythm: with base 0.1 and
    // step 0.05 the third visible widget starts at 0.2.
    if (!w || !w->is_visible()) continue;
    appear(w, base + double(i) * step, dur);
    ++i;
  }
}

AutoScroll* UIKit::auto_scroll(ScrollView* sc, float px_per_sec, double delay) {
  return sc ? sc->make_child<AutoScroll>(px_per_sec, delay) : nullptr;
}

// --- Brackets ---

Brackets::Brackets(Color color) : Widget("Brackets"), color_(color) {
  fill_parent();
  set_pointer_mode(PointerMode::IGNORE);
}

float Brackets::arm_length() const {
  // At most a quarter of the shorter side, so arms on one edge cannot meet: a 200 by 40 widget
  // gets 10 or less.
  return std::min(ARM, std::min(size().x, size().y) * 0.25f);
}

// The order is top left, top right, bottom left, bottom right; arms() derives its directions from
// these indices.
std::array<Vec2, 4> Brackets::corners() const {
  const float w = size().x, h = size().y;
  return {Vec2(-OUTSET, -OUTSET), Vec2(w + OUTSET, -OUTSET), Vec2(-OUTSET, h + OUTSET),
          Vec2(w + OUTSET, h + OUTSET)};
}

std::array<std::array<Vec2, 2>, 8> Brackets::arms() const {
  const float a = arm_length();
  std::array<Vec2, 4> cs = corners();
  std::array<std::array<Vec2, 2>, 8> out;
  for (int i = 0; i < 4; ++i) {
    // Even indices are on the left and point right, the first two are on top and point down.
    // Corner 1, top right, gets (-1, 1): one arm to the left and one downwards.
    Vec2 inward(i % 2 == 0 ? 1.0f : -1.0f, i < 2 ? 1.0f : -1.0f);
    out[size_t(i * 2)] = {cs[size_t(i)], cs[size_t(i)] + Vec2(inward.x * a, 0)};
    out[size_t(i * 2 + 1)] = {cs[size_t(i)], cs[size_t(i)] + Vec2(0, inward.y * a)};
  }
  return out;
}

void Brackets::draw(Canvas& c) {
  for (const auto& arm : arms()) c.draw_line(arm[0], arm[1], color_, LINE_WIDTH);
}

// --- AutoScroll ---

AutoScroll::AutoScroll(float px_per_sec, double delay)
    : Node("AutoScroll"), speed_(px_per_sec), delay_(delay) {}

void AutoScroll::on_attach() {
  auto* area = dynamic_cast<ScrollView*>(parent());
  // Attaching again must not connect a second listener, so the first successful attach is
  // remembered.
  if (!area || listening_) return;
  listening_ = true;
  // The area's bar is drawn by the area itself, so both arrive here. The wheel counts as a
  // mouse button: a player wheeling through the text has taken over.
  area->subtree_pointer_event.connect(this, [this](PointerEvent& e) {
    using K = PointerEvent::Kind;
    if (e.kind == K::BUTTON || e.kind == K::WHEEL || e.kind == K::DRAG || e.kind == K::PAN)
      stop();
  });
}

void AutoScroll::stop() {
  stopped_ = true;
  set_frame_enabled(false);
}

void AutoScroll::on_frame(double dt) {
  if (stopped_) return;
  elapsed_ += dt;
  if (elapsed_ < delay_) return;
  auto* area = dynamic_cast<ScrollView*>(parent());
  if (!area) return;
  const float limit = area->max_scroll();  // the bar's maximum less its page
  // Text that fits once the delay is over has nothing to scroll, so frame updates are turned off.
  if (limit <= 0.0f) {
    stop();
    return;
  }
  // The fraction is kept in pos_ and only the floored value goes to the area. At 20 pixels a
  // second and 60 frames a second each step is a third of a pixel, which would be lost if the
  // position were read back from the area.
  pos_ = std::min(limit, pos_ + speed_ * float(dt));
  area->set_scroll(std::floor(pos_));
  if (pos_ >= limit) stop();
}

// --- MenuBackdrop ---

MenuBackdrop::MenuBackdrop() : Widget("MenuBackdrop") {
  fill_parent();
  set_pointer_mode(PointerMode::IGNORE);
  set_redraw_every_frame(true);
  // A fixed seed gives the same sky each time. The draws below share one sequence, so adding or
  // reordering one changes the stars that follow.
  Rng rng(SEED);
  stars_.resize(STAR_COUNT);
  for (int i = 0; i < STAR_COUNT; ++i) {
    // The first FAR_STARS entries are slower, smaller and dimmer than the rest, which gives the
    // drift its depth.
    const bool far = i < FAR_STARS;
    Star& s = stars_[size_t(i)];
    s.x = float(rng.uniform());
    s.y = float(rng.uniform());
    // In widget widths per second: a far star at factor 1.0 needs about 303 seconds for the 1.06
    // widths of a full lap.
    s.speed = (far ? 0.0035f : 0.009f) * float(rng.range(0.7, 1.4));
    s.radius = (far ? 1.0f : 1.6f) * float(rng.range(0.7, 1.3));
    s.phase = float(rng.uniform() * TWO_PI);
    s.base = far ? 0.35f : 0.6f;
  }
  glow_images_[0] = make_glow(rgb(0.2f, 0.55f, 0.75f), 0.085f);
  glow_images_[1] = make_glow(rgb(0.25f, 0.75f, 0.45f), 0.06f);
  for (int i = 0; i < 2; ++i) glow_textures_[i] = texture_from_image(glow_images_[i]);
}

// The colour is the same in every pixel and only alpha falls off, by the square of the closeness
// to the centre. For a peak of 0.085 the alpha byte is 22 at the centre and 5 halfway out.
Image MenuBackdrop::make_glow(Color color, float peak_alpha) {
  Image img;
  img.resize(GLOW_SIZE, GLOW_SIZE);
  auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  for (int y = 0; y < GLOW_SIZE; ++y)
    for (int x = 0; x < GLOW_SIZE; ++x) {
      float d = std::hypot(float(x) - GLOW_CENTRE, float(y) - GLOW_CENTRE);
      float k = std::clamp(1.0f - d / GLOW_CENTRE, 0.0f, 1.0f);
      uint8_t* p = img.at(x, y);
      p[0] = byte(color.r);
      p[1] = byte(color.g);
      p[2] = byte(color.b);
      p[3] = byte(peak_alpha * k * k);
    }
  return img;
}

void MenuBackdrop::set_glow_texture(int i, std::shared_ptr<Texture> texture) {
  // The mask keeps the index inside the two slots: 2 lands in 0 and 3 in 1.
  glow_textures_[i & 1] = std::move(texture);
}

// The lap is 1.06 widths long and shifted left by 0.03, so a star wraps outside the edges instead
// of popping in view. With x 0.5, speed 0.01 and t 60, 1.1 wraps to 0.04 and the result is 0.01.
float MenuBackdrop::star_x(const Star& s, double t) {
  double x = std::fmod(double(s.x) + t * double(s.speed), 1.06);
  // fmod keeps the sign of its input, so a negative sum is moved up into the lap.
  if (x < 0.0) x += 1.06;
  return float(x - 0.03);
}

float MenuBackdrop::band_y(double t, float h) {
  // One sweep takes about 10.9 seconds and runs from 0.12 heights above the top to 0.13 below the
  // bottom, so on a screen of ordinary height the jump back happens out of sight.
  return float((std::fmod(t * 0.115, 1.25) - 0.12) * double(h));
}

void MenuBackdrop::draw(Canvas& c) {
  const float w = size().x, h = size().y;
  if (glow_textures_[0])
    c.draw_texture_rect(glow_textures_[0], Vec2(-0.25f * w, -0.35f * h), Vec2(0.9f * w, 0.9f * h));
  if (glow_textures_[1])
    c.draw_texture_rect(glow_textures_[1], Vec2(0.45f * w, 0.45f * h), Vec2(0.8f * w, 0.8f * h));
  for (const Star& s : stars_) {
    // The twinkle moves between 0.2 and 1.0 of the star's base, so a near star with base 0.6
    // ranges from 0.12 to 0.6. The phase keeps the stars from pulsing together.
    float a = s.base * (0.6f + 0.4f * float(std::sin(1.7 * t_ + double(s.phase))));
    c.draw_circle(Vec2(star_x(s, t_) * w, s.y * h), s.radius, rgb(0.75f, 0.85f, 1.0f, a));
  }
  const float yb = band_y(t_, h);
  // A faint band 28 pixels high with a brighter 2 pixel line through its middle, both centred on
  // yb.
  c.draw_rect(Vec2(0, yb - 14.0f), Vec2(w, 28.0f), rgb(0.5f, 0.85f, 1.0f, 0.016f));
  c.draw_rect(Vec2(0, yb - 1.0f), Vec2(w, 2.0f), rgb(0.55f, 0.9f, 1.0f, 0.05f));
}

// --- GradientFill ---

GradientFill::GradientFill(Color top, Color bottom)
    : Widget("GradientFill"), top_(top), bottom_(bottom) {}

void GradientFill::draw(Canvas& c) {
  const Vec2 s = size();
  const std::vector<Vec2> points{Vec2(0, 0), Vec2(s.x, 0), Vec2(s.x, s.y), Vec2(0, s.y)};
  // Matches the points clockwise from the top left, so the top pair and the bottom pair each share
  // a colour and the blend runs straight down.
  const std::vector<Color> colors{top_, top_, bottom_, bottom_};
  c.draw_polygon(points, colors);
}

}  // namespace vx
