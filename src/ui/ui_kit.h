#pragma once
// UIKit: the look every screen shares. A palette and static factories for titles, labels,
// menu buttons, panels, chips, dividers, corner brackets and the fade-and-grow entrance, plus
// the menu backdrop and the slow automatic scroller. Menus, briefing, loadout, debrief, the
// settings panels, the pause menu, the co-op lobby and the debug panel all build their widgets
// in code through these, so a change of look is made here once.
//
// Factories that take a root add what they build to it and return it; the others return a
// new widget for the caller to add. Sizes are pixels (font sizes points), colours 0..1.
// What it does not do: lay out whole screens, keep any state of its own, or scroll by
// dragging (DragScroll, drag_scroll.h).
//
// Brackets, AutoScroll, MenuBackdrop and GradientFill are the kit's own small widgets: they
// exist for the factories and live beside them.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/image.h"
#include "engine/ui/controls.h"
#include "engine/ui/layouts.h"

namespace vx {

class Brackets;
class AutoScroll;

class UIKit {
 public:
  // --- palette ---
  static constexpr Color ACCENT = rgb(0.5f, 1.0f, 0.6f);    // titles, pressed text, focus
  static constexpr Color CYAN = rgb(0.4f, 0.8f, 1.0f);      // borders, sections, chips
  static constexpr Color HOSTILE = rgb(1.0f, 0.45f, 0.35f); // failure and enemy texts
  static constexpr Color DIM = rgb(0.6f, 0.7f, 0.75f);      // default label colour
  static constexpr Color BG = rgb(0.02f, 0.03f, 0.05f);     // screen background
  static constexpr Color PANEL = rgb(0.05f, 0.08f, 0.115f, 0.92f);
  static constexpr Color BRACKET = rgb(0.4f, 0.8f, 1.0f, 0.55f);  // default corner brackets

  // A colour with its alpha replaced.
  static constexpr Color alpha(Color c, float a) { return Color(c.r, c.g, c.b, a); }

  // --- screen furniture ---
  // Adds to root, each filling it and ignoring the mouse: the BG colour, a vertical gradient
  // from (0.05, 0.09, 0.13, 0.55) at the top to clear at the bottom, and a MenuBackdrop.
  static void fill_bg(Node* root);

  // --- text ---
  // Size sz in ACCENT with an ACCENT outline at 0.22 of width int(sz * 0.22), a black shadow
  // at 0.6 three pixels down; centred.
  static std::unique_ptr<Label> title(std::string text, int sz = 48);
  static std::unique_ptr<Label> label(std::string text, int sz = 16, Color col = DIM);
  // Wraps at word boundaries; a word is broken only when it does not fit a line by itself.
  static std::unique_ptr<Label> wrap_label(std::string text, int sz = 16, Color col = DIM);

  // --- buttons and focus ---
  // The menu button: minimum size (width, h), font size int(h * 0.4) clamped to 14..19, the
  // four flat styles, pointing hand, focus from keys and mouse; "ui_hover" plays on mouse
  // entry and on focus while enabled; cb (when set) runs on every press.
  static std::unique_ptr<Button> button(std::string text, std::function<void()> cb,
                                        float width = 280.0f, float h = 46.0f);
  static int button_font_size(float h);
  // At the end of this frame, focuses the first button below root (depth first, a child
  // before its own children) that is enabled and can take focus. Nothing when there is none.
  static void focus_first(Node* root);
  // The button focus_first would pick now (null when none).
  static Button* first_focusable_button(Node* root);

  // --- boxes ---
  // A screen's "Root" widget under layer, ignoring the pointer: at size when the screen is
  // laid out for the VR panel, else filling the window.
  static Widget* screen_root(Node* layer, Vec2 size, bool vr_panel);
  // A column centred in root, growing both ways from root's middle, spacing sep.
  static ColumnLayout* center_box(Node* root, float sep = 12.0f);
  // The framed panel: PANEL background, 1 px CYAN border at 0.5, radius 8, inner margin 16,
  // a black shadow at 0.45 of size 12, and corner brackets. Children fill it inside the
  // margin and it grows to hold them.
  static Panel* panel_rect(Node* root);
  // panel_rect named "Box", centred on root and growing both ways from its middle.
  static Panel* centred_panel(Node* root);
  // A panel opened over another one: centred_panel with a full cyan border and tighter
  // corners, so it reads as lying above the panel under it.
  static Panel* over_panel(Node* root, Vec2 min_size);
  // panel_rect placed at pos (in root's coordinates) with minimum size sz.
  static Panel* panel_box(Node* root, Vec2 pos, Vec2 sz);
  // A 2 px bar of col at alpha, ignoring the mouse: it stretches across when width <= 0,
  // else keeps width.
  static std::unique_ptr<ColorBox> divider(float width = 0.0f, Color col = CYAN,
                                           float alpha = 0.4f);
  // A row (spacing 10) of a size-12 label of col at 0.85 and a stretching divider of col at
  // 2, both centred vertically.
  static std::unique_ptr<RowLayout> section(std::string text, Color col = CYAN);
  // A small tag: col at 0.13 behind, a 1 px border of col at 0.75, radius 9, margins 10 at
  // the sides and 2 above and below, around a size-sz label of col moved 20 % toward white.
  static std::unique_ptr<Panel> chip(std::string text, Color col = CYAN, int sz = 13);
  static Brackets* add_brackets(Widget* target, Color col = BRACKET);

