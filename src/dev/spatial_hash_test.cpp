/*
 * Checks the hash's answers against a brute-force distance test. In each trial run fills the hash
 * with random spheres, asks the query for candidates along one random segment, then measures every
 * sphere itself and counts a miss where a touched one is absent from the answer. Surplus
 * candidates never fail the check; they only raise the printed average.
 */
#include "src/dev/spatial_hash_test.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "src/dev/dev_scene.h"
#include "src/util/spatial_hash.h"

namespace vx {

std::vector<uint64_t> SpatialHashCheck::hash_query(SpatialHash& hash, const Vec3& start,
                                                   const Vec3& step, float margin) {
  return hash.query_segment(start, step, margin);
}

SpatialHashCheck::Result SpatialHashCheck::run(int trials, const Query& query) {
  Result r;
  Rng rng(SEED);
  auto uniform = [&](double lo, double hi) { return float(rng.range(lo, hi)); };
  // Each coordinate is drawn into its own variable because C++ leaves the evaluation order of
  // function arguments open: drawn inside the Vec3 call, one seed could give different points on
  // different compilers.
  auto point = [&] {
    const float x = uniform(-1500, 1500);
    const float y = uniform(-400, 400);
    const float z = uniform(-1500, 1500);
    return Vec3(x, y, z);
  };
  struct Item {
    Vec3 centre;
    float radius;
  };
  std::vector<Item> items(ITEMS);
  SpatialHash hash;
  for (int t = 0; t < trials; ++t) {
    const float cell = uniform(40, 200);
    hash.configure(cell);
    for (int i = 0; i < ITEMS; ++i) {
      const Vec3 centre = point();
      items[size_t(i)] = {centre, uniform(2, 60)};
      hash.insert(uint64_t(i), items[size_t(i)].centre, items[size_t(i)].radius);
    }
    const Vec3 start = point();
    const float sx = uniform(-40, 40);
    const float sy = uniform(-40, 40);
    const float sz = uniform(-40, 40);
    const Vec3 step(sx, sy, sz);
    const float margin = uniform(0.4, 3.0);
    const std::vector<uint64_t> found = query(hash, start, step, margin);
    r.candidates += (long long)found.size();
    const float len2 = glm::dot(step, step);
    for (int i = 0; i < ITEMS; ++i) {
      const Item& it = items[size_t(i)];
      // s is where along the segment the centre comes closest, 0 at the start and 1 at the end.
      // With start 0, step 10 and centre 4, all along x, it is 40 / 100 = 0.4. A step too short to
      // divide by leaves s at 0, so the start point alone is tested.
      float s = 0.0f;
      if (len2 >= 0.000001f) s = std::clamp(-glm::dot(start - it.centre, step) / len2, 0.0f, 1.0f);
      const Vec3 nearest = start + step * s;
      if (glm::length(nearest - it.centre) > it.radius + margin) continue;
      ++r.hits;
      if (std::find(found.begin(), found.end(), uint64_t(i)) != found.end()) continue;
      // Only the printed lines are capped; every miss still counts towards the verdict.
      if (r.misses < MISS_LINES) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "MISS trial=%d item=%d cell=%.1f", t, i, double(cell));
        r.lines.emplace_back(buf);
      }
      ++r.misses;
    }
    ++r.trials;
  }
  char buf[160];
  const double avg = r.trials > 0 ? double(r.candidates) / double(r.trials) : 0.0;
  std::snprintf(buf, sizeof buf, "SPATIALHASH_TEST trials=%d hits=%d misses=%d avg_candidates=%.1f/%d",
                r.trials, r.hits, r.misses, avg, ITEMS);
  r.lines.emplace_back(buf);
  r.lines.emplace_back(r.pass() ? "SPATIALHASH_TEST: PASS (no missed collisions)"
                                : "SPATIALHASH_TEST: FAIL");
  return r;
}

void SpatialHashCheck::on_start() {
  for (const std::string& line : run().lines) DevScene::say(line);
  tree()->quit(0);
}

}  // namespace vx
