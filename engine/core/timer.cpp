#include "engine/core/timer.h"

#include <cmath>

#include "engine/core/timer_node.h"

namespace vx {

namespace {
// Frame times like 1/60 s do not add up exactly; a wait of 0.1 s must still end on the sixth
// such frame, not the seventh.
constexpr double TOLERANCE = 1e-9;
}  // namespace

bool TreeTimer::tick(double dt) {
  if (done_) return true;
  remaining_ -= dt;
  if (remaining_ <= TOLERANCE) {
    remaining_ = 0.0;
    done_ = true;
    timeout.emit();
  }
  return done_;
}

Timer::Timer(std::string name, double wait_seconds, bool one_shot)
    : Node(std::move(name)), wait_(wait_seconds), one_shot_(one_shot) {}

void Timer::start(double seconds) {
  if (seconds >= 0.0) wait_ = seconds;
  left_ = wait_;
  stopped_ = false;
}

void Timer::stop() { stopped_ = true; }

void Timer::on_start() {
  if (autostart_ && stopped_) start();
}

void Timer::on_frame(double dt) {
  if (!in_physics_) count(dt);
}

void Timer::on_physics_step(double dt) {
  if (in_physics_) count(dt);
}

void Timer::count(double dt) {
  if (stopped_) return;
  left_ -= dt;
  if (left_ > TOLERANCE) return;
  if (one_shot_) {
    stopped_ = true;
    left_ = 0.0;
  } else {
    // Keep the remainder so a repeating timer does not drift; it fires at most once a step
    // (a wait of 0 fires every step).
    if (wait_ > 0.0) {
      left_ += wait_;
      if (left_ <= TOLERANCE) left_ = std::fmod(left_, wait_) + wait_;
    } else {
      left_ = 0.0;
    }
  }
  timeout.emit();
}

}  // namespace vx
