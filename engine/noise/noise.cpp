#include "engine/noise/noise.h"

#include <array>
#include <cmath>

#include "engine/noise/warp_table.h"

namespace vx {
namespace {

using noise_detail::WARP_DIRS_2D;
using noise_detail::WARP_DIRS_3D;

// ---- Lattice hash -----------------------------------------------------------------------------
// A lattice point is hashed from its coordinates times large primes, mixed with the seed. All of
// it is unsigned 32-bit arithmetic: it wraps exactly as the reference's integer maths does, and
// wrapping is defined behaviour here.
constexpr uint32_t PRIME_X = 501125321u;
constexpr uint32_t PRIME_Y = 1136930381u;
constexpr uint32_t PRIME_Z = 1720413743u;
constexpr uint32_t HASH_MUL = 0x27d4eb2du;

inline uint32_t hash2(uint32_t seed, uint32_t xp, uint32_t yp) { return (seed ^ xp ^ yp) * HASH_MUL; }
inline uint32_t hash3(uint32_t seed, uint32_t xp, uint32_t yp, uint32_t zp) {
  return (seed ^ xp ^ yp ^ zp) * HASH_MUL;
}

// floor() without a libm call; a 64-bit cell index keeps large coordinates defined, and its low
// 32 bits hash the same as the reference's wrapped 32-bit index.
inline int64_t floor_int(double v) {
  int64_t t = int64_t(v);
  return t - (v < double(t));
}
inline int64_t round_int(double v) { return v >= 0 ? int64_t(v + 0.5) : int64_t(v - 0.5); }
inline uint32_t low32(int64_t v) { return uint32_t(uint64_t(v)); }

// ---- Gradients ----------------------------------------------------------------------------------
struct Dir2 {
  double x, y;
};
struct Dir3 {
  double x, y, z;
};

// 2D: 24 unit directions 15 degrees apart, turned 7.5 degrees off the axes so that none lines up
// with the lattice, listed clockwise starting just right of +Y. 120 hash slots cycle through them
// five times; the last 8 hold the diagonal-ish directions 22.5 + 45k degrees, also clockwise.
constexpr double SIN_STEPS[6] = {
    0.13052619222005159,  // sin 7.5
    0.38268343236508977,  // sin 22.5
    0.60876142900872066,  // sin 37.5
    0.79335334029123517,  // sin 52.5
    0.92387953251128674,  // sin 67.5
    0.99144486137381038,  // sin 82.5
};
constexpr std::array<Dir2, 128> make_grad2() {
  std::array<Dir2, 128> t{};
  auto turn_quarters = [](double& x, double& y, int quarters) {  // clockwise
    for (int q = 0; q < quarters; ++q) {
      double nx = y, ny = -x;
      x = nx, y = ny;
    }
  };
  for (int s = 0; s < 120; ++s) {
    int k = s % 24;
    double x = SIN_STEPS[k % 6], y = SIN_STEPS[5 - k % 6];
    turn_quarters(x, y, k / 6);
    t[size_t(s)] = {x, y};
  }
  for (int k = 0; k < 8; ++k) {
    double x = SIN_STEPS[(k % 2) ? 4 : 1], y = SIN_STEPS[(k % 2) ? 1 : 4];
    turn_quarters(x, y, k / 2);
    t[size_t(120 + k)] = {x, y};
  }
  return t;
}
constexpr std::array<Dir2, 128> GRAD2 = make_grad2();

// 3D: the twelve cube edge directions. 60 hash slots cycle through them five times; the last 4
// repeat four of them, so that the slot count is a power of two.
constexpr Dir3 EDGES[12] = {{0, 1, 1},  {0, -1, 1},  {0, 1, -1},  {0, -1, -1},
                            {1, 0, 1},  {-1, 0, 1},  {1, 0, -1},  {-1, 0, -1},
                            {1, 1, 0},  {-1, 1, 0},  {1, -1, 0},  {-1, -1, 0}};
constexpr std::array<Dir3, 64> make_grad3() {
  std::array<Dir3, 64> t{};
  for (int s = 0; s < 60; ++s) t[size_t(s)] = EDGES[s % 12];
  t[60] = EDGES[8], t[61] = EDGES[1], t[62] = EDGES[9], t[63] = EDGES[3];
  return t;
}
constexpr std::array<Dir3, 64> GRAD3 = make_grad3();

inline const Dir2& grad2_of(uint32_t h) { return GRAD2[(h >> 1) & 127]; }
inline const Dir3& grad3_of(uint32_t h) { return GRAD3[(h >> 2) & 63]; }

inline double grad_dot2(uint32_t seed, uint32_t xp, uint32_t yp, double dx, double dy) {
  uint32_t h = hash2(seed, xp, yp);
  h ^= h >> 15;
  const Dir2& g = grad2_of(h);
  return dx * g.x + dy * g.y;
}
inline double grad_dot3(uint32_t seed, uint32_t xp, uint32_t yp, uint32_t zp, double dx, double dy,
                        double dz) {
  uint32_t h = hash3(seed, xp, yp, zp);
  h ^= h >> 15;
  const Dir3& g = grad3_of(h);
  return dx * g.x + dy * g.y + dz * g.z;
}

inline double pow4(double a) {
  a *= a;
  return a * a;
}

// ---- Lattices -----------------------------------------------------------------------------------
// 2D works on the triangular lattice: sample points are skewed so its cells become unit squares,
// each split along the diagonal into two triangles; offsets to lattice points are unskewed back.
constexpr double SQRT3 = 1.7320508075688772935;
constexpr double F2 = 0.5 * (SQRT3 - 1.0);  // skew
constexpr double G2 = (3.0 - SQRT3) / 6.0;  // unskew

inline void skew2(double& x, double& y) {
  double t = (x + y) * F2;
  x += t, y += t;
}

// 3D works on the body-centred cubic lattice: the integer points plus the cell centres. Turning
// space so that the cube diagonal points up hides the lattice's axes from flat slices.
inline void turn3(double& x, double& y, double& z) {
  double r = (x + y + z) * (2.0 / 3.0);
  x = r - x, y = r - y, z = r - z;
}

// The three corners of the triangle holding a skewed point, with kernel radius^2 0.5. visit gets
// each corner's primed coordinates, its unskewed offset and its weight (0.5 - d^2)^4, for corners
// that reach the point.
template <class Visit>
inline void simplex_corners_2d(double x, double y, Visit&& visit) {
  int64_t i = floor_int(x), j = floor_int(y);
  double xi = x - double(i), yi = y - double(j);
  uint32_t ip = low32(i) * PRIME_X, jp = low32(j) * PRIME_Y;
  double t = (xi + yi) * G2;
  double x0 = xi - t, y0 = yi - t;
  auto corner = [&](uint32_t xp, uint32_t yp, double dx, double dy) {
    double a = 0.5 - dx * dx - dy * dy;
    if (a > 0) visit(xp, yp, dx, dy, pow4(a));
  };
  corner(ip, jp, x0, y0);
  if (y0 > x0)
    corner(ip, jp + PRIME_Y, x0 + G2, y0 + G2 - 1.0);
  else
    corner(ip + PRIME_X, jp, x0 + G2 - 1.0, y0 + G2);
  corner(ip + PRIME_X, jp + PRIME_Y, x0 + 2.0 * G2 - 1.0, y0 + 2.0 * G2 - 1.0);
}

// The fast 3D lattice walk with kernel radius^2 0.6: the nearest integer point and its neighbour
// across the face nearest to the sample, then the nearest cell centre (hashed with second_seed)
// and its neighbour likewise. Up to four points; a few more sometimes lie inside the radius and
// are skipped, which is where this kind gets its faint creases and its speed.
template <class Visit>
inline void bcc_walk_3d(uint32_t seed, uint32_t second_seed, double x, double y, double z,
                        Visit&& visit) {
  int64_t i = round_int(x), j = round_int(y), k = round_int(z);
  double x0 = x - double(i), y0 = y - double(j), z0 = z - double(k);
  // -1 where the sample lies on the positive side of the point, else +1.
  int xs = int(-1.0 - x0) | 1, ys = int(-1.0 - y0) | 1, zs = int(-1.0 - z0) | 1;
  double ax = -xs * x0, ay = -ys * y0, az = -zs * z0;  // distances from the point per axis
  uint32_t ip = low32(i) * PRIME_X, jp = low32(j) * PRIME_Y, kp = low32(k) * PRIME_Z;
  for (int lattice = 0;; ++lattice) {
    double a = 0.6 - x0 * x0 - y0 * y0 - z0 * z0;
    if (a > 0) visit(seed, ip, jp, kp, x0, y0, z0, pow4(a));
    double x1 = x0, y1 = y0, z1 = z0;
    uint32_t i1 = ip, j1 = jp, k1 = kp;
    if (ax >= ay && ax >= az) {
      x1 += xs;
      i1 -= uint32_t(xs) * PRIME_X;
    } else if (ay > ax && ay >= az) {
      y1 += ys;
      j1 -= uint32_t(ys) * PRIME_Y;
    } else {
      z1 += zs;
      k1 -= uint32_t(zs) * PRIME_Z;
    }
    double b = 0.6 - x1 * x1 - y1 * y1 - z1 * z1;
    if (b > 0) visit(seed, i1, j1, k1, x1, y1, z1, pow4(b));
    if (lattice == 1) break;
    // The nearest cell centre is half a cell toward the sample on every axis; a centre is hashed
    // by the integer point above it.
    ax = 0.5 - ax, ay = 0.5 - ay, az = 0.5 - az;
    x0 = xs * ax, y0 = ys * ay, z0 = zs * az;
    if (xs < 0) ip += PRIME_X;
    if (ys < 0) jp += PRIME_Y;
    if (zs < 0) kp += PRIME_Z;
    xs = -xs, ys = -ys, zs = -zs;
    seed = second_seed;
  }
}

// ---- Noise kinds ----------------------------------------------------------------------------------
// Each scales its raw kernel sum so that the extremes come out at about +-1.
constexpr double SCALE_FAST_2D = 99.83685446303647;
constexpr double SCALE_SMOOTH_2D = 18.24196194486065;
constexpr double SCALE_FAST_3D = 32.69428253173828125;
constexpr double SCALE_SMOOTH_3D = 9.046026385208288;
// The smooth 3D kind hashes the cell centres with this offset to the seed, the fast one with
// the complement of the seed.
constexpr uint32_t CENTRE_SEED_STEP = 1293373u;

double fast_2d(uint32_t seed, double x, double y) {
  double sum = 0.0;
  simplex_corners_2d(x, y, [&](uint32_t xp, uint32_t yp, double dx, double dy, double w) {
    sum += w * grad_dot2(seed, xp, yp, dx, dy);
  });
  return sum * SCALE_FAST_2D;
}

// The smooth kind: kernel radius^2 2/3 reaches beyond the point's triangle. Every lattice point
// that can reach a point of the skewed unit square is one of these eight; all of those that do
// reach it are summed, so the result has no creases.
double smooth_2d(uint32_t seed, double x, double y) {
  static constexpr int REACH[8][2] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}, {2, 1}, {1, 2}};
  int64_t i = floor_int(x), j = floor_int(y);
  double xi = x - double(i), yi = y - double(j);
  uint32_t ip = low32(i) * PRIME_X, jp = low32(j) * PRIME_Y;
  double sum = 0.0;
  for (const auto& r : REACH) {
    double sx = xi - r[0], sy = yi - r[1];
    double t = (sx + sy) * G2;
    double dx = sx - t, dy = sy - t;
    double a = (2.0 / 3.0) - dx * dx - dy * dy;
    if (a > 0)
      sum += pow4(a) * grad_dot2(seed, ip + uint32_t(r[0]) * PRIME_X, jp + uint32_t(r[1]) * PRIME_Y,
                                 dx, dy);
  }
  return sum * SCALE_SMOOTH_2D;
}

