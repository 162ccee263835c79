#pragma once
// The math expectations every suite shares: vectors compared component by component within a
// tolerance, so a failure names the component that is off (x, y or z) and by how much.
#include <gtest/gtest.h>

#include "engine/math/math.h"

namespace vx {

inline void expect_vec(const Vec3& got, const Vec3& want, float tol = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

}  // namespace vx
