#pragma once
// CountedResource: a base that resource types (meshes, textures, sounds) join so the
// performance report can say how many exist. Counting only; no ownership rules.
#include <atomic>
#include <cstdint>

namespace vx {

class CountedResource {
 public:
  CountedResource() { counter().fetch_add(1, std::memory_order_relaxed); }
  CountedResource(const CountedResource&) : CountedResource() {}
  CountedResource& operator=(const CountedResource&) = default;
  virtual ~CountedResource() { counter().fetch_sub(1, std::memory_order_relaxed); }

  static int64_t live_count() { return counter().load(std::memory_order_relaxed); }

 private:
  static std::atomic<int64_t>& counter() {
    static std::atomic<int64_t> n{0};
    return n;
  }
};

}  // namespace vx
