// Ship debris: the plain chunks, hull fires, the fighter cut and the capital break-up with its
// late explosion, tested on stand-in visuals (boxes; a long segmented box as a capital model).
// Headless.
#include <gtest/gtest.h>

#include <set>

#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/particles.h"
#include "engine/render/primitives.h"
#include "src/effects/effects.h"
#include "src/effects/fire_chunk.h"
#include "src/effects/fx/debris.h"
#include "src/effects/fx/lightning_storm.h"
#include "src/effects/fx/ship_explosion.h"
#include "src/util/proc_mesh.h"
#include "tests/src/effects/effects_test_util.h"

namespace vx {
namespace {

using fx_test::EffectsWorld;

// Looks at direct children only, in child order, and skips those already waiting to be freed. The
// name matches as a prefix, so "HullFire" also finds numbered siblings; an empty name matches by
// type alone.
template <class T>
std::vector<T*> all_of(Node* n, const std::string& name = "") {
  std::vector<T*> out;
  for (const auto& c : n->children())
    if (auto* t = dynamic_cast<T*>(c.get()); t && !c->is_freeing() && (name.empty() || c->name().rfind(name, 0) == 0))
      out.push_back(t);
  return out;
}

// A long box of `segments` boxes end to end along Z: enough triangles along its length for
// the slicer to cut it into slabs.
std::shared_ptr<Mesh> long_box(int segments, Vec3 seg_size) {
  MeshArrays all;
  for (int i = 0; i < segments; ++i) {
    MeshArrays b = make_box(seg_size);
    // Indices of the new box count from its own first vertex, so they are shifted by the number of
    // vertices already stored. It must be read before the positions are appended.
    const uint32_t base = uint32_t(all.positions.size());
    // Centres the row on the origin: 9 segments of length 10 have centres from -40 to 40, so the
    // box spans -45 to 45.
    float z = (float(i) - (segments - 1) * 0.5f) * seg_size.z;
    for (Vec3 p : b.positions) all.positions.push_back(p + Vec3(0, 0, z));
    all.normals.insert(all.normals.end(), b.normals.begin(), b.normals.end());
    all.uvs.insert(all.uvs.end(), b.uvs.begin(), b.uvs.end());
    for (uint32_t idx : b.indices) all.indices.push_back(base + idx);
  }
  return Mesh::from_arrays(std::move(all));
}

// A visual as the ship entity would hand it over: a node with a hull mesh in a material.
WorldNode* make_visual(Node* scene, std::shared_ptr<Mesh> mesh, Vec3 at = Vec3(0.0f)) {
  auto* vis = scene->make_child<WorldNode>("Visual");
  vis->set_position(at);
  auto* hull = vis->make_child<MeshNode>("Hull", std::move(mesh));
  // The material matters: the search for a source mesh prefers meshes that have one.
  hull->set_material_override(ProcMesh::material(rgb(0.4f, 0.42f, 0.45f), 0.0f));
  return vis;
}

TEST(EffectsDebris, ShipChunksThrowFourFireChunksThreeOnTouch) {
  for (bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touch" : "desktop");
    EffectsWorld w(touch);
    w.effects->ship_chunks(Vec3(0.0f), 6.0f, Vec3(0, 0, -30));
    auto chunks = all_of<FireChunk>(w.scene);
    ASSERT_EQ(chunks.size(), touch ? 3u : 4u);
    for (FireChunk* c : chunks) {
      // Base speed clamp(6, 5, 16) x U(2.8, 5.2) around the ship's own velocity.
      float rel = glm::length(c->velocity - Vec3(0, 0, -30));
      // The ship's velocity is taken off first because the chunks inherit it; what is left must
      // lie between 16.8 and 31.2.
      EXPECT_GE(rel, 6.0f * 2.8f - 1e-3f);
      EXPECT_LE(rel, 6.0f * 5.2f + 1e-3f);
      EXPECT_GE(c->life, 1.8f);
      EXPECT_LE(c->life, 2.8f);
    }
  }
}

TEST(EffectsDebris, HullFireEmitterCountsFollowTheShipsSize) {
  // Touch halves the upper end from 7 to 4, a tiny ship still gets 3, and the fraction is dropped,
  // so 3.3 gives 3. With rich effects off there are none, whatever the size.
  struct Case {
    float radius;
    bool touch, rich;
    int emitters;
  } cases[] = {{20.0f, false, true, 7}, {20.0f, true, true, 4}, {1.0f, false, true, 3},
               {4.5f, false, true, 3} /* 2 + 1.3 = 3.3 */, {20.0f, false, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << (c.touch ? " touch" : "")
                                    << (c.rich ? "" : " plain"));
    EffectsWorld w(c.touch, c.rich);
    auto* ship = w.scene->make_child<WorldNode>("Ship");
    w.effects->hull_fire(ship, c.radius);
    auto fires = all_of<ParticleEmitter>(ship, "HullFire");
    EXPECT_EQ(int(fires.size()), c.emitters);
    for (ParticleEmitter* f : fires) {
      EXPECT_FALSE(f->one_shot);
      // Each axis may reach 0.6 of the radius, so the furthest point is a corner of that cube: for
      // radius 20, 12 per axis and about 20.8 from the centre.
      EXPECT_LE(glm::length(f->position()), 0.6f * c.radius * std::sqrt(3.0f) + 1e-3f);
    }
  }
  EffectsWorld w;
  w.effects->hull_fire(nullptr, 10.0f);  // no parent: nothing, no crash
}

TEST(EffectsDebris, ShipDebrisFalseCasesMakeNothing) {
  enum What { RICH_OFF, NO_VIS, NO_SCENE, NO_MESH, EMPTY_MESH, ONE_SECTION };
  struct Case {
    const char* name;
    What what;
  } cases[] = {{"rich effects off", RICH_OFF}, {"no visual", NO_VIS},
               {"no current scene", NO_SCENE}, {"no mesh", NO_MESH},
               {"mesh without triangles", EMPTY_MESH}, {"a one-section capital", ONE_SECTION}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectsWorld w(false, c.what != RICH_OFF, c.what != NO_SCENE);
    // Without a current scene the visual still needs a parent in the tree, so it hangs under the
    // root.
    Node* holder = w.scene ? w.scene : w.tree.root()->make_child<Node>("Holder");
    WorldNode* vis = nullptr;
    bool capital = false;
    switch (c.what) {
      case NO_VIS:
        break;
      case NO_MESH:
        vis = holder->make_child<WorldNode>("Visual");
        vis->make_child<MeshNode>("Empty");
        break;
      case EMPTY_MESH: {
        MeshArrays lines;
        // Has positions but no triangles, which is a different refusal from a node with no mesh at
        // all.
        lines.primitive = Primitive::LINES;
        lines.positions = {Vec3(0.0f), Vec3(1.0f)};
        vis = make_visual(holder, Mesh::from_arrays(std::move(lines)));
        break;
      }
      case ONE_SECTION: {
        MeshArrays tri;
        // A single triangle 30 long: it has the length of a capital hull, but cannot be shared out
        // among several sections.
        tri.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 30)};
        vis = make_visual(holder, Mesh::from_arrays(std::move(tri)));
        capital = true;
        break;
      }
      default:
        // Rich effects off and no current scene get a perfectly good visual, so the named
        // condition alone can cause the refusal.
        vis = make_visual(holder, Mesh::from_arrays(make_box(Vec3(2, 1, 4))));
    }
    // Counted after the visual is in place, so a difference can come only from the call being
    // tested.
    const size_t before = holder->child_count();
    EXPECT_FALSE(w.effects->ship_debris_fx(vis, Vec3(0.0f), Vec3(0.0f), 1.2f, 1.0f, capital));
    EXPECT_EQ(holder->child_count(), before);
    // Runs past the 1.1 s by which a capital's late explosion is due: a refused call must not have
    // scheduled one either.
    w.run(2.0);
    EXPECT_TRUE(all_of<ShipExplosion>(holder).empty());
  }
}

