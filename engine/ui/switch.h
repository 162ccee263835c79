#pragma once
// Switch: an on/off control drawn as a pill with a sliding knob. A click or a tap flips it,
// and so does ui_accept while it has the focus; toggled fires with the new state.
//
// A screen showing a stored option sets it first with set_on_quietly and connects after, so
// building the screen writes nothing back.
// What it does not do: carry a caption (the row's label does).
#include "engine/core/signal.h"
#include "engine/ui/widget.h"

namespace vx {

class Switch : public Widget {
 public:
  explicit Switch(std::string name = "Switch");

  bool is_on() const { return on_; }
  // Emits toggled when the state changes.
  void set_on(bool on);
  void set_on_quietly(bool on);
  void flip() { set_on(!on_); }

  Color off_color{0.16f, 0.22f, 0.28f, 1.0f};
  Color on_color{0.3f, 0.75f, 0.45f, 1.0f};
  Color knob_color{0.9f, 0.96f, 1.0f, 1.0f};
  Color focus_color{0.5f, 1.0f, 0.6f, 1.0f};

  Vec2 content_min_size() const override { return Vec2(52.0f, 26.0f); }
  void draw(Canvas& c) override;
  void on_pointer(PointerEvent& e) override;
  bool on_focus_action(std::string_view action, bool pressed) override;

  Signal<bool> toggled;

 private:
  bool on_ = false;
  bool down_ = false;
};

}  // namespace vx
