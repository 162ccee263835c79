/*
 * Computes sounds as arrays of 16-bit samples. A recipe names a generator and its parameters, and
 * make hands them to the matching function; calm_drone has no recipe and is called directly. Tones
 * and noise are scaled by an amplitude and an envelope, the hum and the drone by a fixed level
 * alone. Randomness comes only from the caller's Rng, which advances as noise is made.
 */
#include "src/core/sound_synth.h"

#include <algorithm>
#include <cmath>

namespace vx::synth {

namespace {

constexpr double TAU = 6.283185307179586476925286766559;

double fract(double x) { return x - std::floor(x); }

// Needs a phase from 0 up to but not including 1, which fract provides for tones; beyond that the
// saw would leave its range. At 0.25 the sine gives 1, the saw -0.5 and the square 1.
double wave_at(Wave wave, double phase) {
  switch (wave) {
    case Wave::SINE: return std::sin(TAU * phase);
    case Wave::SAW: return 2.0 * phase - 1.0;
    case Wave::SQUARE: return phase < 0.5 ? 1.0 : -1.0;
  }
  return 0.0;
}

}  // namespace

const std::vector<Recipe>& bank_recipes() {
  using G = Generator;
  using W = Wave;
  // Built on the first call and kept, so the returned reference stays good. make ignores the
  // columns a generator has no use for: noise sounds skip wave and attack, and beam_hum uses none
  // of its numbers.
  static const std::vector<Recipe> recipes = {
      {"fire_primary", G::TONE, 80, 660, 0, 0.25, W::SAW, 0.4},
      {"fire_heavy", G::TONE, 160, 180, 0, 0.4, W::SQUARE, 0.5},
      {"fire_missile", G::NOISE_SWEEP, 350, 400, 80, 0.4, W::SINE, NOISE_SWEEP_ATTACK},
      {"hit_shield", G::TONE, 100, 900, 0, 0.3, W::SINE, 0.3},
      {"hit_hull", G::NOISE_BURST, 120, 0, 0, 0.5, W::SINE, NOISE_BURST_ATTACK},
      {"explosion", G::NOISE_BURST, 700, 0, 0, 0.9, W::SINE, NOISE_BURST_ATTACK},
      {"lock_tick", G::TONE, 40, 1200, 0, 0.15, W::SINE, 0.2},
      {"missile_warn", G::TONE, 60, 440, 0, 0.22, W::SQUARE, 0.15},
      {"lock_done", G::TONE, 180, 1600, 0, 0.4, W::SINE, 0.25},
      {"warn", G::TONE, 250, 300, 0, 0.5, W::SQUARE, 0.3},
      {"ui_click", G::TONE, 50, 800, 0, 0.2, W::SINE, 0.2},
      {"ui_hover", G::TONE, 30, 1400, 0, 0.1, W::SINE, 0.12},
      {"warp", G::NOISE_SWEEP, 600, 120, 900, 0.5, W::SINE, NOISE_SWEEP_ATTACK},
      {"beam_hum", G::HUM_LOOP, 0, HUM_BASE_HZ, 0, 0, W::SAW, 0},
  };
  return recipes;
}

int64_t sample_count(int duration_ms) {
  // Widened before multiplying so that a long duration does not overflow int; a part sample is
  // dropped.
  return duration_ms > 0 ? int64_t(duration_ms) * RATE / 1000 : 0;
}

double envelope(int64_t i, int64_t n, double attack) {
  if (n <= 0) return 0.0;
  const double t = double(i) / double(n);
  const double rise = (attack > 0.0 && t < attack) ? t / attack : 1.0;
  // The fade takes over in the last quarter: with attack 0.2, t = 0.1 gives 0.5, t = 0.5 gives 1
  // and t = 0.9 gives 0.4.
  const double fall = 4.0 * (1.0 - t);
  return std::min(rise, fall);
}

int16_t to_pcm16(double value) {
  // Truncation toward zero: the int conversion does exactly that.
  return int16_t(std::clamp(value, -1.0, 1.0) * 32767.0);
}

std::vector<int16_t> tone(int duration_ms, double freq, double amplitude, Wave wave,
                          double attack) {
  const int64_t n = sample_count(duration_ms);
  std::vector<int16_t> out(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const double phase = fract(double(i) * freq / RATE);
    out[size_t(i)] = to_pcm16(wave_at(wave, phase) * amplitude * envelope(i, n, attack));
  }
  return out;
}

std::vector<int16_t> noise_burst(int duration_ms, double amplitude, Rng& rng) {
  const int64_t n = sample_count(duration_ms);
  std::vector<int16_t> out(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i)
    out[size_t(i)] =
        to_pcm16(rng.range(-1.0, 1.0) * amplitude * envelope(i, n, NOISE_BURST_ATTACK));
  return out;
}

std::vector<int16_t> noise_sweep(int duration_ms, double freq_start, double freq_end,
                                 double amplitude, Rng& rng) {
  const int64_t n = sample_count(duration_ms);
  std::vector<int16_t> out(static_cast<size_t>(n));
  double phase = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    const double t = double(i) / double(n);
    const double f = freq_start + (freq_end - freq_start) * t;
    // Added up step by step because the pitch changes: i * f / RATE would move it twice as far, so
    // a sweep from 120 to 900 would end near 1680.
    phase += f / RATE;
    const double v = 0.6 * std::sin(TAU * phase) + 0.4 * rng.range(-1.0, 1.0);
    out[size_t(i)] = to_pcm16(v * amplitude * envelope(i, n, NOISE_SWEEP_ATTACK));
  }
  return out;
}

std::vector<int16_t> hum_loop() {
  const int64_t n = int64_t(RATE / HUM_BASE_HZ) * HUM_CYCLES;  // 315 x 6
  std::vector<int16_t> out(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const double x = double(i);
    const double saw = 2.0 * fract(x * HUM_BASE_HZ / RATE) - 1.0;
    const double s35 = std::sin(TAU * x * 35.0 / RATE);
    const double s113 = std::sin(TAU * x * 113.0 / RATE);
    // The weights add up to 1, so the hum never goes beyond 0.5. It has no envelope, since a fade
    // would be heard at each repeat.
    out[size_t(i)] = to_pcm16((0.45 * saw + 0.4 * s35 + 0.15 * s113) * 0.5);
  }
  return out;
}

std::vector<int16_t> calm_drone() {
  const int64_t n = sample_count(2000);
  std::vector<int16_t> out(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const double x = TAU * double(i) / RATE;
    // Over two seconds the three pitches run 220, 330 and 440 whole cycles, so the end meets the
    // start without a jump.
    const double mean = (std::sin(x * 110.0) + std::sin(x * 165.0) + std::sin(x * 220.0)) / 3.0;
    out[size_t(i)] = to_pcm16(mean * 0.18);
  }
  return out;
}

std::vector<int16_t> make(const Recipe& r, Rng& rng) {
  switch (r.generator) {
    case Generator::TONE: return tone(r.duration_ms, r.freq, r.amplitude, r.wave, r.attack);
    case Generator::NOISE_BURST: return noise_burst(r.duration_ms, r.amplitude, rng);
    case Generator::NOISE_SWEEP:
      return noise_sweep(r.duration_ms, r.freq, r.freq_end, r.amplitude, rng);
    case Generator::HUM_LOOP: return hum_loop();
  }
  return {};
}

}  // namespace vx::synth
