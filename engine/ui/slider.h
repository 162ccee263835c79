#pragma once
// Slider: a horizontal track with a knob for a number in a range, moved in fixed steps. The
// pointer (mouse or finger) sets it where it presses and drags; a focused slider steps down
// and up with ui_left and ui_right. Every value is snapped to the step and clamped to the
// range; value_changed fires only when the value really moves.
//
// A screen showing a stored option sets the slider first with set_value_quietly and connects
// to value_changed after, so building the screen writes nothing back.
// What it does not do: draw its value as text (the row around it does, in its own format),
// or stand vertically.
#include "engine/core/signal.h"
#include "engine/ui/widget.h"

namespace vx {

class Slider : public Widget {
 public:
  explicit Slider(std::string name = "Slider");

  // step <= 0: no steps, any value in the range (the keys then move by a hundredth).
  // A range given upside down is turned round. The value is brought into the new range
  // quietly.
  void set_range(double min, double max, double step);
  double min_value() const { return min_; }
  double max_value() const { return max_; }
  double step() const { return step_; }

  double value() const { return value_; }
  // Snapped and clamped; emits value_changed when the value moves.
  void set_value(double v);
  // Snapped and clamped, no signal.
  void set_value_quietly(double v);
  // v on the step grid from min, clamped to the range. The grid value is rounded to ten
  // decimals, so 0.05 steps land on the doubles nearest 0.35 or 0.9 rather than beside them.
  double snapped(double v) const;
  // Where the value lies in the range, 0..1.
  double ratio() const;

  // Colours: the empty track, its filled part, the knob, and the ring shown while focused.
  Color track_color{0.16f, 0.22f, 0.28f, 1.0f};
  Color fill_color{0.4f, 0.8f, 1.0f, 0.85f};
  Color knob_color{0.85f, 0.95f, 1.0f, 1.0f};
  Color focus_color{0.5f, 1.0f, 0.6f, 1.0f};

  Vec2 content_min_size() const override { return Vec2(120.0f, 24.0f); }
  void draw(Canvas& c) override;
  void on_pointer(PointerEvent& e) override;
  bool on_focus_action(std::string_view action, bool pressed) override;

  Signal<double> value_changed;

 private:
  // The value under a local x on the track.
  double value_at(float x) const;
  float track_left() const;
  float track_width() const;

  double min_ = 0.0, max_ = 1.0, step_ = 0.0;
  double value_ = 0.0;
  bool dragging_ = false;
};

}  // namespace vx
