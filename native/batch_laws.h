#pragma once
// The batch laws of the scene passes over packed float arrays: swept bolt hits on fighters and
// the fighter contact push. One source, compiled into the game (the passes' own compiled path)
// and into the NativeMath library, so a seed gives the same battle with and without the
// library, bit for bit.
//
// Fighter shapes: 15 floats per fighter, the inverse of its world rotation (three columns),
// then its hit-box centre and half extents in its own frame. Zero half extents mean no box:
// the fighter is met on a sphere of 0.9 x its radius.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::batch {

inline constexpr int SHAPE_FLOATS = 15;

// The segment p + v * t, t in [0, 1], against the box centred on centre with half extents
// half + m on every axis: the entry parameter (0 when p starts inside), negative on a miss.
float sweep_box(const float* p, const float* v, const float* centre, const float* half,
                float m);
// r + v * t against a sphere of radius reach at the origin: the nearest t, negative on a miss.
float sweep_sphere(const float* r, const float* v, float reach);

// Bolt i of the packed arrays against fighter j: the t of its contact along the step, or
// negative when it misses (or the fighter is of the bolt's faction).
float bolt_meets_fighter(const float* pos, const float* vel, const int* factions,
                         const float* margins, int i, const float* fighter_pos,
                         const float* fighter_vel, const float* fighter_radii,
                         const int* fighter_factions, const float* shapes, int j, float dt);

// The fighter bolt i meets first (smallest t; equals keep the lower index), skipping fighters
// whose skip entry is non-zero; -1 for none. t_out gets its t. A plain walk over all m.
int bolt_first_fighter(const float* pos, const float* vel, const int* factions,
                       const float* margins, int i, const float* fighter_pos,
                       const float* fighter_vel, const float* fighter_radii,
                       const int* fighter_factions, const float* shapes, int m, float dt,
                       const uint8_t* skip, float& t_out);

// A hashed uniform grid over points with radii: the points sorted by cell, and an
// open-addressed table from each occupied cell to its run of points, so a query costs a few
// probes per cell whatever the number of points. Its arrays keep their capacity between calls.
class Grid {
 public:
  void build(const float* pos, const float* radii, int m, float cell);
  // Calls f(j) for every point whose cell meets the box [lo, hi] grown by the largest radius.
  template <class F>
  void query(const float* lo, const float* hi, F&& f) const {
    if (entries_.empty()) return;
    const float g = max_r_;
    const int x0 = cx(lo[0] - g), x1 = cx(hi[0] + g);
    const int y0 = cx(lo[1] - g), y1 = cx(hi[1] + g);
    const int z0 = cx(lo[2] - g), z1 = cx(hi[2] + g);
    if ((int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1) * (int64_t(z1) - z0 + 1) > 4096) {
      for (const Entry& e : entries_) f(e.index);  // a huge box: every point
      return;
    }
    for (int x = x0; x <= x1; ++x)
      for (int y = y0; y <= y1; ++y)
        for (int z = z0; z <= z1; ++z) {
          const uint64_t k = key(x, y, z);
          for (size_t h = hash(k) & mask_; table_[h].key != EMPTY; h = (h + 1) & mask_) {
            if (table_[h].key != k) continue;
            for (uint32_t i = table_[h].begin; i < table_[h].end; ++i) f(entries_[i].index);
            break;
          }
        }
  }

 private:
  struct Entry {
    uint64_t key;
    int index;
  };
  struct Run {
    uint64_t key;
    uint32_t begin, end;
  };
  static constexpr uint64_t EMPTY = ~uint64_t(0);  // no cell packs to this key
  int cx(float v) const;
  static uint64_t key(int x, int y, int z) {
    return (uint64_t(uint32_t(x + (1 << 20)) & 0x1FFFFF) << 42) |
           (uint64_t(uint32_t(y + (1 << 20)) & 0x1FFFFF) << 21) |
           uint64_t(uint32_t(z + (1 << 20)) & 0x1FFFFF);
  }
  static size_t hash(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    return size_t(k);
  }
  std::vector<Entry> entries_;
  std::vector<Run> table_;
  size_t mask_ = 0;
  float cell_ = 64.0f, inv_ = 1.0f / 64.0f, max_r_ = 0.0f;
};

// What a pass keeps between calls.
struct Scratch {
  Grid grid;
  std::vector<float> reach;
};

// Every bolt at once: out gets 2n vectors, [i] the contact point of bolt i (its position when
// it meets nothing), x of [n + i] the index of the fighter it meets first or -1.
void bolt_fighter_hits(const float* pos, const float* vel, const int* factions,
                       const float* margins, int n, const float* fighter_pos,
                       const float* fighter_vel, const float* fighter_radii,
                       const int* fighter_factions, const float* shapes, int m, float dt,
                       Scratch& scratch, std::vector<float>& out);

// Overlapping fighters pushed apart from the positions they hold when the call is made, each
// by half of every overlap, with the speed toward the other removed. out gets 3n vectors:
// [i] position, [n + i] velocity, [2n + i] (closing speed of the hardest contact, index of
// that other fighter or -1, 0). cell is the grid's cell size in metres.
void resolve_collisions(const float* pos, const float* vel, const float* radii, int n,
                        float cell, Scratch& scratch, std::vector<float>& out);

}  // namespace vx::batch
