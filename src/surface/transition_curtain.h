#pragma once
// TransitionCurtain: the full-screen colour fade that hides the switch between space and the
// surface world. A 2D layer at LAYER (over the surface demo's hints at 90) holding one
// full-screen ColorBox "Curtain" that lets pointer input through; white and clear at start.
//
// fade_in(col, dur): the box takes col's red, green and blue, keeps its alpha, and the alpha
// rises to 1 over dur seconds on a sine ease-in (1 - cos(pi t / 2)). fade_out(dur): the alpha
// falls to 0 on a sine ease-out (sin(pi t / 2)); the colour stays. Each fade starts from the
// alpha the box has when it begins, so a fade begun halfway through another carries on from
// there.
//
// Each returns the tween (bound to the curtain, so it ends with it); callers wait on its
// `finished`. Outside a tree there is nothing to run a tween: the end state is set at once
// and null returned.
#include <memory>

#include "engine/core/canvas_layer.h"
#include "engine/core/object.h"
#include "engine/math/math.h"

namespace vx {

class ColorBox;
class Tween;

class TransitionCurtain : public CanvasLayer {
 public:
  static constexpr int LAYER = 150;
  static constexpr double DURATION = 1.1;  // seconds

  TransitionCurtain();

  std::shared_ptr<Tween> fade_in(const Color& col, double dur = DURATION);
  std::shared_ptr<Tween> fade_out(double dur = DURATION);

  ColorBox* rect() const;
  Color color() const;

 private:
  void set_alpha(float a);
  float alpha() const;
  Weak<ColorBox> rect_;
};

}  // namespace vx
