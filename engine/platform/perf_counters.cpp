#include "engine/platform/perf_counters.h"

#include <malloc.h>
#include <sys/utsname.h>

#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (Debian's g++ ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#define VX_SANITIZER_ALLOCATOR 1
#endif

#include "engine/core/resource.h"
#include "engine/core/scene_tree.h"

#ifndef VX_VERSION
#define VX_VERSION "0.1"
#endif

namespace vx {

PerfCounters::PerfCounters() : Node("PerfCounters") {
  set_pause_mode(PauseMode::ALWAYS);  // the frame rate is measured paused too
  set_physics_enabled(false);
}

void PerfCounters::on_frame(double) {
  double now = tree()->clock().now();
  if (window_start_ < 0.0) {
    window_start_ = now;
    window_frames_ = 0;
    return;
  }
  ++window_frames_;
  double span = now - window_start_;
  // Small tolerance: sixty frames of 1/60 s add up to a hair under one second.
  if (span >= 1.0 - 1e-9) {
    fps_ = double(window_frames_) / span;
    window_start_ = now;
    window_frames_ = 0;
  }
}

double PerfCounters::process_ms() const { return tree() ? tree()->last_process_seconds() * 1e3 : 0; }
double PerfCounters::physics_ms() const { return tree() ? tree()->last_physics_seconds() * 1e3 : 0; }
uint64_t PerfCounters::physics_steps() const { return tree() ? tree()->physics_steps() : 0; }
int PerfCounters::ticks_per_second() const { return tree() ? tree()->ticks_per_second() : 0; }
int64_t PerfCounters::node_count() const { return tree() ? tree()->node_count() : 0; }
int64_t PerfCounters::orphan_count() const { return Node::live_count() - Node::in_tree_count(); }
int64_t PerfCounters::resource_count() const { return CountedResource::live_count(); }

int64_t PerfCounters::static_memory() {
#ifdef VX_SANITIZER_ALLOCATOR
  // The address sanitizer replaces malloc; ask its allocator instead.
  return int64_t(__sanitizer_get_current_allocated_bytes());
#endif
  struct mallinfo2 m = mallinfo2();
  return int64_t(m.uordblks + m.hblkhd);
}

std::string PerfCounters::os_name() {
  struct utsname u;
  return uname(&u) == 0 ? std::string(u.sysname) : std::string("Linux");
}

int PerfCounters::processor_count() {
  unsigned n = std::thread::hardware_concurrency();
  return n ? int(n) : 1;
}

std::string PerfCounters::version() { return VX_VERSION; }

}  // namespace vx
