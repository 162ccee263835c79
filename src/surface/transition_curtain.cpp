/*
 * Both fades drive one value, the alpha of a single box, through set_alpha, and read it back from
 * the box, so there is no second copy to keep in step. The box is held by a weak reference, so
 * each use checks it first, and a missing box reads as clear white.
 */
#include "src/surface/transition_curtain.h"

#include <algorithm>

#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/ui/controls.h"

namespace vx {

TransitionCurtain::TransitionCurtain() : CanvasLayer("TransitionCurtain", LAYER) {
  auto* rect = make_child<ColorBox>(Color(1.0f, 1.0f, 1.0f, 0.0f), "Curtain");
  rect->fill_parent();
  rect->set_pointer_mode(PointerMode::IGNORE);
  rect_ = rect;
}

ColorBox* TransitionCurtain::rect() const { return rect_.get(); }

Color TransitionCurtain::color() const {
  const ColorBox* r = rect_.get();
  return r ? r->color() : Color(1.0f, 1.0f, 1.0f, 0.0f);
}

float TransitionCurtain::alpha() const { return color().a; }

void TransitionCurtain::set_alpha(float a) {
  if (ColorBox* r = rect_.get()) {
    Color c = r->color();
    // Overshoot is cut off here: 1.2 is stored as 1.0 and -0.1 as 0.0.
    c.a = std::clamp(a, 0.0f, 1.0f);
    r->set_color(c);
  }
}

std::shared_ptr<Tween> TransitionCurtain::fade_in(const Color& col, double dur) {
  if (ColorBox* r = rect_.get()) r->set_color(Color(col.r, col.g, col.b, r->color().a));
  SceneTree* t = tree();
  if (!t) {
    set_alpha(1.0f);
    return nullptr;
  }
  auto tw = t->make_tween(this);
  // A negative duration becomes 0 before the tween sees it. The getter supplies the start value,
  // so none is passed.
  tw->value_from_current<float>([this] { return alpha(); }, [this](const float& a) { set_alpha(a); },
                                1.0f, std::max(dur, 0.0))
      .with(Trans::SINE, Ease::IN);
  return tw;
}

std::shared_ptr<Tween> TransitionCurtain::fade_out(double dur) {
  SceneTree* t = tree();
  if (!t) {
    set_alpha(0.0f);
    return nullptr;
  }
  auto tw = t->make_tween(this);
  tw->value_from_current<float>([this] { return alpha(); }, [this](const float& a) { set_alpha(a); },
                                0.0f, std::max(dur, 0.0))
      .with(Trans::SINE, Ease::OUT);
  return tw;
}

}  // namespace vx
