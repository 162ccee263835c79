/*
 * Expands a 64-bit seed into four state words and builds integer and Gaussian values from them.
 * Each draw advances that shared state, so the order of calls decides every later result.
 */
#include "engine/core/rng.h"

#include <cmath>

namespace vx {

namespace {
uint64_t splitmix(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

uint64_t Rng::stream_seed(uint64_t seed, uint64_t stream) {
  uint64_t x = seed ^ (stream * 0xd1342543de82ef95ull);
  splitmix(x);
  return splitmix(x);
}

void Rng::seed_with(uint64_t seed) {
  seed_ = seed;
  uint64_t x = seed;
  // Each call moves x on, and distinct x mix to distinct words, so the state is never all zero,
  // where next_u64 would return zero forever.
  for (uint64_t& s : s_) s = splitmix(x);
}

uint64_t Rng::next_u64() {
  const uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

int64_t Rng::range_int(int64_t lo, int64_t hi) {
  if (hi <= lo) return lo;
  uint64_t span = uint64_t(hi - lo) + 1;
  if (span == 0) return int64_t(next_u64());  // the whole 64-bit range
  // Rejection keeps every value equally likely.
  uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t r;
  // With span 6, limit is UINT64_MAX - 3, a multiple of 6, so only the top four values are
  // redrawn.
  do r = next_u64();
  while (r >= limit);
  return lo + int64_t(r % span);
}

// Takes two draws per call and keeps nothing for the next.
double Rng::normal(double mean, double deviation) {
  // Box-Muller; 1 - uniform() keeps the log away from zero.
  double u1 = 1.0 - uniform();
  double u2 = uniform();
  return mean + deviation * std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

}  // namespace vx