  // --- motion ---
  // Fade-and-grow entrance: opacity 0 now; once the widget is in the tree (now, or when it
  // enters), scale 0.965 about its centre, then after delay opacity to 1 over dur (sine, in
  // and out) and scale to 1 over dur * 1.15 (back, out). A widget freed before it starts is
  // simply skipped.
  static void appear(Widget* c, double delay = 0.0, double dur = 0.38);
  // appear on each visible widget child of box, the i-th of them after base + i * step.
  static void stagger_children(Widget* box, double base = 0.05, double step = 0.05,
                               double dur = 0.34);
  // Adds an AutoScroll to sc.
  static AutoScroll* auto_scroll(ScrollView* sc, float px_per_sec = 18.0f, double delay = 3.0);
};

// Corner brackets: fills its parent, ignores the mouse. The arm is the smaller of 16 and a
// quarter of the smaller side; the corners sit 3 px outside the rectangle, each with two
// 2 px lines of arm length running along the edges inward.
class Brackets : public Widget {
 public:
  static constexpr float ARM = 16.0f;
  static constexpr float OUTSET = 3.0f;
  static constexpr float LINE_WIDTH = 2.0f;

  explicit Brackets(Color color = UIKit::BRACKET);
  Color color() const { return color_; }
  float arm_length() const;
  // Top-left, top-right, bottom-left, bottom-right, in the brackets' own coordinates.
  std::array<Vec2, 4> corners() const;
  // The eight lines drawn: for each corner (in corners() order) the horizontal arm, then the
  // vertical one, as (from, to).
  std::array<std::array<Vec2, 2>, 8> arms() const;
  void draw(Canvas& c) override;

 private:
  Color color_;
};

// Scrolls a scroll area slowly down on its own (credits, long descriptions) until the player
// takes over: any mouse-button or wheel event, screen drag or pan gesture over the area stops
// it for good. Lives under the area it scrolls.
class AutoScroll : public Node {
 public:
  AutoScroll(float px_per_sec = 18.0f, double delay = 3.0);
  void on_attach() override;
  // Before the delay nothing happens; then the position (from 0) grows by speed * dt up to
  // the area's scroll limit, the area is scrolled to its whole part, and the limit (or a
  // limit of 0, content no taller than the area) stops it.
  void on_frame(double dt) override;
  bool is_stopped() const { return stopped_; }
  float position() const { return pos_; }

 private:
  void stop();
  float speed_;
  double delay_;
  double elapsed_ = 0.0;
  float pos_ = 0.0f;
  bool stopped_ = false;
  bool listening_ = false;
};

// The menu background: two soft glows, 64 drifting stars and a scan band sweeping down, drawn
// every frame from a running time. The star field comes from a fixed seed, so every screen and
// every run shows the same sky. Fills its parent, ignores the mouse.
class MenuBackdrop : public Widget {
 public:
  static constexpr uint64_t SEED = 71;
  static constexpr int STAR_COUNT = 64;
  static constexpr int FAR_STARS = 40;  // the first 40 are far, the rest near
  static constexpr int GLOW_SIZE = 96;
  static constexpr float GLOW_CENTRE = 47.5f;

  struct Star {
    float x = 0, y = 0;  // 0..1 of the rectangle
    float speed = 0;     // rectangle widths per second
    float radius = 0;    // pixels
    float phase = 0;     // radians
    float base = 0;      // opacity before twinkling
  };

  MenuBackdrop();

  const std::vector<Star>& stars() const { return stars_; }
  // The two glows as pixels: colour (0.2, 0.55, 0.75) at alpha 0.085 * k² and (0.25, 0.75,
  // 45) at 0.06 * k², k = 1 - distance from the centre / 47.5, clamped to 0..1.
  const Image& glow_image(int i) const { return glow_images_[i & 1]; }
  // The glows' textures. Until the renderer makes them (from glow_image), the glows are left
  // out of the drawing and the rest draws as usual.
  void set_glow_texture(int i, std::shared_ptr<Texture> texture);
  const std::shared_ptr<Texture>& glow_texture(int i) const { return glow_textures_[i & 1]; }

  double time() const { return t_; }
  void set_time(double t) { t_ = t; }
  void on_frame(double dt) override { t_ += dt; }
  void draw(Canvas& c) override;

  // Where things are at time t (x of a star as a fraction of the width, the band's centre in
  // pixels for a height h).
  static float star_x(const Star& s, double t);
  static float band_y(double t, float h);
  static Image make_glow(Color color, float peak_alpha);

 private:
  std::vector<Star> stars_;
  Image glow_images_[2];
  std::shared_ptr<Texture> glow_textures_[2];
  double t_ = 0.0;
};

// A vertical gradient from one colour at the top to another at the bottom.
class GradientFill : public Widget {
 public:
  GradientFill(Color top, Color bottom);
  Color top() const { return top_; }
  Color bottom() const { return bottom_; }
  void draw(Canvas& c) override;

 private:
  Color top_, bottom_;
};

}  // namespace vx