double fast_3d(uint32_t seed, double x, double y, double z) {
  double sum = 0.0;
  bcc_walk_3d(seed, ~seed, x, y, z,
              [&](uint32_t s, uint32_t xp, uint32_t yp, uint32_t zp, double dx, double dy, double dz,
                  double w) { sum += w * grad_dot3(s, xp, yp, zp, dx, dy, dz); });
  return sum * SCALE_FAST_3D;
}

// The smooth kind sums radius^2 0.75 kernels over the integer points and the cell centres near
// the sample, in a fixed pattern: the corner of the sample's cube nearest to it and the cube's
// centre, then per axis either the corner across that axis or, when that one is out of reach, the
// corner across the other two axes together with the next centre along the axis; last, per axis
// whose next centre was not taken, the centre across the other two axes. The pattern can leave
// out a point at the very edge of its reach, but it is the published one and the reference's.
double smooth_3d(uint32_t seed, double x, double y, double z) {
  const uint32_t centre_seed = seed + CENTRE_SEED_STEP;
  const int64_t i = floor_int(x), j = floor_int(y), k = floor_int(z);
  const double fx = x - double(i), fy = y - double(j), fz = z - double(k);
  const uint32_t ip = low32(i) * PRIME_X, jp = low32(j) * PRIME_Y, kp = low32(k) * PRIME_Z;
  const bool ux = fx >= 0.5, uy = fy >= 0.5, uz = fz >= 0.5;  // in the upper half along the axis

  // Per axis: offsets from, and primed indices of, the near corner (n), the far corner (f), this
  // cube's centre (c) and the next centre toward the sample (m). A centre is hashed by the lattice
  // index of the corner above it.
  const double xn = ux ? fx - 1.0 : fx, xf = ux ? fx : fx - 1.0, xc = fx - 0.5, xm = ux ? xc - 1.0 : xc + 1.0;
  const double yn = uy ? fy - 1.0 : fy, yf = uy ? fy : fy - 1.0, yc = fy - 0.5, ym = uy ? yc - 1.0 : yc + 1.0;
  const double zn = uz ? fz - 1.0 : fz, zf = uz ? fz : fz - 1.0, zc = fz - 0.5, zm = uz ? zc - 1.0 : zc + 1.0;
  const uint32_t in = ux ? ip + PRIME_X : ip, jn = uy ? jp + PRIME_Y : jp, kn = uz ? kp + PRIME_Z : kp;
  const uint32_t if_ = ux ? ip : ip + PRIME_X, jf = uy ? jp : jp + PRIME_Y, kf = uz ? kp : kp + PRIME_Z;
  const uint32_t ic = ip + PRIME_X, jc = jp + PRIME_Y, kc = kp + PRIME_Z;
  const uint32_t im = ux ? ip + 2 * PRIME_X : ip, jm = uy ? jp + 2 * PRIME_Y : jp, km = uz ? kp + 2 * PRIME_Z : kp;
  const double xn2 = xn * xn, xf2 = xf * xf, xc2 = xc * xc, xm2 = xm * xm;
  const double yn2 = yn * yn, yf2 = yf * yf, yc2 = yc * yc, ym2 = ym * ym;
  const double zn2 = zn * zn, zf2 = zf * zf, zc2 = zc * zc, zm2 = zm * zm;

  double sum = 0.0;
  auto point = [&sum](uint32_t s, uint32_t a, uint32_t b, uint32_t c, double dx, double dy, double dz,
                      double w) {
    if (w <= 0) return false;
    sum += pow4(w) * grad_dot3(s, a, b, c, dx, dy, dz);
    return true;
  };
  point(seed, in, jn, kn, xn, yn, zn, 0.75 - xn2 - yn2 - zn2);
  point(centre_seed, ic, jc, kc, xc, yc, zc, 0.75 - xc2 - yc2 - zc2);
  bool next_x = false, next_y = false, next_z = false;
  if (!point(seed, if_, jn, kn, xf, yn, zn, 0.75 - xf2 - yn2 - zn2)) {
    point(seed, in, jf, kf, xn, yf, zf, 0.75 - xn2 - yf2 - zf2);
    next_x = point(centre_seed, im, jc, kc, xm, yc, zc, 0.75 - xm2 - yc2 - zc2);
  }
  if (!point(seed, in, jf, kn, xn, yf, zn, 0.75 - xn2 - yf2 - zn2)) {
    point(seed, if_, jn, kf, xf, yn, zf, 0.75 - xf2 - yn2 - zf2);
    next_y = point(centre_seed, ic, jm, kc, xc, ym, zc, 0.75 - xc2 - ym2 - zc2);
  }
  if (!point(seed, in, jn, kf, xn, yn, zf, 0.75 - xn2 - yn2 - zf2)) {
    point(seed, if_, jf, kn, xf, yf, zn, 0.75 - xf2 - yf2 - zn2);
    next_z = point(centre_seed, ic, jc, km, xc, yc, zm, 0.75 - xc2 - yc2 - zm2);
  }
  if (!next_x) point(centre_seed, ic, jm, km, xc, ym, zm, 0.75 - xc2 - ym2 - zm2);
  if (!next_y) point(centre_seed, im, jc, km, xm, yc, zm, 0.75 - xm2 - yc2 - zm2);
  if (!next_z) point(centre_seed, im, jm, kc, xm, ym, zc, 0.75 - xm2 - ym2 - zc2);
  return sum * SCALE_SMOOTH_3D;
}

