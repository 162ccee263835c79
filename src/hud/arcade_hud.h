#pragma once
// ArcadeHUD: the shooting gallery's overlay on canvas layer 15. In this order: the reticle
// (a full-view drawing that lets the pointer through), the score line, the banner, the hint,
// the "‹ Menu" button, on touch devices the "◈ MSL" button, and the title card that fades out
// once. The gallery (ArcadeRun) makes it in its deferred set-up step, feeds the reticle every
// frame and sets the score and the banners; the HUD itself only times the banner's and the
// title's fades. Every text goes through Loc.
#include <functional>
#include <optional>
#include <string>

#include "engine/canvas/canvas.h"
#include "engine/core/canvas_layer.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/ui/controls.h"
#include "engine/ui/widget.h"

namespace vx {


class ArcadeHUD : public CanvasLayer {
 public:
  static constexpr int LAYER = 15;
  static constexpr double BANNER_HOLD = 1.8, BANNER_FADE = 1.0;  // s
  static constexpr double TITLE_HOLD = 1.6, TITLE_FADE = 1.2;    // s

  // The reticle: a ring with ticks at aim, corner brackets around the target and a lead mark.
  class _Reticle : public Widget {
   public:
    static constexpr float RING = 13.0f;  // px
    _Reticle();
    void draw(Canvas& c) override;

    Vec2 aim{0.0f};
    std::optional<Vec2> tgt;  // the target's screen position
    float tgt_r = 0.0f;       // px, the target's screen radius
    std::optional<Vec2> lead; // the lead mark
    Color col = rgb(0.55f, 0.95f, 1.0f, 0.9f);
    Color hi = rgb(1.0f, 0.5f, 0.25f, 0.95f);
  };

  // touch: the touch hint and the "◈ MSL" button. on_menu runs on "‹ Menu", on_missile on
  // "◈ MSL".
  ArcadeHUD(bool touch, std::function<void()> on_menu, std::function<void()> on_missile);

  void set_score(int score);
  // The banner takes text at full opacity and restarts its own hold and fade.
  void show_banner(const std::string& text);

  void on_frame(double dt) override;

  _Reticle* reticle() const { return reticle_.get(); }
  Label* score_label() const { return score_.get(); }
  Label* banner_label() const { return banner_.get(); }
  Label* hint_label() const { return hint_.get(); }
  Label* title_label() const { return title_.get(); }
  Button* menu_button() const { return menu_.get(); }
  Button* missile_button() const { return missile_.get(); }

 private:
  Weak<_Reticle> reticle_;
  Weak<Label> score_, banner_, hint_, title_;
  Weak<Button> menu_, missile_;
  double banner_t_ = -1.0;  // s since the banner was set; below zero: none shown
  double title_t_ = 0.0;
};

}  // namespace vx
