// FireChunk: its timeline over a life of 2 s, drag and glow, the trail sizes, and flying
// without the effects service.
#include "src/effects/fire_chunk.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/material.h"
#include "engine/render/particles.h"
#include "tests/src/effects/effects_test_util.h"

namespace vx {
namespace {

using fx_test::EffectsWorld;

// Steps the chunk until it frees itself, noting the first step at which each stage shows. A stage
// can only be seen at the end of a step, so the times are allowed one step of error.
TEST(FireChunk, TimelineOfATwoSecondLife) {
  EffectsWorld w;
  // Held through a weak handle because the chunk frees itself during the loop; a plain pointer
  // would dangle at the last check.
  Weak<FireChunk> chunk = w.scene->make_child<FireChunk>();
  const Vec3 v0(20.0f, 0.0f, 0.0f);
  chunk->setup(Vec3(0.0f, 5.0f, 0.0f), v0, Vec3(1.0f, 0.5f, 2.0f), 2.0f, false);
  ASSERT_NE(chunk->trail(), nullptr);
  EXPECT_EQ(chunk->trail()->amount, FireChunk::TRAIL_AMOUNT);
  EXPECT_FALSE(chunk->trail()->local_coords);
  EXPECT_EQ(chunk->chunk_material()->emission_energy, FireChunk::HOT_ENERGY);
  for (int i = 0; i < 3; ++i) EXPECT_LE(std::abs(chunk->spin[i]), TAU * 0.6f + 1e-4f);

  const double dt = w.tree.physics_dt();
  double trail_off = -1, shrinking = -1, vanished = -1, freed = -1;
  float min_energy = 10.0f;
  float x_at_1s = 0.0f, speed_at_1s = 0.0f, energy_at_1s = 0.0f;
  for (int step = 1; step <= 200 && freed < 0; ++step) {
    w.tree.advance(dt);
    const double t = step * dt;
    FireChunk* c = chunk.get();
    if (!c) {
      freed = t;
      break;
    }
    // Only sampled while the box shows, so the energy floor is not judged after the box has
    // vanished.
    if (c->box_visible()) min_energy = std::min(min_energy, c->emission_energy());
    if (trail_off < 0 && !c->trail()->is_emitting()) trail_off = t;
    // The threshold sits just under 1 so that rounding in the spinning basis is not taken for
    // shrinking.
    if (shrinking < 0 && glm::length(c->transform().basis[0]) < 0.999f) shrinking = t;
    if (vanished < 0 && !c->box_visible()) vanished = t;
    // Step 60 stands for one second, which assumes a physics step of 1/60 s.
    if (step == 60) {
      x_at_1s = c->position().x;
      speed_at_1s = glm::length(c->velocity);
      energy_at_1s = c->emission_energy();
    }
  }
  EXPECT_NEAR(trail_off, 1.6, dt + 1e-6);
  EXPECT_NEAR(shrinking, 1.7, dt + 1e-6);
  EXPECT_NEAR(vanished, 2.0, dt + 1e-6);
  EXPECT_NEAR(freed, 2.65, dt + 1e-6);
  EXPECT_GE(min_energy, FireChunk::COLD_ENERGY);
  EXPECT_NEAR(energy_at_1s, (3.5f + 0.15f) / 2.0f, 0.05f);
  // Drag 0.35 per second: about e^-0.35 of the speed left after a second.
  EXPECT_NEAR(speed_at_1s, 20.0f * std::exp(-0.35f), 0.1f);
  // With that drag the distance is about 20 (1 - e^-0.35) / 0.35 = 16.9 m; without drag it would
  // be 20 m.
  EXPECT_GT(x_at_1s, 15.0f);
  EXPECT_LT(x_at_1s, 20.0f);
}

TEST(FireChunk, TrailTexturedOnlyWithTheEffectsService) {
  {
    EffectsWorld w;
    FireChunk* c = w.scene->make_child<FireChunk>();
    c->setup(Vec3(0.0f), Vec3(1.0f), Vec3(1.0f), 2.0f, /*low_gpu=*/true);
    EXPECT_EQ(c->trail()->amount, FireChunk::SMALL_TRAIL_AMOUNT);
    auto* m = static_cast<SurfaceMaterial*>(c->trail()->material_override().get());
    EXPECT_EQ(m->albedo_texture, w.effects->soft_disc());
    EXPECT_EQ(m->billboard, BillboardMode::PARTICLE);
    EXPECT_EQ(m->state.blend, BlendMode::ADD);
  }
  // A bare tree with a scene but no Effects: the trail must do without its texture and the chunk
  // must still fly.
  SceneTree tree;
  tree.make_active();
  tree.change_scene(std::make_unique<Node>("Mission"));
  tree.advance(0.0);
  FireChunk* c = tree.current_scene()->make_child<FireChunk>();
  c->setup(Vec3(0.0f), Vec3(10.0f, 0.0f, 0.0f), Vec3(1.0f), 2.0f, false);
  auto* m = static_cast<SurfaceMaterial*>(c->trail()->material_override().get());
  EXPECT_EQ(m->albedo_texture, nullptr);
  for (int i = 0; i < 30; ++i) tree.advance(tree.physics_dt());
  // Half a second from 10 m/s under the same drag covers about 4.6 m.
  EXPECT_GT(c->position().x, 4.0f);
  EXPECT_GT(c->trail()->alive_count(), 0);
}

}  // namespace
}  // namespace vx