TEST(EffectsDebris, FighterCutHasAtMostThreeLitPiecesAndRepeatsPerModel) {
  for (bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touch" : "desktop");
    EffectsWorld w(touch);
    Fx::low_end = false;  // lit pieces get their light
    // Both deaths share this one mesh, as two ships of one model would; a new mesh per death would
    // be cut anew.
    auto mesh = Mesh::from_arrays(make_sphere(2.0f, 4.0f, 16, 10));
    std::vector<std::set<Mesh*>> cuts;
    for (int death = 0; death < 2; ++death) {
      WorldNode* vis = make_visual(w.scene, mesh, Vec3(0, 0, -10));
      const size_t before = all_of<Debris>(w.scene).size();
      ASSERT_TRUE(w.effects->ship_debris_fx(vis, Vec3(0, 0, -10), Vec3(0, 0, -20), 100.0f, 1.0f,
                                            false));
      auto pieces = all_of<Debris>(w.scene);
      // The first death's pieces are still in the scene. New children go to the end of the list,
      // so those from index `before` on belong to this death.
      std::vector<Debris*> made(pieces.begin() + long(before), pieces.end());
      EXPECT_EQ(made.size(), touch ? 8u : 12u);
      int lit = 0;
      std::set<Mesh*> meshes;
      for (Debris* d : made) {
        lit += d->light() != nullptr;
        EXPECT_FALSE(d->persist);
        ASSERT_NE(d->mesh_instance(), nullptr);
        // Collects the mesh pointers, so equal sets later mean the very same meshes and not just
        // similar shapes.
        meshes.insert(d->mesh_instance()->mesh().get());
        EXPECT_GE(d->life, 5.5f);
        EXPECT_LE(d->life, 9.5f);
      }
      EXPECT_EQ(lit, 3) << "intensity 100 would light every piece but for the cap";
      cuts.push_back(meshes);
    }
    EXPECT_EQ(cuts[0], cuts[1]) << "the second death reuses the cut";
    EXPECT_EQ(w.effects->slice_cache_size(), 1u);
  }
}

