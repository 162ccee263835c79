#pragma once
// Tween: animates values over time in steps. Each step holds one or more tracks that run side
// by side; the next step starts when the longest track of the current one is done.
//
//   auto tw = tree.make_tween(node);
//   tw->value<Vec3>([n](const Vec3& p) { n->set_position(p); }, from, to, 0.4)
//      .with(Trans::BACK, Ease::OUT);
//   tw->along().value<float>(set_alpha, 0.f, 1.f, 0.2);   // same step as the move
//   tw->wait(1.0);
//   tw->call([] { ... });
//
// Values are anything with + - and * by a scalar (double, float, glm vectors, colours).
// set_loops(n) runs the whole sequence n times; set_loops(0) repeats it for as long as the
// tween lives (a pulse that swings for the life of its node), and such a tween never finishes.
// A tween bound to a node ends when the node is gone, calling none of its setters or
// callbacks again, also if that happens before it begins. The tree advances it once per frame
// (or physics step, with set_in_physics), and holds it while its pause mode keeps it still.
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/easing.h"
#include "engine/core/node_fwd.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"

namespace vx {

// from + (to - from) * k for numbers and for vector types with a value_type (glm).
template <class T>
T tween_mix(const T& from, const T& to, double k) {
  if constexpr (std::is_arithmetic_v<T>)
    return T(from + (to - from) * k);
  else
    return from + (to - from) * typename T::value_type(k);
}

class Tween {
 public:
  explicit Tween(const Node* bound);

  // A track from `from` to `to` over seconds.
  template <class T>
  Tween& value(std::function<void(const T&)> set, T from, T to, double seconds) {
    auto apply = [set = std::move(set), from, to](double k) { set(tween_mix(from, to, k)); };
    return add_track(seconds, std::move(apply), {});
  }
  // A track from the value get() gives when the track begins.
  template <class T>
  Tween& value_from_current(std::function<T()> get, std::function<void(const T&)> set, T to,
                            double seconds) {
    auto from = std::make_shared<T>(to);
    auto begin = [get = std::move(get), from] { *from = get(); };
    auto apply = [set = std::move(set), from, to](double k) { set(tween_mix(*from, to, k)); };
    return add_track(seconds, std::move(apply), std::move(begin));
  }
  Tween& wait(double seconds);
  Tween& call(std::function<void()> fn);

  // The next track joins the current step instead of starting a new one.
  Tween& along();
  // Every following track joins the current step.
  Tween& set_parallel(bool parallel);
  // Curve of the last track added.
  Tween& with(Trans trans, Ease ease);
  // Curve of tracks added from now on.
  Tween& set_default_curve(Trans trans, Ease ease);

  // How many times the whole sequence runs: 1 by default, 0 for ever. Each pass begins its
  // tracks afresh (value_from_current reads the value again). A pass that takes no time (only
  // calls) ends the frame's looping, so an endless tween of calls runs once per frame.
  Tween& set_loops(int loops);
  int loops() const { return loops_; }
  // Passes completed so far.
  int loops_done() const { return loops_done_; }

  Tween& set_pause_mode(PauseMode mode);
  Tween& set_in_physics(bool on);
  bool in_physics() const { return in_physics_; }
  PauseMode pause_mode() const { return pause_mode_; }

  void kill() { killed_ = true; }
  bool is_running() const { return !killed_ && !finished_; }
  bool is_bound() const { return bound_set_; }
  // The bound node, or null when unbound or gone.
  Node* bound_node() const;

  Signal<> finished;

  // Called by the tree; returns false once the tween is over.
  bool advance(double dt);

 private:
  struct Track {
    double seconds = 0.0;
    std::function<void(double)> apply;
    std::function<void()> begin;
    Trans trans = Trans::LINEAR;
    Ease ease = Ease::IN_OUT;
    bool begun = false;
    bool done = false;
  };
  Tween& add_track(double seconds, std::function<void(double)> apply, std::function<void()> begin);

  ObjectId bound_;
  bool bound_set_ = false;
  std::vector<std::vector<Track>> steps_;
  size_t step_ = 0;
  double step_elapsed_ = 0.0;
  bool join_next_ = false;
  bool parallel_ = false;
  Trans default_trans_ = Trans::LINEAR;
  Ease default_ease_ = Ease::IN_OUT;
  PauseMode pause_mode_ = PauseMode::INHERIT;
  bool in_physics_ = false;
  bool killed_ = false;
  bool finished_ = false;
  int loops_ = 1;
  int loops_done_ = 0;
};

}  // namespace vx
