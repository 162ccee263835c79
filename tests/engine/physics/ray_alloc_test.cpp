// Ray queries run by the thousand each step (bolts near capital ships, surface rays), so they
// must not allocate. Every allocation in this test program is counted: ours through operator
// new, Bullet's through its allocator hook.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <LinearMath/btAlignedAllocator.h>

#include "physics_test_util.h"

namespace {

std::atomic<long> g_allocations{0};

void* counted_malloc(size_t n) {
  ++g_allocations;
  return std::malloc(n ? n : 1);
}
void* bullet_alloc(size_t n) { return counted_malloc(n); }
void bullet_free(void* p) { std::free(p); }

// Installed before main, so Bullet never hands out memory the other way.
const bool g_bullet_hooked = [] {
  btAlignedAllocSetCustom(bullet_alloc, bullet_free);
  return true;
}();

}  // namespace

// These replace the global pair, so malloc and free do match; GCC cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  if (void* p = counted_malloc(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) {
  if (void* p = counted_malloc(n)) return p;
  throw std::bad_alloc();
}
// The nothrow forms too (stable_sort's buffer uses them), or they would pair with the
// library's own delete.
void* operator new(size_t n, const std::nothrow_t&) noexcept { return counted_malloc(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return counted_malloc(n); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace vx {
namespace {

TEST(RayQuery, QueriesAllocateNothing) {
  ASSERT_TRUE(g_bullet_hooked);
  test::World w;
  // One of every kind of shape and object, so every ray path in Bullet is taken.
  std::vector<Vec3> tris = {{-3, -3, 0}, {3, -3, 0}, {0, 3, 0}};
  std::vector<Vec3> corners;
  for (int i = 0; i < 8; ++i) corners.emplace_back(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
  for (int i = 0; i < 10; ++i) {
    float z = -10.0f * float(i + 1);
    w.add<StaticBody>(Shape::triangle_mesh(tris), {0, 0, z});
    w.add<DynamicBody>(Shape::convex_hull(corners).shape, {4, 0, z});
    w.add<StaticBody>(Shape::capsule(1, 4), {-4, 0, z});
    w.add<TriggerVolume>(Shape::sphere(1), {0, 4, z});
    w.add<StaticBody>(Shape::box({2, 2, 2}), {0, -4, z});
  }
  w.step();
  ObjectId exclude[] = {ObjectId::make(12345, 1), ObjectId::make(999, 3)};
  auto cast_all = [&] {
    int hits = 0;
    for (int i = 0; i < 200; ++i) {
      float x = float(i % 5 - 2) * 4.0f, y = float(i % 3 - 1) * 4.0f;
      RayQuery q{.from = {x, y, 5}, .to = {x, y, -120}, .hit_volumes = (i % 2) == 0,
                 .exclude = exclude};
      hits += w.space->cast_ray(q).hit ? 1 : 0;
    }
    return hits;
  };
  cast_all();  // first queries size Bullet's reusable traversal stack
  long before = g_allocations.load();
  int hits = cast_all();
  EXPECT_EQ(g_allocations.load() - before, 0);
  EXPECT_GE(hits, 55);  // the rays that line up with an object do hit it
}

}  // namespace
}  // namespace vx
