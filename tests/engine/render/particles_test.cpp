// CPU particles: emission over a cycle, one-shots, ramps over life, world or local space,
// seeds, and the one instanced draw an emitter makes.
#include "engine/render/particles.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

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
    EXPECT_FALSE(e->is_emitting());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(e->drawn_count(), 0);
    // restart() runs it again.
    e->restart();
    e->advance(DT);
    EXPECT_TRUE(e->is_emitting() || c.explosiveness == 1.0f);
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

// An emitter the tree steps, counting the steps it is given.
struct CountedEmitter : ParticleEmitter {
  using ParticleEmitter::ParticleEmitter;
  int steps = 0;
  void on_frame(double dt) override {
    ++steps;
    ParticleEmitter::on_frame(dt);
  }
};

// Runs a call once, in its next frame or physics step.
struct Caller : Node {
  using Node::Node;
  std::function<void()> in_frame, in_physics;
  void on_frame(double) override {
    if (auto f = std::exchange(in_frame, nullptr)) f();
  }
  void on_physics_step(double) override {
    if (auto f = std::exchange(in_physics, nullptr)) f();
  }
};

void set_up_stream(ParticleEmitter* e) {
  e->amount = 6;
  e->lifetime = 0.5;
  e->gravity = Vec3(0.0f);
  e->velocity_min = 1.0f;
  e->velocity_max = 3.0f;
  e->spread = 60.0f;
  e->set_seed(7);
}

// Same particles, slot by slot.
void expect_same_particles(const ParticleEmitter& a, const ParticleEmitter& b) {
  ASSERT_EQ(a.alive_count(), b.alive_count());
  for (int i = 0; i < a.amount; ++i) {
    Vec3 pa, pb;
    bool la = a.particle(i, &pa), lb = b.particle(i, &pb);
    ASSERT_EQ(la, lb) << i;
    if (la) {
      EXPECT_EQ(pa, pb) << i;
    }
  }
}

