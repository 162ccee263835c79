#include "src/util/spatial_hash.h"

#include <algorithm>
#include <cmath>

namespace vx {

namespace {
constexpr int BITS = 21;  // per axis, enough for ±CELL_LIMIT
constexpr uint64_t AXIS_MASK = (uint64_t(1) << BITS) - 1;
constexpr int64_t AXIS_OFFSET = int64_t(1) << (BITS - 1);

// One axis of a packed key, as pack() offset it.
int32_t unpack(uint64_t key, int shift) {
  return int32_t(int64_t((key >> shift) & AXIS_MASK) - AXIS_OFFSET);
}

inline uint64_t mix(uint64_t k) {
  // A 64-bit finaliser: neighbouring cells land far apart in the table.
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}
}  // namespace

void SpatialHash::configure(float c) {
  cell_ = std::max(std::isfinite(c) ? c : MIN_CELL, MIN_CELL);
  inv_cell_ = 1.0f / cell_;
  clear();
}

void SpatialHash::clear() {
  for (size_t i = 0; i < used_bins_; ++i) bins_[i].ids.clear();
  used_bins_ = 0;
  ordered_.clear();
  ordered_stale_ = false;
  std::fill(table_.begin(), table_.end(), 0u);
}

int32_t SpatialHash::cell_of(float v) const {
  float f = std::floor(v * inv_cell_);
  if (!(f == f)) return 0;  // NaN
  if (f > float(CELL_LIMIT)) return CELL_LIMIT;
  if (f < -float(CELL_LIMIT)) return -CELL_LIMIT;
  return int32_t(f);
}

// Offset rather than masked, so that keys sort as their cells do: x first, then y, then z. A
// coordinate one past CELL_LIMIT (a query stepping to the next row) still packs to a key above
// every cell of the rows before it.
uint64_t SpatialHash::pack(int32_t x, int32_t y, int32_t z) {
  return (uint64_t(int64_t(x) + AXIS_OFFSET) << (2 * BITS)) +
         (uint64_t(int64_t(y) + AXIS_OFFSET) << BITS) + uint64_t(int64_t(z) + AXIS_OFFSET);
}

int32_t SpatialHash::find(uint64_t key) const {
  if (table_.empty()) return -1;
  const size_t mask = table_.size() - 1;
  for (size_t slot = mix(key) & mask;; slot = (slot + 1) & mask) {
    uint32_t b = table_[slot];
    if (b == 0) return -1;
    if (bins_[b - 1].key == key) return int32_t(b - 1);
  }
}

void SpatialHash::grow_table() {
  size_t size = table_.empty() ? 64 : table_.size() * 2;
  table_.assign(size, 0u);
  const size_t mask = size - 1;
  for (size_t i = 0; i < used_bins_; ++i) {
    size_t slot = mix(bins_[i].key) & mask;
    while (table_[slot] != 0) slot = (slot + 1) & mask;
    table_[slot] = uint32_t(i + 1);
  }
}

SpatialHash::Bin& SpatialHash::find_or_add(uint64_t key) {
  // Keep the table at most half full so probe runs stay short.
  if ((used_bins_ + 1) * 2 > table_.size()) grow_table();
  const size_t mask = table_.size() - 1;
  size_t slot = mix(key) & mask;
  for (;; slot = (slot + 1) & mask) {
    uint32_t b = table_[slot];
    if (b == 0) break;
    if (bins_[b - 1].key == key) return bins_[b - 1];
  }
  if (used_bins_ == bins_.size()) bins_.emplace_back();
  ordered_stale_ = true;
  Bin& bin = bins_[used_bins_];
  bin.key = key;
  ++used_bins_;
  table_[slot] = uint32_t(used_bins_);
  return bin;
}

void SpatialHash::insert(uint64_t id, const Vec3& pos, float radius) {
  const int32_t x0 = cell_of(pos.x - radius), x1 = cell_of(pos.x + radius);
  const int32_t y0 = cell_of(pos.y - radius), y1 = cell_of(pos.y + radius);
  const int32_t z0 = cell_of(pos.z - radius), z1 = cell_of(pos.z + radius);
  // A negative radius gives an empty range: the id goes nowhere.
  for (int32_t x = x0; x <= x1; ++x)
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t z = z0; z <= z1; ++z) find_or_add(pack(x, y, z)).ids.push_back(id);
}

void SpatialHash::append_cell(int32_t x, int32_t y, int32_t z) {
  int32_t b = find(pack(x, y, z));
  if (b < 0) return;
  const std::vector<uint64_t>& ids = bins_[size_t(b)].ids;
  scratch_.insert(scratch_.end(), ids.begin(), ids.end());
}

const std::vector<uint64_t>& SpatialHash::query_segment(const Vec3& a, const Vec3& step,
                                                        float margin) {
  scratch_.clear();
  if (used_bins_ == 0) return scratch_;
  const Vec3 b = a + step;
  const Vec3 lo = glm::min(a, b) - Vec3(margin);
  const Vec3 hi = glm::max(a, b) + Vec3(margin);
  const int32_t x0 = cell_of(lo.x), x1 = cell_of(hi.x);
  const int32_t y0 = cell_of(lo.y), y1 = cell_of(hi.y);
  const int32_t z0 = cell_of(lo.z), z1 = cell_of(hi.z);
  if (x1 < x0 || y1 < y0 || z1 < z0) return scratch_;
  const double cells = double(x1 - x0 + 1) * double(y1 - y0 + 1) * double(z1 - z0 + 1);
  if (cells <= double(PROBED_CELLS)) {
    for (int32_t x = x0; x <= x1; ++x)
      for (int32_t y = y0; y <= y1; ++y)
        for (int32_t z = z0; z <= z1; ++z) append_cell(x, y, z);
    return scratch_;
  }
  // A larger box (a search radius, a long ray): the bins in cell order, read in runs. Each run
  // is one row of cells (fixed x and y, z from z0 to z1); a bin outside the box sends the walk
  // ahead to where the next row of the box begins, so empty rows and cells cost nothing.
  if (ordered_stale_) order_bins();
  const uint64_t last = pack(x1, y1, z1);
  const auto key_less = [](const Ordered& o, uint64_t key) { return o.key < key; };
  auto it = std::lower_bound(ordered_.begin(), ordered_.end(), pack(x0, y0, z0), key_less);
  while (it != ordered_.end() && it->key <= last) {
    const int32_t x = unpack(it->key, 2 * BITS), y = unpack(it->key, BITS), z = unpack(it->key, 0);
    uint64_t next;
    if (y < y0)
      next = pack(x, y0, z0);
    else if (y > y1)
      next = pack(x + 1, y0, z0);
    else if (z < z0)
      next = pack(x, y, z0);
    else if (z > z1)
      next = pack(x, y + 1, z0);
    else {
      const std::vector<uint64_t>& ids = bins_[it->bin].ids;
      scratch_.insert(scratch_.end(), ids.begin(), ids.end());
      ++it;
      continue;
    }
    it = std::lower_bound(it, ordered_.end(), next, key_less);
  }
  return scratch_;
}

void SpatialHash::order_bins() {
  ordered_.clear();
  for (size_t i = 0; i < used_bins_; ++i) ordered_.push_back({bins_[i].key, uint32_t(i)});
  std::sort(ordered_.begin(), ordered_.end(),
            [](const Ordered& a, const Ordered& b) { return a.key < b.key; });
  ordered_stale_ = false;
}

}  // namespace vx
