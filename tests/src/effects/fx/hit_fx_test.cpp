// Hit effects: what a hit of each size asks for, the decal and the low-end quad, their fading,
// and the mark outliving its burst. Headless.
#include "src/effects/fx/hit_fx.h"

#include <gtest/gtest.h>

#include "engine/render/decal.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/particles.h"
#include "tests/src/effects/fx/fx_test_util.h"

namespace vx {
namespace {

using fx_test::FxTree;

// The ship sits 20 m down -Z, so a hit point in world space differs from the same point in the
// ship's own space. scorch_scale is static and would leak into the next scene, so the destructor
// puts it back to 1; the base destructor then resets the low-end switch.
struct HitScene : FxTree {
  explicit HitScene(bool touch = false, bool low_end = false) : FxTree(touch, low_end) {
    ship = scene->make_child<WorldNode>("Ship");
    ship->set_position(Vec3(0, 0, -20));
  }
  ~HitScene() { HitFx::scorch_scale = 1.0f; }
  // Matches by prefix, so siblings whose names carry a suffix are counted together. Looks at
  // direct children and skips nodes already waiting to be freed.
  int count(const char* name) const {
    int n = 0;
    for (const auto& c : ship->children()) n += c->name().rfind(name, 0) == 0 && !c->is_freeing();
    return n;
  }
  WorldNode* ship = nullptr;
};

// The rows fit 10 droplets and 9 sparks per unit of scale, rounded and held within 4 to 64 and 3
// to 56: a scale of 0.5 gives 5 and 4.5, so 5 and 5, while 8 would give 80 and 72, so 64 and 56.
// Touch lowers the largest blob count from 12 to 6.
TEST(HitFx, CountsAskedForByScorchScale) {
  struct Case {
    float scale;
    bool touch;
    int blobs, droplets, sparks;
  } cases[] = {{0.5f, false, 1, 5, 5},   {8.0f, false, 12, 64, 56}, {8.0f, true, 6, 64, 56},
               {0.2f, false, 1, 4, 3},   {1.0f, false, 2, 10, 9},   {20.0f, false, 12, 64, 56}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << (c.touch ? " touch" : ""));
    HitFx::Counts k = HitFx::counts(c.scale, c.touch);
    EXPECT_EQ(k.blobs, c.blobs);
    EXPECT_EQ(k.droplets, c.droplets);
    EXPECT_EQ(k.sparks, c.sparks);
    // What laser_hit really makes: blobs as nodes; on a desktop the burst keeps its amounts.
    HitScene s(c.touch);
    // Set inside the loop, because the previous scene's destructor has just put the scale back to
    // 1.
    HitFx::scorch_scale = c.scale;
    HitFx::laser_hit(s.ship, Vec3(0, 1, -20), Vec3(0, 1, 0));
    EXPECT_EQ(s.count("Blob"), c.blobs);
    auto* burst = static_cast<WorldNode*>(s.ship->find_child("HitBurst"));
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->find_child("Light") != nullptr, !c.touch);
    // On touch the burst thins its emitters once more, so their amounts no longer equal the
    // counts.
    if (!c.touch) {
      EXPECT_EQ(static_cast<ParticleEmitter*>(burst->find_child("Droplets"))->amount, c.droplets);
      EXPECT_EQ(static_cast<ParticleEmitter*>(burst->find_child("Sparks"))->amount, c.sparks);
    }
  }
}

