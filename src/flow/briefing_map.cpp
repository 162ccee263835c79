/*
 * Plays a stage set as a radar sketch. setup turns the records into blips and builds the caption
 * and buttons; after that on_frame and the buttons change stage through go_to, which restarts the
 * stage time and rewrites the caption. draw holds no state: it works out places, opacities and
 * radii from stage_, stage_time_ and clock_ by way of the pure functions. Before setup there are
 * no captions or blips, and draw shows just the empty map.
 */
#include "src/flow/briefing_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/canvas/font.h"
#include "src/core/loc.h"
#include "src/ui/ui_kit.h"

namespace vx {

namespace {

constexpr float BUTTON_H = 36.0f;
constexpr float BUTTON_GAP = 10.0f;
constexpr float BUTTON_LEFT = 12.0f;
constexpr float BUTTON_BOTTOM = 6.0f;  // above the map's bottom edge
constexpr float CAPTION_SIDE = 12.0f;
// The caption ends at 60 px, 6 px above the map rectangle, which starts at TOP (66).
constexpr float CAPTION_TOP = 8.0f, CAPTION_BOTTOM = 60.0f;
constexpr float SWEEP_INSET = 6.0f;
constexpr Color R_FILL = rgb(0.03f, 0.06f, 0.08f, 0.55f);
constexpr Color R_LINE = rgb(0.4f, 1.0f, 0.7f, 0.4f);
constexpr Color SWEEP = rgb(0.5f, 1.0f, 0.7f);
constexpr float GRID_X[] = {-0.66f, -0.33f, 0.33f, 0.66f};

Color with_alpha(Color c, float a) { return Color(c.r, c.g, c.b, c.a * a); }

float number_at(const Dict& d, const char* key, float def) {
  double v = dict_number(d, key, def);
  return std::isfinite(v) ? float(v) : def;
}

}  // namespace

// --- pure parts ---

BriefingMap::Blip BriefingMap::read_blip(const Dict& record) {
  Blip b;
  // The clamp keeps the narrowing to int in range. A negative stage is visible from the start
  // without a fade; one past the last stage never shows.
  b.intro = int(std::clamp<long long>(dict_int(record, "intro", 0), -(1 << 20), 1 << 20));
  b.x = number_at(record, "x", 0.0f);
  b.y = number_at(record, "y", 0.5f);
  b.faction = dict_string(record, "faction", "neutral");
  b.label = dict_string(record, "label");
  // One target key is enough to make a mover. The missing axis defaults to the start, so a record
  // with only "to_y" travels straight up or down.
  b.moving = dict_has(record, "to_x") || dict_has(record, "to_y");
  b.to_x = number_at(record, "to_x", b.x);
  b.to_y = number_at(record, "to_y", b.y);
  b.warp = dict_bool(record, "warp", false);
  return b;
}

BriefingMap::Rect BriefingMap::map_rect(Vec2 s) {
  // An 800 x 600 widget gives position (14, 66) and size 772 x 484. A widget too small for the
  // borders gives a zero or negative size, which draw checks for.
  return Rect{Vec2(EDGE, TOP), Vec2(s.x - 2.0f * EDGE, s.y - TOP - BOTTOM)};
}

Vec2 BriefingMap::map_point(const Rect& r, float x, float y) {
  const float half = r.size.x * 0.5f;
  // y is flipped because pixels grow downward. In an 800 x 600 widget, (0, 0) lands on (400, 524)
  // and (1, 1) on (760, 92).
  return Vec2(r.pos.x + half + x * (half - MARGIN),
              r.pos.y + r.size.y - MARGIN - y * (r.size.y - 2.0f * MARGIN));
}

float BriefingMap::arc_radius(const Rect& r, int i) {
  return (r.size.y - 2.0f * MARGIN) * float(i) / 4.0f;
}

float BriefingMap::appearance(double age) { return float(std::clamp(age / FADE_IN, 0.0, 1.0)); }

float BriefingMap::travelled(double age, bool just_revealed) {
  if (!just_revealed) return 1.0f;
  // At age 1.6 the share is (1.6 - 0.4) / 2.4 = 0.5. The trip ends at 2.8 s, before the stage
  // does.
  return float(std::clamp((age - MOVE_DELAY) / MOVE_TIME, 0.0, 1.0));
}

float BriefingMap::sweep(double clock) {
  double s = clock * 0.25;
  return float(s - std::floor(s));
}

float BriefingMap::pulse_radius(double clock, int intro) {
  // Swings between 3 and 7 px; intro shifts the phase, so blips of different stages beat out of
  // step.
  return 5.0f + 2.0f * float(std::sin(4.0 * clock + double(intro)));
}

Color BriefingMap::faction_color(std::string_view faction) {
  if (faction == "hostile") return C_HOST;
  if (faction == "friendly") return C_FRIEND;
  if (faction == "objective") return C_OBJ;
  return C_NEUT;
}

// --- the widget ---

BriefingMap::BriefingMap() : Widget("BriefingMap") {
  set_redraw_every_frame(true);
  // The map itself takes no pointer input; its buttons do.
  set_pointer_mode(PointerMode::IGNORE);
  font_ = Font::default_font();
}

// A second call would add another caption and another set of buttons, since nothing here removes
// the first.
void BriefingMap::setup(std::vector<std::string> captions, std::vector<Dict> blips) {
  captions_ = std::move(captions);
  blips_.clear();
  blips_.reserve(blips.size());
  for (const Dict& d : blips) blips_.push_back(read_blip(d));
  stage_ = 0;
  stage_time_ = 0.0;

  Label* caption = add_child(UIKit::wrap_label("", 16, CAPTION_COLOR));
  caption->set_name("Caption");
  caption->set_anchors(0.0f, 0.0f, 1.0f, 0.0f);
  caption->set_offsets(CAPTION_SIDE, CAPTION_TOP, -CAPTION_SIDE, CAPTION_BOTTOM);
  caption->set_pointer_mode(PointerMode::IGNORE);
  caption_ = caption;

  struct ButtonRow {
    const char* text;
    float width;
    void (BriefingMap::*act)();
    Weak<Button>* slot;
  };
  const ButtonRow rows[] = {{"< Prev", 110.0f, &BriefingMap::prev, &prev_},
                            {"Replay", 120.0f, &BriefingMap::replay, &replay_},
                            {"Next >", 110.0f, &BriefingMap::next, &next_}};
  float x = BUTTON_LEFT;
  for (const ButtonRow& s : rows) {
    // Copied so that the lambda can hold it by value: rows is gone once setup returns, but the
    // button's action lives on.
    auto act = s.act;
    Button* b = add_child(UIKit::button(Loc::t(s.text), [this, act] { (this->*act)(); },
                                        s.width, BUTTON_H));
    // The name stays untranslated, so it is the same in every language.
    b->set_name(s.text);
    b->set_anchors(0.0f, 1.0f, 0.0f, 1.0f);
    // Left edges come out at 12, 132 and 262 px.
    b->set_offsets(x, -BUTTON_BOTTOM - BUTTON_H, x + s.width, -BUTTON_BOTTOM);
    *s.slot = b;
    x += s.width + BUTTON_GAP;
  }
  refresh_caption();
}

void BriefingMap::go_to(int stage) {
  stage_ = stage;
  // Reset even when the stage stays the same, so "< Prev" on the first stage or "Next >" on the
  // last plays that stage's reveal again.
  stage_time_ = 0.0;
  refresh_caption();
}

void BriefingMap::prev() { go_to(std::max(0, stage_ - 1)); }

void BriefingMap::next() {
  // With no captions the count is 0, and the outer max keeps the stage from going to -1.
  const int last = std::max(0, stage_count() - 1);
  go_to(std::min(last, stage_ + 1));
}

void BriefingMap::replay() { go_to(0); }

void BriefingMap::refresh_caption() {
  Label* l = caption_.get();
  if (!l || stage_ < 0 || stage_ >= stage_count()) return;
  char head[32];
  std::snprintf(head, sizeof head, "%d/%d   ", stage_ + 1, stage_count());
  l->set_text(head + Loc::t(captions_[size_t(stage_)]));
}

void BriefingMap::on_frame(double dt) {
  // Never reset by a stage change, so the sweep and the pulses run on without a jump.
  clock_ += dt;
  stage_time_ += dt;
  if (stage_ < stage_count() - 1 && stage_time_ > STAGE_SECONDS) go_to(stage_ + 1);
}

void BriefingMap::draw(Canvas& c) {
  const Rect r = map_rect(size());
  if (r.size.x <= 0.0f || r.size.y <= 0.0f) return;
  c.draw_rect(r.pos, r.size, R_FILL);
  c.draw_rect_outline(r.pos, r.size, R_LINE, 1.5f);

  const Vec2 you = map_point(r, 0.0f, 0.0f);
  for (int i = 1; i <= 4; ++i) c.draw_arc(you, arc_radius(r, i), PI, TAU, C_GRID, 1.0f, 40);
  for (float gx : GRID_X) c.draw_line(map_point(r, gx, 0.0f), map_point(r, gx, 1.0f), C_GRID, 1.0f);

  const float s = sweep(clock_);
  const float sy = map_point(r, 0.0f, s).y;
  c.draw_line(Vec2(r.pos.x + SWEEP_INSET, sy), Vec2(r.pos.x + r.size.x - SWEEP_INSET, sy),
              with_alpha(SWEEP, 0.18f * (1.0f - s)), 1.0f);

  c.draw_string(font_, you + Vec2(-14.0f, 22.0f), "YOU", 11, C_HUD);
  c.draw_polygon({you + Vec2(0.0f, -9.0f), you + Vec2(7.0f, 7.0f), you + Vec2(-7.0f, 7.0f)},
                 C_FRIEND);
  c.draw_arc(you, 13.0f, 0.0f, TAU, with_alpha(C_FRIEND, 0.5f), 1.5f, 24);

  for (const Blip& b : blips_)
    if (b.intro <= stage_) draw_blip(c, r, b);
}

void BriefingMap::draw_blip(Canvas& c, const Rect& r, const Blip& b) const {
  const Color col = faction_color(b.faction);
  // Paging back to a stage makes its blips fresh again, so they fade in and travel once more.
  const bool fresh = stage_ == b.intro;
  const double age = fresh ? stage_time_ : LONG_AGO;
  const float a = appearance(age);
  Vec2 p = map_point(r, b.x, b.y);
  if (b.moving) {
    const Vec2 from = p, to = map_point(r, b.to_x, b.to_y);
    c.draw_line(from, to, with_alpha(col, 0.35f), 1.5f);
    const Vec2 d = to - from;
    const float len = glm::length(d);
    // A track of no length has no direction; dividing by it would give NaN corners, so the
    // arrowhead is left out.
    if (len > 1e-4f) {
      const Vec2 dir = d / len, side(-dir.y, dir.x);
      const Vec2 base = to - dir * 9.0f;
      c.draw_polygon({to, base + side * 5.0f, base - side * 5.0f}, with_alpha(col, 0.7f));
    }
    p = from + d * travelled(age, fresh);
  }
  if (b.warp && fresh && a < 1.0f)
    c.draw_arc(p, 26.0f - 20.0f * a, 0.0f, TAU, with_alpha(col, 1.0f - a), 2.0f, 28);
  const float pr = pulse_radius(clock_, b.intro);
  c.draw_circle(p, pr, with_alpha(col, 0.85f * a));
  c.draw_arc(p, pr + 4.0f, 0.0f, TAU, with_alpha(col, 0.7f * a), 1.5f, 20);
  if (!b.label.empty())
    c.draw_string(font_, p + Vec2(10.0f, 4.0f), Loc::t(b.label), 12, with_alpha(col, a));
}

}  // namespace vx
