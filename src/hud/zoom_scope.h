#pragma once
// ZoomScope: the zoom overlay on canvas layer 80, created by the camera rig. It shows while
// the zoom amount is above 0.003.
//
// For now set_zoom draws nothing: it keeps the values and shows or hides the layer; the HUD
// item draws the scope.
#include "engine/core/canvas_layer.h"

namespace vx {

class ZoomScope : public CanvasLayer {
 public:
  static constexpr int LAYER = 80;
  static constexpr float SHOW_ABOVE = 0.003f;

  ZoomScope() : CanvasLayer("ZoomScope", LAYER) { set_visible(false); }

  // amount 0..1, magnification as a factor.
  void set_zoom(float amount, float magnification) {
    amount_ = amount;
    magnification_ = magnification;
    set_visible(amount > SHOW_ABOVE);
  }
  float amount() const { return amount_; }
  float magnification() const { return magnification_; }

 private:
  float amount_ = 0.0f;
  float magnification_ = 1.0f;
};

}  // namespace vx