TEST(HitFx, DecalSizeFollowsTheScaleWithAFixedDepthAndFacesTheNormal) {
  HitScene s;
  HitFx::scorch_scale = 0.2f;
  const Vec3 n = normalized(Vec3(1, 1, 0));
  // Forty hits, because the size may differ from hit to hit; the bounds below are 1.5 and 2.4
  // times the scale of 0.2.
  for (int i = 0; i < 40; ++i) {
    auto* d = dynamic_cast<Decal*>(HitFx::laser_hit(s.ship, Vec3(1, 1, -20), n));
    ASSERT_NE(d, nullptr) << "the full renderer gets a decal";
    EXPECT_GE(d->extent.x, 0.3f - 1e-5f);
    EXPECT_LE(d->extent.x, 0.48f + 1e-5f);
    EXPECT_FLOAT_EQ(d->extent.z, d->extent.x);
    // Twice the width is at most 0.96 here, so the depth rests on its 3 m minimum.
    EXPECT_FLOAT_EQ(d->extent.y, 3.0f);
    EXPECT_NEAR(glm::dot(normalized(d->world_transform().basis[1]), n), 1.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(d->world_position(), Vec3(1, 1, -20)), 0.0f, 1e-4f);
    EXPECT_EQ(d->parent(), s.ship);
  }
  HitFx::scorch_scale = 4.0f;
  auto* big = dynamic_cast<Decal*>(HitFx::laser_hit(s.ship, Vec3(1, 1, -20), n));
  EXPECT_FLOAT_EQ(big->extent.y, 2.0f * big->extent.x) << "deeper than 3 m once wide";
}

TEST(HitFx, MarkGlowFadesAndTheMarkOutlivesItsBurst) {
  struct Case {
    bool low_end;
    float start;
    double fade;
  } cases[] = {{false, 13.0f, 3.2}, {true, 7.0f, 2.8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.low_end ? "low end: a quad" : "full: a decal");
    HitScene s(false, c.low_end);
    WorldNode* mark = HitFx::laser_hit(s.ship, Vec3(0, 1, -20), Vec3(0, 1, 0));
    ASSERT_NE(mark, nullptr);
    // The glow lives in the decal itself or, for the quad, in its override material. Reading it
    // through one lambda lets both renderers share the checks below.
    auto energy = [&]() -> float {
      if (auto* d = dynamic_cast<Decal*>(mark)) return d->emission_energy;
      auto* q = dynamic_cast<MeshNode*>(mark);
      return static_cast<SurfaceMaterial*>(q->material_override().get())->emission_energy;
    };
    EXPECT_EQ(dynamic_cast<Decal*>(mark) == nullptr, c.low_end);
    if (c.low_end) {
      auto* q = static_cast<MeshNode*>(mark);
      auto* m = static_cast<SurfaceMaterial*>(q->material_override().get());
      EXPECT_EQ(m->state.blend, BlendMode::ALPHA);
      EXPECT_EQ(m->state.cull, CullMode::NONE);
      EXPECT_NEAR(q->world_position().y, 1.03f, 1e-4f) << "lifted off the hull";
      EXPECT_NEAR(glm::dot(normalized(q->world_transform().basis[2]), UP), 1.0f, 1e-4f);
    }
    EXPECT_FLOAT_EQ(energy(), c.start);
    // With a cubic ease-out, 0.5 s of 3.2 s leaves 0.844 cubed, about 0.60 of the glow, and 0.5 s
    // of 2.8 s leaves about 0.55. A linear fade would leave 0.84 and 0.82 and fail the 0.75 limit.
    s.run(0.5);
    EXPECT_LT(energy(), c.start * 0.75f) << "cubic ease-out: fast at first";
    EXPECT_GT(energy(), 0.0f);
    // Brings the total to BURST_TIME + 0.05 s, just past the burst's end.
    s.run(HitFx::BURST_TIME - 0.5 + 0.05);
    EXPECT_EQ(s.count("HitBurst"), 0) << "the holder goes after 2 s";
    EXPECT_EQ(s.count("Scorch"), 1) << "the mark stays";
    EXPECT_GE(s.count("Blob"), 1) << "cold blobs stay";
    s.run(c.fade);
    EXPECT_NEAR(energy(), 0.0f, 1e-4f);
    EXPECT_EQ(s.count("Scorch"), 1);
  }
  EXPECT_EQ(HitFx::laser_hit(nullptr, Vec3(0.0f), UP), nullptr);
  ASSERT_NE(HitFx::blob_material(), nullptr);
  EXPECT_TRUE(HitFx::blob_material()->has_shader()) << "shaders/fx/cooling_blob";
}

}  // namespace
}  // namespace vx
