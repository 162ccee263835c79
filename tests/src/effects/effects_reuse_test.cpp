// What the effects service keeps for reuse: ended wreck pieces and missile ribbons come back
// as new ones (nothing of their first life left), the pools stop at their caps, and the cut
// of a ship's mesh is made once for every ship of its class and kept in a bounded cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <set>

#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/particles.h"
#include "engine/render/primitives.h"
#include "engine/render/shader.h"
#include "src/effects/fx/debris.h"
#include "src/effects/fx/rocket_trail.h"
#include "src/effects/fx/ship_explosion.h"
#include "src/util/proc_mesh.h"
#include "tests/src/effects/effects_test_util.h"

namespace vx {
namespace {

using fx_test::EffectsWorld;

template <class T>
std::vector<T*> all_of(Node* root) {
  std::vector<T*> out;
  for (const auto& c : root->children())
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

WorldNode* make_visual(Node* scene, std::shared_ptr<Mesh> mesh,
                       const std::shared_ptr<Material>& material) {
  auto* vis = scene->make_child<WorldNode>("Visual");
  auto* hull = vis->make_child<MeshNode>("Hull", std::move(mesh));
  hull->set_material_override(material);
  return vis;
}

TEST(EffectsReuse, EndedWreckPiecesComeBackAsNewOnes) {
  EffectsWorld w;
  Fx::low_end = false;  // lit pieces get their light
  auto mesh = Mesh::from_arrays(make_sphere(2.0f, 4.0f, 16, 10));
  auto first_mat = ProcMesh::material(rgb(0.4f, 0.42f, 0.45f), 0.0f);
  WorldNode* vis = make_visual(w.scene, mesh, first_mat);
  ASSERT_TRUE(w.effects->ship_debris_fx(vis, Vec3(0), Vec3(0, 0, -20), 100.0f, 1.0f, false));
  std::vector<Debris*> first = all_of<Debris>(w.scene);
  ASSERT_EQ(first.size(), 12u);
  w.run(2.0);
  for (Debris* d : first) ASSERT_GT(d->age(), 1.9);
  w.run(18.0);  // every piece lives at most 2 x 9.5 s

  // Ended: hidden and kept, not freed.
  EXPECT_EQ(w.effects->debris_free().size(), 12u);
  EXPECT_EQ(all_of<Debris>(w.scene).size(), 12u);
  for (Debris* d : first) {
    EXPECT_TRUE(d->is_retired());
    EXPECT_FALSE(d->is_visible());
    EXPECT_EQ(d->flame()->alive_count(), 0);
  }

  // The next death takes the same nodes; nothing of their first life shows.
  auto second_mat = ProcMesh::material(rgb(0.9f, 0.1f, 0.1f), 0.0f);
  static_cast<MeshNode*>(vis->children()[0].get())->set_material_override(second_mat);
  vis->set_position(Vec3(100, 0, 0));
  ASSERT_TRUE(w.effects->ship_debris_fx(vis, Vec3(100, 0, 0), Vec3(0), 100.0f, 1.0f, false));
  std::vector<Debris*> second = all_of<Debris>(w.scene);
  ASSERT_EQ(second.size(), 12u) << "no new piece while kept ones were free";
  EXPECT_EQ(std::set<Debris*>(first.begin(), first.end()),
            std::set<Debris*>(second.begin(), second.end()));
  EXPECT_TRUE(w.effects->debris_free().empty());
  int lit = 0;
  for (Debris* d : second) {
    SCOPED_TRACE(d->name());
    EXPECT_FALSE(d->is_retired());
    EXPECT_TRUE(d->is_visible());
    EXPECT_DOUBLE_EQ(d->age(), 0.0);
    EXPECT_FLOAT_EQ(d->heat, 1.0f);
    EXPECT_FALSE(d->dissolving());
    EXPECT_FALSE(d->broken());
    EXPECT_FALSE(d->persist);
    EXPECT_TRUE(d->fragments.empty());
    EXPECT_GE(d->life, 5.5f) << "not yet doubled, and not the doubled life of before";
    EXPECT_LE(d->life, 9.5f);
    EXPECT_GT(glm::length(d->world_position() - Vec3(100, 0, 0)), 0.0f);
    EXPECT_LT(glm::length(d->world_position() - Vec3(100, 0, 0)), 4.0f) << "at the new wreck";
    MeshNode* mi = d->mesh_instance();
    ASSERT_NE(mi, nullptr);
    EXPECT_EQ(mi->material_override(), second_mat) << "not the dissolve material of before";
    EXPECT_EQ(mi->instance_param("dissolve"), nullptr);
    ASSERT_NE(mi->instance_param("heat"), nullptr);
    int emitters = 0, lights = 0;
    for (const auto& c : d->children()) {
      emitters += dynamic_cast<ParticleEmitter*>(c.get()) != nullptr;
      lights += dynamic_cast<PointLight*>(c.get()) != nullptr;
    }
    EXPECT_EQ(emitters, 2) << "flame and residue, none added twice";
    EXPECT_LE(lights, 1);
    EXPECT_EQ(d->children().size(), size_t(3 + lights));
    ASSERT_NE(d->flame(), nullptr);
    EXPECT_TRUE(d->flame()->is_emitting());
    EXPECT_TRUE(d->residue()->is_emitting());
    EXPECT_EQ(d->flame()->alive_count(), 0);
    if (PointLight* l = d->light()) {
      ++lit;
      EXPECT_TRUE(l->is_visible());
      EXPECT_FLOAT_EQ(l->energy, Debris::LIGHT_ENERGY);
    }
  }
  EXPECT_EQ(lit, 3);
  // Unlit pieces keep any old light dark and hidden.
  for (Debris* d : second) {
    if (d->light()) continue;
    for (const auto& c : d->children()) {
      if (auto* l = dynamic_cast<PointLight*>(c.get())) {
        EXPECT_FALSE(l->is_visible());
      }
    }
  }

  // And they live their second life as the first: fly, cool, dissolve and end again.
  w.run(1.0);
  for (Debris* d : second) {
    EXPECT_LT(d->heat, 1.0f);
    EXPECT_GT(d->flame()->alive_count(), 0);
  }
  w.run(19.0);
  EXPECT_EQ(w.effects->debris_free().size(), 12u);
}

TEST(EffectsReuse, PoolsStopAtTheirCapsAndForgetOnReset) {
  EffectsWorld w;
  std::vector<Debris*> pieces;
  for (size_t i = 0; i <= Effects::DEBRIS_POOL_CAP; ++i)
    pieces.push_back(w.scene->make_child<Debris>());
  for (size_t i = 0; i < Effects::DEBRIS_POOL_CAP; ++i) ASSERT_TRUE(w.effects->take_back(pieces[i]));
  EXPECT_FALSE(w.effects->take_back(pieces.back())) << "past the cap: it frees itself";
  EXPECT_EQ(w.effects->debris_free().size(), Effects::DEBRIS_POOL_CAP);
  EXPECT_FALSE(w.effects->take_back(w.scene->make_child<WorldNode>())) << "not a kept kind";
  w.effects->reset_fx();
  EXPECT_TRUE(w.effects->debris_free().empty());
  EXPECT_TRUE(w.effects->trail_free().empty());
}

TEST(EffectsReuse, EndedRibbonComesBackWithNoPointsAndItsNewStyle) {
  EffectsWorld w;
  auto* src = w.scene->make_child<WorldNode>("Missile");
  auto* first = w.scene->make_child<RocketTrail>();
  first->keeper = Weak<Node>(w.effects);
  first->source = Weak<WorldNode>(src);
  first->trail_shader = ShaderLibrary::shared().load(RocketTrail::SMOKE_SHADER);
  first->render_prio = 0;
  first->width = 3.0f;
  first->life = 0.5f;
  for (int i = 0; i < 20; ++i) {
    src->translate(Vec3(0, 0, -1));
    w.tree.advance(1.0 / 60.0);
  }
  ASSERT_GE(first->points().size(), 2u);
  first->source.reset();
  w.run(1.0);
  EXPECT_TRUE(first->is_retired());
  EXPECT_FALSE(first->is_visible());
  ASSERT_EQ(w.effects->trail_free().size(), 1u);
  const auto material = first->trail_material();

  RocketTrail* again = w.effects->reuse_trail(w.scene);
  ASSERT_EQ(again, first);
  EXPECT_EQ(w.effects->reuse_trail(w.scene), nullptr) << "one kept, one handed out";
  // Reset: the defaults of a new ribbon, no points, no strip, shown.
  EXPECT_FALSE(again->is_retired());
  EXPECT_TRUE(again->is_visible());
  EXPECT_TRUE(again->points().empty());
  EXPECT_EQ(again->mesh(), nullptr);
  EXPECT_EQ(again->source.get(), nullptr);
  EXPECT_EQ(again->trail_shader, nullptr);
  EXPECT_FLOAT_EQ(again->width, RocketTrail().width);
  EXPECT_FLOAT_EQ(again->life, RocketTrail().life);
  EXPECT_EQ(again->render_prio, 0);
  EXPECT_EQ(again->keeper.get(), w.effects);

  // Its second style takes: the default shader, drawn over the smoke, the same material.
  auto* src2 = w.scene->make_child<WorldNode>("Missile2");
  src2->set_position(Vec3(50, 0, 0));
  again->source = Weak<WorldNode>(src2);
  again->render_prio = 1;
  again->restart();
  EXPECT_EQ(again->trail_material(), material);
  EXPECT_EQ(again->trail_material()->shader(),
            ShaderLibrary::shared().load(RocketTrail::DEFAULT_SHADER));
  EXPECT_EQ(again->trail_material()->render_priority, 1);
  for (int i = 0; i < 5; ++i) {
    src2->translate(Vec3(0, 0, -1));
    w.tree.advance(1.0 / 60.0);
  }
  ASSERT_GE(again->points().size(), 2u);
  for (const RocketTrail::Point& p : again->points())
    EXPECT_NEAR(p.pos.x, 50.0f, 1e-3f) << "no point of the first flight";

  // Without a keeper, or past the cap, a ribbon frees itself as before.
  auto* loose = w.scene->make_child<RocketTrail>();
  Weak<RocketTrail> gone(loose);
  w.run(0.1);
  EXPECT_FALSE(gone.is_alive());
}

// What an explosion shows, child by child (shown children only, names without their running
// number), and what its hidden ones still hold.
struct ExplosionLook {
  std::vector<std::string> shown;
  int leftover = 0;  // hidden children still lit, emitting or with a live particle
};

ExplosionLook look_of(ShipExplosion* x) {
  ExplosionLook out;
  char buf[256];
  for (const auto& c : x->children()) {
    auto* w = dynamic_cast<WorldNode*>(c.get());
    if (!w) continue;
    auto* e = dynamic_cast<ParticleEmitter*>(w);
    auto* l = dynamic_cast<PointLight*>(w);
    if (!w->is_visible()) {
      out.leftover += (l && l->energy > 0.0f) || (e && (e->is_emitting() || e->alive_count() > 0));
      continue;
    }
    std::string name = c->name();
    while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back()))) name.pop_back();
    std::snprintf(buf, sizeof buf, "%s p=%.4f,%.4f,%.4f s=%.4f", name.c_str(), w->position().x,
                  w->position().y, w->position().z, glm::length(w->basis()[0]));
    std::string row = buf;
    if (l) {
      std::snprintf(buf, sizeof buf, " light=%.4f range=%.3f", l->energy, l->range);
      row += buf;
    }
    if (e) {
      std::snprintf(buf, sizeof buf, " amount=%d alive=%d seed=%llu life=%.3f v=%.3f", e->amount,
                    e->alive_count(), static_cast<unsigned long long>(e->seed()), e->lifetime,
                    e->velocity_max);
      row += buf;
    }
    if (auto* m = dynamic_cast<MeshNode*>(w)) {
      if (auto* g = dynamic_cast<GlslMaterial*>(m->material_override().get())) {
        std::snprintf(buf, sizeof buf, " progress=%.4f seed=%.4f", g->params().get_float("progress"),
                      g->params().get_float("seed"));
        row += buf;
      } else if (auto* sm = dynamic_cast<SurfaceMaterial*>(m->material_override().get())) {
        std::snprintf(buf, sizeof buf, " alpha=%.4f", sm->albedo_color.a);
        row += buf;
      }
    }
    out.shown.push_back(row);
  }
  std::sort(out.shown.begin(), out.shown.end());
  return out;
}

