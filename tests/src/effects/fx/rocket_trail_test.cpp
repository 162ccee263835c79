// RocketTrail: points dropped every min_dist and aged out, the low-end rule, the strip's shape
// (widths, UVs, brightness, facing the camera), release and self-free.
#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "src/effects/fx/rocket_trail.h"
#include "tests/src/effects/fx/fx_test_util.h"

namespace vx {
namespace {

using fx_test::FxTree;
constexpr double DT = 1.0 / 60.0;

// One missile as the source and one trail that follows it. The tree owns both, and a released
// trail frees itself, so trail can dangle; tests that let it end hold a Weak instead.
struct TrailRig {
  explicit TrailRig(bool low_end = false) : t(false, low_end) {
    src = t.scene->make_child<WorldNode>("Missile");
  }
  // The fields are set before add_child, so the trail enters the tree fully configured. With a
  // zero emit_offset the points lie exactly on the source, which lets tests predict their
  // positions.
  RocketTrail* add(float min_dist = 0.12f, int max_points = 64, float life = 0.55f) {
    auto r = std::make_unique<RocketTrail>();
    r->source = src;
    r->emit_offset = Vec3(0.0f);
    r->min_dist = min_dist;
    r->max_points = max_points;
    r->life = life;
    trail = t.scene->add_child(std::move(r));
    return trail;
  }
  // Moves the source by step along -Z and runs one frame.
  void step(float by, double dt = DT) {
    // The move comes before the frame, so the trail sees the new position in that same frame.
    src->translate(Vec3(0.0f, 0.0f, -by));
    t.tree.advance(dt);
  }
  FxTree t;
  WorldNode* src = nullptr;
  RocketTrail* trail = nullptr;
};

// Low end stretches 0.12 m to 0.18 m, so it takes four steps of 0.05 m to reach the next point: at
// 0.20 m, then at 0.40 m. Distance is measured from the newest point, not from the start.
TEST(RocketTrail, PointOnlyOnceTheDistanceFromTheNewestReachesMinDist) {
  struct Case {
    bool low_end;
    float step;
    std::vector<size_t> points_after;  // after each frame, the first at rest
  };
  // 0.05 m a frame against 0.12 m: a point at 0.15 m, then at 0.30 m. Low end needs 0.18 m.
  const Case cases[] = {{false, 0.05f, {1, 1, 1, 2, 2, 2, 3}},
                        {true, 0.05f, {1, 1, 1, 1, 2, 2, 2, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.low_end ? "low end" : "full");
    TrailRig r(c.low_end);
    // A life of 100 s keeps ageing out of the counts.
    r.add(0.12f, 64, 100.0f);
    r.t.tree.advance(DT);
    ASSERT_EQ(r.trail->points().size(), c.points_after[0]);
    for (size_t i = 1; i < c.points_after.size(); ++i) {
      r.step(c.step);
      EXPECT_EQ(r.trail->points().size(), c.points_after[i]) << "frame " << i;
    }
  }
}

// On low end 64 points become 32, but 20 become 14, so the cut is not a plain half. The trail
// writes the values it really uses back into max_points and min_dist.
TEST(RocketTrail, KeepsAtMostMaxPointsWithTheLowEndRule) {
  struct Case {
    bool low_end;
    int max_points;
    int kept;
    float min_dist;
  };
  const Case cases[] = {{false, 64, 64, 0.12f}, {true, 64, 32, 0.18f}, {true, 20, 14, 0.18f},
                        {false, 20, 20, 0.12f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "low_end " << c.low_end << " max " << c.max_points);
    TrailRig r(c.low_end);
    r.add(0.12f, c.max_points, 100.0f);
    // Steps of 1 m are longer than either min_dist, so every frame drops a point, at z = -1 to
    // -100. With 64 kept the oldest is at -37, with 14 at -87.
    for (int i = 0; i < 100; ++i) r.step(1.0f);
    EXPECT_EQ(int(r.trail->points().size()), c.kept);
    EXPECT_EQ(r.trail->max_points, c.kept);
    EXPECT_FLOAT_EQ(r.trail->min_dist, c.min_dist);
    // The oldest went: the first point kept is the one dropped kept - 1 frames ago.
    EXPECT_NEAR(r.trail->points().front().pos.z, -float(100 - c.kept + 1), 1e-3f);
  }
}

// While the source lives the trail stays alive even with nothing to draw; being released is what
// lets it end.
TEST(RocketTrail, PointsAgeOutAndTheStripIsClearedUnderTwoPoints) {
  TrailRig r;
  r.add(0.1f, 64, 0.5f);
  // Ten frames last 0.17 s, well inside the 0.5 s life, so no point has aged out yet.
  for (int i = 0; i < 10; ++i) r.step(0.5f);
  ASSERT_GE(r.trail->points().size(), 2u);
  ASSERT_NE(r.trail->strip(), nullptr);
  for (const auto& p : r.trail->points()) EXPECT_LE(p.age, 0.5f);
  // A source standing still keeps one point and draws nothing once the rest aged out.
  r.t.run(0.6);
  EXPECT_EQ(r.trail->points().size(), 1u);
  EXPECT_EQ(r.trail->mesh(), nullptr);
  EXPECT_TRUE(Weak<RocketTrail>(r.trail).is_alive());
}

TEST(RocketTrail, StripIsWidestAtTheNewestPointAndFacesTheEye) {
  TrailRig r;
  // The camera stands off to the side of the trail. Seen exactly along the trail, the line of
  // sight and the trail would be parallel and give no sideways direction.
  auto* cam = r.t.scene->make_child<Camera>();
  cam->set_position(Vec3(6.0f, 2.0f, -3.0f));
  r.add(0.1f, 64, 1.0f);
  r.trail->width = 0.5f;
  r.t.tree.advance(DT);
  for (int i = 0; i < 8; ++i) r.step(0.8f);
  const MeshArrays* a = r.trail->strip();
  ASSERT_NE(a, nullptr);
  const size_t n = r.trail->points().size();
  // One point from the frame at rest and one from each of the eight steps.
  ASSERT_EQ(n, 9u);
  ASSERT_EQ(a->primitive, Primitive::TRIANGLE_STRIP);
  ASSERT_EQ(a->positions.size(), 2 * n);
  // Vertices 2i and 2i + 1 are the two edges of point i, oldest first, so half their distance is
  // the half width there.
  auto half = [&](size_t i) { return glm::distance(a->positions[2 * i], a->positions[2 * i + 1]) / 2; };
  // The tail keeps 0.12 of the width, 0.06 m on each side, and the ribbon widens toward the head.
  EXPECT_NEAR(half(0), 0.5f * 0.12f, 1e-4f);
  EXPECT_NEAR(half(n - 1), 0.5f, 1e-4f);
  EXPECT_GT(half(n / 2), half(1));
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const float along = float(i) / float(n - 1);
    EXPECT_EQ(a->uvs[2 * i], Vec2(0.0f, along));
    EXPECT_EQ(a->uvs[2 * i + 1], Vec2(1.0f, along));
    // Brightness falls linearly with age over the 1 s life: a point 8 frames old is at about 0.87.
    const float bright = 1.0f - r.trail->points()[i].age / 1.0f;
    EXPECT_NEAR(a->colors[2 * i].a, bright, 1e-5f);
    EXPECT_EQ(Vec3(a->colors[2 * i]), Vec3(1.0f));
    // The side is across the trail and across the line of sight.
    const Vec3 p = r.trail->points()[i].pos;
    const Vec3 side = normalized(a->positions[2 * i + 1] - a->positions[2 * i]);
    EXPECT_NEAR(glm::dot(side, Vec3(0, 0, 1)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(side, normalized(cam->world_position() - p)), 0.0f, 1e-4f);
  }
  EXPECT_GT(a->colors.back().a, a->colors.front().a);
}

// A trail is released when its weak source goes, whether the source was freed or the reference
// reset, and both must end alike. It then adds no points, lets the held ones age out and frees
// itself.
TEST(RocketTrail, ReleasedRibbonFadesAndFreesItself) {
  for (bool free_source : {false, true}) {
    SCOPED_TRACE(free_source ? "source freed" : "source reset");
    TrailRig r;
    // Room for 80 points is more than the 60 steps make, so the count is limited by age and not by
    // max_points.
    r.add(0.12f, 80, 1.0f);
    for (int i = 0; i < 60; ++i) r.step(0.5f);
    Weak<RocketTrail> w(r.trail);
    const size_t held = r.trail->points().size();
    ASSERT_GT(held, 40u);
    if (free_source)
      r.src->free_later();
    else
      r.trail->source.reset();
    r.t.tree.advance(DT);
    ASSERT_TRUE(w.is_alive());
    EXPECT_LT(w->points().size(), held + 1);
    double t = DT;
    // The 3 s bound keeps a trail that never ends from hanging the test.
    while (w.is_alive() && t < 3.0) {
      const size_t before = w->points().size();
      r.t.tree.advance(DT);
      t += DT;
      // The frame just run may have freed the trail, so the reference is asked again before use.
      if (w.is_alive()) {
        EXPECT_LE(w->points().size(), before) << "no new points once released";
      }
    }
    EXPECT_FALSE(w.is_alive());
    // The newest point was dropped just before release and lives 1 s; two frames of slack cover
    // the steps around it.
    EXPECT_LE(t, 1.0 + 2 * DT);
  }
}

// No frame runs here, so the materials must already exist once the trails have entered the tree.
// The blend mode follows the shader: the default one adds light, the smoke one covers what lies
// behind it.
TEST(RocketTrail, MaterialTakesTheShaderAndPriority) {
  TrailRig r;
  RocketTrail* fire = r.add();
  auto smoke = std::make_unique<RocketTrail>();
  smoke->trail_shader = ShaderLibrary::shared().load(RocketTrail::SMOKE_SHADER);
  smoke->render_prio = 1;
  RocketTrail* s = r.t.scene->add_child(std::move(smoke));
  ASSERT_TRUE(fire->trail_material() && s->trail_material());
  EXPECT_EQ(fire->material_override(), fire->trail_material());
  EXPECT_EQ(fire->trail_material()->shader(),
            ShaderLibrary::shared().load(RocketTrail::DEFAULT_SHADER));
  EXPECT_TRUE(fire->trail_material()->has_shader());
  EXPECT_TRUE(s->trail_material()->has_shader());
  EXPECT_EQ(s->trail_material()->shader(), s->trail_shader);
  EXPECT_EQ(s->trail_material()->render_priority, 1);
  EXPECT_FALSE(fire->casts_shadow());
  EXPECT_EQ(fire->trail_material()->state.blend, BlendMode::ADD);
  EXPECT_EQ(s->trail_material()->state.blend, BlendMode::ALPHA);
}

}  // namespace
}  // namespace vx
