#include "src/util/lead_calc.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(LeadCalc, InterceptCases) {
  struct Case {
    const char* what;
    Vec3 shooter, target, target_vel;
    float speed;
    Vec3 shooter_vel;
    Vec3 want;
  };
  const Vec3 ahead(0, 0, -100);
  const Case cases[] = {
      // t = 100 / sqrt(100² - 10²) ≈ 1.005 s, so the aim point is about 10.05 m aside. b is 0
      // here: only |a| may choose the linear case.
      {"crossing target", Vec3(0), ahead, Vec3(10, 0, 0), 100, Vec3(0), Vec3(10.0504f, 0, -100)},
      {"no speed", Vec3(0), ahead, Vec3(10, 0, 0), 0, Vec3(0), ahead},
      {"negative speed", Vec3(0), ahead, Vec3(10, 0, 0), -5, Vec3(0), ahead},
      {"too fast to catch (negative discriminant)", Vec3(0), ahead, Vec3(200, 0, 0), 100, Vec3(0),
       ahead},
      {"running away faster (both roots in the past)", Vec3(0), ahead, Vec3(0, 0, -200), 100,
       Vec3(0), ahead},
      {"at rest relative to the shooter", Vec3(5, 0, 0), ahead, Vec3(30, 0, 0), 100,
       Vec3(30, 0, 0), ahead},
      // Target exactly as fast as the shot: the linear case, t = -c / b.
      {"head-on at shot speed", Vec3(0), ahead, Vec3(0, 0, 100), 100, Vec3(0), Vec3(0, 0, -50)},
      {"receding at shot speed", Vec3(0), ahead, Vec3(0, 0, -100), 100, Vec3(0), ahead},
      {"crossing at shot speed (b = 0)", Vec3(0), ahead, Vec3(100, 0, 0), 100, Vec3(0), ahead},
      {"shooter motion is inherited", Vec3(0), ahead, Vec3(10, 0, 0), 100, Vec3(-10, 0, 0),
       Vec3(20.41f, 0, -100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vec3 got = LeadCalc::intercept_point(c.shooter, c.target, c.target_vel, c.speed,
                                         c.shooter_vel);
    EXPECT_NEAR(got.x, c.want.x, 0.01f);
    EXPECT_NEAR(got.y, c.want.y, 0.01f);
    EXPECT_NEAR(got.z, c.want.z, 0.01f);
  }
}

}  // namespace
}  // namespace vx
