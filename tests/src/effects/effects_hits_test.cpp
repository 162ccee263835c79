// The small effects of hits and actions: shard counts by device, wound jets and their cap, the
// muzzle-flash pool, puff and steam reuse, the beam charge's pulses, the shield dome and the
// colour rules. Headless.
#include <gtest/gtest.h>

#include <set>

#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/particles.h"
#include "src/effects/effects.h"
#include "src/effects/fire_chunk.h"
#include "src/ship/ship_effects.h"
#include "tests/src/effects/effects_test_util.h"

namespace vx {
namespace {

using fx_test::EffectsWorld;

// Shard kinds are told apart by the shared material they wear. The test is on the material object
// itself, so another material with equal settings does not count, and a shard whose node has gone
// is passed over.
int count_flying(const Effects& fx, const std::shared_ptr<Material>& mat) {
  int n = 0;
  for (const Effects::Shard& s : fx.flying())
    if (MeshNode* node = s.node.get(); node && node->material_override() == mat) ++n;
  return n;
}

// Looks at direct children alone and leaves out nodes already marked for freeing, so a count does
// not depend on when the tree removes them. The name has to begin with the prefix, which lets
// numbered names match; the empty default matches any name.
template <class T>
std::vector<T*> children_of(Node* n, const std::string& prefix = "") {
  std::vector<T*> out;
  for (const auto& c : n->children())
    if (auto* t = dynamic_cast<T*>(c.get());
        t && !c->is_freeing() && c->name().compare(0, prefix.size(), prefix) == 0)
      out.push_back(t);
  return out;
}

// Length of the first basis column, which rotation leaves unchanged. It stands for the whole scale
// where a node is scaled evenly.
float scale_x(const WorldNode* n) { return glm::length(n->transform().basis[0]); }

TEST(EffectsSmall, TheServiceAnswersInTheShipEffectsSlot) {
  EffectsWorld w;
  EXPECT_EQ(ShipEffects::of(w.scene), static_cast<ShipEffects*>(w.effects));
}

TEST(EffectsSmall, ShardCountsOnDesktopAndTouch) {
  // Touch gets half of each desktop count, except for the plume's embers, which drop from 6 to 2.
  struct Case {
    bool touch;
    int spark_streaks, spark_embers, spark_shards;
    int scorch_streaks, scorch_magma, scorch_embers, scorch_shards;
    int plume_blobs, plume_embers;
  } cases[] = {{false, 8, 6, 2, 10, 6, 6, 4, 4, 6}, {true, 4, 3, 1, 5, 3, 3, 2, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.touch ? "touch" : "desktop");
    {
      // Each effect gets a world of its own. Effects share materials such as the embers', so
      // shards of an earlier effect would be counted with these.
      EffectsWorld w(c.touch);
      Effects& fx = *w.effects;
      fx.hull_spark(Vec3(0.0f), Vec3(0, 0, -1));
      EXPECT_EQ(count_flying(fx, fx.impact_streak_mat()), c.spark_streaks);
      EXPECT_EQ(count_flying(fx, fx.ember_mat()), c.spark_embers);
      EXPECT_EQ(count_flying(fx, fx.shard_mat()), c.spark_shards);
      EXPECT_EQ(children_of<MeshNode>(w.scene, "Muzzle").size(), 1u) << "the small flash";
    }
    {
      EffectsWorld w(c.touch);
      Effects& fx = *w.effects;
      fx.beam_scorch(Vec3(0.0f), rgb(1, 0, 0), 1.0f);
      EXPECT_EQ(count_flying(fx, fx.impact_streak_mat()), c.scorch_streaks);
      EXPECT_EQ(count_flying(fx, fx.magma_mat()), c.scorch_magma);
      EXPECT_EQ(count_flying(fx, fx.ember_mat()), c.scorch_embers);
      EXPECT_EQ(count_flying(fx, fx.shard_mat()), c.scorch_shards);
      EXPECT_EQ(children_of<MeshNode>(w.scene, "FlashSphere").size(), 1u);
    }
    {
      EffectsWorld w(c.touch);
      Effects& fx = *w.effects;
      fx.magma_plume(Vec3(0.0f), Vec3(0, 0, 0));  // zero up: straight up
      EXPECT_EQ(count_flying(fx, fx.magma_mat()), c.plume_blobs);
      EXPECT_EQ(count_flying(fx, fx.ember_mat()), c.plume_embers);
      float up = 0.0f;
      // The plume starts at the origin, so a shard's end point is also its heading. A mean y above
      // 0.5 matches a climb of more than 30 degrees, the sine of 30 degrees being 0.5.
      for (const Effects::Shard& s : fx.flying()) up += normalized(s.to).y;
      EXPECT_GT(up / float(fx.flying().size()), 0.5f) << "thrown up";
    }
  }
}

TEST(EffectsSmall, HullSparkSplashesBackAgainstTheShotOrAllAround) {
  EffectsWorld w;
  Effects& fx = *w.effects;
  Vec3 mean(0.0f);
  // Twenty calls of 16 shards each (8 streaks, 6 embers, 2 shards) give 320 headings, enough to
  // even out the random spread. The shot runs along -Z with length 5, so the result must hold for
  // a direction that is not unit length.
  for (int i = 0; i < 20; ++i) fx.hull_spark(Vec3(0.0f), Vec3(0, 0, -5));
  for (const Effects::Shard& s : fx.flying()) mean += normalized(s.to - s.from);
  mean /= float(fx.flying().size());
  EXPECT_GT(mean.z, 0.6f) << "thrown back toward the shooter";
  // The first volley has to be over before the second is measured, or its shards, all thrown
  // toward +Z, would pull the new mean off zero.
  w.run(1.0);
  ASSERT_TRUE(fx.flying().empty());
  for (int i = 0; i < 20; ++i) fx.hull_spark(Vec3(0.0f));
  mean = Vec3(0.0f);
  for (const Effects::Shard& s : fx.flying()) mean += normalized(s.to - s.from);
  mean /= float(fx.flying().size());
  // Headings spread evenly cancel out: for 320 random unit vectors the mean is typically about
  // 0.06 long, well under the limit.
  EXPECT_LT(glm::length(mean), 0.25f) << "no direction: all around";
}

TEST(EffectsSmall, DamageTrailShedsOnePlusTwiceSeverityEmbers) {
  // The count is 1 plus the whole part of twice the severity. 0.49 gives 0.98, so 1 ember; 0.5
  // gives 1.0, so 2; 0.99 gives 1.98, still 2; 1.0 gives 3. The cases sit on both sides of each
  // step.
  struct Case {
    float severity;
    int embers;
  } cases[] = {{0.0f, 1}, {0.49f, 1}, {0.5f, 2}, {0.99f, 2}, {1.0f, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.severity);
    // Repeated in fresh worlds to show that the number of embers does not vary by chance.
    for (int rep = 0; rep < 5; ++rep) {
      EffectsWorld w;
      w.effects->damage_trail(Vec3(0.0f), Vec3(0, 0, -40), c.severity);
      EXPECT_EQ(count_flying(*w.effects, w.effects->ember_mat()), c.embers);
    }
  }
}

TEST(EffectsSmall, WoundJetsAreCappedPerShipOldestFirstAndNoneOnTouch) {
  EffectsWorld w;
  auto* ship = w.scene->make_child<WorldNode>("Ship");
  ship->set_position(Vec3(10, 0, 0));
  // Weak handles, so the test can ask later whether a jet still exists without keeping it alive.
  std::vector<Weak<WorldNode>> made;
  for (int i = 0; i < 9; ++i) {
    w.effects->wound_jet(ship, Vec3(10, 2, 0), Vec3(0, 0, 1));
    made.push_back(Weak<WorldNode>(Effects::hull_sparks_of(ship).back()));
    EXPECT_LE(Effects::hull_sparks_of(ship).size(), size_t(Effects::HULL_SPARK_CAP));
  }
  // A step of no time lets the tree carry out pending frees before the handles are read.
  w.tree.advance(0.0);
  EXPECT_FALSE(made[0].is_alive()) << "the ninth jet frees the first";
  EXPECT_TRUE(made[1].is_alive());
  EXPECT_EQ(Effects::hull_sparks_of(ship).size(), 8u);
  // The ship's own metadata carries the list too, and has to shrink along with it when a jet is
  // dropped.
  EXPECT_EQ(ship->meta()[Effects::HULL_SPARKS_META].size(), 8u);

  // The jet stands along the normal; without one, away from the ship's centre.
  WorldNode* along = made[8].get();
  // The second basis column is the jet's local Y axis, the way it sprays.
  EXPECT_NEAR(glm::dot(along->world_transform().basis[1], Vec3(0, 0, 1)), 1.0f, 1e-4f);
  ASSERT_NE(along->find_child("Embers"), nullptr);
  auto* jet = dynamic_cast<ParticleEmitter*>(along->find_child("Embers"));
  ASSERT_NE(jet, nullptr);
  EXPECT_FALSE(jet->one_shot);
  // The ship stands at (10, 0, 0), and with a zero normal the direction is the hit point minus
  // that. (10, 2, 0) leaves (0, 2, 0), which is up; (13, 0, 0) leaves (3, 0, 0), along X. The last
  // leaves a zero vector, which cannot be normalized and needs the fallback.
  struct Case {
    Vec3 pos, normal, out;
  } cases[] = {{Vec3(10, 2, 0), Vec3(0.0f), Vec3(0, 1, 0)},
               {Vec3(13, 0, 0), Vec3(0.0f), Vec3(1, 0, 0)},   // along X: the other reference axis
               {Vec3(10, 0, 0), Vec3(0.0f), Vec3(0, 1, 0)}};  // at the centre: straight up
  for (const Case& c : cases) {
    w.effects->wound_jet(ship, c.pos, c.normal);
    // New jets go to the end of the list, so the last entry is the one just made, even though the
    // list was already full.
    WorldNode* a = Effects::hull_sparks_of(ship).back();
    const Mat3 b = a->world_transform().basis;
    EXPECT_NEAR(glm::dot(b[1], c.out), 1.0f, 1e-4f);
    EXPECT_NEAR(glm::determinant(b), 1.0f, 1e-4f) << "a whole right-handed frame";
    EXPECT_NEAR(glm::distance(a->world_position(), c.pos), 0.0f, 1e-4f);
  }

  EffectsWorld touch(/*touch_on=*/true);
  auto* other = touch.scene->make_child<WorldNode>("Ship");
  touch.effects->wound_jet(other, Vec3(0, 1, 0), Vec3(0, 1, 0));
  // On touch, a source without a ship must also pass through without harm.
  touch.effects->hull_spark_source(nullptr, Vec3(0.0f), Vec3(0, 1, 0));
  EXPECT_TRUE(Effects::hull_sparks_of(other).empty());
  EXPECT_EQ(other->child_count(), 0u);
}

TEST(EffectsSmall, MuzzleFlashesPoolUpToTheCapAndFreeTheRest) {
  EffectsWorld w;
  Effects& fx = *w.effects;
  for (int i = 0; i < 25; ++i) fx.muzzle(Vec3(float(i), 0, 0), rgb(0.2f, 1.0f, 0.3f), 2.0f);
  auto flashes = children_of<MeshNode>(w.scene, "Muzzle");
  ASSERT_EQ(flashes.size(), 25u);
  // Flashes start at 0.6 of their size: 0.6 x 2.0 = 1.2.
  EXPECT_NEAR(scale_x(flashes[0]), 1.2f, 1e-4f);
  w.tree.advance(0.045);
  EXPECT_NEAR(scale_x(flashes[0]), 2.0f * (0.6f + 0.5f), 0.05f) << "halfway from 0.6 to 1.6";
  // Now 0.095 s in, just past the flash's end at 0.09 s. The empty step after it clears the flash
  // that found no room in the pool.
  w.tree.advance(0.05);
  w.tree.advance(0.0);
  EXPECT_EQ(fx.muzzle_list().size(), Effects::MUZZLE_CAP);
  EXPECT_EQ(children_of<MeshNode>(w.scene, "Muzzle").size(), 24u) << "the 25th is freed";
  for (auto& f : fx.muzzle_list()) EXPECT_FALSE(static_cast<WorldNode*>(f.get())->is_visible());

  // The next flash reuses a waiting one, in its own colour's material.
  fx.muzzle(Vec3(0.0f), rgb(1, 0, 0));
  // The total stays at 24 while the waiting list drops to 23, so the flash came from the pool and
  // no node was added.
  EXPECT_EQ(children_of<MeshNode>(w.scene, "Muzzle").size(), 24u);
  EXPECT_EQ(fx.muzzle_list().size(), 23u);
  EXPECT_EQ(fx.muzzle_materials().size(), 2u);
  auto* red = static_cast<SurfaceMaterial*>(fx.muzzle_materials()[Effects::color_key(rgb(1, 0, 0))].get());
  // Pure red has no green, so the mix gives 0 + 0.4 x (1 - 0) = 0.4.
  EXPECT_FLOAT_EQ(red->albedo_color.g, 0.4f) << "40% toward white";
  EXPECT_FLOAT_EQ(red->albedo_color.a, 0.9f);
  EXPECT_EQ(red->state.blend, BlendMode::ALPHA);
}

TEST(EffectsSmall, PuffsReuseOnlyFinishedEmittersAndSteamOutlivesReset) {
  EffectsWorld w;
  Effects& fx = *w.effects;
  fx.blue_puff(Vec3(0.0f));
  // Short enough that the first puff is still going when the second is asked for, which forces a
  // second emitter.
  w.run(0.1);
  fx.blue_puff(Vec3(5, 0, 0));
  EXPECT_EQ(fx.puff_list().size(), 2u) << "the first still shows";
  w.run(1.5);
  fx.blue_puff(Vec3(9, 0, 0));
  EXPECT_EQ(fx.puff_list().size(), 2u) << "a finished one is reused";
  auto* first = dynamic_cast<ParticleEmitter*>(fx.puff_list()[0].get());
  ASSERT_NE(first, nullptr);
  // Both emitters are finished by now, and the one earliest in the list is taken and moved to the
  // new place.
  EXPECT_EQ(first->world_position(), Vec3(9, 0, 0));
  EXPECT_EQ(first->amount, 30);
  EXPECT_TRUE(first->is_emitting());

  // A zero direction cannot be normalized, so the steam falls back to rising.
  fx.dock_steam(Vec3(0.0f), Vec3(0, 0, 0));
  auto* steam = dynamic_cast<ParticleEmitter*>(fx.steam_list()[0].get());
  ASSERT_NE(steam, nullptr);
  EXPECT_EQ(steam->direction, UP);
  EXPECT_EQ(steam->amount, 18);
  fx.reset_fx();
  EXPECT_TRUE(fx.puff_list().empty());
  EXPECT_EQ(fx.steam_list().size(), 1u);

  // A new scene: the steam emitter went with the old one and is skipped, not reused.
  w.new_scene();
  fx.dock_steam(Vec3(0.0f), Vec3(1, 0, 0));
  // The size is still 1, so the entry of the lost emitter was dropped and not left beside the new
  // one.
  ASSERT_EQ(fx.steam_list().size(), 1u);
  auto* fresh = dynamic_cast<ParticleEmitter*>(fx.steam_list()[0].get());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->parent(), w.scene);
  EXPECT_EQ(fresh->direction, Vec3(1, 0, 0));
}

TEST(EffectsSmall, BeamChargeRingContractsInEvenSegmentsWhileTheOrbGrows) {
  // The segments come out at 1.0, 1.125 and 1.2 s, so the pulse length is fitted to make a whole
  // number of contractions fill the charge.
  struct Case {
    float dur;
    int contractions;
  } cases[] = {{1.0f, 1}, {4.5f, 4}, {6.0f, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dur);
    EffectsWorld w;
    auto* turret = w.scene->make_child<WorldNode>("Muzzle");
    WorldNode* charge = w.effects->beam_charge(turret, rgb(0.3f, 0.5f, 1.0f), c.dur);
    ASSERT_NE(charge, nullptr);
    EXPECT_EQ(charge->parent(), turret);
    auto* ring = dynamic_cast<MeshNode*>(charge->find_child("Ring"));
    auto* orb = dynamic_cast<MeshNode*>(charge->find_child("Orb"));
    ASSERT_TRUE(ring && orb);
    const double dt = 1.0 / 240.0;
    const double seg = c.dur / c.contractions;
    int jumps = 1;  // it starts wide
    float last = scale_x(ring);
    EXPECT_NEAR(last, 8.0f, 1e-4f);
    double t = 0.0;
    // The small margin keeps rounding in the summed time from adding one step past the end, where
    // the final sizes are checked.
    while (t < c.dur - 1e-9) {
      w.tree.advance(dt);
      t += dt;
      float s = scale_x(ring);
      // Within a segment the ring shrinks, so a rise of more than 3 in one step can only be the
      // snap back toward 8 that opens the next pulse.
      if (s > last + 3.0f) {
        ++jumps;
        // Each new pulse starts at a segment boundary.
        double k = t / seg;
        // The jump is seen at the first step after the boundary, so up to one and a half steps are
        // allowed, measured in segments. For 4.5 s that is (1/240) / 1.125 x 1.5, about 0.0056.
        EXPECT_NEAR(k, std::round(k), dt / seg * 1.5) << "at " << t;
      }
      last = s;
    }
    EXPECT_EQ(jumps, c.contractions);
    // The last segment ends exactly with the charge, leaving the ring narrow and not thrown wide
    // again.
    EXPECT_NEAR(scale_x(ring), 1.2f, 0.02f);
    EXPECT_NEAR(scale_x(orb), 3.4f, 0.01f);
    auto* orb_mat = static_cast<SurfaceMaterial*>(orb->material_override().get());
    EXPECT_NEAR(orb_mat->emission_energy, 9.0f, 0.02f);
    // The caller owns it: it stays until freed.
    w.run(1.0);
    EXPECT_EQ(charge->parent(), turret);
  }
  EffectsWorld w;
  // With no turret to hang from there is nothing to build, and the caller gets null back.
  EXPECT_EQ(w.effects->beam_charge(nullptr, rgb(1, 1, 1), 2.0f), nullptr);
}

TEST(EffectsSmall, BeamScorchIgnoresTheBeamColourAndThrowsAChunkOnDesktopOnly) {
  std::vector<std::set<Material*>> used;
  std::vector<Color> flash;
  EffectsWorld w;
  // Both beams fire in one world, because the materials are compared by address and belong to that
  // world's service.
  for (Color beam : {rgb(1, 0, 0), rgb(0, 0, 1)}) {
    w.run(2.5);  // the last splash has flown and its flash has gone
    ASSERT_TRUE(w.effects->flying().empty());
    w.effects->beam_scorch(Vec3(0.0f), beam);
    std::set<Material*> mats;
    for (const Effects::Shard& s : w.effects->flying())
      mats.insert(s.node.get()->material_override().get());
    used.push_back(mats);
    auto spheres = children_of<MeshNode>(w.scene, "FlashSphere");
    // Exactly one sphere also proves that the previous splash's flash has gone, so the colour read
    // next belongs to this beam.
    ASSERT_EQ(spheres.size(), 1u);
    flash.push_back(static_cast<SurfaceMaterial*>(spheres[0]->material_override().get())->albedo_color);
  }
  const std::set<Material*> shared{w.effects->impact_streak_mat().get(), w.effects->magma_mat().get(),
                                   w.effects->ember_mat().get(), w.effects->shard_mat().get()};
  EXPECT_EQ(used[0], shared);
  EXPECT_EQ(used[0], used[1]) << "the same shared hot-metal materials";
  EXPECT_EQ(flash[0], flash[1]);

  // Probability 0.4 x power: power 2.5 always throws one on a desktop, never on touch.
  for (bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touch" : "desktop");
    EffectsWorld w(touch);
    w.effects->beam_scorch(Vec3(0.0f), rgb(1, 0, 0), 2.5f);
    EXPECT_EQ(children_of<FireChunk>(w.scene).size(), touch ? 0u : 1u);
  }
}

TEST(EffectsSmall, BeamImpactBurstUsesOneSparkMaterialPerColour) {
  EffectsWorld w;
  Effects& fx = *w.effects;
  fx.beam_impact_burst(Vec3(0.0f), rgb(0.2f, 1.0f, 0.4f));
  fx.beam_impact_burst(Vec3(0.0f), rgb(0.2f, 1.0f, 0.4f));
  EXPECT_EQ(fx.beam_spark_materials().size(), 1u);
  // Six sparks for each of the two bursts.
  EXPECT_EQ(fx.flying().size(), 12u);
  auto spheres = children_of<MeshNode>(w.scene, "ImpactSphere");
  ASSERT_EQ(spheres.size(), 2u);
  EXPECT_NEAR(scale_x(spheres[0]), 1.5f, 1e-4f);
  w.tree.advance(0.15);
  EXPECT_NEAR(scale_x(spheres[0]), 3.25f, 0.05f);
  // This brings the spheres to 0.35 s, by which time they have removed themselves.
  w.run(0.2);
  EXPECT_TRUE(children_of<MeshNode>(w.scene, "ImpactSphere").empty());
}

TEST(EffectsSmall, ShieldDomeFacesTheNormalGrowsFadesAndGoes) {
  EffectsWorld w;
  // The normals include straight up, where a frame built with up as its helper axis would
  // collapse, and zero, which has to be treated as up.
  for (Vec3 n : {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 0)}) {
    w.effects->shield_impact(Vec3(0, 0, 5), n, rgb(1, 0.5f, 0.2f));
    MeshNode* dome = children_of<MeshNode>(w.scene, "ShieldImpact").back();
    const Mat3 b = dome->world_transform().basis;
    Vec3 want = glm::length(n) > 0 ? n : UP;
    // The axis is normalized first because the basis also carries the dome's scale of 2.4.
    EXPECT_NEAR(glm::dot(normalized(b[2]), want), 1.0f, 1e-4f);
    EXPECT_NEAR(glm::length(b[0]), 2.4f, 1e-4f);
    // With the scale taken out, a sound frame has a determinant of 1 or -1. Either handedness is
    // accepted; a flattened frame is not.
    EXPECT_NEAR(std::fabs(glm::determinant(orthonormalized(b))), 1.0f, 1e-4f);
  }
  MeshNode* dome = children_of<MeshNode>(w.scene, "ShieldImpact").front();
  auto* mat = dynamic_cast<GlslMaterial*>(dome->material_override().get());
  ASSERT_NE(mat, nullptr);
  ASSERT_TRUE(mat->has_shader()) << "shaders/shield";
  // The three domes were made with no time passing between them, so the first is as old as the
  // last. At 0.17 s the fade stands at one half.
  w.tree.advance(0.17);
  EXPECT_NEAR(scale_x(dome), 3.4f, 0.05f);
  EXPECT_NEAR(std::get<float>(*mat->param("fade")), 0.5f, 0.02f);
  w.run(0.2);
  EXPECT_TRUE(children_of<MeshNode>(w.scene, "ShieldImpact").empty());
}

