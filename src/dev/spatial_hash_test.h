#pragma once
// SpatialHashCheck, the tool "spatial_hash_test": that the spatial hash's segment query
// misses nothing. From a generator seeded with 12345, 4000 trials, each a hash of a random
// cell size holding 240 random spheres and one random short segment with a margin; every
// sphere the segment passes within its radius plus the margin must be among the query's
// candidates. It prints the first five misses ("MISS trial=%d item=%d cell=%.1f"),
// "SPATIALHASH_TEST trials=%d hits=%d misses=%d avg_candidates=%.1f/%d" and
// "SPATIALHASH_TEST: PASS (no missed collisions)" or "SPATIALHASH_TEST: FAIL", and quits with
// 0 on its first frame whatever it found. It needs nothing but the hash.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/math/math.h"

namespace vx {

class SpatialHash;

class SpatialHashCheck : public Node {
 public:
  static constexpr const char* TOOL = "spatial_hash_test";
  static constexpr uint64_t SEED = 12345;
  static constexpr int TRIALS = 4000;
  static constexpr int ITEMS = 240;
  static constexpr int MISS_LINES = 5;

  // The query under test; the default asks the hash itself.
  using Query = std::function<std::vector<uint64_t>(SpatialHash&, const Vec3& start,
                                                    const Vec3& step, float margin)>;
  static std::vector<uint64_t> hash_query(SpatialHash& hash, const Vec3& start, const Vec3& step,
                                          float margin);

  struct Result {
    int trials = 0;
    int hits = 0;
    int misses = 0;
    long long candidates = 0;      // over all trials, duplicates included
    std::vector<std::string> lines;  // everything printed, in order
    bool pass() const { return misses == 0; }
  };
  static Result run(int trials = TRIALS, const Query& query = hash_query);

  SpatialHashCheck() : Node("SpatialHashCheck") {}
  void on_start() override;
};

}  // namespace vx
