#include "src/util/spatial_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "engine/core/rng.h"

namespace vx {
namespace {

using Ids = std::vector<uint64_t>;

TEST(SpatialHash, CellSizeHasAFloor) {
  SpatialHash h;
  EXPECT_FLOAT_EQ(h.cell(), 80.0f);
  h.configure(0.2f);
  EXPECT_FLOAT_EQ(h.cell(), 1.0f);
  h.insert(1, Vec3(0.5f), 0.0f);
  h.configure(10.0f);  // drops the bins
  EXPECT_TRUE(h.query_segment(Vec3(0.5f), Vec3(0.0f), 100.0f).empty());
  h.insert(1, Vec3(0.5f), 0.0f);
  h.clear();  // keeps the cell size
  EXPECT_FLOAT_EQ(h.cell(), 10.0f);
  EXPECT_TRUE(h.query_segment(Vec3(0.5f), Vec3(0.0f), 100.0f).empty());
}

TEST(SpatialHash, CellBoundariesAndNegativeCoordinates) {
  SpatialHash h;  // 80 m cells
  EXPECT_EQ(h.cell_of(80.0f), 1);
  EXPECT_EQ(h.cell_of(79.999f), 0);
  EXPECT_EQ(h.cell_of(-0.5f), -1);
  EXPECT_EQ(h.cell_of(-80.0f), -1);
  EXPECT_EQ(h.cell_of(-80.01f), -2);

  h.insert(7, Vec3(80.0f, 1.0f, 1.0f), 0.0f);  // on the boundary: cell 1 only
  EXPECT_TRUE(h.query_segment(Vec3(40.0f, 1.0f, 1.0f), Vec3(0.0f), 0.0f).empty());
  EXPECT_EQ(h.query_segment(Vec3(100.0f, 1.0f, 1.0f), Vec3(0.0f), 0.0f), Ids{7});
  EXPECT_EQ(h.bin_count(), 1u);

  h.insert(8, Vec3(-0.5f, 1.0f, 1.0f), 0.0f);  // cell -1, not 0
  EXPECT_EQ(h.query_segment(Vec3(-70.0f, 1.0f, 1.0f), Vec3(0.0f), 0.0f), Ids{8});
  EXPECT_TRUE(h.query_segment(Vec3(10.0f, 1.0f, 1.0f), Vec3(0.0f), 0.0f).empty());
}

TEST(SpatialHash, OneScratchListReusedByEveryQuery) {
  SpatialHash h;
  EXPECT_TRUE(h.query_segment(Vec3(0.0f), Vec3(10.0f), 1.0f).empty());
  h.insert(1, Vec3(10.0f), 1.0f);
  h.insert(2, Vec3(500.0f), 1.0f);
  const Ids& first = h.query_segment(Vec3(0.0f), Vec3(20.0f), 1.0f);
  EXPECT_EQ(first, Ids{1});
  const Ids& second = h.query_segment(Vec3(490.0f), Vec3(0.0f), 20.0f);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(first, Ids{2});  // the first result is gone
}

TEST(SpatialHash, SpanningObjectsRepeatAndOrderIsCellThenInsertion) {
  SpatialHash h;
  h.configure(10.0f);
  h.insert(1, Vec3(10.0f, 5.0f, 5.0f), 1.0f);  // x cells 0 and 1
  h.insert(2, Vec3(15.0f, 5.0f, 5.0f), 0.0f);  // x cell 1
  h.insert(3, Vec3(5.0f, 5.0f, 5.0f), 0.0f);   // x cell 0
  // Segment along x over cells 0..1: cell 0 first, then cell 1; within a cell, insertion order.
  EXPECT_EQ(h.query_segment(Vec3(2.0f, 5.0f, 5.0f), Vec3(15.0f, 0.0f, 0.0f), 0.0f),
            (Ids{1, 3, 1, 2}));
  // The step may point backwards: the box is the same.
  EXPECT_EQ(h.query_segment(Vec3(17.0f, 5.0f, 5.0f), Vec3(-15.0f, 0.0f, 0.0f), 0.0f),
            (Ids{1, 3, 1, 2}));
  // A zero step with a margin asks around a point.
  EXPECT_EQ(h.query_segment(Vec3(5.0f, 5.0f, 5.0f), Vec3(0.0f), 4.0f), (Ids{1, 3}));
}

TEST(SpatialHash, BadNumbersNeitherCrashNorHang) {
  SpatialHash h;
  h.insert(1, Vec3(NAN, 0.0f, 0.0f), 1.0f);
  h.insert(2, Vec3(1e30f), 1.0f);
  h.insert(3, Vec3(0.0f), -5.0f);  // negative radius: nowhere
  h.query_segment(Vec3(0.0f), Vec3(INFINITY), 1.0f);
  h.query_segment(Vec3(-1e30f), Vec3(2e30f), 1e30f);
  const Ids& all = h.query_segment(Vec3(0.0f), Vec3(0.0f), 1e38f);
  EXPECT_EQ(std::count(all.begin(), all.end(), 3u), 0);
  EXPECT_EQ(std::count(all.begin(), all.end(), 2u), 1);
}

// The rule written the plain way: a map of cells and a walk over every cell of the box.
struct ReferenceHash {
  float cell;
  std::map<std::tuple<int, int, int>, Ids> bins;
  int c(float v) const { return int(std::floor(v * (1.0f / cell))); }
  void insert(uint64_t id, Vec3 p, float r) {
    for (int x = c(p.x - r); x <= c(p.x + r); ++x)
      for (int y = c(p.y - r); y <= c(p.y + r); ++y)
        for (int z = c(p.z - r); z <= c(p.z + r); ++z) bins[{x, y, z}].push_back(id);
  }
  Ids query(Vec3 a, Vec3 step, float m) const {
    Vec3 b = a + step;
    Vec3 lo = glm::min(a, b) - Vec3(m), hi = glm::max(a, b) + Vec3(m);
    Ids out;
    for (int x = c(lo.x); x <= c(hi.x); ++x)
      for (int y = c(lo.y); y <= c(hi.y); ++y)
        for (int z = c(lo.z); z <= c(hi.z); ++z) {
          auto it = bins.find({x, y, z});
          if (it != bins.end()) out.insert(out.end(), it->second.begin(), it->second.end());
        }
    return out;
  }
};

TEST(SpatialHash, MatchesThePlainRuleForSmallAndLargeBoxes) {
  Rng rng(42);
  for (int round = 0; round < 3; ++round) {
    SpatialHash h;
    h.configure(16.0f);
    ReferenceHash ref{16.0f, {}};
    // Rebuilt three times: the reused bins must hold nothing from the round before.
    const int n = 40 + round * 30;
    for (int i = 0; i < n; ++i) {
      Vec3 p(rng.range(-100, 100), rng.range(-100, 100), rng.range(-100, 100));
      float r = float(rng.range(0, 20));
      h.insert(uint64_t(i + 1000 * round), p, r);
      ref.insert(uint64_t(i + 1000 * round), p, r);
    }
    for (int q = 0; q < 60; ++q) {
      SCOPED_TRACE(q);
      Vec3 a(rng.range(-120, 120), rng.range(-120, 120), rng.range(-120, 120));
      // Short bolt steps, and long rays whose box covers more cells than there are bins.
      float len = q % 3 == 0 ? 200.0f : 10.0f;
      Vec3 step(rng.range(-len, len), rng.range(-len, len), rng.range(-len, len));
      float margin = float(rng.range(0, q % 3 == 0 ? 60 : 5));
      EXPECT_EQ(h.query_segment(a, step, margin), ref.query(a, step, margin));
    }
    h.clear();
    EXPECT_EQ(h.bin_count(), 0u);
  }
}

// Large boxes read the bins in cell order: new bins added between queries are found, and rows
// at the clamped edge of the grid (where the walk steps to a row past CELL_LIMIT) end right.
TEST(SpatialHash, LargeBoxesSeeBinsAddedBetweenQueriesAndTheGridsEdge) {
  SpatialHash h;
  h.configure(1.0f);
  ReferenceHash ref{1.0f, {}};
  const float edge = float(SpatialHash::CELL_LIMIT);
  Rng rng(7);
  const Vec3 corners[] = {Vec3(edge), Vec3(-edge), Vec3(edge, -edge, edge), Vec3(0.0f)};
  for (int i = 0; i < 200; ++i) {
    const Vec3 c = corners[i % 4];
    const Vec3 p = c + Vec3(rng.range(-6, 6), rng.range(-6, 6), rng.range(-6, 6));
    // The reference does not clamp: keep its points inside the grid.
    const Vec3 q = glm::clamp(p, Vec3(-edge), Vec3(edge));
    h.insert(uint64_t(i), q, 0.0f);
    ref.insert(uint64_t(i), q, 0.0f);
    if (i % 10 != 9) continue;
    for (const Vec3& at : corners) {
      SCOPED_TRACE(i);
      const float margin = float(rng.range(2, 9));
      const Vec3 a = glm::clamp(at, Vec3(-edge + margin), Vec3(edge - margin));
      EXPECT_EQ(h.query_segment(a, Vec3(0.0f), margin), ref.query(a, Vec3(0.0f), margin));
    }
  }
}

}  // namespace
}  // namespace vx