inline double single_2d(NoiseType type, uint32_t seed, double x, double y) {
  return type == NoiseType::OPEN_SIMPLEX_2S ? smooth_2d(seed, x, y) : fast_2d(seed, x, y);
}
inline double single_3d(NoiseType type, uint32_t seed, double x, double y, double z) {
  return type == NoiseType::OPEN_SIMPLEX_2S ? smooth_3d(seed, x, y, z) : fast_3d(seed, x, y, z);
}

// ---- Domain warp ----------------------------------------------------------------------------------
// Scales that bring each warp kind's largest move to about the amplitude.
constexpr double WARP_SCALE_GRADIENT_2D = 38.283687591552734375;
constexpr double WARP_SCALE_REDUCED_2D = 16.0;
constexpr double WARP_SCALE_GRADIENT_3D = 32.69428253173828125;
constexpr double WARP_SCALE_REDUCED_3D = 7.71604938271605;

inline double lerp(double a, double b, double t) { return a + t * (b - a); }
inline double hermite(double t) { return t * t * (3.0 - 2.0 * t); }

// The warp move of a lattice point: its random direction, times the gradient noise of the point
// unless reduced.
inline void warp_move_2d(uint32_t seed, uint32_t xp, uint32_t yp, double dx, double dy,
                         bool reduced, double& ox, double& oy) {
  uint32_t h = hash2(seed, xp, yp);
  if (reduced) {
    const double* d = WARP_DIRS_2D[(h >> 1) & 255];
    ox = d[0], oy = d[1];
    return;
  }
  const Dir2& g = grad2_of(h);
  double v = dx * g.x + dy * g.y;
  const double* d = WARP_DIRS_2D[(h >> 8) & 255];
  ox = v * d[0], oy = v * d[1];
}
inline void warp_move_3d(uint32_t seed, uint32_t xp, uint32_t yp, uint32_t zp, double dx, double dy,
                         double dz, bool reduced, double& ox, double& oy, double& oz) {
  uint32_t h = hash3(seed, xp, yp, zp);
  if (reduced) {
    const double* d = WARP_DIRS_3D[(h >> 2) & 255];
    ox = d[0], oy = d[1], oz = d[2];
    return;
  }
  const Dir3& g = grad3_of(h);
  double v = dx * g.x + dy * g.y + dz * g.z;
  const double* d = WARP_DIRS_3D[(h >> 8) & 255];
  ox = v * d[0], oy = v * d[1], oz = v * d[2];
}