ShipExplosion* newest_explosion(Node* scene) {
  std::vector<ShipExplosion*> all = all_of<ShipExplosion>(scene);
  return all.empty() ? nullptr : all.back();
}

TEST(EffectsReuse, EndedExplosionComesBackAsANewOneWithNothingOfItsLastUse) {
  // A big ship's explosion (every layer, jets, plasma) ends and is kept ...
  EffectsWorld used;
  Fx::low_end = false;
  ASSERT_TRUE(used.effects->ship_explosion_fx(Vec3(50, 0, 0), 12.0f, Vec3(0, 0, -30), "heavy"));
  ShipExplosion* first = newest_explosion(used.scene);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->plan().heat_wave);
  ASSERT_GT(first->plan().plasma, 0);
  used.run(11.0 * first->duration_factor() + 0.1);
  ASSERT_TRUE(first->is_retired());
  EXPECT_FALSE(first->is_visible());
  ASSERT_EQ(used.effects->explosion_free().size(), 1u);
  EXPECT_EQ(look_of(first).leftover, 0) << "a kept explosion holds no light or particle";

  // ... and a small one taken from the pool looks, step by step, as a new one made from the
  // same seed: no fade, scale, light, particle or pending fireball left from the big one. (The
  // kit's source is one for the process: each world runs its whole course in turn.)
  const double times[] = {0.0, 0.2, 0.6, 1.5};
  auto course = [&](EffectsWorld& w, ShipExplosion** out) {
    Fx::low_end = false;  // each world's service sets it at its start
    w.effects->reseed(77);
    EXPECT_TRUE(w.effects->ship_explosion_fx(Vec3(-20, 5, 0), 3.5f, Vec3(4, 0, 0), "interceptor"));
    ShipExplosion* x = newest_explosion(w.scene);
    *out = x;
    std::vector<ExplosionLook> looks;
    for (double t : times) {
      w.run(t - x->age());
      looks.push_back(look_of(x));
    }
    return looks;
  };
  ShipExplosion* again = nullptr;
  ShipExplosion* made = nullptr;
  const std::vector<ExplosionLook> reused_looks = course(used, &again);
  EffectsWorld fresh;
  const std::vector<ExplosionLook> fresh_looks = course(fresh, &made);
  EXPECT_EQ(again, first) << "the kept node itself";
  EXPECT_TRUE(used.effects->explosion_free().empty());
  EXPECT_FALSE(again->is_retired());
  EXPECT_TRUE(again->is_visible());
  EXPECT_EQ(again->plan().fireballs, made->plan().fireballs);
  EXPECT_FALSE(again->plan().heat_wave);
  for (size_t i = 0; i < fresh_looks.size(); ++i) {
    SCOPED_TRACE(times[i]);
    EXPECT_EQ(reused_looks[i].shown, fresh_looks[i].shown);
    EXPECT_EQ(reused_looks[i].leftover, 0);
  }
  EXPECT_EQ(again->world_position(), made->world_position()) << "drifts from its new place";

  fresh.run(11.0);
  EXPECT_EQ(fresh.effects->explosion_free().size(), 1u);
}

