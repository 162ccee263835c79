/*
 * Enters one explosion after another into fresh, seeded trees and compares what each planned with
 * what it put into the scene. Settings such as scale, intensity, detail and palette are given
 * before the node enters the tree, because entering is when it rolls its plan and builds its
 * children. The tests then read the plan, count the children shown, look into single emitters and
 * lights, or run frames to see delays, drift and the end. Where a count is random, a range of
 * seeds is tried and bounds are checked for each roll.
 */
#include "src/effects/fx/ship_explosion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/render/light.h"
#include "engine/render/mesh_node.h"
#include "engine/render/particles.h"
#include "tests/src/effects/fx/fx_test_util.h"

namespace vx {
namespace {

using fx_test::FxTree;
using Cloud = ShipExplosion::Plan::Cloud;

// Tests fill this by position, as in {0.7f, 1.0f, 1.0f, false, false, seed}, so the order of the
// fields matters and a new one belongs at the end.
struct Boom {
  float scale = 1.0f, intensity = 1.0f, detail = 1.0f;
  bool touch = false, low_end = false;
  uint64_t seed = 1;
};

// An explosion entered into a fresh tree (seeded, so each seed is one repeatable roll).
struct Exploded : FxTree {
  explicit Exploded(const Boom& b) : FxTree(b.touch, b.low_end) {
    // Must come before add_child: entering the tree draws from this generator, and a later seed
    // would leave the roll unrepeatable.
    tree.rng().seed_with(b.seed);
    auto e = std::make_unique<ShipExplosion>();
    e->blast_scale = b.scale;
    e->intensity = b.intensity;
    e->detail = b.detail;
    x = scene->add_child(std::move(e));
  }
  // Shown children of that name: an ended element is hidden and kept for the next use.
  int named(std::string_view prefix) const {
    // Prefix matching gathers the numbered siblings of a layer. "Embers" does not catch
    // "EmberLight", since the names part at the sixth letter.
    int n = 0;
    for (const auto& c : x->children()) {
      auto* w = dynamic_cast<WorldNode*>(c.get());
      n += c->name().rfind(prefix, 0) == 0 && w && w->is_visible();
    }
    return n;
  }
  // Owned by the tree and gone once the explosion ends, so a test that runs to the end watches it
  // through a Weak.
  ShipExplosion* x;
};

// The rows fit D = scale^1.7 held within 0.16 and 2.2, and P = 1 / sqrt(detail): 0.4^1.7 is about
// 0.21, 0.2^1.7 would be 0.065 and is raised to 0.16, and a detail of 0.1 gives 3.162.
TEST(ShipExplosion, SizeAndDurationFactors) {
  struct Case {
    float scale, detail, D, P;
  } cases[] = {
      {0.4f, 1.0f, 0.2104f, 1.0f},   // the smallest ship
      {1.0f, 1.0f, 1.0f, 1.0f},
      {0.2f, 1.0f, 0.16f, 1.0f},     // D's floor
      {2.0f, 1.0f, 2.2f, 1.0f},      // D's ceiling (2^1.7 = 3.25)
      {1.0f, 0.1f, 1.0f, 3.1623f},   // far away: drawn 3.16 times larger
      {1.0f, 0.01f, 1.0f, 4.4721f},  // detail held at 0.05 for P
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " " << c.detail);
    Exploded e({c.scale, 1.0f, c.detail});
    EXPECT_NEAR(e.x->duration_factor(), c.D, 1e-3f);
    EXPECT_NEAR(e.x->size_factor(), c.P, 1e-3f);
  }
}

TEST(ShipExplosion, SmallestShipGetsOnlyTheBaseLayersAndIsGoneAfterElevenD) {
  Exploded e({0.4f});
  for (const char* base : {"Flash", "EmberLight", "Glare", "GodRays", "Fireball", "ShockRing",
                           "Droplets", "Sparks"})
    EXPECT_GE(e.named(base), 1) << base;
  for (const char* extra : {"HeatWave", "Smoke", "FireElements", "Embers", "Ash", "Jet"})
    EXPECT_EQ(e.named(extra), 0) << extra;
  // A reference into the explosion itself, so the plan is read before the run below frees it.
  const auto& p = e.x->plan();
  EXPECT_EQ(p.cloud, Cloud::NONE);
  EXPECT_EQ(p.plasma, 0);
  EXPECT_FALSE(p.heat_wave);
  EXPECT_EQ(p.droplets, 62);  // C(40 + 22)
  EXPECT_EQ(p.sparks, 44);
  EXPECT_EQ(e.x->find<ParticleEmitter>("Droplets")->amount, 62);

  Weak<ShipExplosion> w(e.x);
  double life = 11.0 * e.x->duration_factor();  // about 2.3 s
  // Stops 0.05 s short of the end, three frames at 60 a second, and then goes as far past it, so
  // rounding to whole frames cannot decide the result.
  e.run(life - 0.05);
  EXPECT_TRUE(w.is_alive());
  e.run(0.1);
  EXPECT_FALSE(w.is_alive());
}

TEST(ShipExplosion, MidSizedShipRollsACloudAndGetsEmbersButNoPlasma) {
  // The cloud is a random choice, so 30 fixed seeds are rolled and the kinds collected; the set
  // reaches 3 when every kind has come up.
  std::set<Cloud> seen;
  for (uint64_t seed = 1; seed <= 30; ++seed) {
    Exploded e({0.7f, 1.0f, 1.0f, false, false, seed});
    const auto& p = e.x->plan();
    seen.insert(p.cloud);
    EXPECT_EQ(p.embers, 88);
    EXPECT_EQ(e.named("Embers"), 1);
    EXPECT_EQ(p.plasma + p.ash + p.jets, 0);
    EXPECT_EQ(e.named("Ash") + e.named("Jet"), 0);
    EXPECT_FALSE(p.heat_wave);  // S below 0.9
    if (p.cloud == Cloud::SMOKE) {
      EXPECT_EQ(e.named("Smoke"), p.smoke_puffs);
      EXPECT_GE(p.smoke_puffs, 1);
      EXPECT_LE(p.smoke_puffs, 3);  // (1 + 1.3) x at most 1.5, rounded
    }
    if (p.cloud == Cloud::FIRE) {
      EXPECT_EQ(p.fire_elements, 14);
    }
  }
  EXPECT_EQ(seen.size(), 3u) << "none, smoke and fire all come up";
}

TEST(ShipExplosion, BigShipAddsHeatWavePlasmaAshAndJets) {
  // The number of jets varies from roll to roll, so the upper bound holds for each seed while the
  // lower one is asked of the best of them.
  int most_jets = 0;
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    Exploded e({1.0f, 1.0f, 1.0f, false, false, seed});
    const auto& p = e.x->plan();
    EXPECT_TRUE(p.heat_wave);
    EXPECT_EQ(e.named("HeatWave"), 1);
    EXPECT_EQ(p.plasma, 2);  // C(1.6)
    EXPECT_EQ(p.ash, 32);
    EXPECT_EQ(e.named("Ash"), 1);
    EXPECT_EQ(e.named("Jet"), p.jets);
    EXPECT_LE(p.jets, 3);
    // The random part makes this 4.4 to 5.4 before rounding, hence 4 or 5.
    EXPECT_GE(p.fireballs, 4);  // C(1 + 2.2 + 1.2 + [0, 1))
    EXPECT_LE(p.fireballs, 5);
    most_jets = std::max(most_jets, p.jets);
  }
  EXPECT_GE(most_jets, 2);
  // The low-end renderer drops the heat wave.
  Exploded low({1.0f, 1.0f, 1.0f, false, true});
  EXPECT_FALSE(low.x->plan().heat_wave);
}

