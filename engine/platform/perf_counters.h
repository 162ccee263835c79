#pragma once
// PerfCounters: the figures of the performance report, read on demand. It watches its tree's
// frames to measure frames per second (on the tree's clock, so tests can inject one) and reads
// the rest when asked. Render and physics figures are slots that their owners fill each frame;
// they stay 0 while nobody does.
#include <cstdint>
#include <string>

#include "engine/core/node.h"

namespace vx {

struct RenderFigures {
  int64_t draw_calls = 0, primitives = 0, objects = 0;
  int64_t video_memory = 0, texture_memory = 0, buffer_memory = 0;  // bytes
  std::string adapter = "?", vendor = "?";
};

struct PhysicsFigures {
  int64_t active_objects = 0, collision_pairs = 0, islands = 0;
};

class PerfCounters : public Node {
 public:
  PerfCounters();

  void on_frame(double dt) override;

  // Frames per second over the last whole second of the tree's clock.
  double fps() const { return fps_; }
  double process_ms() const;   // the last frame, all of it
  double physics_ms() const;   // the last frame's physics steps
  uint64_t physics_steps() const;
  int ticks_per_second() const;
  int64_t node_count() const;
  int64_t orphan_count() const;
  int64_t resource_count() const;
  // Bytes the allocator has handed out and not had back.
  static int64_t static_memory();

  RenderFigures render;
  PhysicsFigures physics;

  static std::string os_name();
  static std::string device_model() { return "?"; }
  static int processor_count();
  static std::string version();

 private:
  double window_start_ = -1.0;
  int window_frames_ = 0;
  double fps_ = 0.0;
};

}  // namespace vx
