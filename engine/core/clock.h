#pragma once
// Clocks the game reads time from, so tests can set the time by hand.
namespace vx {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds on a monotonic scale; only differences mean anything.
  virtual double now() const = 0;
};

class SteadyClock final : public Clock {
 public:
  double now() const override;
};

// Milliseconds on the steady clock, for timing sections of work (profiler figures).
double steady_ms();

class ManualClock final : public Clock {
 public:
  double now() const override { return t_; }
  void set(double t) { t_ = t; }
  void advance(double dt) { t_ += dt; }

 private:
  double t_ = 0.0;
};

}  // namespace vx
