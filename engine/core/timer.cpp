#include "engine/core/timer.h"

#include <cmath>

#include "engine/core/timer_node.h"

namespace vx {

bool TreeTimer::tick(double dt) {
  if (done_) return true;
  time_left_ -= dt;
  if (time_left_ <= 0.0) {
    time_left_ = 0.0;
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
  if (left_ > 0.0) return;
  if (one_shot_) {
    stopped_ = true;
    left_ = 0.0;
  } else {
    // Keep the remainder so a repeating timer does not drift; a wait of 0 fires once a step.
    left_ = wait_ > 0.0 ? left_ + wait_ * (1.0 + std::floor(-left_ / wait_)) : wait_;
  }
  timeout.emit();
}

}  // namespace vx