TEST(ShipExplosion, DelayedFireballsAndPlasmaAllStartWithinTheirWindows) {
  Exploded e({1.0f});
  const auto& p = e.x->plan();
  EXPECT_EQ(e.named("Fireball"), 1);  // only the first at once
  e.run(1.55);  // every delay (up to 1.5 D, plasma 0.5 D) is over; none has ended (>= 1.7 D)
  // Plasma balls carry the Fireball name too, so the count shown is the sum of both.
  EXPECT_EQ(e.named("Fireball"), p.fireballs + p.plasma);
  // 4.55 s in total is well short of the 11 s after which the explosion frees itself, so its
  // children can still be counted.
  e.run(3.0);
  EXPECT_EQ(e.named("Fireball"), 0) << "each hides when its progress ends";
}

// Counts are multiplied by detail and rounded, but the base layers, embers, ash and plasma keep at
// least one element. Heat wave and jets are left out altogether this far away.
TEST(ShipExplosion, FarAwayExplosionThinsEveryLayerButNeverToZero) {
  Exploded e({1.0f, 1.0f, 0.1f});
  const auto& p = e.x->plan();
  EXPECT_EQ(p.droplets, 6);   // 62 x 0.1
  EXPECT_EQ(p.sparks, 4);     // 4.4
  EXPECT_EQ(p.embers, 9);     // 8.8
  EXPECT_EQ(p.ash, 3);        // 3.2
  EXPECT_EQ(p.plasma, 1);     // 0.16, held at 1
  EXPECT_EQ(p.fireballs, 1);  // 0.44 to 0.54, held at 1
  EXPECT_FALSE(p.heat_wave);
  EXPECT_EQ(p.jets, 0);
  EXPECT_EQ(e.named("Jet"), 0);
  EXPECT_NEAR(e.x->size_factor(), 3.162f, 1e-3f);
  // Drawn larger: the sparks' scale is 0.8 M to 1.6 M with M = max(S, 0.6) x P.
  EXPECT_NEAR(e.x->find<ParticleEmitter>("Sparks")->scale_min, 0.8f * 3.1623f, 1e-3f);

  // Between 0.5 and 0.6: jets yes, heat wave no.
  Exploded mid({1.0f, 1.7f, 0.55f});
  EXPECT_FALSE(mid.x->plan().heat_wave);
}