// One warp octave: reads the warp field at (sx, sy), already skewed or turned as its type needs,
// and adds the move to (x, y).
void warp_once_2d(WarpType type, uint32_t seed, double amp, double freq, double sx, double sy,
                  double& x, double& y) {
  sx *= freq, sy *= freq;
  if (type == WarpType::BASIC_GRID) {
    int64_t i = floor_int(sx), j = floor_int(sy);
    double tx = hermite(sx - double(i)), ty = hermite(sy - double(j));
    uint32_t ip = low32(i) * PRIME_X, jp = low32(j) * PRIME_Y;
    auto dir = [&](uint32_t xp, uint32_t yp) { return WARP_DIRS_2D[(hash2(seed, xp, yp) >> 1) & 255]; };
    const double* d00 = dir(ip, jp);
    const double* d10 = dir(ip + PRIME_X, jp);
    const double* d01 = dir(ip, jp + PRIME_Y);
    const double* d11 = dir(ip + PRIME_X, jp + PRIME_Y);
    x += lerp(lerp(d00[0], d10[0], tx), lerp(d01[0], d11[0], tx), ty) * amp;
    y += lerp(lerp(d00[1], d10[1], tx), lerp(d01[1], d11[1], tx), ty) * amp;
    return;
  }
  bool reduced = type == WarpType::OPEN_SIMPLEX_2_REDUCED;
  double vx = 0.0, vy = 0.0;
  simplex_corners_2d(sx, sy, [&](uint32_t xp, uint32_t yp, double dx, double dy, double w) {
    double ox, oy;
    warp_move_2d(seed, xp, yp, dx, dy, reduced, ox, oy);
    vx += w * ox, vy += w * oy;
  });
  double scale = amp * (reduced ? WARP_SCALE_REDUCED_2D : WARP_SCALE_GRADIENT_2D);
  x += vx * scale, y += vy * scale;
}

