#pragma once
// The game's built-in sounds, made in code so that every effect sounds even with no sound file
// packed at all. Each generator is a pure function from a recipe (and, for the noisy ones, a
// random source) to mono 16-bit samples at RATE, so the sounds can be checked sample by sample.
//
// Durations are whole milliseconds rather than seconds as a double: the sample count is the
// whole part of duration x RATE, and 0.7 x 22050 in binary floating point is 15434.999...,
// which would lose the last sample of the explosion. ms x RATE / 1000 in integers is exact.
// What this does not do: play, mix or load anything (Audio does).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/rng.h"

namespace vx {

namespace synth {

constexpr int RATE = 22050;

enum class Generator { TONE, NOISE_BURST, NOISE_SWEEP, HUM_LOOP };
enum class Wave { SINE, SAW, SQUARE };

struct Recipe {
  const char* key = "";
  Generator generator = Generator::TONE;
  int duration_ms = 0;     // unused by the hum loop, whose length follows its base frequency
  double freq = 0.0;       // Hz; the start of a sweep, the base of the hum
  double freq_end = 0.0;   // Hz; sweeps only
  double amplitude = 0.0;  // 0..1; the hum has its own mix
  Wave wave = Wave::SINE;  // tones only
  double attack = 0.0;     // fraction of the length; the noises use their own fixed attack
};

// The 14 sounds of the built-in bank, beam_hum (the one loop) last.
const std::vector<Recipe>& bank_recipes();

// Whole part of the exact duration x RATE.
int64_t sample_count(int duration_ms);
// The envelope at sample i of n: a linear rise over the attack fraction, then a fall over
// the last quarter, whichever is lower. 0..1.
double envelope(int64_t i, int64_t n, double attack);
// A value in -1..1 (clamped) as a 16-bit sample, truncated toward zero.
int16_t to_pcm16(double value);

constexpr double NOISE_BURST_ATTACK = 0.005;
constexpr double NOISE_SWEEP_ATTACK = 0.02;
constexpr double HUM_BASE_HZ = 70.0;
constexpr int HUM_CYCLES = 6;

std::vector<int16_t> tone(int duration_ms, double freq, double amplitude, Wave wave,
                          double attack);
std::vector<int16_t> noise_burst(int duration_ms, double amplitude, Rng& rng);
std::vector<int16_t> noise_sweep(int duration_ms, double freq_start, double freq_end,
                                 double amplitude, Rng& rng);
// Six periods of 70 Hz (315 samples each, 1890 in all): a saw with sines at 35 and 113 Hz,
// no envelope, made to loop over its whole length.
std::vector<int16_t> hum_loop();
// The fallback music: 2 s of sines at 110, 165 and 220 Hz, looping over its whole length.
std::vector<int16_t> calm_drone();

// One recipe's samples (noise from rng).
std::vector<int16_t> make(const Recipe& recipe, Rng& rng);

}  // namespace synth

}  // namespace vx
