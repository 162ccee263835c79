#pragma once
// Easing curves for tweens: f(0) = 0, f(1) = 1; BACK overshoots past 1 on the way out.
namespace vx {

enum class Trans { LINEAR, SINE, CUBIC, QUART, QUINT, BACK };
enum class Ease { IN, OUT, IN_OUT };

// t in [0, 1] (clamped).
double ease(Trans trans, Ease ease, double t);

}  // namespace vx
