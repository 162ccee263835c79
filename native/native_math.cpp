// The NativeMath extension: the batch forms of the scene passes' laws over packed arrays.
//
// The bolt and contact laws are the ones the game compiles for itself (native/batch_laws.h),
// so the library never changes a battle; the homing and ribbon laws live here only.
#include "native/native_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/ext/extensions.h"
#include "native/batch_laws.h"
#include "native/packed_vec3.h"
#include "native/swarm_laws.h"

namespace vx {

namespace {

using namespace vx::packed;

inline V3 lerp(V3 a, V3 b, float t) { return a + (b - a) * t; }

// Spherical interpolation of two unit directions (a straight lerp when nearly parallel).
V3 slerp_dir(V3 a, V3 b, float t) {
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
  const float d = std::clamp<float>(dot(a, b), -1.0f, 1.0f);
  // Within about 1.8 degrees the perpendicular part below is too short to normalise well.
  if (d > 0.9995f) {
    V3 r = lerp(a, b, t);
    const float l = len(r);
    return l > 0.0f ? r * (1.0f / l) : a;
  }
  // The share of the angle to turn through: directions 90 degrees apart with t = 0.1 turn by 9.
  const float theta = std::acos(d) * t;
  // The part of b at right angles to a; once normalised it spans the turning plane with a, so the
  // result keeps unit length.
  V3 rel = b - a * d;
  const float l = len(rel);
  if (l < 1e-6f) return a;  // opposite: no defined plane; keep going
  rel = rel * (1.0f / l);
  return a * std::cos(theta) + rel * std::sin(theta);
}

class NativeMath final : public NativeMathApi {
 public:
  const char* ping() const override { return "pong"; }
  double vadd(double a, double b) const override { return a + b; }

  void bolt_fighter_hits(const float* pos, const float* vel, const int* factions,
                         const float* margins, int n, const float* fpos, const float* fvel,
                         const float* frad, const int* ffac, const float* shapes, int m,
                         float dt, std::vector<float>& out) const override {
    batch::bolt_fighter_hits(pos, vel, factions, margins, n, fpos, fvel, frad, ffac, shapes, m,
                             dt, scratch_, out);
  }

  void missile_homing(const float* pos, const float* vel, const float* tpos, const float* tvel,
                      const int* has_target, const float* life, const float* ignite, int n,
                      float rate, float max_speed, float accel, float dt,
                      std::vector<float>& out) const override {
    // A negative n is taken as zero, since cast to size_t it would ask for a huge array.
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
        // A step of 0.02 keeps 0.976 of the velocity; the clamp stops a step longer than about
        // 0.83 from reversing it.
        v = v * (1.0f - std::clamp<float>(1.2f * dt, 0.0f, 1.0f));
        if (ign <= 0.0f) {
          ign = 0.0f;
          // The lighting step snaps the velocity straight at the target, whatever the homing rate,
          // with a speed of at least 12: a missile drifting at 5 leaves at 12. Steering and
          // acceleration begin on the next step.
          const float speed = std::max(len(v), 12.0f);
          V3 dir = target ? home - p : v;
          float l = len(dir);
          if (l < 1e-6f) {
            dir = v;
            l = len(dir);
          }
          // With no usable direction, neither to the target nor from its own drift, it leaves
          // along world -Z.
          v = l > 1e-6f ? dir * (speed / l) : V3{0.0f, 0.0f, -speed};
        }
      } else {
        float speed = len(v);
        if (target && speed > 1e-6f) {
          const float sp = std::max(speed, 1.0f);
          // Flight time to the target at the present speed, used to aim ahead of it: 300 away at
          // speed 100 leads by 3, while 1000 away is capped at 4 instead of 10.
          const float lead = std::min(len(home - p) / sp, 4.0f);
          const V3 aim = home + load3(tvel, i) * lead - p;
          const float al = len(aim);
          if (al > 1e-6f) {
            // Turns by a fraction of the remaining angle, not by a fixed angle: rate 3 and a step
            // of 0.02 close 6 percent of it. Speed is put back unchanged.
            const V3 d = slerp_dir(v * (1.0f / speed), aim * (1.0f / al), std::clamp<float>(rate * dt, 0.0f, 1.0f));
            v = d * speed;
          }
        }
        speed = len(v);
        // Speed is only ever raised here: a missile already above max_speed is not slowed, and one
        // at rest has no direction to accelerate along.
        if (speed < max_speed && speed > 1e-6f) v = v * (std::min(max_speed, speed + accel * dt) / speed);
      }
      // The position moves with the velocity just computed, not the one passed in.
      p = p + v * dt;
      store3(out.data(), 3 * i, p);
      store3(out.data(), 3 * i + 1, v);
      store3(out.data(), 3 * i + 2, {life[i] - dt, ign, 0.0f});
    }
  }

  void resolve_collisions(const float* pos, const float* vel, const float* radii, int n,
                          float cell, std::vector<float>& out) const override {
    batch::resolve_collisions(pos, vel, radii, n, cell, scratch_, out);
  }

