#include "engine/canvas/flat_particles.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

FlatParticleSettings dust() {
  FlatParticleSettings s;
  s.count = 40;
  s.lifetime = 9.0;
  s.prerun = 6.0;
  s.area_position = Vec2(-64.0f, -36.0f);
  s.area_size = Vec2(768.0f, 432.0f);
  s.gravity = Vec2(0.0f, -3.0f);
  s.speed_min = 2.0f;
  s.speed_max = 8.0f;
  s.size_min = 1.0f;
  s.size_max = 2.5f;
  s.color = Color(0.8f, 0.88f, 1.0f, 0.18f);
  return s;
}

TEST(FlatParticles, ThePreRunSpreadsTheBirthsOverOneLifetime) {
  FlatParticles p(dust());
  p.restart();
  // Births are due at i * 9 / 40 s: after 6 s the first 27 are out (26 * 0.225 = 5.85).
  EXPECT_EQ(p.alive_count(), 27);
  EXPECT_NEAR(p.elapsed(), 6.0, 1e-9);
  p.advance(3.0);
  EXPECT_EQ(p.alive_count(), 40);
  // From then on every particle is reborn as it dies: the count holds and no age passes the
  // lifetime.
  for (int i = 0; i < 600; ++i) {
    p.advance(1.0 / 60.0);
    ASSERT_EQ(p.alive_count(), 40);
    for (const auto& q : p.particles()) ASSERT_LT(q.age, 9.0);
  }
}

TEST(FlatParticles, ParticlesAreBornInTheAreaWithinTheRangesAndFall) {
  FlatParticleSettings s = dust();
  s.prerun = 0.0;
  s.speed_min = s.speed_max = 0.0f;  // gravity alone moves them
  FlatParticles p(s);
  p.restart();
  p.advance(0.2);  // particle 0 is born at 0 and has fallen 0.2 s since
  const auto& first = p.particles()[0];
  ASSERT_TRUE(first.alive);
  EXPECT_NEAR(first.velocity.y, -3.0f * 0.2f, 1e-4);
  EXPECT_NEAR(first.velocity.x, 0.0f, 1e-6);
  p.advance(8.7);  // the last birth is due at 39 * 0.225 = 8.775 s
  for (const auto& q : p.particles()) {
    ASSERT_TRUE(q.alive);
    EXPECT_GE(q.size, 1.0f);
    EXPECT_LE(q.size, 2.5f);
    // Upward gravity only: each is at or above where it could have been born, never below.
    EXPECT_LE(q.position.y, s.area_position.y + s.area_size.y + 1e-3f);
    EXPECT_GE(q.position.x, s.area_position.x);
    EXPECT_LE(q.position.x, s.area_position.x + s.area_size.x);
    EXPECT_NEAR(q.velocity.y, -3.0f * float(q.age), 0.06f);
  }
  // Speeds within the range, in every direction.
  FlatParticles moving(dust());
  moving.restart();
  bool left = false, right = false;
  for (const auto& q : moving.particles()) {
    if (!q.alive) continue;
    Vec2 launch = q.velocity - s.gravity * float(q.age);
    EXPECT_GE(glm::length(launch), 2.0f - 1e-3f);
    EXPECT_LE(glm::length(launch), 8.0f + 1e-3f);
    left |= launch.x < 0.0f;
    right |= launch.x > 0.0f;
  }
  EXPECT_TRUE(left && right);
}

TEST(FlatParticles, TheSameSeedGivesTheSameRunAndEachLiveParticleIsDrawn) {
  FlatParticles a(dust()), b(dust());
  a.restart();
  b.restart();
  a.advance(1.5);
  b.advance(1.5);
  for (size_t i = 0; i < a.particles().size(); ++i)
    EXPECT_EQ(a.particles()[i].position, b.particles()[i].position);
  FlatParticleSettings other = dust();
  other.seed = 2;
  FlatParticles c(other);
  c.restart();
  c.advance(1.5);
  EXPECT_NE(a.particles()[0].position, c.particles()[0].position);

  a.set_recording(true);
  const Canvas& drawn = a.recorded();
  ASSERT_EQ(int(drawn.calls().size()), a.alive_count());
  for (const CanvasCall& call : drawn.calls()) {
    EXPECT_EQ(call.kind, CanvasCallKind::CIRCLE);
    EXPECT_EQ(call.color, dust().color);
  }
  // Restarting goes back to the same spread.
  a.restart();
  EXPECT_EQ(a.alive_count(), 27);
}

}  // namespace
}  // namespace vx
