#pragma once
// AsteroidBench, "scenes/dev/asteroid_bench": the average frame time of an asteroid belt with
// vsync off and no frame cap. The belt is built straight from its block with no player ship,
// so no rock ever becomes a physics body: what is measured is the instanced draw and the
// rocks' spin. Frames 1 to 30 warm up; frames 31 to 210 are averaged, and the run prints
// "BENCH mode=<mode> count=<rocks> avg=<ms>ms fps=<1000 / avg>" and quits with 0.
//
// User arguments: "count=" (260; a text that is no number reads as 0, an empty belt) and
// "mode=" ("full"; a label for the line only).
// While it runs the window's vsync is off and the frame cap lifted; both are put back when
// it leaves.
#include <cstdint>
#include <functional>
#include <string>

#include "src/dev/dev_scene.h"

namespace vx {

class AsteroidManager;

class AsteroidBench : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/asteroid_bench";
  static constexpr int DEFAULT_COUNT = 260;
  static constexpr int WARM_FRAMES = 30;
  static constexpr int LAST_FRAME = 210;

  // The frames of the average: frames after the warm-up are summed up to the last one.
  struct Average {
    int frames = 0;        // frames seen
    double sum_ms = 0.0;   // over the summed ones
    int summed = 0;
    // True once the last frame is in.
    bool add(double ms);
    double avg_ms() const { return summed > 0 ? sum_ms / summed : 0.0; }
  };
  // "BENCH mode=%s count=%d avg=%.2fms fps=%.1f" (fps 0 for a zero average).
  static std::string line(const std::string& mode, int count, double avg_ms);

  AsteroidBench();
  static void register_scene();

  void build() override;
  void each_frame(double dt) override;
  void on_detach() override;

  // For tests: the microsecond clock the frame times are read from (Os::ticks_usec).
  void set_usec_clock(std::function<uint64_t()> clock) { usec_ = std::move(clock); }
  // One frame given its time since the previous one.
  void step(double frame_ms);

  int count() const { return count_; }
  const std::string& mode() const { return mode_; }
  AsteroidManager* field() const { return field_; }
  const Average& average() const { return avg_; }

 private:
  std::function<uint64_t()> usec_;
  uint64_t last_usec_ = 0;
  int count_ = DEFAULT_COUNT;
  std::string mode_ = "full";
  AsteroidManager* field_ = nullptr;  // a child of this scene
  Average avg_;
  bool done_ = false;
  // What the window and the loop had before.
  bool switched_ = false;
  bool saved_vsync_ = false;
  double saved_max_fps_ = 0.0;
};

}  // namespace vx