TEST(EffectsDebris, AWreckMadeReadyAtBuildIsTheCutItsDeathUses) {
  for (bool rich : {true, false}) {
    SCOPED_TRACE(rich ? "rich effects" : "plain effects");
    EffectsWorld w;
    w.settings->rich_fx = rich;
    WorldNode* vis = make_visual(w.scene, Mesh::from_arrays(make_sphere(2.0f, 4.0f, 16, 10)));
    w.effects->prepare_ship_debris(vis);
    EXPECT_EQ(w.effects->slice_cache_size(), rich ? 1u : 0u);
    // A null visual must be accepted and do nothing.
    w.effects->prepare_ship_debris(nullptr);
    // With plain effects nothing was cut, so there is no entry to compare.
    if (!rich) continue;
    // Held by reference so that the address can be compared after the death. If preparation had
    // used another mesh, piece count or flag, this lookup would add a second entry and the count
    // below would show it.
    const auto& ready = w.effects->cached_slice(Effects::debris_source(vis, false)->mesh(),
                                                w.effects->fighter_wreck_pieces(), false);
    ASSERT_TRUE(w.effects->ship_debris_fx(vis, Vec3(0), Vec3(0), 1.0f, 1.0f, false));
    EXPECT_EQ(w.effects->slice_cache_size(), 1u) << "the death cut nothing new";
    EXPECT_EQ(&ready, &w.effects->cached_slice(Effects::debris_source(vis, false)->mesh(),
                                               w.effects->fighter_wreck_pieces(), false));
  }
}

TEST(EffectsDebris, SourceMeshIsTheLargestWithAMaterialVisibleFirstForCapitals) {
  EffectsWorld w;
  auto* vis = w.scene->make_child<WorldNode>("Visual");
  auto mat = ProcMesh::material(rgb(0.5f, 0.5f, 0.5f), 0.0f);
  // The sizes set the traps: the largest, 50, has no material; the next, 20, has one but is
  // hidden; the two of 10 are visible and equal, one of them nested a level deeper.
  auto* bare = vis->make_child<MeshNode>("Bare", Mesh::from_arrays(make_box(Vec3(50.0f))));
  auto* hidden = vis->make_child<MeshNode>("Hidden", Mesh::from_arrays(make_box(Vec3(20.0f))));
  hidden->set_material_override(mat);
  hidden->hide();
  auto* deep = vis->make_child<WorldNode>("Group")->make_child<MeshNode>(
      "Deep", Mesh::from_arrays(make_box(Vec3(10.0f))));
  deep->set_material_override(mat);
  auto* tie = vis->make_child<MeshNode>("Tie", Mesh::from_arrays(make_box(Vec3(10.0f))));
  tie->set_material_override(mat);
  EXPECT_EQ(Effects::debris_source(vis, true), deep) << "visible with a material; first of equals";
  EXPECT_EQ(Effects::debris_source(vis, false), hidden) << "fighters do not ask for visible";
  // Takes the material from all three, so the preference for a material no longer decides and size
  // alone does.
  hidden->set_material_override(nullptr);
  deep->set_material_override(nullptr);
  tie->set_material_override(nullptr);
  EXPECT_EQ(Effects::debris_source(vis, false), bare) << "none has a material: the largest";
  (void)bare;
}

