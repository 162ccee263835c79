// ExhaustField: the ring of puff slots (initial state, the cursor wrapping onto the oldest),
// the instance layout emit writes, one draw for the whole ring, and the field's clock, which
// counts the tree's simulated steps and not the wall clock.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/clock.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/null_renderer.h"
#include "src/effects/exhaust_field.h"
#include "tests/src/effects/effects_test_util.h"

namespace vx {
namespace {

using fx_test::EffectsWorld;

// What the puff shader draws of a slot at u_now: its life share t in [0, 1) and some colour.
bool drawn(const InstanceData& d, float u_now) {
  const float t = (u_now - d.custom.x) / std::max(d.custom.y, 0.0001f);
  return t >= 0.0f && t < 1.0f && d.color.a > 0.0f;
}
float u_now_of(const ExhaustField& f) { return f.material()->params().get_float("u_now", -1.0f); }

// A field on a hand-set clock that follows the frames, with a camera looking down -Z.
struct FieldRig {
  FieldRig() {
    w.tree.set_clock(&clock);
    w.scene->make_child<Camera>();
    field = w.scene->make_child<ExhaustField>("Exhaust");
    step();
  }
  ~FieldRig() { w.tree.set_clock(nullptr); }
  void step(double dt = 1.0 / 60.0) {
    clock.advance(dt);
    w.tree.advance(dt);
  }
  void run(double seconds) {
    for (int i = 0; i < int(seconds * 60.0 + 0.5); ++i) step();
  }
  ManualClock clock;
  EffectsWorld w;
  ExhaustField* field = nullptr;
};

TEST(ExhaustField, FreshFieldHoldsExpiredSlotsAndDrawsNothing) {
  FieldRig r;
  InstancedMesh* p = r.field->puffs();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->instance_count(), ExhaustField::CAP);
  EXPECT_EQ(p->drawn_count(), ExhaustField::CAP) << "the whole ring is drawn every frame";
  EXPECT_FALSE(p->casts_shadow());
  EXPECT_FLOAT_EQ(p->extra_cull_margin(), 16384.0f);
  ASSERT_TRUE(r.field->material()->has_shader());
  EXPECT_NE(r.field->material()->param("disc"), nullptr);
  r.run(2.0);
  const float now = u_now_of(*r.field);
  EXPECT_NEAR(now, float(r.field->now()), 1e-4f);
  for (int i = 0; i < ExhaustField::CAP; ++i) {
    const InstanceData& d = p->instances()[size_t(i)];
    ASSERT_EQ(d.custom, Vec4(-1000000000.0f, 0.001f, 0.0f, 1.0f)) << i;
    ASSERT_EQ(d.color, Color(0.0f)) << i;
    ASSERT_FALSE(drawn(d, now)) << i;
  }
}

TEST(ExhaustField, EmitWritesTheLayoutAndWrapsOntoTheOldest) {
  FieldRig r;
  const Vec3 pos(1, 2, 3), vel(-4, 5, 60);
  const Color c = rgb(1.0f, 0.6f, 0.2f, 0.8f);
  r.run(0.5);
  r.field->emit(pos, vel, 0.16f, 0.42f, 0.05f, c);
  InstancedMesh* p = r.field->puffs();
  const Transform t = p->instance_transform(0);
  EXPECT_EQ(t.basis[0], vel);
  EXPECT_EQ(t.basis[1], Vec3(0, 1, 0));
  EXPECT_EQ(t.basis[2], Vec3(0, 0, 1));
  EXPECT_EQ(t.origin, pos);
  EXPECT_EQ(p->instance_color(0), c);
  const Vec4 cd = p->instance_custom(0);
  EXPECT_FLOAT_EQ(cd.x, float(r.field->now()));
  EXPECT_EQ(Vec3(cd.y, cd.z, cd.w), Vec3(0.16f, 0.42f, 0.05f));
  EXPECT_TRUE(drawn(p->instances()[0], float(r.field->now())));
  EXPECT_EQ(r.field->cursor(), 1);
  EXPECT_FALSE(drawn(p->instances()[1], float(r.field->now()))) << "nothing else touched";

  // Slot i holds puff i (size i); the 8193rd lands in slot 0.
  for (int i = 1; i <= ExhaustField::CAP; ++i)
    r.field->emit(pos, vel, 1.0f, float(i), 1.0f, c);
  EXPECT_EQ(r.field->cursor(), 1);
  EXPECT_FLOAT_EQ(p->instance_custom(0).z, float(ExhaustField::CAP));
  EXPECT_FLOAT_EQ(p->instance_custom(1).z, 1.0f);
  EXPECT_FLOAT_EQ(p->instance_custom(ExhaustField::CAP - 1).z, float(ExhaustField::CAP - 1));
}

TEST(ExhaustField, WholeRingIsOneDraw) {
  FieldRig r;
  auto* null = r.w.tree.services().provide<Renderer>(r.w.tree, std::make_unique<NullRenderer>(),
                                                     "Renderer");
  for (int i = 0; i < ExhaustField::CAP; ++i)
    r.field->emit(Vec3(float(i % 100), 0, -float(i / 100)), Vec3(0, 0, 5), 2.0f, 0.5f, 1.0f,
                  Color(1.0f));
  r.step();
  ASSERT_TRUE(null->draw(r.w.tree));
  int calls = 0;
  for (const DrawCall& d : static_cast<NullRenderer*>(null)->submissions())
    if (d.instanced == r.field->puffs()) {
      ++calls;
      EXPECT_EQ(d.instance_count, uint32_t(ExhaustField::CAP));
    }
  EXPECT_EQ(calls, 1);
}

TEST(ExhaustField, PuffsAgeOnSimulatedStepsNotTheWallClock) {
  // The wall clock is 40 h on when this scene's field is made, and then leaps and stalls
  // (a loaded machine, a fixed-rate run far faster than real time); the puffs age by the
  // steps the tree ran, so a fixed-rate run draws the same puffs every time.
  ManualClock clock;
  clock.set(40.0 * 3600.0);
  EffectsWorld w;
  w.tree.set_clock(&clock);
  w.tree.advance(1.0 / 60.0);  // some steps before the field exists do not count
  auto* field = w.scene->make_child<ExhaustField>();
  w.tree.advance(1.0 / 60.0);
  EXPECT_NEAR(field->now(), 1.0 / 60.0, 1e-9);
  field->emit(Vec3(0), Vec3(0, 0, 10), 0.16f, 0.4f, 0.05f, Color(1.0f));
  const InstanceData& puff = field->puffs()->instances()[0];
  struct Step {
    int frames;      // 60 Hz frames after the emit
    double leap;     // wall seconds the clock moves meanwhile
    bool visible;
  };
  int frames = 0;
  for (const Step& s : {Step{0, 0.0, true}, Step{5, 3600.0, true}, Step{9, 0.0, true},
                        Step{10, 0.0, false}, Step{30, -5.0, false}}) {
    SCOPED_TRACE(s.frames);
    for (; frames < s.frames; ++frames) w.tree.advance(1.0 / 60.0);
    clock.set(clock.now() + s.leap);
    w.tree.advance(0.0);  // u_now written without a step
    const float now = u_now_of(*field);
    EXPECT_NEAR(now - puff.custom.x, float(s.frames) / 60.0f, 1e-5f);
    EXPECT_EQ(drawn(puff, now), s.visible);
  }
  w.tree.set_clock(nullptr);
}

}  // namespace
}  // namespace vx
