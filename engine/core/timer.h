#pragma once
// Timers. TreeTimer is a one-shot countdown the tree owns (create_timer); a holder that keeps
// the pointer can set it counting again (SceneTree::restart_timer) and keep its listeners.
// Timer is a node that counts down while it is in the tree, one-shot or repeating.
#include <memory>

#include "engine/core/signal.h"

namespace vx {

class TreeTimer {
 public:
  TreeTimer(double seconds, bool pausable, bool in_physics)
      : remaining_(seconds), pausable_(pausable), in_physics_(in_physics) {}
  double remaining() const { return remaining_; }
  bool is_pausable() const { return pausable_; }
  bool in_physics() const { return in_physics_; }
  bool is_done() const { return done_; }
  // Stops it without firing.
  void cancel() { done_ = true; }

  Signal<> timeout;

  // Counts down; fires once when it reaches zero. Returns true once done.
  bool tick(double dt);

 private:
  friend class SceneTree;
  // Counts from seconds again, not yet done; only the tree calls this, as it lists it anew.
  void rearm(double seconds) {
    remaining_ = seconds;
    done_ = false;
  }

  double remaining_;
  bool pausable_;
  bool in_physics_;
  bool done_ = false;
  bool listed_ = false;  // in the tree's list of timers
};

}  // namespace vx
