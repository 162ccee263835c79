/*
 * Checks the shared effects helpers: how particle counts shrink by tier, which shader file a tier
 * gets, how emitters and jets are put together, and which meshes, materials, ramps and textures
 * are reused. Touch mode is read through the active tree and low end is a static flag, so tests
 * that depend on either build an FxTree first. Cached objects are compared by pointer, where
 * equality means the same object was handed out again. Timed effects are added to the scene and
 * stepped past their end.
 */
#include "src/effects/fx/fx.h"

#include <gtest/gtest.h>

#include "engine/render/light.h"
#include "engine/render/shader.h"
#include "tests/src/effects/fx/fx_test_util.h"

namespace vx {
namespace {

using fx_test::FxTree;

// Unit columns at right angles would also fit a mirrored basis; only the determinant of +1 rules
// that out.
void expect_orthonormal(const Mat3& m) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(glm::length(m[i]), 1.0f, 1e-5f) << "axis " << i;
    for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(glm::dot(m[i], m[j]), 0.0f, 1e-5f);
  }
  EXPECT_NEAR(glm::determinant(m), 1.0f, 1e-5f);  // right-handed
}

// Touch keeps 0.3 of the amount and low end 0.45. With both set the factors do not multiply: 10
// gives 3, where 0.3 x 0.45 would leave 1. A request for 0 still yields one particle.
TEST(Fx, BurstCountFallsOnTouchAndLowEndButNeverBelowOne) {
  struct Case {
    int amount;
    bool touch, low_end;
    int want;
  } cases[] = {
      {1, true, false, 1},    // 0.3 rounds to 0, held at 1
      {5, true, false, 2},    // 1.5 rounds away from zero
      {14, false, true, 6},   // 6.3
      {14, false, false, 14},
      {10, true, true, 3},    // touch wins over low end
      {0, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    FxTree t(c.touch, c.low_end);
    EXPECT_EQ(Fx::burst_count(c.amount), c.want);
    // The emitter scales the amount itself, so callers pass the full count; scaling it beforehand
    // would shrink it twice.
    EXPECT_EQ(Fx::burst(c.amount, 1.0, 1, 2)->amount, c.want);
  }
}

TEST(Fx, MobileNeedsATreeWithAnActiveTouchService) {
  {
    FxTree t(true);
    EXPECT_TRUE(Fx::mobile());
    t.set_touch(false);
    EXPECT_FALSE(Fx::mobile());  // asked afresh every call
  }
  // An active tree without a Touch service counts as not mobile and must not fail.
  SceneTree bare;
  bare.make_active();
  EXPECT_FALSE(Fx::mobile());
}

TEST(Fx, TierShaderTakesTheTwinOnTouchAndCachesEachMode) {
  FxTree t(true);
  // No twin for the fire particle: the shader itself, also on touch.
  size_t before = Fx::cache_size();
  // The count was taken before this first lookup, so the check on it below holds only if neither
  // mode of this path was cached yet.
  auto fire_touch = Fx::tier_shader("shaders/fx/fire_particle");
  ASSERT_TRUE(fire_touch);
  EXPECT_EQ(fire_touch->path(), "shaders/fx/fire_particle.glsl");
  // A repeated lookup in the same mode returns the stored shader and adds no entry.
  EXPECT_EQ(Fx::tier_shader("shaders/fx/fire_particle"), fire_touch);
  t.set_touch(false);
  auto fire_full = Fx::tier_shader("shaders/fx/fire_particle");
  // The two modes have separate cache keys but share one shader object, as both resolve to the
  // same file.
  EXPECT_EQ(fire_full, fire_touch);
  EXPECT_EQ(Fx::cache_size(), before + 2) << "one entry per path and touch mode";

  // The sky has a twin: each mode gives its own file.
  t.set_touch(true);
  EXPECT_EQ(Fx::tier_shader("shaders/skybox")->path(), "shaders/mobile/skybox.glsl");
  t.set_touch(false);
  EXPECT_EQ(Fx::tier_shader("shaders/skybox")->path(), "shaders/skybox.glsl");
  // A path with no file gives null, so callers have to check the result.
  EXPECT_FALSE(Fx::tier_shader("shaders/fx/no_such_shader"));
}

TEST(Fx, BasesAreOrthonormalAlongTheirAxisAlsoAtThePoles) {
  // The list holds both vertical poles, where a cross product with the up axis would vanish, and
  // vectors that are not of unit length, which the helpers must normalise themselves.
  for (Vec3 v : {Vec3(0, 1, 0), Vec3(0, -1, 0), Vec3(3, 0, 0), Vec3(0.2f, -2, 5), Vec3(0, 0, -1)}) {
    SCOPED_TRACE(testing::Message() << v.x << "," << v.y << "," << v.z);
    Mat3 y = Fx::basis_with_y(v);
    expect_orthonormal(y);
    EXPECT_NEAR(glm::length(y[1] - glm::normalize(v)), 0.0f, 1e-5f);
    Mat3 z = Fx::basis_with_z(v);
    expect_orthonormal(z);
    EXPECT_NEAR(glm::length(z[2] - glm::normalize(v)), 0.0f, 1e-5f);
  }
  // The (1, 0, 0) fallback at the pole: X = Y x (1, 0, 0).
  EXPECT_NEAR(glm::length(Fx::basis_with_y(Vec3(0, 1, 0))[0] - Vec3(0, 0, -1)), 0.0f, 1e-6f);
}

TEST(Fx, RandDirIsAlwaysAUnitVector) {
  FxTree t;
  // ASSERT stops at the first bad direction instead of reporting thousands.
  for (int i = 0; i < 5000; ++i) ASSERT_NEAR(glm::length(Fx::rand_dir()), 1.0f, 1e-5f);
}

TEST(Fx, BurstCarriesItsOptionsOntoTheEmitter) {
  FxTree t;
  auto plain = Fx::burst(10, 1.5, 2, 4);
  EXPECT_EQ(plain->mesh(), Fx::flame_quad());
  // Without a material option none is set; the mesh does have a default.
  EXPECT_FALSE(plain->material_override());
  EXPECT_TRUE(plain->one_shot);
  EXPECT_FLOAT_EQ(plain->explosiveness, 0.95f);
  EXPECT_FLOAT_EQ(plain->spread, 180.0f);
  EXPECT_EQ(plain->gravity, Vec3(0.0f));
  EXPECT_EQ(plain->direction, Vec3(0, 1, 0));
  EXPECT_EQ(plain->emission_shape, EmissionShape::POINT);
  EXPECT_FALSE(plain->local_coords);
  EXPECT_FALSE(plain->casts_shadow());
  // The emitter comes back unparented and owned by the caller, who has to add it to a scene.
  EXPECT_FALSE(plain->parent());
  EXPECT_FLOAT_EQ(plain->angle_min, -180.0f);
  EXPECT_FLOAT_EQ(plain->angle_max, 180.0f);
  EXPECT_FALSE(plain->color_ramp);
  EXPECT_FALSE(plain->scale_curve);

  BurstOptions o;
  o.one_shot = false;
  o.explosiveness = 0.0f;
  o.mesh = Fx::spark_mesh();
  o.material = Fx::spark_mat();
  o.damping = 2.0f;
  o.emission_radius = 0.8f;
  o.align_y = true;
  o.color_ramp = Fx::spark_ramp();
  o.scale_curve = Fx::curve_tex({Vec2(0, 1.4f), Vec2(1, 0.3f)});
  auto e = Fx::burst(10, 0.7, 3, 9, o);
  EXPECT_FALSE(e->one_shot);
  EXPECT_EQ(e->mesh(), Fx::spark_mesh());
  EXPECT_EQ(e->material_override(), Fx::spark_mat());
  EXPECT_FLOAT_EQ(e->damping_min, 2.0f);
  // One damping value becomes a range whose top is 1.6 times the value: 2.0 gives 2.0 to 3.2.
  EXPECT_FLOAT_EQ(e->damping_max, 3.2f);
  // A radius above zero switches the shape from a point to a sphere.
  EXPECT_EQ(e->emission_shape, EmissionShape::SPHERE);
  EXPECT_FLOAT_EQ(e->emission_sphere_radius, 0.8f);
  EXPECT_TRUE(e->align_y);
  ASSERT_TRUE(e->color_ramp);
  EXPECT_EQ(e->color_ramp->stops.size(), 3u);
  ASSERT_TRUE(e->scale_curve);
  // Half way between the two points: (1.4 + 0.3) / 2 = 0.85.
  EXPECT_NEAR(e->scale_curve->sample(0.5f), 0.85f, 1e-5f);
  EXPECT_FLOAT_EQ(e->velocity_min, 3.0f);
  EXPECT_FLOAT_EQ(e->velocity_max, 9.0f);
  EXPECT_DOUBLE_EQ(e->lifetime, 0.7);
}

TEST(Fx, MoltenJetAsksForItsCountsAndFreesItselfAfterFourSeconds) {
  FxTree t;
  Vec3 dir = glm::normalize(Vec3(1, 2, -1));
  auto jet = Fx::molten_jet(dir, 0.5f);
  // The jet's local Y axis is turned onto the direction, the same convention as basis_with_y.
  EXPECT_NEAR(glm::length(jet->basis()[1] - dir), 0.0f, 1e-5f);
  auto* drops = jet->find<ParticleEmitter>("Droplets");
  auto* embers = jet->find<ParticleEmitter>("Embers");
  auto* sparks = jet->find<ParticleEmitter>("Sparks");
  auto* light = jet->find<PointLight>("Light");
  ASSERT_TRUE(drops && embers && sparks && light);
  EXPECT_EQ(drops->amount, 14);
  EXPECT_EQ(embers->amount, 10);
  EXPECT_EQ(sparks->amount, 6);
  EXPECT_FLOAT_EQ(drops->velocity_max, 15.0f);
  EXPECT_FLOAT_EQ(light->energy, 3.0f);
  EXPECT_FLOAT_EQ(light->range, 6.0f);
  EXPECT_EQ(sparks->material_override(), Fx::spark_mat());
  EXPECT_TRUE(sparks->align_y);

  // Taken before the move below, which leaves jet empty. The node itself stays where it is, so the
  // handles remain valid under the scene's ownership.
  Weak<WorldNode> held(jet.get());
  Weak<PointLight> wl(light);
  t.scene->add_child(std::move(jet));
  // The light is part way through its fade at 0.25 s and fully out at 0.6 s.
  t.run(0.25);
  EXPECT_GT(wl->energy, 0.0f);
  EXPECT_LT(wl->energy, 3.0f);
  t.run(0.35);
  EXPECT_FLOAT_EQ(wl->energy, 0.0f);
  // Brings the total to 3.9 s; the last run ends at 4.1 s, past the four-second life.
  t.run(3.3);
  EXPECT_TRUE(held.is_alive());
  t.run(0.2);
  EXPECT_FALSE(held.is_alive());
}

TEST(Fx, MoltenJetHasNoLightOnTouch) {
  FxTree t(true);
  auto jet = Fx::molten_jet(Vec3(0, 0, 1), 0.5f);
  // On touch the light node is not made at all, so code that looks it up must accept null.
  EXPECT_FALSE(jet->find_path("Light"));
  EXPECT_EQ(jet->find<ParticleEmitter>("Droplets")->amount, 4);  // 14 x 0.3 = 4.2
}

TEST(Fx, SoftDotFadesFromTheCentreAndIsCachedPerSize) {
  auto dot = Fx::soft_dot(64);
  ASSERT_EQ(dot->width(), 64);
  ASSERT_EQ(dot->height(), 64);
  // Rows of four-byte RGBA pixels; the last byte is the alpha, so the centre (32, 32) reads byte
  // (32 x 64 + 32) x 4 + 3 = 8323.
  auto alpha = [&](int x, int y) { return dot->bytes()[(size_t(y) * 64 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(32, 32), 255);
  // The corner lies about 1.41 radii out, beyond the edge, and must clamp to 0 and not wrap round
  // to a large byte.
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(0, 32), 0);  // d = 1 exactly at the edge
  // Half way out: a = 0.5, alpha 0.25.
  EXPECT_NEAR(alpha(48, 32), 0.25 * 255, 1.0);
  // Even the fully transparent corner is white, so filtering across the edge brings in no dark
  // fringe.
  EXPECT_EQ(dot->bytes()[0], 255);  // white
  EXPECT_EQ(Fx::soft_dot(64), dot);
  EXPECT_NE(Fx::soft_dot(128), dot);
  EXPECT_EQ(Fx::soft_dot(128)->width(), 128);
}

TEST(Fx, ScorchTexturesBurnInTheMiddleAndDifferPerVariant) {
  auto alb = Fx::scorch_albedo(0);
  auto emi = Fx::scorch_emission(0);
  ASSERT_EQ(alb->width(), 128);
  ASSERT_EQ(emi->height(), 128);
  auto px = [](const std::shared_ptr<Texture>& t, int x, int y, int c) {
    return int(t->bytes()[(size_t(y) * 128 + x) * 4 + c]);
  };
  EXPECT_EQ(px(alb, 64, 64, 3), 255);  // soot is opaque at the middle
  EXPECT_EQ(px(alb, 0, 0, 3), 0);      // and gone at the corner (v >= 1.14)
  EXPECT_LT(px(alb, 64, 64, 0), 20);   // dark
  EXPECT_GT(px(emi, 64, 64, 0), 200);  // hot core
  EXPECT_EQ(px(emi, 0, 0, 3), 0);
  EXPECT_EQ(Fx::scorch_albedo(0), alb);
  // Compares the pixels, because two separate textures with the same picture would already differ
  // as pointers.
  EXPECT_NE(Fx::scorch_albedo(1)->bytes(), alb->bytes());
  EXPECT_NE(Fx::scorch_emission(4)->bytes(), emi->bytes());
}

TEST(Fx, SharedObjectsAreBuiltOnceAndTintedRampsKeyOnTheExactColour) {
  EXPECT_EQ(Fx::droplet_mesh(), Fx::droplet_mesh());
  EXPECT_EQ(Fx::flame_mat(), Fx::flame_mat());
  // The glare material uses the cached 128-pixel dot and does not build its own.
  EXPECT_EQ(Fx::glare_mat()->albedo_texture, Fx::soft_dot(128));
  EXPECT_EQ(Fx::glare_mat()->billboard, BillboardMode::ENABLED);
  EXPECT_EQ(Fx::spark_mat()->state.blend, BlendMode::ADD);
  EXPECT_TRUE(Fx::ember_mat()->has_shader());
  EXPECT_TRUE(Fx::smoke_mat()->has_shader());
  EXPECT_TRUE(Fx::droplet_mat()->has_shader());
  EXPECT_EQ(Fx::droplet_mesh()->bounds().size.y, 0.07f);

  auto a = Fx::tinted_ember_ramp(rgb(1.5f, 0.5f, 0.1f));
  // The key is the exact float colour, so only an identical tint finds the stored ramp.
  EXPECT_EQ(Fx::tinted_ember_ramp(rgb(1.5f, 0.5f, 0.1f)), a);
  // Bright tints above 1 stay apart (a clamped key would merge them).
  auto b = Fx::tinted_ember_ramp(rgb(1.35f, 0.5f, 0.1f));
  EXPECT_NE(a, b);
  ASSERT_EQ(a->stops.size(), 4u);
  EXPECT_EQ(a->stops[1].color, rgb(1.5f, 0.5f, 0.1f));
  // The third stop is the tint at 0.35 strength: 1.5 x 0.35 = 0.525.
  EXPECT_NEAR(a->stops[2].color.r, 0.525f, 1e-6f);
  EXPECT_FLOAT_EQ(a->stops[2].color.a, 0.5f);
  EXPECT_EQ(a->stops[3].color, rgb(0, 0, 0, 0));

  auto r = Fx::ramp({0.0f, 1.0f}, {rgb(1, 0, 0), rgb(0, 0, 1)});
  // Each call builds a new ramp even for equal stops, so callers that need one every frame should
  // keep it.
  EXPECT_NE(Fx::ramp({0.0f, 1.0f}, {rgb(1, 0, 0), rgb(0, 0, 1)}), r);  // not cached
  EXPECT_NEAR(r->sample(0.5f).r, 0.5f, 1e-5f);
}

}  // namespace
}  // namespace vx