TEST(ShipExplosion, TouchLowersDetailButKeepsTheHeatWave) {
  Exploded e({1.0f, 1.0f, 1.0f, true});
  EXPECT_FLOAT_EQ(e.x->detail, 0.65f);
  // The lowered detail of 0.65 is still enough for the heat wave, while 0.55 in the test above is
  // not.
  EXPECT_TRUE(e.x->plan().heat_wave);
  EXPECT_EQ(e.x->plan().droplets, 40);  // C(62) at 0.65 = 40.3
  // burst takes its own touch factor on top: 40 x 0.3.
  EXPECT_EQ(e.x->find<ParticleEmitter>("Droplets")->amount, 12);
}

// A single roll may fall below the cap, so the most of 40 seeds is taken; testing for equality
// shows that the cap is reached and never passed.
TEST(ShipExplosion, IntensityCapsTheJets) {
  int most_low = 0, most_high = 0;
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    // The temporary explosion and its tree live until the end of the full statement, so the plan
    // is still valid while its jets are compared and copied out.
    most_low = std::max(most_low, Exploded({1.0f, 0.3f, 1.0f, false, false, seed}).x->plan().jets);
    most_high = std::max(most_high, Exploded({1.0f, 1.7f, 1.0f, false, false, seed}).x->plan().jets);
  }
  EXPECT_EQ(most_low, 1);  // 0.75 rounded
  EXPECT_EQ(most_high, 3);
}

// A draw below 0.62 gives the first palette, below 0.87 the second and from there on the third:
// shares of 62, 25 and 13 %. The values tested sit on both sides of each limit, and the limit
// itself belongs to the upper palette.
TEST(ShipExplosion, PalettesGivenStayAndDrawnOnesFollowTheShares) {
  EXPECT_EQ(ShipExplosion::palette_for(0.61).tint, rgb(1.0f, 0.45f, 0.06f));
  EXPECT_EQ(ShipExplosion::palette_for(0.62).tint, rgb(0.35f, 0.6f, 1.5f));
  EXPECT_EQ(ShipExplosion::palette_for(0.8699).light, rgb(0.45f, 0.65f, 1.0f));
  EXPECT_EQ(ShipExplosion::palette_for(0.87).wave, rgb(0.55f, 1.25f, 0.8f));

  FxTree t;
  // Three clearly different colours, so a tint, light or wave used in the wrong place would show.
  FxPalette mine{rgb(0.2f, 0.9f, 0.3f), rgb(0.9f, 0.1f, 0.1f), rgb(0.1f, 0.1f, 0.9f)};
  auto x = std::make_unique<ShipExplosion>();
  x->palette = mine;
  ShipExplosion* e = t.scene->add_child(std::move(x));
  EXPECT_EQ(e->palette->tint, mine.tint);
  EXPECT_EQ(e->find<PointLight>("EmberLight")->color, mine.light);
  auto* ring = e->find<MeshNode>("ShockRing");
  auto* ring_mat = dynamic_cast<GlslMaterial*>(ring->material_override().get());
  EXPECT_EQ(ring_mat->params().get_vec4("tint"), mine.wave);
  // The flash is the light colour moved 40 % toward white.
  EXPECT_NEAR(e->find<PointLight>("Flash")->color.g, 0.1f + 0.9f * 0.4f, 1e-5f);

  // Without a palette of its own the explosion draws one on entering the tree. The red of the tint
  // is enough to tell the three apart.
  auto drawn = std::make_unique<ShipExplosion>();
  ShipExplosion* d = t.scene->add_child(std::move(drawn));
  ASSERT_TRUE(d->palette);
  std::set<float> tints = {1.0f, 0.35f, 0.45f};
  EXPECT_TRUE(tints.count(d->palette->tint.r));
}

TEST(ShipExplosion, DriftsWithTheWreckAndLaysTheRingInTheGivenPlane) {
  FxTree t;
  auto x = std::make_unique<ShipExplosion>();
  x->base_velocity = Vec3(10, 0, -5);
  // Deliberately not of unit length: the direction is what counts, and the ring's Z axis must
  // follow it.
  x->ring_normal = Vec3(0, 0, 3);
  ShipExplosion* e = t.scene->add_child(std::move(x));
  e->set_position(Vec3(100, 0, 0));
  Mat3 ring = e->find<MeshNode>("ShockRing")->basis();
  EXPECT_NEAR(glm::length(glm::normalize(ring[2]) - Vec3(0, 0, 1)), 0.0f, 1e-5f);
  t.run(1.0);
  // After 1 s the drift is (4, 0, -2), 0.4 of what the full base velocity of (10, 0, -5) would
  // cover. It adds to the position set after the node entered the tree.
  EXPECT_NEAR(glm::length(e->position() - Vec3(104, 0, -2)), 0.0f, 1e-3f);
}

}  // namespace
}  // namespace vx