void warp_once_3d(WarpType type, uint32_t seed, double amp, double freq, double sx, double sy,
                  double sz, double& x, double& y, double& z) {
  sx *= freq, sy *= freq, sz *= freq;
  if (type == WarpType::BASIC_GRID) {
    int64_t i = floor_int(sx), j = floor_int(sy), k = floor_int(sz);
    double tx = hermite(sx - double(i)), ty = hermite(sy - double(j)), tz = hermite(sz - double(k));
    uint32_t ip = low32(i) * PRIME_X, jp = low32(j) * PRIME_Y, kp = low32(k) * PRIME_Z;
    double out[3];
    const double* d[8];
    for (int c = 0; c < 8; ++c)
      d[c] = WARP_DIRS_3D[(hash3(seed, ip + ((c & 1) ? PRIME_X : 0u), jp + ((c & 2) ? PRIME_Y : 0u),
                                 kp + ((c & 4) ? PRIME_Z : 0u)) >>
                           2) &
                          255];
    for (int a = 0; a < 3; ++a) {
      double y0 = lerp(lerp(d[0][a], d[1][a], tx), lerp(d[2][a], d[3][a], tx), ty);
      double y1 = lerp(lerp(d[4][a], d[5][a], tx), lerp(d[6][a], d[7][a], tx), ty);
      out[a] = lerp(y0, y1, tz);
    }
    x += out[0] * amp, y += out[1] * amp, z += out[2] * amp;
    return;
  }
  bool reduced = type == WarpType::OPEN_SIMPLEX_2_REDUCED;
  double vx = 0.0, vy = 0.0, vz = 0.0;
  bcc_walk_3d(seed, seed + CENTRE_SEED_STEP, sx, sy, sz,
              [&](uint32_t s, uint32_t xp, uint32_t yp, uint32_t zp, double dx, double dy, double dz,
                  double w) {
                double ox, oy, oz;
                warp_move_3d(s, xp, yp, zp, dx, dy, dz, reduced, ox, oy, oz);
                vx += w * ox, vy += w * oy, vz += w * oz;
              });
  double scale = amp * (reduced ? WARP_SCALE_REDUCED_3D : WARP_SCALE_GRADIENT_3D);
  x += vx * scale, y += vy * scale, z += vz * scale;
}

