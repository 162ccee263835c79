#pragma once
// Noise: gradient noise for terrain, clouds, nebulae, hull bumps, blast sprites and screen
// transitions. Two kinds of OpenSimplex2 noise, summed over octaves as fractal Brownian motion
// or ridged, optionally read through a domain warp.
//
// The values are those of the reference library the game's looks were tuned with (checked in
// tests/fixtures/noise/reference.json, made by tools/noise_reference/make_table.mjs), so the
// same settings give the same noise, within 1e-5, as long as coordinates times frequency stay
// of moderate size (well inside +-2^31; the lattice hash wraps at 32 bits).
//
// A Noise never changes after construction: any number of threads may sample one at once.
// It does NOT make textures (noise_texture.h does), cache samples, or check settings beyond
// what keeps it defined: odd values (zero octaves, a negative gain) give what the reference
// gives for them.
#include <cstdint>

namespace vx {

enum class NoiseType {
  OPEN_SIMPLEX_2,   // the fast kind: a simplex kernel, slight creases in 3D
  OPEN_SIMPLEX_2S,  // the smooth kind: a wider kernel over every nearby lattice point
};

enum class FractalType { NONE, FBM, RIDGED };

enum class WarpType {
  OPEN_SIMPLEX_2,          // gradient noise of a random direction per lattice point
  OPEN_SIMPLEX_2_REDUCED,  // cheaper: the random directions alone, no gradient
  BASIC_GRID,              // random directions on a square grid, blended smoothly
};

// How warp octaves combine: NONE warps once; PROGRESSIVE warps the already warped point again
// at each octave; INDEPENDENT adds every octave's offset computed at the original point.
enum class WarpFractal { NONE, PROGRESSIVE, INDEPENDENT };

// The warp moves the sample point before the noise is read. It uses the noise's seed.
struct WarpSettings {
  bool enabled = false;
  WarpType type = WarpType::OPEN_SIMPLEX_2;
  // The largest move, in sample units. As in the reference, the move is scaled by the
  // fractal bound of the warp's octaves and gain (1 / (1 + g + g^2 ...), 1/1.75 for the
  // defaults) even when the warp has no fractal.
  double amplitude = 1.0;
  double frequency = 0.01;
  WarpFractal fractal = WarpFractal::NONE;
  int octaves = 3;
  double lacunarity = 2.0;
  double gain = 0.5;
};

// Unset fields keep the reference's defaults.
struct NoiseSettings {
  NoiseType type = NoiseType::OPEN_SIMPLEX_2;
  int32_t seed = 1337;
  double frequency = 0.01;  // lattice cells per sample unit
  FractalType fractal = FractalType::NONE;
  int octaves = 3;                 // FBm and ridged only
  double lacunarity = 2.0;         // frequency factor from one octave to the next
  double gain = 0.5;               // amplitude factor from one octave to the next
  double weighted_strength = 0.0;  // 0..1: how much a low octave value damps the next octave
  WarpSettings warp = {};
};

class Noise {
 public:
  Noise() : Noise(NoiseSettings{}) {}
  explicit Noise(const NoiseSettings& settings);

  const NoiseSettings& settings() const { return settings_; }

  // The noise at a point, in [-1, 1]; with the warp on, the point is warped first.
  float sample(double x, double y) const;
  float sample(double x, double y, double z) const;

  // Moves a point as sample() does before reading the noise; leaves it alone while the warp
  // is off.
  void warp(double& x, double& y) const;
  void warp(double& x, double& y, double& z) const;

 private:
  float fractal_2d(double x, double y) const;
  float fractal_3d(double x, double y, double z) const;

  NoiseSettings settings_;
  double bound_ = 1.0;       // 1 / the sum of the octave amplitudes
  double warp_bound_ = 1.0;  // the same for the warp's octaves
};

}  // namespace vx
