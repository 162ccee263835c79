/*
 * Each curve is written once, in its ease-in form; ease clamps the time and mirrors that form for
 * the other two.
 */
#include "engine/core/easing.h"

#include <algorithm>
#include <cmath>

namespace vx {

namespace {
constexpr double PI = 3.14159265358979323846;
constexpr double BACK_C1 = 1.70158;  // the usual 10% overshoot

double ease_in(Trans trans, double t) {
  switch (trans) {
    case Trans::LINEAR:
      return t;
    case Trans::SINE:
      return 1.0 - std::cos(t * PI * 0.5);
    case Trans::CUBIC:
      return t * t * t;
    case Trans::QUART:
      return t * t * t * t;
    case Trans::QUINT:
      return t * t * t * t * t;
    case Trans::BACK:
      // Negative until t is about 0.63, which OUT mirrors into the overshoot past 1.
      return (BACK_C1 + 1.0) * t * t * t - BACK_C1 * t * t;
  }
  return t;
}
}  // namespace

double ease(Trans trans, Ease e, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (e) {
    case Ease::IN:
      return ease_in(trans, t);
    case Ease::OUT:
      return 1.0 - ease_in(trans, 1.0 - t);
    case Ease::IN_OUT:
      // Two half-height copies meet at 0.5: CUBIC at t = 0.75 gives 1 - 0.5 * 0.125 = 0.9375.
      return t < 0.5 ? 0.5 * ease_in(trans, 2.0 * t) : 1.0 - 0.5 * ease_in(trans, 2.0 - 2.0 * t);
  }
  return t;
}

}  // namespace vx
