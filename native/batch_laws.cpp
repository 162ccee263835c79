#include "native/batch_laws.h"
#include "native/packed_vec3.h"

#include <algorithm>
#include <cmath>

namespace vx::batch {

namespace {

using namespace vx::packed;

// m (three columns) times v.
inline V3 turn(const float* m, V3 v) {
  return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
          m[2] * v.x + m[5] * v.y + m[8] * v.z};
}
inline bool has_box(const float* shape) {
  return shape[12] != 0.0f || shape[13] != 0.0f || shape[14] != 0.0f;
}

// Bolt paths are short (a step of a fast bolt is about 12 m), and a query's box grows by the
// largest fighter's reach on every side: cells a little larger than that box keep each query
// to a few cells, and fighters few per cell even when hundreds of them fight in a few
// kilometres (coarser cells made every bolt test dozens of fighters in a crowded battle).
constexpr float BOLT_CELL = 48.0f;

}  // namespace

// --- grid ---

int Grid::cx(float v) const {
  return int(std::floor(std::clamp<float>(v * inv_, -1e6f, 1e6f)));
}

void Grid::build(const float* pos, const float* radii, int m, float cell) {
  cell_ = cell > 1e-3f ? cell : 64.0f;
  inv_ = 1.0f / cell_;
  entries_.clear();
  max_r_ = 0.0f;
  for (int j = 0; j < m; ++j) {
    const V3 p = load3(pos, j);
    entries_.push_back({key(cx(p.x), cx(p.y), cx(p.z)), j});
    max_r_ = std::max(max_r_, radii[j]);
  }
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.key < b.key || (a.key == b.key && a.index < b.index);
  });
  size_t slots = 16;
  while (slots < entries_.size() * 2) slots <<= 1;
  mask_ = slots - 1;
  table_.assign(slots, Run{EMPTY, 0, 0});
  for (size_t i = 0; i < entries_.size();) {
    size_t e = i;
    while (e < entries_.size() && entries_[e].key == entries_[i].key) ++e;
    size_t h = hash(entries_[i].key) & mask_;
    while (table_[h].key != EMPTY) h = (h + 1) & mask_;
    table_[h] = Run{entries_[i].key, uint32_t(i), uint32_t(e)};
    i = e;
  }
}

// --- swept tests ---

float sweep_box(const float* p, const float* v, const float* centre, const float* half,
                float m) {
  float enter = 0.0f, leave = 1.0f;
  for (int a = 0; a < 3; ++a) {
    const float lo = centre[a] - half[a] - m, hi = centre[a] + half[a] + m;
    if (std::fabs(v[a]) < 1e-7f) {
      if (p[a] < lo || p[a] > hi) return -1.0f;
      continue;
    }
    float t0 = (lo - p[a]) / v[a], t1 = (hi - p[a]) / v[a];
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    if (enter > leave) return -1.0f;
  }
  return enter;
}

float sweep_sphere(const float* r, const float* v, float reach) {
  const V3 rr{r[0], r[1], r[2]}, vv{v[0], v[1], v[2]};
  const float v2 = dot(vv, vv);
  const float t = v2 < 1e-6f ? 0.0f : std::clamp<float>(-dot(rr, vv) / v2, 0.0f, 1.0f);
  const V3 c = rr + vv * t;
  return dot(c, c) <= reach * reach ? t : -1.0f;
}

float bolt_meets_fighter(const float* pos, const float* vel, const int* factions,
                         const float* margins, int i, const float* fpos, const float* fvel,
                         const float* frad, const int* ffac, const float* shapes, int j,
                         float dt) {
  if (ffac[j] == factions[i]) return -1.0f;
  const V3 p = load3(pos, i);
  const V3 s = load3(vel, i) * dt;
  const V3 v = s - load3(fvel, j) * dt;  // the step relative to the fighter
  const V3 r = p - load3(fpos, j);
  const float* shape = shapes + SHAPE_FLOATS * j;
  if (has_box(shape)) {
    const V3 pl = turn(shape, r), vl = turn(shape, v);
    const float pa[3] = {pl.x, pl.y, pl.z}, va[3] = {vl.x, vl.y, vl.z};
    return sweep_box(pa, va, shape + 9, shape + 12, margins[i]);
  }
  const float ra[3] = {r.x, r.y, r.z}, va[3] = {v.x, v.y, v.z};
  return sweep_sphere(ra, va, 0.9f * frad[j] + margins[i]);
}

int bolt_first_fighter(const float* pos, const float* vel, const int* factions,
                       const float* margins, int i, const float* fpos, const float* fvel,
                       const float* frad, const int* ffac, const float* shapes, int m, float dt,
                       const uint8_t* skip, float& t_out) {
  int best = -1;
  float best_t = 2.0f;
  for (int j = 0; j < m; ++j) {
    if (skip && skip[j]) continue;
    const float t = bolt_meets_fighter(pos, vel, factions, margins, i, fpos, fvel, frad, ffac,
                                       shapes, j, dt);
    if (t >= 0.0f && t < best_t) {  // strictly smaller: the lower index of equals stays
      best_t = t;
      best = j;
    }
  }
  t_out = best_t;
  return best;
}

