// The effects service: start-up, detail rules, the shard pool and its flight, blasts, pops,
// the generic explosion and reset_fx. Headless.
#include "src/effects/effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/primitives.h"
#include "engine/render/null_renderer.h"
#include "src/effects/fx/ship_explosion.h"
#include "src/util/proc_mesh.h"
#include "tests/src/effects/effects_test_util.h"

namespace vx {
namespace {

using fx_test::EffectsWorld;

// Shards are matched by material identity, not by equal settings, so this works only while the
// service hands every shard of a kind the same shared material. An entry whose node handle is
// empty is skipped rather than read.
int count_flying(const Effects& fx, const std::shared_ptr<SurfaceMaterial>& mat) {
  int n = 0;
  for (const Effects::Shard& s : fx.flying())
    if (MeshNode* node = s.node.get(); node && node->material_override() == mat) ++n;
  return n;
}

int count_blasts(const Effects& fx, BlastKind kind) {
  return int(std::count_if(fx.active_blasts().begin(), fx.active_blasts().end(),
                           [kind](const Effects::Blast& b) { return b.kind == kind; }));
}

// The length of the first basis column is the X scale, and rotation does not change it, so
// spinning or aligned pieces can be measured too.
float scale_x(const WorldNode* n) { return glm::length(n->transform().basis[0]); }

TEST(Effects, StartsWithSharedResourcesAndLowEndFromTheRenderer) {
  struct Case {
    const char* method;
    bool low_end;
  } cases[] = {{"forward_plus", false}, {"gl_compatibility", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    SceneTree tree;
    tree.make_active();
    // The renderer has to be in place before the effects service is provided, because the service
    // reads its capabilities on start-up.
    tree.services().provide<Renderer>(
        tree, std::make_unique<NullRenderer>(IVec2(64, 64), NullRenderer::capabilities_for(c.method)),
        "Renderer");
    // Set to the opposite of the expected value first, so the check below passes only if start-up
    // really wrote the flag.
    Fx::low_end = !c.low_end;
    auto* fx = tree.services().provide(tree, std::make_unique<Effects>());
    EXPECT_EQ(Fx::low_end, c.low_end);
    ASSERT_NE(fx->spark_mat(), nullptr);
    EXPECT_FLOAT_EQ(fx->magma_mat()->emission_energy, 6.5f);
    EXPECT_FLOAT_EQ(fx->hot_debris_mat()->metallic, 0.3f);
    EXPECT_EQ(fx->streak_mat()->state.blend, BlendMode::ADD);
    EXPECT_TRUE(fx->streak_mat()->unshaded);
    ASSERT_NE(fx->shockwave_shader(), nullptr);
    EXPECT_TRUE(fx->shockwave_shader()->ok()) << fx->shockwave_shader()->error();
    // Only a touch device builds the cheap-blast textures before they are needed.
    EXPECT_FALSE(fx->has_blast_textures());
  }
  // The flag is static and outlives the trees above; the last case leaves it true, so it is put
  // back before another world is built.
  Fx::low_end = false;
  EffectsWorld touch(/*touch_on=*/true);
  EXPECT_TRUE(touch.effects->has_blast_textures());
  EXPECT_EQ(touch.effects->fire_textures().size(), 3u);
}

TEST(Effects, BlastShadersParse) {
  for (const char* path : {"shaders/fireball", "shaders/blast_smoke", "shaders/shockwave"}) {
    // Each shader is loaded in both its plain and its mobile form, since either can fail to parse
    // on its own.
    for (bool twin : {false, true}) {
      SCOPED_TRACE(std::string(path) + (twin ? " (mobile)" : ""));
      auto s = ShaderLibrary::shared().load(path, twin);
      ASSERT_NE(s, nullptr);
      EXPECT_TRUE(s->ok()) << s->error();
    }
  }
}

TEST(Effects, PrewarmReturnsTheTenMaterialsBlastsFirst) {
  for (bool cheap : {false, true}) {
    SCOPED_TRACE(cheap ? "cheap" : "shader");
    // Touch alone does not select cheap blasts; rich effects must be off as well. The two
    // arguments are therefore driven in opposite directions.
    EffectsWorld w(/*touch_on=*/cheap, /*rich=*/!cheap);
    ASSERT_EQ(w.effects->_cheap_blasts(), cheap);
    // Taken before the prewarm so that the count afterwards shows its temporary nodes did not stay
    // in the scene.
    const size_t children = w.scene->child_count();
    std::vector<std::shared_ptr<Material>> mats = w.effects->prewarm();
    ASSERT_EQ(mats.size(), 10u);
    const Material::Kind blast_kind = cheap ? Material::Kind::SURFACE : Material::Kind::GLSL;
    // Slots 0 to 2 hold fire, smoke and ring in that order; the casts further down rely on these
    // being surface materials in the cheap form.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mats[i]->kind(), blast_kind) << i;
    const std::shared_ptr<Material> rest[] = {
        w.effects->spark_mat(),  w.effects->debris_mat(),        w.effects->hot_debris_mat(),
        w.effects->streak_mat(), w.effects->impact_streak_mat(), w.effects->ember_mat(),
        w.effects->shard_mat()};
    // The seven shared materials fill slots 3 to 9 and are compared by pointer: prewarming a copy
    // would leave the material used in play cold.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(mats[3 + i], rest[i]) << i;
    EXPECT_EQ(std::count(mats.begin(), mats.end(), w.effects->magma_mat()), 0);
    EXPECT_TRUE(w.effects->has_blast_textures());
    // The nodes the materials came from are gone again.
    EXPECT_EQ(w.scene->child_count(), children);
    if (cheap) {
      // The fire sprite is the first fire texture, the ring sprite the ring texture.
      auto* fire = static_cast<SurfaceMaterial*>(mats[0].get());
      EXPECT_EQ(fire->albedo_texture, w.effects->fire_textures()[0]);
      EXPECT_EQ(fire->state.blend, BlendMode::ADD);
      EXPECT_EQ(static_cast<SurfaceMaterial*>(mats[1].get())->state.blend, BlendMode::ALPHA);
      EXPECT_EQ(static_cast<SurfaceMaterial*>(mats[2].get())->albedo_texture,
                w.effects->ring_texture());
    }
  }
}

TEST(Effects, ShardFliesEaseOutShrinksLateAndReturnsToThePool) {
  EffectsWorld w;
  Effects& fx = *w.effects;
  const Vec3 s0(2.0f, 1.0f, 4.0f);
  // With a life of 1 s, elapsed seconds equal the life fraction u used below. The last argument,
  // 0.3, is the fraction at which shrinking starts, and the uneven scale lets X and Z be checked
  // apart.
  fx.emit_shard(fx.spark_mat(), Vec3(0.0f), Vec3(10.0f, 0.0f, 0.0f), s0, 1.0f, Vec3(0.0f), 0.3f);
  ASSERT_EQ(fx.flying().size(), 1u);
  MeshNode* piece = fx.flying()[0].node.get();
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(piece->parent(), w.scene);
  EXPECT_FALSE(piece->casts_shadow());
  EXPECT_EQ(piece->mesh(), fx.box_mesh());

  w.tree.advance(0.2);  // u 0.2: not shrinking yet
  EXPECT_NEAR(scale_x(piece), 2.0f, 1e-4f);
  w.tree.advance(0.3);  // u 0.5: 1 - 0.5^2 = 75 % along
  EXPECT_NEAR(piece->position().x, 7.5f, 1e-4f);
  w.tree.advance(0.15);  // u 0.65: (0.65 - 0.3) / 0.7 = half shrunk
  EXPECT_NEAR(scale_x(piece), 1.0f, 1e-4f);
  // Z shrinks by the same factor as X: 4 x 0.5 = 2, so the piece keeps its proportions.
  EXPECT_NEAR(glm::length(piece->transform().basis[2]), 2.0f, 1e-4f);
  // The steps add up to 1.05 s, just past the 1 s life.
  w.tree.advance(0.4);  // done: hidden, pooled
  EXPECT_TRUE(fx.flying().empty());
  EXPECT_FALSE(piece->is_visible());
  ASSERT_EQ(fx.shard_free().size(), 1u);

  // The next shard takes the same piece back.
  const size_t children = w.scene->child_count();
  fx.emit_shard(fx.debris_mat(), Vec3(1.0f), Vec3(2.0f), Vec3(1.0f), 0.5f);
  EXPECT_EQ(fx.flying()[0].node.get(), piece);
  EXPECT_TRUE(piece->is_visible());
  EXPECT_EQ(piece->material_override(), fx.debris_mat());
  // An unchanged child count shows that the pooled piece was reused in place and no second node
  // was added.
  EXPECT_EQ(w.scene->child_count(), children);
}

TEST(Effects, ShardAlignsAlongLongPathsOnlyAndSpins) {
  EffectsWorld w;
  Effects& fx = *w.effects;
  // A path of 0.05 m keeps zero rotation.
  fx.emit_shard(fx.streak_mat(), Vec3(0.0f), Vec3(0.05f, 0.0f, 0.0f), Vec3(1.0f), 1.0f,
                Vec3(0.0f), 0.3f, true);
  // A long one points its -Z along the path.
  fx.emit_shard(fx.streak_mat(), Vec3(0.0f), Vec3(0.0f, 0.0f, 0.0f) + Vec3(30.0f, 0.0f, 0.0f),
                Vec3(1.0f), 1.0f, Vec3(0.0f), 0.3f, true);
  // A spinning one reaches spin x u.
  fx.emit_shard(fx.debris_mat(), Vec3(0.0f), Vec3(1.0f), Vec3(1.0f), 1.0f, Vec3(0.0f, 2.0f, 0.0f));
  MeshNode* short_one = fx.flying()[0].node.get();
  MeshNode* long_one = fx.flying()[1].node.get();
  MeshNode* spinning = fx.flying()[2].node.get();
  // Compared exactly, before any advance: the scale is 1 and the path too short to align, so the
  // basis must still be the identity.
  EXPECT_EQ(short_one->transform().basis, Mat3(1.0f));
  Vec3 fwd = -normalized(long_one->transform().basis[2]);
  EXPECT_NEAR(fwd.x, 1.0f, 1e-4f);
  w.tree.advance(0.25);
  // At u 0.25 the update has rewritten the transform, and a short path must still not have turned
  // the piece.
  EXPECT_NEAR(normalized(short_one->transform().basis[0]).x, 1.0f, 1e-5f);
  EXPECT_NEAR(-normalized(long_one->transform().basis[2]).x, 1.0f, 1e-4f);
  // Yaw 2 x 0.25 = 0.5 rad about Y.
  Vec3 x_axis = normalized(spinning->transform().basis[0]);
  // A turn by a about Y sends the X axis to (cos a, 0, -sin a), so negating z before atan2 gives
  // back a with its sign. Normalising first removes any scale.
  EXPECT_NEAR(std::atan2(-x_axis.z, x_axis.x), 0.5f, 1e-3f);
}

TEST(Effects, NothingIsMadeWithoutACurrentScene) {
  EffectsWorld w(false, true, /*with_scene=*/false);
  ASSERT_EQ(w.tree.current_scene(), nullptr);
  // Counting all live nodes, rather than a scene's children, also catches a node that was made and
  // left without a parent.
  const int64_t nodes = Node::live_count();
  w.effects->_on_explosion(Vec3(0.0f), 10.0f);
  w.effects->emit_shard(w.effects->spark_mat(), Vec3(0.0f), Vec3(1.0f), Vec3(1.0f), 1.0f);
  EXPECT_FALSE(w.effects->ship_explosion_fx(Vec3(0.0f), 5.0f, Vec3(0.0f), "assault"));
  EXPECT_TRUE(w.effects->flying().empty());
  EXPECT_TRUE(w.effects->active_blasts().empty());
  EXPECT_TRUE(w.effects->pending_pops().empty());
  EXPECT_EQ(Node::live_count(), nodes);
}

TEST(Effects, PendingPopsAreDroppedWhenTheSceneGoes) {
  EffectsWorld w;
  // Scale 8 is above the threshold for pops, so there are three waiting to be dropped.
  w.effects->_on_explosion(Vec3(0.0f), 8.0f);
  ASSERT_EQ(w.effects->pending_pops().size(), 3u);
  w.tree.change_scene(nullptr);
  w.tree.advance(0.0);  // the scene goes at the end of this frame
  ASSERT_EQ(w.tree.current_scene(), nullptr);
  // The service notices the missing scene on its next step. At 0.01 s no pop can be due yet, as
  // the shortest delay is 0.1 s, so an empty list means they were dropped and not fired.
  w.tree.advance(0.01);
  EXPECT_TRUE(w.effects->pending_pops().empty());
  EXPECT_TRUE(w.effects->flying().empty());
  EXPECT_TRUE(w.effects->active_blasts().empty());
}

TEST(Effects, PiecesOfAFreedSceneAreDroppedNeverReused) {
  EffectsWorld w;
  Effects& fx = *w.effects;
  // Scale 2 stays below the threshold for pops, so no late blast can disturb the lists.
  fx._on_explosion(Vec3(0.0f), 2.0f);
  w.run(2.5);  // some pieces end up pooled, hidden in the old scene
  // A second explosion leaves pieces in flight at the moment of the scene change, next to those
  // already pooled; both groups have to be let go.
  fx._on_explosion(Vec3(0.0f), 2.0f);
  ASSERT_FALSE(fx.flying().empty());
  Node* old_scene = w.scene;
  Node* scene = w.new_scene("Next");
  ASSERT_NE(scene, old_scene);
  // One step is enough for the service to find that the nodes in its lists are gone.
  w.tree.advance(0.01);
  EXPECT_TRUE(fx.flying().empty());
  EXPECT_TRUE(fx.active_blasts().empty());
  // Without reset_fx, the next explosion still builds only under the new scene.
  fx._on_explosion(Vec3(0.0f), 2.0f);
  ASSERT_FALSE(fx.flying().empty());
  // A pooled piece from the old scene would show up here as an empty handle or with the wrong
  // parent.
  for (const Effects::Shard& s : fx.flying()) EXPECT_EQ(s.node->parent(), scene);
  for (const Effects::Blast& b : fx.active_blasts()) EXPECT_EQ(b.node->parent(), scene);
}

TEST(Effects, ResetForgetsPoolsButKeepsSteamCachesAndTextures) {
  EffectsWorld w;
  Effects& fx = *w.effects;
  fx._on_explosion(Vec3(0.0f), 3.0f);  // no pops: exactly three blasts
  // Short enough that all three blasts are still running when their ids are collected.
  w.run(0.2);
  // The textures are built on demand, so they are made to exist before their pointers are taken
  // for the comparison after the reset.
  fx.ensure_blast_textures();
  auto fire0 = fx.fire_textures()[0];
  auto disc = fx.soft_disc();
  Node* steam = w.scene->make_child<Node>("Steam");
  Node* muzzle = w.scene->make_child<Node>("Muzzle");
  fx.steam_list().push_back(steam);
  fx.muzzle_list().push_back(muzzle);
  // The same node goes into two lists, as only the clearing of each list matters here.
  fx.puff_list().push_back(muzzle);
  fx.rock_materials()[Effects::color_key(rgb(0.5f, 0.4f, 0.3f))] = ProcMesh::material(rgb(0.5f, 0.4f, 0.3f));
  std::shared_ptr<const Mesh> hull = Mesh::from_arrays(make_box(Vec3(4.0f, 2.0f, 8.0f)));
  // Held by reference on purpose: its address is compared after the reset, which shows that the
  // cache entry itself survived and not just an equal result.
  const std::vector<SlicePiece>& cut = fx.cached_slice(hull, 6, false);
  ASSERT_FALSE(cut.empty());
  std::set<uint64_t> old_blasts;
  // Ids are kept as plain numbers, so the later comparison does not depend on the old node
  // handles.
  for (const Effects::Blast& b : fx.active_blasts()) old_blasts.insert(b.node.id().value);
  ASSERT_EQ(old_blasts.size(), 3u);

  fx.reset_fx();
  EXPECT_TRUE(fx.flying().empty());
  EXPECT_TRUE(fx.shard_free().empty());
  EXPECT_TRUE(fx.active_blasts().empty());
  EXPECT_TRUE(fx.pending_pops().empty());
  EXPECT_TRUE(fx.muzzle_list().empty());
  EXPECT_TRUE(fx.puff_list().empty());
  // Running blasts are forgotten outright, not moved to the free pools; otherwise these would hold
  // one node each.
  for (BlastKind k : {BlastKind::FIREBALL, BlastKind::SMOKE, BlastKind::RING})
    EXPECT_TRUE(fx.blast_free(k).empty());
  EXPECT_EQ(fx.steam_list().size(), 1u);
  EXPECT_EQ(fx.rock_materials().size(), 1u);
  EXPECT_EQ(fx.fire_textures()[0], fire0);
  EXPECT_EQ(fx.soft_disc(), disc);
  EXPECT_EQ(fx.slice_cache_size(), 1u);
  EXPECT_EQ(&fx.cached_slice(hull, 6, false), &cut);  // the same pieces, not cut again
  // Nothing was freed: the old nodes are still where they were.
  EXPECT_EQ(muzzle->parent(), w.scene);

  fx._on_explosion(Vec3(0.0f), 3.0f);
  // The earlier blast nodes may still be in the scene, but the service no longer knows them, so
  // three new ones have to be made.
  ASSERT_EQ(fx.active_blasts().size(), 3u);
  for (const Effects::Blast& b : fx.active_blasts()) {
    EXPECT_EQ(old_blasts.count(b.node.id().value), 0u);
    EXPECT_EQ(b.node->parent(), w.scene);
  }
}

TEST(Effects, CheapBlastsFromNowOnWhileOlderNodesKeepTheirForm) {
  EffectsWorld w(/*touch_on=*/true, /*rich=*/true);
  Effects& fx = *w.effects;
  // Touch is on but rich effects are on too, so the shader form is still chosen.
  EXPECT_FALSE(fx._cheap_blasts());
  fx._on_explosion(Vec3(0.0f), 1.0f);
  w.run(3.0);  // every blast back in its pool, in shader form
  for (BlastKind k : {BlastKind::FIREBALL, BlastKind::SMOKE, BlastKind::RING})
    ASSERT_EQ(fx.blast_free(k).size(), 1u);

  // The setting is read anew whenever a blast needs a node, so it can change in mid-game without a
  // reset.
  w.settings->rich_fx = false;
  EXPECT_TRUE(fx._cheap_blasts());
  fx._on_explosion(Vec3(0.0f), 1.0f);  // reuses the pooled shader nodes
  fx._on_explosion(Vec3(0.0f), 1.0f);  // makes new ones: cheap
  ASSERT_EQ(fx.active_blasts().size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const Effects::Blast& b = fx.active_blasts()[i];
    SCOPED_TRACE(i);
    // The flag describes the node's own form, not the current setting. Entries 0 to 2 came from
    // the pool and stay shaders; 3 to 5 were made after the switch.
    EXPECT_EQ(b.cheap, i >= 3);
    EXPECT_EQ(b.material->kind(), i >= 3 ? Material::Kind::SURFACE : Material::Kind::GLSL);
  }
  // The cheap ring at half its life: alpha 0.95 (1 - u), energy 5 (1 - u).
  const Effects::Blast& ring = fx.active_blasts()[5];
  ASSERT_EQ(ring.kind, BlastKind::RING);
  EXPECT_FLOAT_EQ(ring.life, 0.52f);
  // 0.26 s is half of 0.52 s, so u is 0.5: alpha 0.95 x 0.5 = 0.475 and energy 5 x 0.5 = 2.5.
  w.tree.advance(0.26);
  auto* m = static_cast<SurfaceMaterial*>(ring.material.get());
  EXPECT_NEAR(m->albedo_color.a, 0.475f, 1e-4f);
  EXPECT_NEAR(m->emission_energy, 2.5f, 1e-4f);
}

TEST(Effects, ExplosionCountsFollowScaleAndTouch) {
  struct Case {
    float scale;
    bool touch;
    // Expected shard counts; chunks covers hot and cool debris together.
    int sparks, streaks, chunks;
  } cases[] = {{1.0f, false, 4, 3, 4}, {20.0f, false, 14, 12, 18}, {10.0f, true, 14, 8, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.touch ? " touch" : ""));
    EffectsWorld w(c.touch);
    Effects& fx = *w.effects;
    fx._on_explosion(Vec3(0.0f), c.scale, Vec3(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(count_flying(fx, fx.spark_mat()), c.sparks);
    EXPECT_EQ(count_flying(fx, fx.streak_mat()), c.streaks);
    EXPECT_EQ(count_flying(fx, fx.hot_debris_mat()) + count_flying(fx, fx.debris_mat()), c.chunks);
    // Hot pieces make up half the chunks: 2 of 4, 9 of 18 and 5 of 10.
    EXPECT_EQ(count_flying(fx, fx.hot_debris_mat()), (c.chunks + 1) / 2);
    ASSERT_EQ(fx.active_blasts().size(), 3u);
    // This order is fixed, and other tests rely on it to pick a blast by index, such as the
    // fireball of a second explosion at 3 and its ring at 5.
    EXPECT_EQ(fx.active_blasts()[0].kind, BlastKind::FIREBALL);
    EXPECT_EQ(fx.active_blasts()[1].kind, BlastKind::SMOKE);
    EXPECT_EQ(fx.active_blasts()[2].kind, BlastKind::RING);
    // The bias leans every chunk forward more than back.
    int ahead = 0;
    // The explosion sits at the origin, so an end point with negative z lies on the side the bias
    // points to. The comparison adds 0 or 1.
    for (const Effects::Shard& s : fx.flying()) ahead += s.to.z < 0.0f;
    // Directions are random, so this asks only for more than three quarters of all flying shards.
    // The product is rounded down: with 11 shards, 33 / 4 gives 8 and at least 9 must lead.
    EXPECT_GT(ahead, int(fx.flying().size()) * 3 / 4);
  }
}

TEST(Effects, PopsFromScaleFourWithinTheirDelay) {
  EffectsWorld w;
  Effects& fx = *w.effects;
  // Just under the threshold, to show that scale 4 itself is the first to bring pops.
  fx._on_explosion(Vec3(0.0f), 3.99f);
  EXPECT_TRUE(fx.pending_pops().empty());
  const Vec3 vel(0.0f, 0.0f, 10.0f);
  fx._on_explosion(Vec3(0.0f), 4.0f, Vec3(0.0f), vel);
  ASSERT_EQ(fx.pending_pops().size(), 3u);
  for (const Effects::Pop& p : fx.pending_pops()) {
    EXPECT_GE(p.t, 0.1);
    EXPECT_LE(p.t, 0.55);
    // For scale 4 this means 1.2 to 2.0, always below the threshold of 4, so a pop is too small to
    // bring pops of its own.
    EXPECT_GE(p.scale, 4.0f * 0.3f);
    EXPECT_LE(p.scale, 4.0f * 0.5f);
    // Offset up to scale, plus the drift over 0.3 s.
    EXPECT_LE(glm::length(p.pos - vel * 0.3f), 4.0f + 1e-4f);
    EXPECT_EQ(p.vel, vel);
  }
  // Both explosions above have a fireball running, so the count starts from two.
  const int fireballs = count_blasts(fx, BlastKind::FIREBALL);
  // Just short of the earliest delay of 0.1 s, so none may have fired.
  w.run(0.09);
  EXPECT_EQ(fx.pending_pops().size(), 3u);
  // The total is now 0.59 s, past the latest delay of 0.55 s. The two older fireballs must still
  // be burning for the sum below to hold.
  w.run(0.5);
  EXPECT_TRUE(fx.pending_pops().empty());
  EXPECT_EQ(count_blasts(fx, BlastKind::FIREBALL), fireballs + 3);
}

TEST(Effects, BlastsDriftByVelocityTimesLife) {
  EffectsWorld w;
  Effects& fx = *w.effects;
  const Vec3 at(5.0f, 0.0f, 0.0f);
  fx._on_explosion(at, 2.0f);
  fx._on_explosion(at, 2.0f, Vec3(0.0f), Vec3(10.0f, 0.0f, 0.0f));
  ASSERT_EQ(fx.active_blasts().size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const Effects::Blast& b = fx.active_blasts()[i];
    SCOPED_TRACE(i);
    // The first three blasts belong to the explosion at rest. For the others the end point depends
    // on each blast's own life, so the three kinds drift different distances.
    Vec3 drift = i < 3 ? Vec3(0.0f) : Vec3(10.0f * b.life, 0.0f, 0.0f);
    EXPECT_NEAR(glm::length(b.to - (at + drift)), 0.0f, 1e-4f);
    const Effects::BlastShape shape = Effects::blast_shape(b.kind, false, 2.0f);
    EXPECT_FLOAT_EQ(b.life, shape.life);
    EXPECT_FLOAT_EQ(b.s0, shape.s0);
    EXPECT_FLOAT_EQ(b.s1, shape.s1);
  }
  // Halfway through the fireball's life it is halfway along and 3/4 of the way grown.
  const Effects::Blast fire = fx.active_blasts()[3];
  w.tree.advance(fire.life * 0.5);
  MeshNode* n = fire.node.get();
  // Position runs linearly with age, unlike a shard's eased flight, so half the life gives half
  // the drift.
  EXPECT_NEAR(n->position().x, at.x + 10.0f * fire.life * 0.5f, 1e-3f);
  // Growth does ease out: 1 - (1 - 0.5)^2 = 0.75.
  EXPECT_NEAR(scale_x(n), fire.s0 + (fire.s1 - fire.s0) * 0.75f, 1e-3f);
  auto* g = static_cast<GlslMaterial*>(fire.material.get());
  EXPECT_NEAR(g->params().get_float("age"), 0.5f, 1e-4f);
  // The fallback of -1 lies outside the allowed range, so a seed that was never set fails the next
  // check.
  const float seed = g->params().get_float("seed", -1.0f);
  EXPECT_GE(seed, 0.0f);
  EXPECT_LE(seed, 40.0f);
}

TEST(Effects, TheSignalReachesTheExplosion) {
  EffectsWorld w;
  // Goes through the bus instead of calling the handler, which shows that the service connected
  // itself on start-up.
  w.bus->emit_explosion(Vec3(1.0f), 3.0f, Vec3(0.0f));
  EXPECT_EQ(w.effects->active_blasts().size(), 3u);
}

TEST(Effects, ExplosionIntensityByShipClass) {
  EXPECT_FLOAT_EQ(Effects::explo_intensity("capital").from, 1.7f);
  EXPECT_FLOAT_EQ(Effects::explo_intensity("capital").to, 2.5f);
  EXPECT_FLOAT_EQ(Effects::explo_intensity("drone").to, 0.55f);
  // A class that is not in the table falls back to the middle range instead of failing.
  const Effects::IntensityRange other = Effects::explo_intensity("freighter");
  EXPECT_FLOAT_EQ(other.from, 0.7f);
  EXPECT_FLOAT_EQ(other.to, 1.3f);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Walks all children without stopping at the first match, so the last one in child order wins,
// which is the newest when a test sets off several. Returns null if there is none.
ShipExplosion* last_explosion(Node* scene) {
  ShipExplosion* found = nullptr;
  for (const auto& c : scene->children())
    if (auto* ex = dynamic_cast<ShipExplosion*>(c.get())) found = ex;
  return found;
}

TEST(Effects, ShipExplosionDetailFollowsCameraDistance) {
  struct Case {
    float distance, detail;
  } cases[] = {{150.0f, 1.0f}, {400.0f, 0.5f}, {5000.0f, 0.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    fx_test::EffectsWorld w;
    Camera* cam = w.scene->make_child<Camera>();
    // The camera is not moved from the scene's origin, so the explosion's Z offset is its distance
    // from it.
    cam->make_current();
    const Vec3 at(0.0f, 0.0f, -c.distance);
    ASSERT_TRUE(w.effects->ship_explosion_fx(at, 9.0f, Vec3(1.0f, 0.0f, 0.0f), "heavy"));
    ShipExplosion* ex = last_explosion(w.scene);
    ASSERT_NE(ex, nullptr);
    EXPECT_NEAR(ex->detail, c.detail, 1e-5f);
    EXPECT_FLOAT_EQ(ex->blast_scale, 2.0f);  // 9 / 4.5
    // Intensity is drawn at random from the class's range, so only the bounds can be checked.
    EXPECT_GE(ex->intensity, 1.0f);
    EXPECT_LE(ex->intensity, 1.5f);
    EXPECT_EQ(ex->base_velocity, Vec3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(glm::length(ex->world_position() - at), 0.0f, 1e-3f);
  }
}

TEST(Effects, ShipExplosionClassPaletteAndRichEffects) {
  fx_test::EffectsWorld w;
  // No camera: full detail. An unlisted class draws from [0.7, 1.3]; tiny and huge radii are
  // held to the blast scale's range.
  for (float radius : {0.5f, 100.0f}) {
    ASSERT_TRUE(w.effects->ship_explosion_fx(Vec3(0.0f), radius, Vec3(0.0f), "freighter"));
    ShipExplosion* ex = last_explosion(w.scene);
    ASSERT_NE(ex, nullptr);
    EXPECT_FLOAT_EQ(ex->detail, 1.0f);
    EXPECT_GE(ex->intensity, 0.7f);
    EXPECT_LE(ex->intensity, 1.3f);
    // The radius is divided by 4.5 and then clamped: 0.5 gives 0.11, raised to 0.4, and 100 gives
    // 22.2, lowered to 3.7.
    EXPECT_FLOAT_EQ(ex->blast_scale, radius < 1.0f ? 0.4f : 3.7f);
  }
  FxPalette blue;
  blue.tint = rgb(0.35f, 0.6f, 1.5f);
  ASSERT_TRUE(w.effects->ship_explosion_fx(Vec3(0.0f), 9.0f, Vec3(0.0f), "capital",
                                           Vec3(0.0f, 1.0f, 0.0f), blue));
  ShipExplosion* ex = last_explosion(w.scene);
  // The palette is optional, so its presence is asserted before it is read.
  ASSERT_TRUE(ex->palette.has_value());
  EXPECT_EQ(ex->palette->tint, blue.tint);
  EXPECT_EQ(ex->ring_normal, Vec3(0.0f, 1.0f, 0.0f));

  w.settings->rich_fx = false;
  const size_t children = w.scene->child_count();
  // With rich effects off the call returns false and adds nothing, which tells the caller that no
  // ship explosion was made.
  EXPECT_FALSE(w.effects->ship_explosion_fx(Vec3(0.0f), 9.0f, Vec3(0.0f), "capital"));
  EXPECT_EQ(w.scene->child_count(), children);
}

// Explosions draw from the effects' own streams: however much they draw, the game's sequence
// (gun spread, launches, deaths) is where it was, and the streams start from the run's seed.
TEST(Effects, ExplosionsNeverDrawFromTheGamesSequenceAndRepeatFromTheRunsSeed) {
  EffectsWorld w;
  // A copy, so that drawing from it later does not advance the game's own generator.
  const Rng before = w.tree.rng();
  for (int i = 0; i < 5; ++i) {
    // The scales are 2, 5, 8, 11 and 14, so all but the first bring pops and their draws are
    // covered as well.
    w.effects->_on_explosion(Vec3(float(i) * 30.0f, 0.0f, 0.0f), 2.0f + float(i) * 3.0f);
    EXPECT_TRUE(w.effects->ship_explosion_fx(Vec3(0.0f, float(i) * 20.0f, 0.0f), 6.0f,
                                             Vec3(0.0f), "assault"));
  }
  // Long enough for the delayed pops to fire, so whatever they draw happens before the comparison.
  w.run(1.0);
  Rng after = w.tree.rng(), expected = before;
  // Both sides are copies; if the next values agree, the game's sequence has not been moved on.
  EXPECT_EQ(after.next_u64(), expected.next_u64());

  // The kit's first draw after the service enters a tree of a given seed.
  auto first_kit_draw = [](uint64_t seed) {
    GameWorld g;
    // The seed has to be set before the service is added, because the service starts its streams
    // from it on entering the tree.
    g.tree.rng().seed_with(seed);
    g.add<Effects>();
    return Fx::rng().next_u64();
  };
  // The kit's generator is shared by both calls, so equal values also show that each new service
  // restarts it instead of carrying on from the last draw.
  EXPECT_EQ(first_kit_draw(5), first_kit_draw(5));
  EXPECT_NE(first_kit_draw(5), first_kit_draw(6));
}

}  // namespace
}  // namespace vx
