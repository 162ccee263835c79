#pragma once
// A view of the flat world that shows the sea, a shore and hills: the first shallow-sea point
// along a fixed line from the origin from which, in some direction, the water goes on for
// 900 m and the land rises above 120 m within 2500 m. Shared by the surface world's GL pictures
// and its frame-time benchmark, so both look at the same scene.
#include <cmath>

#include "engine/math/math.h"
#include "src/surface/terrain_gen.h"

namespace vx::test_support {

struct ShoreView {
  Vec3 point{0.0f};      // on the sea, y = 0
  Vec3 look{0, 0, -1};   // horizontal, toward the land
};

inline ShoreView find_shore(const TerrainGen& g) {
  for (float x = 0.0f; x < 60000.0f; x += 37.0f) {
    const float z = -0.31f * x;
    if (g.height(x, z) > -6.0f || g.height(x, z) < -30.0f) continue;
    for (float a = 0.0f; a < 6.28f; a += 0.39f) {
      const Vec3 dir(std::cos(a), 0.0f, std::sin(a));
      const float far_h = g.height(x + dir.x * 2500.0f, z + dir.z * 2500.0f);
      const float mid_h = g.height(x + dir.x * 900.0f, z + dir.z * 900.0f);
      if (far_h > 120.0f && mid_h < -3.0f) return {Vec3(x, 0.0f, z), dir};
    }
  }
  return {};
}

}  // namespace vx::test_support
