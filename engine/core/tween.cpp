/*
 * Collects tracks into steps that run one after another, then plays them against the time passed
 * to advance. add_track places each new track and gives it the current default curve. advance
 * calls a track's begin once, then its apply with eased progress, and emits finished after the
 * last pass. A kill or the loss of the bound node ends playback without that signal.
 */
#include "engine/core/tween.h"

#include <algorithm>

#include "engine/core/node.h"

namespace vx {

Tween::Tween(const Node* bound) : bound_(bound ? bound->id() : ObjectId{}), bound_set_(bound) {}

Node* Tween::bound_node() const {
  // Null means unbound or gone, so advance tests bound_set_ first to tell them apart.
  return bound_set_ ? static_cast<Node*>(ObjectTable::instance().resolve(bound_)) : nullptr;
}

Tween& Tween::add_track(double seconds, std::function<void(double)> apply,
                        std::function<void()> begin) {
  Track t;
  t.seconds = std::max(0.0, seconds);
  t.apply = std::move(apply);
  t.begin = std::move(begin);
  t.trans = default_trans_;
  t.ease = default_ease_;
  // The first track opens a step even after along(), as there is none to join.
  if (steps_.empty() || !(join_next_ || parallel_)) steps_.emplace_back();
  steps_.back().push_back(std::move(t));
  join_next_ = false;
  return *this;
}

Tween& Tween::wait(double seconds) { return add_track(seconds, {}, {}); }

Tween& Tween::call(std::function<void()> fn) { return add_track(0.0, {}, std::move(fn)); }

Tween& Tween::along() {
  join_next_ = true;
  return *this;
}

Tween& Tween::set_parallel(bool parallel) {
  parallel_ = parallel;
  return *this;
}

Tween& Tween::with(Trans trans, Ease e) {
  if (!steps_.empty() && !steps_.back().empty()) {
    steps_.back().back().trans = trans;
    steps_.back().back().ease = e;
  }
  return *this;
}

Tween& Tween::set_default_curve(Trans trans, Ease e) {
  default_trans_ = trans;
  default_ease_ = e;
  return *this;
}

Tween& Tween::set_loops(int loops) {
  // Negative counts become 0, which advance treats as endless.
  loops_ = std::max(0, loops);
  return *this;
}

Tween& Tween::set_pause_mode(PauseMode mode) {
  pause_mode_ = mode;
  return *this;
}

Tween& Tween::set_in_physics(bool on) {
  in_physics_ = on;
  return *this;
}

bool Tween::advance(double dt) {
  if (killed_ || finished_) return false;
  // Leftover time carries into the next step, so a long frame can finish several steps (and,
  // looping, several passes).
  double left = dt;
  for (;;) {
    double pass_start = left;
    while (step_ < steps_.size()) {
      if (bound_set_ && !bound_node()) {
        killed_ = true;
        return false;
      }
      std::vector<Track>& tracks = steps_[step_];
      step_elapsed_ += left;
      double longest = 0.0;
      for (Track& t : tracks) {
        longest = std::max(longest, t.seconds);
        if (t.done) continue;
        if (!t.begun) {
          t.begun = true;
          if (t.begin) t.begin();
          // begin may have killed the tween or freed the node, so check before apply touches it.
          if (killed_ || (bound_set_ && !bound_node())) {
            killed_ = true;
            return false;
          }
        }
        // Zero-length tracks go straight to 1, avoiding a division by zero.
        double k = t.seconds > 0.0 ? std::min(1.0, step_elapsed_ / t.seconds) : 1.0;
        if (t.apply) t.apply(ease(t.trans, t.ease, k));
        if (k >= 1.0) t.done = true;
        if (killed_) return false;
      }
      if (step_elapsed_ < longest) return true;
      // With tracks of 0.4 and 0.2 s and 0.55 s elapsed, 0.15 s passes to the next step.
      left = step_elapsed_ - longest;
      step_elapsed_ = 0.0;
      ++step_;
    }
    ++loops_done_;
    if (loops_ != 0 && loops_done_ >= loops_) break;
    // Another pass: every track begins again.
    step_ = 0;
    for (auto& tracks : steps_)
      for (Track& t : tracks) t.begun = t.done = false;
    // A pass that used no time would loop for ever within this frame: wait for the next one.
    if (steps_.empty() || left >= pass_start) return true;
  }
  finished_ = true;
  finished.emit();
  return false;
}

}  // namespace vx
