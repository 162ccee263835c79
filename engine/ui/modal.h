#pragma once
// Modal: a full-screen layer of the GUI that keeps the player inside it while it is shown, the
// veil behind a dialog. It fills its parent, draws its veil colour over everything beneath
// and stops every pointer event that reaches it, so nothing under it can be clicked; and the
// UiStage keeps keyboard and pad focus among the controls below the topmost shown Modal:
// the menu actions move only between them, and focus asked for anything outside is refused
// (or, when it sits outside already, the next menu action brings it in).
//
// Closing a dialog: hide its Modal (or take it out of the tree) before freeing it later, so
// the focus handed back to the screen beneath in the same frame is not refused.
// What it does not do: close itself, or answer the cancel action (the dialog's Back does).
#include "engine/ui/widget.h"

namespace vx {

class Modal : public Widget {
 public:
  explicit Modal(Color veil = Color(0, 0, 0, 0), std::string name = "Modal");

  void set_veil(Color c) { veil_ = c, request_redraw(); }
  Color veil() const { return veil_; }
  void draw(Canvas& c) override;
  void on_pointer(PointerEvent& e) override { e.handled = true; }

  // Whether w is this modal or lies below it.
  bool holds(const Widget* w) const;

 private:
  Color veil_;
};

}  // namespace vx
