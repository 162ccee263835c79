// The NativeMath extension: the batch forms of the scene passes' laws over packed arrays.
//
// Fighters are binned once per call into a hashed grid (sorted cell keys, no per-call
// allocation once the scratch arrays have grown), so a bolt or a ship tests only the cells its
// path or body touches.
#include "native/native_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/ext/extensions.h"

namespace vx {

namespace {

struct V3 {
  float x, y, z;
};
inline V3 load3(const float* a, int i) { return {a[3 * i], a[3 * i + 1], a[3 * i + 2]}; }
inline void store3(float* a, int i, V3 v) {
  a[3 * i] = v.x;
  a[3 * i + 1] = v.y;
  a[3 * i + 2] = v.z;
}
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float len(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 lerp(V3 a, V3 b, float t) { return a + (b - a) * t; }

// Spherical interpolation of two unit directions (a straight lerp when nearly parallel).
V3 slerp_dir(V3 a, V3 b, float t) {
  const float d = std::clamp<float>(dot(a, b), -1.0f, 1.0f);
  if (d > 0.9995f) {
    V3 r = lerp(a, b, t);
    const float l = len(r);
    return l > 0.0f ? r * (1.0f / l) : a;
  }
  const float theta = std::acos(d) * t;
  V3 rel = b - a * d;
  const float l = len(rel);
  if (l < 1e-6f) return a;  // opposite: no defined plane; keep going
  rel = rel * (1.0f / l);
  return a * std::cos(theta) + rel * std::sin(theta);
}

// A hashed uniform grid over points with radii: the points sorted by cell, and an
// open-addressed table from each occupied cell to its run of points, so a query costs a few
// probes per cell whatever the number of points.
class Grid {
 public:
  void build(const float* pos, const float* radii, int m, float cell) {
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
  float max_radius() const { return max_r_; }
  // Calls f(j) for every point whose cell meets the box [lo, hi] grown by the largest radius.
  template <class F>
  void query(V3 lo, V3 hi, F&& f) const {
    if (entries_.empty()) return;
    const float g = max_r_;
    const int x0 = cx(lo.x - g), x1 = cx(hi.x + g);
    const int y0 = cx(lo.y - g), y1 = cx(hi.y + g);
    const int z0 = cx(lo.z - g), z1 = cx(hi.z + g);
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
  int cx(float v) const { return int(std::floor(std::clamp<float>(v * inv_, -1e6f, 1e6f))); }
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

// Bolt paths are short (a step of a fast bolt is about 12 m); coarse cells keep each query to
// one or two cells while fighters stay few per cell.
constexpr float BOLT_CELL = 256.0f;

class NativeMath final : public NativeMathApi {
 public:
  const char* ping() const override { return "pong"; }
  double vadd(double a, double b) const override { return a + b; }

  void bolt_fighter_hits(const float* pos, const float* vel, const int* factions,
                         const float* margins, int n, const float* fpos, const float* fvel,
                         const float* frad, const int* ffac, int m, float dt,
                         std::vector<float>& out) const override {
    out.assign(size_t(6 * std::max(n, 0)), 0.0f);
    if (n <= 0) return;
    for (int i = 0; i < n; ++i) {
      store3(out.data(), i, load3(pos, i));
      out[size_t(3 * (n + i))] = -1.0f;
    }
    if (m <= 0) return;
    hit_radii_.resize(size_t(m));
    for (int j = 0; j < m; ++j) hit_radii_[size_t(j)] = 0.9f * frad[j];
    grid_.build(fpos, hit_radii_.data(), m, BOLT_CELL);
    for (int i = 0; i < n; ++i) {
      const V3 p = load3(pos, i);
      const V3 s = load3(vel, i) * dt;
      const float mg = margins[i];
      const V3 e = p + s;
      const V3 lo{std::min(p.x, e.x) - mg, std::min(p.y, e.y) - mg, std::min(p.z, e.z) - mg};
      const V3 hi{std::max(p.x, e.x) + mg, std::max(p.y, e.y) + mg, std::max(p.z, e.z) + mg};
      int best = -1;
      float best_t = 2.0f;
      grid_.query(lo, hi, [&](int j) {
        if (ffac[j] == factions[i]) return;
        const V3 v = s - load3(fvel, j) * dt;
        const V3 r = p - load3(fpos, j);
        const float vv = dot(v, v);
        const float t = vv < 1e-6f ? 0.0f : std::clamp<float>(-dot(r, v) / vv, 0.0f, 1.0f);
        const V3 c = r + v * t;
        const float reach = hit_radii_[size_t(j)] + mg;
        if (dot(c, c) > reach * reach) return;
        // The smallest t wins; equals keep the lower index, as the list order would.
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

  void missile_homing(const float* pos, const float* vel, const float* tpos, const float* tvel,
                      const int* has_target, const float* life, const float* ignite, int n,
                      float rate, float max_speed, float accel, float dt,
                      std::vector<float>& out) const override {
    out.assign(size_t(9 * std::max(n, 0)), 0.0f);
    for (int i = 0; i < n; ++i) {
      V3 p = load3(pos, i);
      V3 v = load3(vel, i);
      float ign = ignite[i];
      const bool target = has_target[i] != 0;
      const V3 home = load3(tpos, i);
      if (ign > 0.0f) {
        // Off the rail: damped toward rest until the motor lights.
        ign -= dt;
        v = v * (1.0f - std::clamp<float>(1.2f * dt, 0.0f, 1.0f));
        if (ign <= 0.0f) {
          ign = 0.0f;
          const float speed = std::max(len(v), 12.0f);
          V3 dir = target ? home - p : v;
          float l = len(dir);
          if (l < 1e-6f) {
            dir = v;
            l = len(dir);
          }
          v = l > 1e-6f ? dir * (speed / l) : V3{0.0f, 0.0f, -speed};
        }
      } else {
        float speed = len(v);
        if (target && speed > 1e-6f) {
          const float sp = std::max(speed, 1.0f);
          const float lead = std::min(len(home - p) / sp, 4.0f);
          const V3 aim = home + load3(tvel, i) * lead - p;
          const float al = len(aim);
          if (al > 1e-6f) {
            const V3 d = slerp_dir(v * (1.0f / speed), aim * (1.0f / al), std::clamp<float>(rate * dt, 0.0f, 1.0f));
            v = d * speed;
          }
        }
        speed = len(v);
        if (speed < max_speed && speed > 1e-6f) v = v * (std::min(max_speed, speed + accel * dt) / speed);
      }
      p = p + v * dt;
      store3(out.data(), 3 * i, p);
      store3(out.data(), 3 * i + 1, v);
      store3(out.data(), 3 * i + 2, {life[i] - dt, ign, 0.0f});
    }
  }

  void resolve_collisions(const float* pos, const float* vel, const float* radii, int n,
                          float cell, std::vector<float>& out) const override {
    out.assign(size_t(9 * std::max(n, 0)), 0.0f);
    if (n <= 0) return;
    for (int i = 0; i < n; ++i) {
      store3(out.data(), i, load3(pos, i));
      store3(out.data(), n + i, load3(vel, i));
      store3(out.data(), 2 * n + i, {0.0f, -1.0f, 0.0f});
    }
    grid_.build(pos, radii, n, cell);
    // Every ship is pushed by half of each overlap from the positions at the start of the
    // step, as each ship's own pass would; the push and the velocity change add up.
    for (int i = 0; i < n; ++i) {
      const V3 pi = load3(pos, i);
      const float ri = radii[i];
      V3 move{0.0f, 0.0f, 0.0f};
      V3 v = load3(vel, i);
      float hardest = 0.0f;
      int other = -1;
      grid_.query(pi - V3{ri, ri, ri}, pi + V3{ri, ri, ri}, [&](int j) {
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

  void trail_field_build(const float* points, const int* counts, const float* head_width,
                         const float* ab_level, const float* seeds, const float* tints, int k,
                         const float* camera, std::vector<float>& out_pos,
                         std::vector<float>& out_uv, std::vector<float>& out_color,
                         std::vector<float>& out_uv2) const override {
    // Sized once for every triangle, then written in place.
    size_t total = 0;
    for (int r = 0; r < k; ++r)
      if (counts[r] >= 2) total += size_t(counts[r] - 1) * 6;
    out_pos.resize(total * 3);
    out_uv.resize(total * 2);
    out_color.resize(total * 4);
    out_uv2.resize(total * 2);
    float* wp = out_pos.data();
    float* wu = out_uv.data();
    float* wc = out_color.data();
    float* w2 = out_uv2.data();
    const V3 cam{camera[0], camera[1], camera[2]};
    int base = 0;
    for (int r = 0; r < k; ++r) {
      const int cnt = counts[r];
      const int first = base;
      base += std::max(cnt, 0);
      if (cnt < 2) continue;
      const float ab = std::clamp<float>(ab_level[r], 0.0f, 1.0f);
      const float w = head_width[r];  // the caller's w0 already carries the afterburner
      const float* tint = tints + 4 * r;
      const float hue[3] = {tint[0] + (2.8f - tint[0]) * ab, tint[1] + (1.6f - tint[1]) * ab,
                            tint[2] + (0.9f - tint[2]) * ab};
      // The strip's two edge vertices at each point, then two triangles per segment.
      auto edge = [&](int i, V3& a, V3& b, float& t, float& alpha) {
        t = float(i) / float(cnt - 1);
        alpha = std::pow(t, 1.4f);
        const V3 p = load3(points, first + i);
        V3 dir = i < cnt - 1 ? load3(points, first + i + 1) - p : p - load3(points, first + i - 1);
        if (len(dir) < 0.0001f) dir = {0.0f, 0.0f, 1.0f};
        V3 side = cross(dir, cam - p);
        const float sl = len(side);
        side = sl > 1e-6f ? side * (1.0f / sl) : V3{1.0f, 0.0f, 0.0f};
        const V3 off = side * (w * (0.25f + 0.75f * t));
        a = p + off;
        b = p - off;
      };
      const float seed = seeds[r];
      auto vertex = [&](V3 p, float u, float v, float alpha) {
        *wp++ = p.x;
        *wp++ = p.y;
        *wp++ = p.z;
        *wu++ = u;
        *wu++ = v;
        *wc++ = hue[0];
        *wc++ = hue[1];
        *wc++ = hue[2];
        *wc++ = alpha;
        *w2++ = ab;
        *w2++ = seed;
      };
      V3 a0, b0;
      float t0, al0;
      edge(0, a0, b0, t0, al0);
      for (int i = 1; i < cnt; ++i) {
        V3 a1, b1;
        float t1, al1;
        edge(i, a1, b1, t1, al1);
        vertex(a0, t0, 0.0f, al0);
        vertex(b0, t0, 1.0f, al0);
        vertex(a1, t1, 0.0f, al1);
        vertex(b0, t0, 1.0f, al0);
        vertex(b1, t1, 1.0f, al1);
        vertex(a1, t1, 0.0f, al1);
        a0 = a1;
        b0 = b1;
        t0 = t1;
        al0 = al1;
      }
    }
  }

 private:
  mutable Grid grid_;
  mutable std::vector<float> hit_radii_;
};

void* make_native_math() { return static_cast<NativeMathApi*>(new NativeMath()); }

}  // namespace

}  // namespace vx

extern "C" __attribute__((visibility("default"))) void vx_register_extension(
    vx::ExtensionRegistrar* registrar) {
  registrar->add_class(registrar, "NativeMath", &vx::make_native_math);
}
