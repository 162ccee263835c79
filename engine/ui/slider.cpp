/*
 * Maps between a number and a knob position on a horizontal track. Pointer presses, drags and the
 * left and right actions all end in set_value(), which snaps, compares and only then emits; draw()
 * goes the other way through ratio().
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "engine/canvas/canvas.h"

namespace vx {

namespace {
constexpr float KNOB_RADIUS = 8.0f;
constexpr float TRACK_HEIGHT = 4.0f;
}  // namespace

Slider::Slider(std::string name) : Widget(std::move(name)) {
  set_focus_mode(FocusMode::ALL);
  set_cursor(CursorShape::POINTING_HAND);
}

void Slider::set_range(double min, double max, double step) {
  if (max < min) std::swap(min, max);
  min_ = min;
  max_ = max;
  step_ = step > 0.0 ? step : 0.0;
  // Uses the new limits, so it must follow the three assignments.
  value_ = snapped(value_);
  request_redraw();
}

double Slider::snapped(double v) const {
  // NaN would pass through clamp unchanged. Infinities land on the minimum as well, even the
  // positive one.
  if (!std::isfinite(v)) v = min_;
  v = std::clamp(v, min_, max_);
  if (step_ > 0.0) {
    // For range 0 to 10 with step 4, 9 gives k = 2 and 8, while 10 gives k = 3 and 12, which the
    // last clamp brings back to 10.
    double k = std::round((v - min_) / step_);
    v = min_ + k * step_;
    v = std::round(v * 1e10) / 1e10;
    // The top of a range that is no whole number of steps stays reachable only as the top.
    v = std::clamp(v, min_, max_);
  }
  return v;
}

double Slider::ratio() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0; }

// Call set_range() first: with the default range of 0 to 1, a stored 50 would become 1.
void Slider::set_value_quietly(double v) {
  value_ = snapped(v);
  request_redraw();
}

void Slider::set_value(double v) {
  double next = snapped(v);
  // Compared after snapping, so a drag within one step stays silent.
  if (next == value_) return;
  value_ = next;
  request_redraw();
  value_changed.emit(value_);
}

float Slider::track_left() const { return KNOB_RADIUS; }
// Inset by the knob's radius at both ends; the floor of 1 protects the division in value_at().
float Slider::track_width() const { return std::max(1.0f, size().x - 2.0f * KNOB_RADIUS); }

double Slider::value_at(float x) const {
  double r = std::clamp(double((x - track_left()) / track_width()), 0.0, 1.0);
  return min_ + r * (max_ - min_);
}

void Slider::draw(Canvas& c) {
  const float mid = std::floor(size().y * 0.5f);
  const float left = track_left(), width = track_width();
  const float knob_x = left + float(ratio()) * width;
  c.draw_round_rect(Vec2(left, mid - TRACK_HEIGHT * 0.5f), Vec2(width, TRACK_HEIGHT),
                    TRACK_HEIGHT * 0.5f, track_color);
  if (knob_x > left)
    c.draw_round_rect(Vec2(left, mid - TRACK_HEIGHT * 0.5f), Vec2(knob_x - left, TRACK_HEIGHT),
                      TRACK_HEIGHT * 0.5f, fill_color);
  if (has_focus()) c.draw_circle(Vec2(knob_x, mid), KNOB_RADIUS + 3.0f, focus_color);
  c.draw_circle(Vec2(knob_x, mid), KNOB_RADIUS, knob_color);
}

void Slider::on_pointer(PointerEvent& e) {
  using K = PointerEvent::Kind;
  const bool press_kind = (e.kind == K::BUTTON && e.button == 1) || e.kind == K::TOUCH;
  if (press_kind) {
    dragging_ = e.pressed;
    e.handled = true;
    if (e.pressed) {
      take_focus();
      set_value(value_at(e.local.x));
    }
    request_redraw();
    return;
  }
  // Without a drag the motion stays unhandled and can travel on to the ancestors.
  if ((e.kind == K::MOTION || e.kind == K::DRAG) && dragging_) {
    e.handled = true;
    set_value(value_at(e.local.x));
  }
}

bool Slider::on_focus_action(std::string_view action, bool pressed) {
  const int dir = action == "ui_left" ? -1 : action == "ui_right" ? 1 : 0;
  if (dir == 0) return false;
  if (pressed) set_value(value_ + dir * (step_ > 0.0 ? step_ : (max_ - min_) / 100.0));
  // Also true at the end of the range, so left and right never move the focus off a slider.
  return true;
}

}  // namespace vx
