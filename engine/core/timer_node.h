#pragma once
// Timer: a node that counts down in its tree's frame (or physics) step and fires timeout.
// Repeats unless one_shot; stops counting while its pause mode keeps it from running.
#include "engine/core/node.h"

namespace vx {

class Timer : public Node {
 public:
  explicit Timer(std::string name = "Timer", double wait_seconds = 1.0, bool one_shot = false);

  void start(double seconds = -1.0);  // < 0 keeps the wait time
  void stop();
  bool is_stopped() const { return stopped_; }
  double remaining() const { return stopped_ ? 0.0 : left_; }
  double duration() const { return wait_; }
  void set_duration(double seconds) { wait_ = seconds; }
  bool is_one_shot() const { return one_shot_; }
  void set_one_shot(bool one_shot) { one_shot_ = one_shot; }
  void set_autostart(bool on) { autostart_ = on; }
  // Counts in physics steps instead of frames.
  void set_in_physics(bool on) { in_physics_ = on; }

  Signal<> timeout;

  void on_start() override;
  void on_frame(double dt) override;
  void on_physics_step(double dt) override;

 private:
  void count(double dt);
  double wait_;
  double left_ = 0.0;
  bool one_shot_;
  bool stopped_ = true;
  bool autostart_ = false;
  bool in_physics_ = false;
};

}  // namespace vx