// An emitter switched off stops being stepped once its last particle died, and however it is
// switched on again it gives the very particles it would have had it been stepped throughout:
// a twin outside any tree, stepped by hand every frame, is the reference.
TEST(ParticleEmitter, IdleEmitterSleepsAndWakesOnTheSameFrame) {
  enum class Wake { BETWEEN_FRAMES, RESTART, EARLIER_NODE, LATER_NODE, PHYSICS_STEP };
  struct Case {
    const char* name;
    Wake how;
    bool twin_wakes_after_its_step;  // the waker runs after the emitter in that frame
  } cases[] = {{"between frames", Wake::BETWEEN_FRAMES, false},
               {"restarted", Wake::RESTART, false},
               {"by a node stepped before it", Wake::EARLIER_NODE, false},
               {"by a node stepped after it", Wake::LATER_NODE, true},
               {"in a physics step", Wake::PHYSICS_STEP, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneTree tree;
    auto* before = tree.root()->make_child<Caller>("Before");
    auto* e = tree.root()->make_child<CountedEmitter>("E", Mesh::from_arrays(make_quad({1, 1})));
    auto* after = tree.root()->make_child<Caller>("After");
    ParticleEmitter twin("Twin");
    set_up_stream(e);
    set_up_stream(&twin);
    auto frame = [&] {
      tree.advance(DT);
      twin.simulate(DT);
      expect_same_particles(*e, twin);
    };
    for (int f = 0; f < 30; ++f) frame();
    e->set_emitting(false);
    twin.set_emitting(false);
    for (int f = 0; f < 60; ++f) frame();
    ASSERT_EQ(e->alive_count(), 0);
    const int steps_idle = e->steps;
    for (int f = 0; f < 10; ++f) frame();
    EXPECT_EQ(e->steps, steps_idle) << "an idle emitter is still stepped";

    switch (c.how) {
      case Wake::BETWEEN_FRAMES: e->set_emitting(true); break;
      case Wake::RESTART: e->restart(); break;
      case Wake::EARLIER_NODE: before->in_frame = [e] { e->set_emitting(true); }; break;
      case Wake::LATER_NODE: after->in_frame = [e] { e->set_emitting(true); }; break;
      case Wake::PHYSICS_STEP: after->in_physics = [e] { e->set_emitting(true); }; break;
    }
    tree.advance(DT);
    if (!c.twin_wakes_after_its_step) c.how == Wake::RESTART ? twin.restart() : twin.set_emitting(true);
    twin.simulate(DT);
    if (c.twin_wakes_after_its_step) twin.set_emitting(true);
    expect_same_particles(*e, twin);
    // Switched off mid-cycle, it goes on with that cycle: the next slot is due a little later.
    for (int f = 0; f < 20; ++f) frame();
    EXPECT_GT(e->alive_count(), 0);
    EXPECT_GT(e->steps, steps_idle + 19);
  }
}

// Pausing, switching the frame step off and moving the emitter while it sleeps: it wakes to
// the same steps it would have had.
TEST(ParticleEmitter, SleepingEmitterPausedDisabledOrMoved) {
  SceneTree tree;
  auto* e = tree.root()->make_child<CountedEmitter>("E", Mesh::from_arrays(make_quad({1, 1})));
  auto* holder = tree.root()->make_child<WorldNode>("Holder");
  holder->set_position(Vec3(0, 5, 0));
  set_up_stream(e);
  e->set_emitting(false);
  tree.advance(DT);
  const int steps = e->steps;
  tree.advance(DT);
  ASSERT_EQ(e->steps, steps);

  // Paused: switched on, it still waits for the tree to run again.
  tree.set_paused(true);
  e->set_emitting(true);
  for (int f = 0; f < 3; ++f) tree.advance(DT);
  EXPECT_EQ(e->alive_count(), 0);
  tree.set_paused(false);
  tree.advance(DT);
  EXPECT_EQ(e->alive_count(), 1);  // the first of a cycle goes out on its first step

  // Its frame step switched off while asleep, then on: asleep still, until switched on.
  e->set_emitting(false);
  for (int f = 0; f < 40; ++f) tree.advance(DT);
  ASSERT_EQ(e->alive_count(), 0);
  const int asleep = e->steps;
  e->set_frame_enabled(false);
  tree.advance(DT);
  e->set_frame_enabled(true);
  tree.advance(DT);
  EXPECT_EQ(e->steps, asleep);
  e->set_emitting(true);
  e->set_frame_enabled(false);
  tree.advance(DT);
  EXPECT_EQ(e->alive_count(), 0);
  e->set_frame_enabled(true);

  // Moved under another node while asleep: it emits where it now is.
  e->set_emitting(false);
  for (int f = 0; f < 40; ++f) tree.advance(DT);
  ASSERT_EQ(e->alive_count(), 0);
  e->move_to(holder);  // where it was in the world...
  e->set_transform(Transform());  // ...then at the holder
  tree.advance(DT);
  e->set_emitting(true);
  for (int f = 0; f < 30 && e->alive_count() == 0; ++f) tree.advance(DT);
  ASSERT_EQ(e->alive_count(), 1);
  for (int i = 0; i < e->amount; ++i)
    if (Vec3 p; e->particle(i, &p)) {
      EXPECT_NEAR(p.y, 5.0f, 1e-4f);
    }
}

// A one-shot sleeps once `finished` is sent, and restarted runs and finishes again; restarted
// by its own `finished` listener, it never sleeps in between.
TEST(ParticleEmitter, SpentOneShotSleepsAndRestarts) {
  for (bool listener_restarts : {false, true}) {
    SCOPED_TRACE(listener_restarts);
    SceneTree tree;
    auto* e = tree.root()->make_child<CountedEmitter>("E", Mesh::from_arrays(make_quad({1, 1})));
    e->amount = 4;
    e->lifetime = 0.2;
    e->one_shot = true;
    e->explosiveness = 1.0f;
    int finished = 0;
    e->finished.connect([&] {
      if (++finished == 1 && listener_restarts) e->restart();
    });
    for (int f = 0; f < 30; ++f) tree.advance(DT);
    EXPECT_EQ(finished, listener_restarts ? 2 : 1);
    EXPECT_EQ(e->alive_count(), 0);
    const int steps = e->steps;
    for (int f = 0; f < 10; ++f) tree.advance(DT);
    EXPECT_EQ(e->steps, steps);
    if (listener_restarts) continue;
    e->restart();
    tree.advance(DT);
    EXPECT_EQ(e->alive_count(), 4);
    for (int f = 0; f < 30; ++f) tree.advance(DT);
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(e->alive_count(), 0);
  }
}

// Steps move no particle until it is drawn or read: an emitter stepped unseen for a while and
// then drawn shows, bit for bit, what a twin drawn after every step shows, through steps of
// changing length (more than the step notes hold), gravity, damping and, in local space, an
// emitter that turns (so the gravity it feels changes every step).
TEST(ParticleEmitter, UnseenStepsCatchUpExactlyWhenDrawn) {
  struct Case {
    const char* name;
    bool local, turning, uneven_steps;
  } cases[] = {{"world, even steps", false, false, false},
               {"world, uneven steps", false, false, true},
               {"local, turning", true, true, false},
               {"local, turning, uneven steps", true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneTree tree;
    ParticleEmitter* seen = nullptr;
    ParticleEmitter* unseen = nullptr;
    for (ParticleEmitter** e : {&seen, &unseen}) {
      *e = tree.root()->make_child<ParticleEmitter>("E", Mesh::from_arrays(make_quad({1, 1})));
      (*e)->amount = 24;
      (*e)->lifetime = 0.7;
      (*e)->lifetime_randomness = 0.5f;
      (*e)->local_coords = c.local;
      (*e)->velocity_min = 2.0f;
      (*e)->velocity_max = 9.0f;
      (*e)->damping_min = 0.0f;
      (*e)->damping_max = 4.0f;
      (*e)->gravity = Vec3(0.5f, -9.8f, 1.0f);
      (*e)->align_y = true;
      (*e)->set_seed(11);
    }
    const double steps[] = {DT, DT * 0.5, DT * 1.7, DT * 0.9};
    for (int f = 0; f < 200; ++f) {
      const double dt = c.uneven_steps ? steps[f % 4] : DT;
      for (ParticleEmitter* e : {seen, unseen})
        if (c.turning) e->rotate_local(Vec3(0, 0, 1), 0.05f);
      seen->advance(dt);  // written every step
      if (f % 50 == 49) {
        unseen->advance(dt);  // seen now and then
      } else {
        unseen->simulate(dt);
      }
      if (f % 50 != 49) continue;
      SCOPED_TRACE(f);
      ASSERT_EQ(unseen->drawn_count(), seen->drawn_count());
      ASSERT_GT(seen->drawn_count(), 0);
      for (int i = 0; i < seen->drawn_count(); ++i) {
        EXPECT_EQ(unseen->instance_transform(i).basis, seen->instance_transform(i).basis) << i;
        EXPECT_EQ(unseen->instance_transform(i).origin, seen->instance_transform(i).origin) << i;
        EXPECT_EQ(unseen->instance_custom(i), seen->instance_custom(i)) << i;
      }
      for (int i = 0; i < seen->amount; ++i) {
        Vec3 ps, vs, pu, vu;
        const bool ls = seen->particle(i, &ps, &vs), lu = unseen->particle(i, &pu, &vu);
        ASSERT_EQ(ls, lu) << i;
        if (!ls) continue;
        EXPECT_EQ(ps, pu) << i;
        EXPECT_EQ(vs, vu) << i;
      }
    }
  }
}

// A smaller amount drops the slots past it when the next cycle starts; particles that were
// live in them no longer count, so the emitter switched off still empties and goes idle (and
// a one-shot still finishes).
TEST(ParticleEmitter, SmallerAmountForgetsTheDroppedParticles) {
  for (bool one_shot : {false, true}) {
    SCOPED_TRACE(one_shot);
    Emitters s;
    ParticleEmitter* e = s.add(8, 1.0);
    e->one_shot = one_shot;
    e->explosiveness = 1.0f;
    int finished = 0;
    e->finished.connect([&] { ++finished; });
    e->advance(DT);
    ASSERT_EQ(e->alive_count(), 8);
    e->amount = 2;
    if (one_shot) {
      e->set_emitting(true);  // a new cycle of the new amount, the first one's particles live
      e->advance(DT);
    } else {
      for (int f = 0; f < 70; ++f) e->advance(DT);  // into the next cycle
    }
    EXPECT_LE(e->alive_count(), 2);
    e->set_emitting(false);
    for (int f = 0; f < 130; ++f) e->advance(DT);
    EXPECT_EQ(e->alive_count(), 0);
    EXPECT_EQ(e->drawn_count(), 0);
    EXPECT_EQ(finished, one_shot ? 1 : 0);
  }
}

}  // namespace
}  // namespace vx