// 1 / (1 + g + g^2 + ...) over the octaves: keeps a fractal sum inside [-1, 1].
double fractal_bound(int octaves, double gain) {
  double g = std::fabs(gain), amp = g, total = 1.0;
  for (int i = 1; i < octaves; ++i) total += amp, amp *= g;
  return 1.0 / total;
}

}  // namespace

Noise::Noise(const NoiseSettings& settings)
    : settings_(settings),
      bound_(fractal_bound(settings.octaves, settings.gain)),
      warp_bound_(fractal_bound(settings.warp.octaves, settings.warp.gain)) {}

void Noise::warp(double& x, double& y) const {
  const WarpSettings& w = settings_.warp;
  if (!w.enabled) return;
  uint32_t seed = uint32_t(settings_.seed);
  double amp = w.amplitude * warp_bound_, freq = w.frequency;
  int octaves = w.fractal == WarpFractal::NONE ? 1 : w.octaves;
  const double x_start = x, y_start = y;
  for (int o = 0; o < octaves; ++o) {
    bool from_start = w.fractal == WarpFractal::INDEPENDENT;
    double sx = from_start ? x_start : x, sy = from_start ? y_start : y;
    if (w.type != WarpType::BASIC_GRID) skew2(sx, sy);
    warp_once_2d(w.type, seed, amp, freq, sx, sy, x, y);
    ++seed, amp *= w.gain, freq *= w.lacunarity;
  }
}

