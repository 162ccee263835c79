/*
 * Keeps one on/off state and draws it as a pill; clicks and ui_accept both go through flip() to
 * set_on(), which emits only on a real change.
 */
#include "engine/ui/switch.h"

#include <algorithm>

#include "engine/canvas/canvas.h"

namespace vx {

namespace {
constexpr Vec2 PILL{46.0f, 22.0f};
constexpr float FOCUS_RING = 2.0f;
}  // namespace

Switch::Switch(std::string name) : Widget(std::move(name)) {
  set_focus_mode(FocusMode::ALL);
  set_cursor(CursorShape::POINTING_HAND);
}

void Switch::set_on_quietly(bool on) {
  on_ = on;
  request_redraw();
}

void Switch::set_on(bool on) {
  if (on == on_) return;
  set_on_quietly(on);
  toggled.emit(on_);
}

// In the minimum 52 by 26 the pill starts at (3, 2), so the focus ring spans x 1 to 51 and y 0 to
// 26 and just fits. The knob's centre is at x 14 when off, 38 when on.
void Switch::draw(Canvas& c) {
  // The pill sits at the left of the row's space, centred on its height.
  Vec2 at(FOCUS_RING + 1.0f, std::floor((size().y - PILL.y) * 0.5f));
  const float r = PILL.y * 0.5f;
  if (has_focus())
    c.draw_round_rect(at - Vec2(FOCUS_RING), PILL + Vec2(2.0f * FOCUS_RING), r + FOCUS_RING,
                      focus_color);
  c.draw_round_rect(at, PILL, r, on_ ? on_color : off_color);
  const float knob_x = on_ ? at.x + PILL.x - r : at.x + r;
  c.draw_circle(Vec2(knob_x, at.y + r), r - 3.0f, knob_color);
}

void Switch::on_pointer(PointerEvent& e) {
  if (take_click(e, down_)) flip();
}

bool Switch::on_focus_action(std::string_view action, bool pressed) {
  if (action != "ui_accept") return false;
  if (pressed) flip();
  return true;
}

}  // namespace vx
