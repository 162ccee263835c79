#pragma once
// Counts every heap allocation of the benchmark program that includes it, for the "heap
// allocations per step" figures. Replacing the global operator new is a whole-program act:
// include this in the one source file of a benchmark executable, never in a library.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

inline std::atomic<uint64_t> g_allocations{0};

// The replaced pair below matches (malloc with free); g++ cannot see that through the
// replacement and warns at every inlined delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