// Every node under root, and where each particle layer keeps its particles' draw data.
struct Storage {
  size_t nodes = 0;
  std::vector<const void*> buffers;
};
void storage_of(const Node* n, Storage& out) {
  for (const auto& c : n->children()) {
    ++out.nodes;
    if (auto* e = dynamic_cast<const ParticleEmitter*>(c.get()))
      out.buffers.push_back(e->instances().data());
    storage_of(c.get(), out);
  }
}

TEST(EffectsReuse, AKeptExplosionNeedsNoNewNodeOrParticleStorageForABiggerBlast) {
  // A drone's small blast (no jets, no plasma, no fire cloud) is the first use ...
  EffectsWorld w;
  Fx::low_end = false;
  w.effects->reseed(5);
  ASSERT_TRUE(w.effects->ship_explosion_fx(Vec3(0), 2.0f, Vec3(0), "drone"));
  ShipExplosion* x = newest_explosion(w.scene);
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(x->plan().jets, 0);
  w.run(11.0 * x->duration_factor() + 0.1);
  ASSERT_TRUE(x->is_retired());
  Storage before;
  storage_of(x, before);

  // ... and bombers' blasts (the most violent fighters) on the kept node find everything made:
  // every element, layer and jet their plans show, and room for all of their particles.
  int jets = 0;
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    w.effects->reseed(seed);
    ASSERT_TRUE(w.effects->ship_explosion_fx(Vec3(0), 6.5f, Vec3(0), "bomber"));
    ASSERT_EQ(newest_explosion(w.scene), x);
    jets = std::max(jets, x->plan().jets);
    for (double t = 0.0; t < 11.0 * x->duration_factor() + 0.1; t += 0.25) {
      w.run(0.25);
      Storage now;
      storage_of(x, now);
      ASSERT_EQ(now.nodes, before.nodes);
      ASSERT_EQ(now.buffers, before.buffers);
    }
    ASSERT_TRUE(x->is_retired());
  }
  EXPECT_GT(jets, 1) << "the rolls include blasts with jets";
}