TEST(EffectsSmall, RockDebrisShowersInOneMaterialPerColour) {
  EffectsWorld w;
  Effects& fx = *w.effects;
  fx.rock_debris(Vec3(0.0f), rgb(0.4f, 0.35f, 0.3f), 12, 2.0f, Vec3(0, 0, 10));
  fx.rock_debris(Vec3(0.0f), rgb(0.4f, 0.35f, 0.3f), 8, 2.0f);
  // A count of zero must add no chunk: 12 + 8 + 0 makes the 20 expected below.
  fx.rock_debris(Vec3(0.0f), rgb(0.4f, 0.35f, 0.3f), 0, 2.0f);
  EXPECT_EQ(fx.flying().size(), 20u);
  ASSERT_EQ(fx.rock_materials().size(), 1u);
  auto* m = static_cast<SurfaceMaterial*>(fx.rock_materials().begin()->second.get());
  EXPECT_FLOAT_EQ(m->roughness, 1.0f);
  EXPECT_FLOAT_EQ(m->metallic, 0.0f);
  EXPECT_FLOAT_EQ(m->emission_energy, 0.0f);
  // The burst is at the origin, so the start point's length is its distance from the centre. It
  // equals the chunk size of 2.0, and the drift given to the first shower does not shift it.
  for (const Effects::Shard& s : fx.flying())
    EXPECT_NEAR(glm::length(s.from), 2.0f, 1e-3f) << "starts one chunk out";
}