  void trail_field_build(const float* points, const int* counts, const float* head_width,
                         const float* ab_level, const float* seeds, const float* tints, int k,
                         const float* camera, std::vector<float>& out_pos,
                         std::vector<float>& out_uv, std::vector<float>& out_color,
                         std::vector<float>& out_uv2) const override {
    // Sized once for every triangle, then written in place.
    size_t total = 0;
    // Five points make four segments, so 24 vertices. This test must agree with the skip in the
    // loop below, because the write cursors are not checked against the array ends.
    for (int r = 0; r < k; ++r)
      if (counts[r] >= 2) total += size_t(counts[r] - 1) * 6;
    out_pos.resize(total * 3);
    out_uv.resize(total * 2);
    out_color.resize(total * 4);
    out_uv2.resize(total * 2);
    // Taken after the resizes, which may move the storage.
    float* wp = out_pos.data();
    float* wu = out_uv.data();
    float* wc = out_color.data();
    float* w2 = out_uv2.data();
    const V3 cam{camera[0], camera[1], camera[2]};
    int base = 0;
    for (int r = 0; r < k; ++r) {
      const int cnt = counts[r];
      const int first = base;
      // Advanced even for a trail that is skipped, so later ones still find their points: counts
      // 3, 1, 4 start at 0, 3 and 4.
      base += std::max(cnt, 0);
      if (cnt < 2) continue;
      const float ab = std::clamp<float>(ab_level[r], 0.0f, 1.0f);
      const float w = head_width[r];  // the caller's w0 already carries the afterburner
      const float* tint = tints + 4 * r;
      // Blends from the trail's own tint at level 0 to (2.8, 1.6, 0.9) at level 1; alpha comes
      // from the place along the strip instead.
      const float hue[3] = {tint[0] + (2.8f - tint[0]) * ab, tint[1] + (1.6f - tint[1]) * ab,
                            tint[2] + (0.9f - tint[2]) * ab};
      // The strip's two edge vertices at each point, then two triangles per segment.
      auto edge = [&](int i, V3& a, V3& b, float& t, float& alpha) {
        // Runs from 0 at the first point, transparent and a quarter wide, to 1 at the last, opaque
        // and at full width. The middle of five points has t = 0.5, alpha about 0.38 and width
        // factor 0.625. At least two points are needed, or this divides by zero.
        t = float(i) / float(cnt - 1);
        alpha = std::pow(t, 1.4f);
        const V3 p = load3(points, first + i);
        // The last point has no successor and takes the direction of the segment before it.
        V3 dir = i < cnt - 1 ? load3(points, first + i + 1) - p : p - load3(points, first + i - 1);
        if (len(dir) < 0.0001f) dir = {0.0f, 0.0f, 1.0f};
        // At right angles to both the ribbon and the line to the camera, so the strip turns its
        // flat side to the viewer; when the two line up, the X axis stands in.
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
        // Both triangles, a0 b0 a1 and b0 b1 a1, wind the same way round.
        vertex(a0, t0, 0.0f, al0);
        vertex(b0, t0, 1.0f, al0);
        vertex(a1, t1, 0.0f, al1);
        vertex(b0, t0, 1.0f, al0);
        vertex(b1, t1, 1.0f, al1);
        vertex(a1, t1, 0.0f, al1);
        // The far edge becomes the next segment's near edge, so neighbours share exact positions
        // without gaps and each edge is computed once.
        a0 = a1;
        b0 = b1;
        t0 = t1;
        al0 = al1;
      }
    }
  }

  void ai_dogfight(const float* pos, const float* vel, const float* bx, const float* by,
                   const float* bz, const int* factions, int n, float bolt_speed,
                   float attack_range, float fire_cone, float dt,
                   std::vector<float>& out) const override {
    (void)dt;  // the pursuit brain keeps no time of its own
    swarm::ai_dogfight(pos, vel, bx, by, bz, factions, n, bolt_speed, attack_range, fire_cone,
                       out);
  }

  void integrate_flight(const float* pos, const float* vel, const float* bx, const float* by,
                        const float* bz, const float* angular, const float* ab_state,
                        const float* turn, const float* control, int n, const float* turn_rate,
                        float max_speed, float accel, float afterburner_speed, float dt,
                        std::vector<float>& out) const override {
    swarm::integrate_flight(pos, vel, bx, by, bz, angular, ab_state, turn, control, n,
                            turn_rate, max_speed, accel, afterburner_speed, dt, out);
  }

 private:
  // Mutable because the interface's calls are const. The bolt and contact passes both rebuild this
  // grid from their own input, so nothing carries over between them but capacity, and they must
  // not run at the same time on one instance.
  mutable batch::Scratch scratch_;
};

// Converted to the interface pointer before it becomes void*, so it has to be cast back to
// NativeMathApi* and to no other type.
void* make_native_math() { return static_cast<NativeMathApi*>(new NativeMath()); }

}  // namespace

}  // namespace vx

// C linkage keeps the symbol name unmangled and default visibility exports it, so it can be looked
// up by name in the loaded library.
extern "C" __attribute__((visibility("default"))) void vx_register_extension(
    vx::ExtensionRegistrar* registrar) {
  registrar->add_class(registrar, "NativeMath", &vx::make_native_math);
}
