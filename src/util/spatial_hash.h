#pragma once
// SpatialHash: a uniform grid of cubic cells keyed by integer cell coordinates, for finding
// candidates near a swept segment (a bolt's path over one physics step) without testing every
// object. The registry keeps one over fighters and one over asteroids; the asteroid field one
// over its rocks.
//
// Ids are opaque 64-bit values: the registry stores ObjectId values, the asteroid field rock
// indices. A query returns a conservative candidate set in a fixed order (cells x outermost, z
// innermost; within a cell, insertion order), possibly holding an id more than once when its
// object spans several cells; callers still run their exact test.
//
// Lifetime of a result: the returned list is the hash's one scratch list, valid only until the
// next query on the same hash. Iterate it at once; never keep it or hand it on.
//
// Cost: once the grid has seen its largest fill, neither insert nor query allocates. Bins live
// in an open-addressing table (one probe sequence per cell) and keep their storage across
// clear(), so the per-step rebuild reuses it. A small box probes its cells; a larger one reads
// the bins in cell order (sorted once after the bins change, on the first such query), so a
// wide search in a crowded grid costs its rows and its finds, not every cell or every bin.
// What it does not do: threads (one hash per user, main thread), exact shape tests, removal of
// single ids (rebuild instead).
#include <cstdint>
#include <vector>

#include "engine/math/math.h"

namespace vx {

class SpatialHash {
 public:
  static constexpr float DEFAULT_CELL = 80.0f;
  static constexpr float MIN_CELL = 1.0f;
  // Cell coordinates are clamped to ±CELL_LIMIT (2^20 - 1), far beyond any play area even with
  // 1 m cells; a non-finite coordinate counts as cell 0 rather than poisoning the index.
  static constexpr int32_t CELL_LIMIT = (1 << 20) - 1;
  // Boxes of at most this many cells are answered by probing each cell.
  static constexpr int PROBED_CELLS = 27;

  SpatialHash() { configure(DEFAULT_CELL); }

  // Cell edge becomes max(c, 1) metres; all bins are dropped.
  void configure(float c);
  float cell() const { return cell_; }

  // Drops all bins, keeps the cell size.
  void clear();

  // Appends id to every cell touched by the axis-aligned cube pos ± radius.
  void insert(uint64_t id, const Vec3& pos, float radius);

  // Every id in a cell touched by the box around the segment a -> a + step grown by margin on
  // every side. A zero step with a margin is a query around a point.
  const std::vector<uint64_t>& query_segment(const Vec3& a, const Vec3& step, float margin);

  // Bins that hold at least one id.
  size_t bin_count() const { return used_bins_; }
  // floor(v / cell) with the clamping above.
  int32_t cell_of(float v) const;

 private:
  struct Bin {
    uint64_t key = 0;
    std::vector<uint64_t> ids;
  };
  struct Ordered {
    uint64_t key;
    uint32_t bin;
  };
  static uint64_t pack(int32_t x, int32_t y, int32_t z);
  // Index of the bin for key, or -1.
  int32_t find(uint64_t key) const;
  Bin& find_or_add(uint64_t key);
  void grow_table();
  void append_cell(int32_t x, int32_t y, int32_t z);
  void order_bins();

  float cell_ = DEFAULT_CELL;
  float inv_cell_ = 1.0f / DEFAULT_CELL;
  // Bins in use are bins_[0 .. used_bins_); the rest keep their storage for reuse.
  std::vector<Bin> bins_;
  size_t used_bins_ = 0;
  // Open addressing: slot -> bin index + 1 (0 = empty); size a power of two.
  std::vector<uint32_t> table_;
  std::vector<uint64_t> scratch_;
  // The bins in use sorted by key (cell order), for the larger boxes; stale after a new bin.
  std::vector<Ordered> ordered_;
  bool ordered_stale_ = false;
};

}  // namespace vx