TEST(EffectsSmall, NothingIsMadeWithoutACurrentScene) {
  EffectsWorld w(false, true, /*with_scene=*/false);
  Effects& fx = *w.effects;
  fx.hull_spark(Vec3(0.0f), Vec3(0, 0, 1));
  fx.muzzle(Vec3(0.0f), rgb(1, 1, 1));
  fx.shield_impact(Vec3(0.0f));
  fx.damage_trail(Vec3(0.0f), Vec3(0.0f), 1.0f);
  fx.blue_puff(Vec3(0.0f));
  fx.dock_steam(Vec3(0.0f));
  fx.magma_plume(Vec3(0.0f), UP);
  fx.rock_debris(Vec3(0.0f), rgb(1, 1, 1), 5, 1.0f);
  // Power 3 puts the chance of a fire chunk at 0.4 x 3 = 1.2, a certainty, so the chunk's path is
  // tried without a scene as well.
  fx.beam_scorch(Vec3(0.0f), rgb(1, 1, 1), 3.0f);
  fx.beam_impact_burst(Vec3(0.0f), rgb(1, 1, 1));
  EXPECT_TRUE(fx.flying().empty());
  EXPECT_TRUE(fx.puff_list().empty());
  EXPECT_TRUE(fx.steam_list().empty());
  // The tree's root is searched too, since an effect that finds no scene must not hang its meshes
  // there instead.
  for (const auto& c : w.tree.root()->children()) EXPECT_EQ(dynamic_cast<MeshNode*>(c.get()), nullptr);
}

}  // namespace
}  // namespace vx