void Noise::warp(double& x, double& y, double& z) const {
  const WarpSettings& w = settings_.warp;
  if (!w.enabled) return;
  uint32_t seed = uint32_t(settings_.seed);
  double amp = w.amplitude * warp_bound_, freq = w.frequency;
  int octaves = w.fractal == WarpFractal::NONE ? 1 : w.octaves;
  const double x_start = x, y_start = y, z_start = z;
  for (int o = 0; o < octaves; ++o) {
    bool from_start = w.fractal == WarpFractal::INDEPENDENT;
    double sx = from_start ? x_start : x, sy = from_start ? y_start : y, sz = from_start ? z_start : z;
    if (w.type != WarpType::BASIC_GRID) turn3(sx, sy, sz);
    warp_once_3d(w.type, seed, amp, freq, sx, sy, sz, x, y, z);
    ++seed, amp *= w.gain, freq *= w.lacunarity;
  }
}

float Noise::sample(double x, double y) const {
  warp(x, y);
  x *= settings_.frequency, y *= settings_.frequency;
  skew2(x, y);
  return fractal_2d(x, y);
}

float Noise::sample(double x, double y, double z) const {
  warp(x, y, z);
  x *= settings_.frequency, y *= settings_.frequency, z *= settings_.frequency;
  turn3(x, y, z);
  return fractal_3d(x, y, z);
}

// Octave sums. FBm adds octaves at falling amplitude; ridged folds each octave's value about 0
// (1 - 2|n|) so its zero lines become sharp crests. Weighted strength lets a low octave value
// damp the octaves above it, as in eroded terrain.
float Noise::fractal_2d(double x, double y) const {
  const NoiseSettings& s = settings_;
  uint32_t seed = uint32_t(s.seed);
  if (s.fractal == FractalType::NONE) return float(single_2d(s.type, seed, x, y));
  double sum = 0.0, amp = bound_;
  for (int o = 0; o < s.octaves; ++o) {
    double n = single_2d(s.type, seed++, x, y);
    if (s.fractal == FractalType::FBM) {
      sum += n * amp;
      amp *= lerp(1.0, std::fmin(n + 1.0, 2.0) * 0.5, s.weighted_strength);
    } else {
      n = std::fabs(n);
      sum += (1.0 - 2.0 * n) * amp;
      amp *= lerp(1.0, 1.0 - n, s.weighted_strength);
    }
    x *= s.lacunarity, y *= s.lacunarity;
    amp *= s.gain;
  }
  return float(sum);
}

float Noise::fractal_3d(double x, double y, double z) const {
  const NoiseSettings& s = settings_;
  uint32_t seed = uint32_t(s.seed);
  if (s.fractal == FractalType::NONE) return float(single_3d(s.type, seed, x, y, z));
  double sum = 0.0, amp = bound_;
  for (int o = 0; o < s.octaves; ++o) {
    double n = single_3d(s.type, seed++, x, y, z);
    if (s.fractal == FractalType::FBM) {
      sum += n * amp;
      amp *= lerp(1.0, std::fmin(n + 1.0, 2.0) * 0.5, s.weighted_strength);
    } else {
      n = std::fabs(n);
      sum += (1.0 - 2.0 * n) * amp;
      amp *= lerp(1.0, 1.0 - n, s.weighted_strength);
    }
    x *= s.lacunarity, y *= s.lacunarity, z *= s.lacunarity;
    amp *= s.gain;
  }
  return float(sum);
}

}  // namespace vx