void bolt_fighter_hits(const float* pos, const float* vel, const int* factions,
                       const float* margins, int n, const float* fpos, const float* fvel,
                       const float* frad, const int* ffac, const float* shapes, int m, float dt,
                       Scratch& scratch, std::vector<float>& out) {
  out.assign(size_t(6 * std::max(n, 0)), 0.0f);
  if (n <= 0) return;
  for (int i = 0; i < n; ++i) {
    store3(out.data(), i, load3(pos, i));
    out[size_t(3 * (n + i))] = -1.0f;
  }
  if (m <= 0) return;
  // How far from its centre a fighter can be met this step: the shape's reach plus its own
  // travel, so the grid never hides a fighter that the plain walk would find.
  scratch.reach.resize(size_t(m));
  for (int j = 0; j < m; ++j) {
    const float* shape = shapes + SHAPE_FLOATS * j;
    float reach = 0.9f * frad[j];
    if (has_box(shape)) {
      const V3 c{shape[9], shape[10], shape[11]}, h{shape[12], shape[13], shape[14]};
      reach = len(c) + len(h);
    }
    scratch.reach[size_t(j)] = reach + len(load3(fvel, j)) * dt + 0.01f;
  }
  scratch.grid.build(fpos, scratch.reach.data(), m, BOLT_CELL);
  for (int i = 0; i < n; ++i) {
    const V3 p = load3(pos, i);
    const V3 s = load3(vel, i) * dt;
    const float mg = margins[i];
    const V3 e = p + s;
    const float lo[3] = {std::min(p.x, e.x) - mg, std::min(p.y, e.y) - mg,
                         std::min(p.z, e.z) - mg};
    const float hi[3] = {std::max(p.x, e.x) + mg, std::max(p.y, e.y) + mg,
                         std::max(p.z, e.z) + mg};
    int best = -1;
    float best_t = 2.0f;
    scratch.grid.query(lo, hi, [&](int j) {
      const float t = bolt_meets_fighter(pos, vel, factions, margins, i, fpos, fvel, frad, ffac,
                                         shapes, j, dt);
      if (t < 0.0f) return;
      // The smallest t wins; equals keep the lower index, as the plain walk would.
      if (t < best_t || (t == best_t && j < best)) {
        best_t = t;
        best = j;
      }
    });
    if (best >= 0) {
      store3(out.data(), i, p + s * best_t);
      out[size_t(3 * (n + i))] = float(best);
    }
  }
}

// --- contacts ---

void resolve_collisions(const float* pos, const float* vel, const float* radii, int n,
                        float cell, Scratch& scratch, std::vector<float>& out) {
  out.assign(size_t(9 * std::max(n, 0)), 0.0f);
  if (n <= 0) return;
  for (int i = 0; i < n; ++i) {
    store3(out.data(), i, load3(pos, i));
    store3(out.data(), n + i, load3(vel, i));
    store3(out.data(), 2 * n + i, {0.0f, -1.0f, 0.0f});
  }
  scratch.grid.build(pos, radii, n, cell);
  // Every ship is pushed by half of each overlap from the positions the call is given; the
  // pushes and the velocity changes add up. The grid lists each ship once, in index order
  // within a cell, so the sums run in one order whoever computes them.
  for (int i = 0; i < n; ++i) {
    const V3 pi = load3(pos, i);
    const float ri = radii[i];
    V3 move{0.0f, 0.0f, 0.0f};
    V3 v = load3(vel, i);
    float hardest = 0.0f;
    int other = -1;
    const float lo[3] = {pi.x - ri, pi.y - ri, pi.z - ri};
    const float hi[3] = {pi.x + ri, pi.y + ri, pi.z + ri};
    scratch.grid.query(lo, hi, [&](int j) {
      if (j == i) return;
      const V3 d = pi - load3(pos, j);
      const float dist = len(d);
      const float reach = ri + radii[j];
      if (dist <= 0.001f || dist >= reach) return;
      const V3 nrm = d * (1.0f / dist);
      move = move + nrm * ((reach - dist) * 0.5f);
      const float vn = dot(v, nrm);
      if (vn < 0.0f) {
        v = v - nrm * vn;
        if (-vn > hardest) {
          hardest = -vn;
          other = j;
        }
      }
    });
    store3(out.data(), i, pi + move);
    store3(out.data(), n + i, v);
    store3(out.data(), 2 * n + i, {hardest, float(other), 0.0f});
  }
}

}  // namespace vx::batch