// A world with one capital ship to break up and a log of the shakes it sends. The lambda on the
// bus holds `this`, so an instance must stay where it was built.
struct CapitalSplit {
  EffectsWorld w;
  std::vector<std::pair<double, Vec3>> shakes;  // time, point
  std::vector<std::pair<float, float>> shake_args;
  double now = 0.0;
  const Vec3 centre{0.0f, 0.0f, -200.0f};
  const Vec3 vel{8.0f, 0.0f, 0.0f};

  explicit CapitalSplit(bool touch = false) : w(touch) {
    Fx::low_end = false;  // a rendering device: seam lights and plasma fireballs
    // One shake adds an entry to both lists, so the same index in each describes the same shake.
    w.bus->blast_shake.connect([this](Vec3 p, float s, float r) {
      shakes.push_back({now, p});
      shake_args.push_back({s, r});
    });
  }
  bool split(float bs = 2.0f) {
    // Nine boxes of 10 make a hull 90 long on the Z axis, which is what the split normal is
    // checked against later.
    WorldNode* vis = make_visual(w.scene, long_box(9, Vec3(8, 6, 10)), centre);
    return w.effects->ship_debris_fx(vis, centre, vel, 2.0f, bs, true);
  }
  // Steps at 120 Hz and moves `now` before the tree, so a shake is stamped with the end of the
  // step it came in. Time is rounded to whole steps: 0.69 s is 82.8, so 83 steps or 0.692 s.
  void run(double seconds) {
    const double dt = 1.0 / 120.0;
    for (int i = 0, n = int(seconds / dt + 0.5); i < n; ++i) {
      now += dt;
      w.tree.advance(dt);
    }
  }
};

TEST(EffectsDebris, CapitalSplitsIntoThreeBurningSectionsWithStormCoreAndPlates) {
  for (bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touch" : "desktop");
    CapitalSplit c(touch);
    ASSERT_TRUE(c.split());
    std::vector<Debris*> sections, plates;
    // `persist` tells the two kinds apart: sections stay until their own break, plates are
    // ordinary debris.
    for (Debris* d : all_of<Debris>(c.w.scene)) (d->persist ? sections : plates).push_back(d);
    ASSERT_EQ(sections.size(), 3u);
    for (Debris* s : sections) {
      EXPECT_FLOAT_EQ(s->drag, 0.0f);
      EXPECT_FLOAT_EQ(s->cool_rate, 0.18f);
      EXPECT_GE(s->break_delay, 7.0f);
      EXPECT_LE(s->break_delay, 13.0f);
      EXPECT_TRUE(s->fragments.empty()) << "sections break with their blast alone";
      ASSERT_TRUE(s->break_palette.has_value());
      EXPECT_EQ(s->break_palette->tint, Effects::PLASMA_TINT);
      // A section carries no light of its own; its glow comes from the SeamLight child checked
      // below.
      EXPECT_EQ(s->light(), nullptr);
      ASSERT_NE(s->find_child("Seam"), nullptr);
      // The seam sits halfway between the section and the ship's centre.
      auto* seam = static_cast<WorldNode*>(s->find_child("Seam"));
      // With the ship's centre at z -200, a section at z -230 has its seam at z -215.
      Vec3 want = (s->world_position() + c.centre) * 0.5f;
      EXPECT_NEAR(glm::distance(seam->world_position(), want), 0.0f, 1e-3f);
      EXPECT_NE(s->find_child("SeamLight"), nullptr);
    }
    const int lo = touch ? 5 : 8, hi = touch ? 9 : 14;
    EXPECT_GE(int(plates.size()), lo);
    EXPECT_LE(int(plates.size()), hi);
    auto storms = all_of<LightningStorm>(c.w.scene);
    ASSERT_EQ(storms.size(), 1u);
    EXPECT_EQ(storms[0]->pieces.size(), 3u);
    // As long as the longest break delay allowed above, 13 s.
    EXPECT_FLOAT_EQ(storms[0]->duration, 13.0f);
    EXPECT_FLOAT_EQ(storms[0]->scale_ref, 2.0f);
    ASSERT_EQ(all_of<PointLight>(c.w.scene, "PlasmaCore").size(), 1u);
    EXPECT_FLOAT_EQ(all_of<PointLight>(c.w.scene, "PlasmaCore")[0]->range, 36.0f);
    EXPECT_EQ(all_of<MeshNode>(c.w.scene, "PlasmaBall").size(), 2u);
  }
}

