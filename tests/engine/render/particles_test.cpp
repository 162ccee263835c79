// CPU particles: emission over a cycle, one-shots, ramps over life, world or local space,
// seeds, and the one instanced draw an emitter makes.
#include "engine/render/particles.h"

#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/null_renderer.h"
#include "engine/render/primitives.h"

namespace vx {
namespace {

constexpr double DT = 1.0 / 60.0;

struct Emitters {
  SceneTree tree;
  ParticleEmitter* add(int amount, double lifetime) {
    auto* e = tree.root()->make_child<ParticleEmitter>("E", Mesh::from_arrays(make_quad({1, 1})));
    e->amount = amount;
    e->lifetime = lifetime;
    e->gravity = Vec3(0.0f);
    return e;
  }
};

TEST(ParticleEmitter, OneShotEmitsItsAmountOnceAndEnds) {
  struct Case {
    float explosiveness;
    int alive_after_first_step;
  } cases[] = {{1.0f, 12}, {0.0f, 1}, {0.5f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.explosiveness);
    Emitters s;
    ParticleEmitter* e = s.add(12, 1.0);
    e->one_shot = true;
    e->explosiveness = c.explosiveness;
    int finished = 0, most = 0, emitted = 0, last_alive = 0;
    e->finished.connect([&] { ++finished; });
    e->advance(DT);
    EXPECT_EQ(e->alive_count(), c.alive_after_first_step);
    for (int i = 0; i < 240; ++i) {
      // Count births: a slot goes live between steps.
      int before = e->alive_count();
      e->advance(DT);
      most = std::max(most, e->alive_count());
      if (e->alive_count() > before) emitted += e->alive_count() - before;
      last_alive = e->alive_count();
    }
    EXPECT_EQ(emitted + c.alive_after_first_step, 12);
    EXPECT_EQ(last_alive, 0);
    EXPECT_FALSE(e->emitting);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(e->drawn_count(), 0);
    // restart() runs it again.
    e->restart();
    e->advance(DT);
    EXPECT_TRUE(e->emitting || c.explosiveness == 1.0f);
    EXPECT_GT(e->alive_count(), 0);
  }
}

TEST(ParticleEmitter, ColourRampAndScaleCurveFollowLife) {
  Emitters s;
  ParticleEmitter* e = s.add(1, 1.0);
  e->explosiveness = 1.0f;
  e->one_shot = true;
  Gradient g;
  g.stops = {{0.0f, rgb(1, 0, 0, 1)}, {0.5f, rgb(0, 1, 0, 0.5f)}, {1.0f, rgb(0, 0, 1, 0)}};
  e->color_ramp = g;
  e->color = rgb(1, 1, 1, 1);
  Curve c;
  c.points = {{0.0f, 1.0f}, {0.5f, 2.0f}, {1.0f, 0.0f}};
  e->scale_curve = c;
  e->scale_min = e->scale_max = 2.0f;
  struct Row {
    double at;  // seconds since emission
    Color color;
    float scale;
  } rows[] = {{0.0, rgb(1, 0, 0, 1), 2.0f}, {0.5, rgb(0, 1, 0, 0.5f), 4.0f}, {0.99, rgb(0.0f, 0.02f, 0.98f, 0.01f), 0.08f}};
  e->advance(0.0);  // emitted now, at life 0
  double t = 0.0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.at);
    e->advance(r.at - t);
    t = r.at;
    ASSERT_EQ(e->drawn_count(), 1);
    Color got = e->instance_color(0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], r.color[i], 0.01f);
    EXPECT_NEAR(glm::length(e->instance_transform(0).basis[0]), r.scale, 0.01f);
    EXPECT_NEAR(e->instance_custom(0).y, float(r.at), 1e-3f);  // life fraction
  }
  e->advance(0.02);  // past its life
  EXPECT_EQ(e->drawn_count(), 0);
}

TEST(ParticleEmitter, WorldParticlesStayPutLocalOnesFollow) {
  for (bool local : {false, true}) {
    SCOPED_TRACE(local);
    Emitters s;
    ParticleEmitter* e = s.add(1, 10.0);
    e->explosiveness = 1.0f;
    e->local_coords = local;
    e->set_position(Vec3(5, 0, 0));
    e->advance(DT);
    Vec3 before;
    ASSERT_TRUE(e->particle(0, &before));
    e->set_position(Vec3(5, 10, 0));
    e->advance(DT);
    Vec3 after;
    ASSERT_TRUE(e->particle(0, &after));
    EXPECT_EQ(after, before);  // no speed, no gravity: the particle does not move by itself
    // Where it shows: the instance is relative to the emitter.
    Vec3 shown = e->world_transform().xform(e->instance_transform(0).origin);
    if (local)
      EXPECT_NEAR(shown.y, 10.0f, 1e-4f);  // moved with the emitter
    else
      EXPECT_NEAR(shown.y, 0.0f, 1e-4f);   // stayed where it was emitted
  }
}

TEST(ParticleEmitter, MotionOptionsAndSeeds) {
  auto run = [](uint64_t seed) {
    Emitters s;
    ParticleEmitter* e = s.add(20, 2.0);
    e->set_seed(seed);
    e->explosiveness = 1.0f;
    e->emission_shape = EmissionShape::BOX;
    e->emission_box_extents = Vec3(1, 2, 3);
    e->direction = Vec3(0, 1, 0);
    e->spread = 10.0f;
    e->velocity_min = 4.0f;
    e->velocity_max = 6.0f;
    e->damping_min = e->damping_max = 1.0f;
    e->align_y = true;
    e->advance(DT);
    std::vector<Vec3> pos;
    for (int i = 0; i < 20; ++i) {
      Vec3 p, v;
      EXPECT_TRUE(e->particle(i, &p, &v));
      EXPECT_LE(std::fabs(p.x), 1.0f);
      EXPECT_LE(std::fabs(p.y), 2.0f);
      EXPECT_LE(std::fabs(p.z), 3.0f);
      float speed = glm::length(v);
      EXPECT_GE(speed, 4.0f - 1e-4f);
      EXPECT_LE(speed, 6.0f);
      EXPECT_GT(v.y / speed, std::cos(glm::radians(10.0f)) - 1e-4f);  // inside the cone
      pos.push_back(p);
    }
    e->advance(0.5);
    Vec3 v;
    e->particle(0, nullptr, &v);
    EXPECT_LE(glm::length(v), 6.0f - 0.5f + 1e-3f);  // damping took half a metre per second
    // Y turned along the velocity.
    EXPECT_GT(glm::dot(glm::normalize(e->instance_transform(0).basis[1]), glm::normalize(v)), 0.999f);
    return pos;
  };
  EXPECT_EQ(run(3), run(3));
  EXPECT_NE(run(3), run(4));
}

TEST(ParticleEmitter, OneInstancedDrawPerEmitter) {
  Emitters s;
  s.tree.root()->make_child<Camera>();
  ParticleEmitter* a = s.add(30, 1.0);
  ParticleEmitter* b = s.add(30, 1.0);
  a->explosiveness = b->explosiveness = 1.0f;
  a->set_position(Vec3(0, 0, -10));
  b->set_position(Vec3(2, 0, -10));
  a->advance(DT);
  b->advance(DT);
  NullRenderer r;
  ASSERT_TRUE(r.draw(s.tree));
  ASSERT_EQ(r.submissions().size(), 2u);
  for (const DrawCall& d : r.submissions()) EXPECT_EQ(d.instance_count, 30u);
  // The tree steps it.
  s.tree.advance(0.5);
  EXPECT_GT(a->alive_count(), 0);
}

}  // namespace
}  // namespace vx