TEST(EffectsReuse, ShipsOfOneClassShareOneCutAndTheCacheIsBounded) {
  EffectsWorld w;
  // Two fighters of one class and colour: one set of part meshes, so one cut for both wrecks.
  auto a = ProcMesh::_procedural_body("interceptor", rgb(0.3f, 0.5f, 0.9f));
  auto b = ProcMesh::_procedural_body("interceptor", rgb(0.3f, 0.5f, 0.9f));
  auto other = ProcMesh::_procedural_body("interceptor", rgb(0.9f, 0.3f, 0.2f));
  MeshNode* src_a = Effects::debris_source(a.get(), false);
  MeshNode* src_b = Effects::debris_source(b.get(), false);
  ASSERT_NE(src_a, nullptr);
  ASSERT_NE(src_b, nullptr);
  EXPECT_NE(src_a, src_b);
  EXPECT_EQ(src_a->mesh(), src_b->mesh());
  EXPECT_NE(Effects::debris_source(other.get(), false)->mesh(), src_a->mesh())
      << "another colour is another recipe";
  ASSERT_EQ(a->children().size(), b->children().size());
  for (size_t i = 0; i < a->children().size(); ++i)
    EXPECT_EQ(static_cast<MeshNode*>(a->children()[i].get())->mesh(),
              static_cast<MeshNode*>(b->children()[i].get())->mesh());

  const auto& cut_a = w.effects->cached_slice(src_a->mesh(), 12, false);
  ASSERT_FALSE(cut_a.empty());
  const size_t cached = w.effects->slice_cache_size();
  const auto& cut_b = w.effects->cached_slice(src_b->mesh(), 12, false);
  EXPECT_EQ(&cut_a, &cut_b) << "the second wreck of the class reuses the first one's cut";
  EXPECT_EQ(w.effects->slice_cache_size(), cached);

  // Many different meshes: the cache stops at its cap and keeps the newest.
  std::vector<std::shared_ptr<Mesh>> meshes;
  for (size_t i = 0; i < Effects::SLICE_CACHE_CAP + 5; ++i) {
    meshes.push_back(Mesh::from_arrays(make_box(Vec3(1.0f + float(i), 1.0f, 2.0f))));
    EXPECT_FALSE(w.effects->cached_slice(meshes.back(), 4, false).empty());
  }
  EXPECT_EQ(w.effects->slice_cache_size(), Effects::SLICE_CACHE_CAP);
  const auto& newest = w.effects->cached_slice(meshes.back(), 4, false);
  EXPECT_EQ(&w.effects->cached_slice(meshes.back(), 4, false), &newest);
  EXPECT_EQ(w.effects->slice_cache_size(), Effects::SLICE_CACHE_CAP);
  // An evicted mesh is cut again the same way (its seed comes from its key).
  const auto first_again = w.effects->cached_slice(meshes.front(), 4, false);
  const auto fresh = MeshSlicer::slice(meshes.front(), 4,
                                       Effects::slice_seed(std::to_string(meshes.front()->resource_id()) + "_4_0"));
  ASSERT_EQ(first_again.size(), fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(first_again[i].centroid, fresh[i].centroid);
}

TEST(EffectsReuse, HullFlamesOfAFreedShipBurnOnTheNextOneAsNewOnes) {
  struct Setup {
    int amount;
    float vmin, vmax, smin, smax;
  };
  auto setup_of = [](const ParticleEmitter* e) {
    return Setup{e->amount, e->velocity_min, e->velocity_max, e->scale_min, e->scale_max};
  };
  Setup made{};
  {
    EffectsWorld other;  // a small ship's flames made new
    auto* alone = other.scene->make_child<WorldNode>("Alone");
    other.effects->hull_fire(alone, 1.0f);
    made = setup_of(all_of<ParticleEmitter>(alone).at(0));
  }

  EffectsWorld w;
  auto* big = w.scene->make_child<WorldNode>("Big");
  w.effects->hull_fire(big, 20.0f);
  std::vector<ParticleEmitter*> first = all_of<ParticleEmitter>(big);
  ASSERT_EQ(first.size(), 7u);
  w.run(1.0);
  for (ParticleEmitter* f : first) ASSERT_GT(f->alive_count(), 0);

  // The ship goes: its flames stay, stopped, hidden and out from under it.
  w.effects->keep_hull_fire(big);
  EXPECT_TRUE(all_of<ParticleEmitter>(big).empty());
  big->free_later();
  w.run(0.1);
  EXPECT_EQ(w.effects->hull_fire_free().size(), 7u);
  for (ParticleEmitter* f : first) {
    EXPECT_EQ(f->parent(), w.scene);
    EXPECT_FALSE(f->is_emitting());
    EXPECT_FALSE(f->is_visible());
  }

  // A smaller ship takes three of them, set up for its own size as new ones are, with no
  // particle of before.
  auto* small = w.scene->make_child<WorldNode>("Small");
  small->set_position(Vec3(500, 0, 0));
  w.effects->hull_fire(small, 1.0f);
  std::vector<ParticleEmitter*> second = all_of<ParticleEmitter>(small);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(w.effects->hull_fire_free().size(), 4u);
  for (ParticleEmitter* f : second) {
    SCOPED_TRACE(f->name());
    EXPECT_NE(std::find(first.begin(), first.end(), f), first.end()) << "a kept one";
    EXPECT_TRUE(f->is_visible());
    EXPECT_TRUE(f->is_emitting());
    EXPECT_EQ(f->alive_count(), 0);
    EXPECT_LE(glm::length(f->position()), 0.6f * std::sqrt(3.0f) + 1e-3f);
    const Setup got = setup_of(f);
    EXPECT_EQ(got.amount, made.amount);
    EXPECT_FLOAT_EQ(got.vmin, made.vmin);
    EXPECT_FLOAT_EQ(got.vmax, made.vmax);
    EXPECT_FLOAT_EQ(got.smin, made.smin);
    EXPECT_FLOAT_EQ(got.smax, made.smax);
  }
  w.run(0.5);
  for (ParticleEmitter* f : second) {
    ASSERT_GT(f->alive_count(), 0);
    Vec3 at;
    for (int i = 0; i < f->amount; ++i) {
      if (!f->particle(i, &at)) continue;
      EXPECT_GT(at.x, 450.0f) << "every particle from the new ship";
    }
  }
}

}  // namespace
}  // namespace vx