TEST(EffectsDebris, CapitalSplitWithoutARenderingDeviceKeepsOnlyTheCoreLight) {
  CapitalSplit c;
  // Set after the fixture is built, because its constructor switches the flag off, and before the
  // split, which reads it.
  Fx::low_end = true;
  ASSERT_TRUE(c.split());
  for (Debris* d : all_of<Debris>(c.w.scene))
    if (d->persist) {
      EXPECT_EQ(d->find_child("SeamLight"), nullptr);
    }
  EXPECT_EQ(all_of<PointLight>(c.w.scene, "PlasmaCore").size(), 1u);
  EXPECT_TRUE(all_of<MeshNode>(c.w.scene, "PlasmaBall").empty());
}

TEST(EffectsDebris, LateExplosionAndShakeComeWhereTheShipDriftedTo) {
  // The delay is drawn anew for each split, so several runs try different values in the range.
  for (int rep = 0; rep < 4; ++rep) {
    CapitalSplit c;
    ASSERT_TRUE(c.split(2.0f));
    c.run(0.69);
    EXPECT_TRUE(c.shakes.empty()) << "not before 0.7 s";
    EXPECT_TRUE(all_of<ShipExplosion>(c.w.scene).empty());
    // Brings the total to 137 steps, about 1.14 s, just past the latest delay of 1.1 s.
    c.run(0.45);
    ASSERT_EQ(c.shakes.size(), 1u);
    const auto [t, at] = c.shakes[0];
    // Works the delay back from the place: the wreck drifts at 8 m/s along X, so a shake 7.2 m
    // from the centre means 0.9 s. The clock must then agree to within one step.
    const double delay = (at.x - c.centre.x) / c.vel.x;
    EXPECT_GE(delay, 0.7 - 1e-4);
    EXPECT_LE(delay, 1.1 + 1e-4);
    EXPECT_NEAR(t, delay, 1.0 / 120.0 + 1e-6) << "at the point the ship would have reached";
    EXPECT_NEAR(at.y, c.centre.y, 1e-4f);
    EXPECT_NEAR(at.z, c.centre.z, 1e-4f);
    EXPECT_FLOAT_EQ(c.shake_args[0].first, 1.5f);
    EXPECT_FLOAT_EQ(c.shake_args[0].second, 800.0f);
    auto ex = all_of<ShipExplosion>(c.w.scene);
    ASSERT_EQ(ex.size(), 1u);
    EXPECT_NEAR(ex[0]->blast_scale, 2.0f, 1e-4f) << "radius 4.5 bs";
    EXPECT_NEAR(glm::dot(normalized(ex[0]->ring_normal), Vec3(0, 0, 1)), 1.0f, 1e-4f)
        << "the split normal: the model's Z axis";
  }
}

TEST(EffectsDebris, LateExplosionDoesNothingOnceItsSceneIsLeft) {
  CapitalSplit c;
  ASSERT_TRUE(c.split());
  // Leaves the scene while the explosion is still pending, since it comes at 0.7 s at the
  // earliest.
  c.run(0.3);
  Node* debrief = c.w.new_scene("Debrief");
  // Takes the clock to 1.8 s, well past the latest moment it could have gone off.
  c.run(1.5);
  EXPECT_TRUE(c.shakes.empty());
  EXPECT_TRUE(all_of<ShipExplosion>(debrief).empty());
  // Stronger than the check above: the new scene must receive no node of any type from the old
  // ship.
  EXPECT_EQ(debrief->child_count(), 0u);
}

}  // namespace
}  // namespace vx
