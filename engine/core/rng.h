#pragma once
// Rng: a seeded random source (xoshiro256**), so a run with --seed N repeats itself.
#include <cstdint>

namespace vx {

class Rng {
 public:
  explicit Rng(uint64_t seed = 0x5eed) { seed_with(seed); }
  void seed_with(uint64_t seed);
  uint64_t seed() const { return seed_; }

  uint64_t next_u64();
  uint32_t next_u32() { return uint32_t(next_u64() >> 32); }
  // [0, 1)
  double uniform() { return double(next_u64() >> 11) * (1.0 / 9007199254740992.0); }
  // [lo, hi)
  double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  // [lo, hi], both ends included; lo > hi gives lo.
  int64_t range_int(int64_t lo, int64_t hi);
  // Gaussian with the given mean and deviation.
  double normal(double mean = 0.0, double deviation = 1.0);
  bool chance(double p) { return uniform() < p; }

  // The seed of an independent stream of a run: the same (seed, stream) always gives the same
  // value, different streams give unrelated ones. A consumer whose number of draws varies
  // takes a stream of its own, so it never shifts another's sequence.
  static uint64_t stream_seed(uint64_t seed, uint64_t stream);

 private:
  uint64_t s_[4];
  uint64_t seed_ = 0;
};

}  // namespace vx
