/*
 * Flies wreck pieces and small blasts through a simulated tree and checks what they look like and
 * when they go. A piece gets its mesh child and its setup call before it joins the scene, and from
 * then on the frames alone drive its heat, emitters, dissolve and end. Persistent pieces link the
 * two types: at their break they put a Blast and smaller Debris into the same scene, which the
 * tests find by type among the scene's children. Time checks come in pairs, one run ending just
 * before an event and the next just after it. Nodes that free themselves are watched through Weak
 * handles.
 */
#include <gtest/gtest.h>

#include "engine/render/light.h"
#include "engine/render/mesh_node.h"
#include "engine/render/particles.h"
#include "engine/render/primitives.h"
#include "src/effects/fx/blast.h"
#include "src/effects/fx/debris.h"
#include "src/effects/fx/ship_explosion.h"
#include "tests/src/effects/fx/fx_test_util.h"

namespace vx {
namespace {

using fx_test::FxTree;

// A piece with a box mesh, set up as the effects service makes one.
Debris* add_piece(WorldNode* scene, bool with_light = false, float life = 7.0f) {
  // Life is set before setup and before the piece enters the tree, because the first frame
  // multiplies whatever value it finds.
  auto d = std::make_unique<Debris>();
  auto* mi = d->make_child<MeshNode>("Mesh", Mesh::from_arrays(make_box(Vec3(1))));
  d->life = life;
  d->setup(mi, with_light);
  return scene->add_child(std::move(d));
}

// Looks at direct children only, matching the dynamic type and the start of the name. The empty
// default prefix matches every name. The pointers are borrowed from the tree, so the list goes
// stale once a frame frees one of the nodes.
template <class T>
std::vector<T*> children_of(Node* n, std::string_view prefix = {}) {
  std::vector<T*> out;
  for (const auto& c : n->children())
    if (auto* t = dynamic_cast<T*>(c.get()); t && c->name().rfind(prefix, 0) == 0) out.push_back(t);
  return out;
}

// Gives -1 when the parameter is missing or is not a float. Heat and dissolve run from 0 to 1, so
// a missing value cannot pass for a real one.
float param(const GeometryNode* n, const char* name) {
  const UniformValue* v = n->instance_param(name);
  return v && std::holds_alternative<float>(*v) ? std::get<float>(*v) : -1.0f;
}

TEST(Debris, DoubledLifeDissolvesThroughTheWreckMaterialThenFrees) {
  FxTree t;
  Debris* d = add_piece(t.scene);
  Weak<Debris> w(d);
  MeshNode* mi = d->mesh_instance();
  EXPECT_EQ(mi->material_overlay(), Debris::overlay_material());
  EXPECT_FLOAT_EQ(param(mi, "heat"), 1.0f);
  ASSERT_TRUE(d->flame() && d->residue());
  EXPECT_FALSE(d->flame()->one_shot);
  EXPECT_EQ(d->flame()->amount, 14);
  EXPECT_EQ(d->residue()->amount, 30);
  EXPECT_EQ(d->residue()->material_override(), Fx::ember_mat());

  t.run(1.0 / 60.0);
  EXPECT_FLOAT_EQ(d->life, 14.0f);  // LINGER_MULT at the first frame
  // The dissolve takes the last 1.6 s of the doubled life, so it starts at 14 - 1.6 = 12.4 s. This
  // run ends 0.05 s before that and the next 0.05 s after it.
  t.run(12.35 - 1.0 / 60.0);
  EXPECT_FALSE(d->dissolving());
  EXPECT_FALSE(mi->material_override());
  t.run(0.1);  // 12.45 s
  ASSERT_TRUE(d->dissolving());
  EXPECT_EQ(mi->material_override(), Debris::wreck_material());
  EXPECT_FALSE(d->flame()->is_emitting());
  EXPECT_FALSE(d->residue()->is_emitting());
  // At 12.45 s this is 1 - 1.55 / 1.6, about 0.03: the dissolve has only just begun.
  EXPECT_NEAR(param(mi, "dissolve"), 1.0f - (14.0f - 12.45f) / 1.6f, 0.02f);
  t.run(1.5);  // 13.95 s
  ASSERT_TRUE(w.is_alive());
  // With 0.05 s left the value is 1 - 0.05 / 1.6, about 0.97.
  EXPECT_GT(param(mi, "dissolve"), 0.95f);
  t.run(0.1);
  // Past 14 s the node is gone, so d and mi must not be used from here on.
  EXPECT_FALSE(w.is_alive());
}

TEST(Debris, DriftsSpinsSlowsAndCools) {
  FxTree t;
  Debris* d = add_piece(t.scene, true);
  d->velocity = Vec3(10, 0, 0);
  d->spin_axis = Vec3(0, 0, 1);
  d->spin_speed = 1.0f;
  d->drag = 0.5f;
  d->cool_rate = 0.5f;
  ASSERT_TRUE(d->light());
  EXPECT_FLOAT_EQ(d->light()->energy, 3.5f);
  t.run(1.0);
  // Velocity decays by dt x drag each frame: 10 (1 - 0.5/60)^60, about 6.06.
  EXPECT_NEAR(d->velocity.x, 10.0f * std::pow(1.0f - 0.5f / 60.0f, 60.0f), 1e-3f);
  // The distance is the speed lost divided by the drag: (10 - 6.06) / 0.5, about 7.9 m.
  EXPECT_GT(d->position().x, 7.5f);
  EXPECT_LT(d->position().x, 8.5f);
  // One radian about Z.
  EXPECT_NEAR(d->basis()[0].x, std::cos(1.0f), 1e-3f);
  EXPECT_NEAR(d->basis()[0].y, std::sin(1.0f), 1e-3f);
  EXPECT_NEAR(d->heat, 0.5f, 1e-3f);
  EXPECT_NEAR(param(d->mesh_instance(), "heat"), d->heat, 1e-6f);
  // The light follows the heat in proportion, from 3.5 at full heat.
  EXPECT_NEAR(d->light()->energy, d->heat * 3.5f, 1e-5f);
  EXPECT_TRUE(d->flame()->is_emitting());
  t.run(0.45);  // heat 0.275: the flame stops, the residue goes on
  EXPECT_FALSE(d->flame()->is_emitting());
  EXPECT_TRUE(d->residue()->is_emitting());
  t.run(0.3);  // heat 0.125
  EXPECT_FALSE(d->residue()->is_emitting());
  // 2.75 s at 0.5 per second would take the heat to -0.375 without the clamp.
  t.run(1.0);
  EXPECT_FLOAT_EQ(d->heat, 0.0f);  // never below cold
}

TEST(Debris, NoLightOnTheLowEndRendererAndNoEmittersWithoutFlame) {
  // The arguments are touch off and low end on, so the light asked for in the next line is refused
  // by the renderer tier and not by touch.
  FxTree t(false, true);
  Debris* d = add_piece(t.scene, true);
  EXPECT_FALSE(d->light());
  EXPECT_FALSE(d->find_path("Light"));
  t.run(0.5);  // the heat update runs without a light

  auto bare = std::make_unique<Debris>();
  auto* mi = bare->make_child<MeshNode>("Mesh", Mesh::from_arrays(make_box(Vec3(1))));
  // The last argument turns the emitters off. They can be checked at once, without adding the
  // piece to a scene or running a frame.
  bare->setup(mi, false, false);
  EXPECT_FALSE(bare->flame());
  EXPECT_FALSE(bare->residue());
}

TEST(Debris, PersistentPieceBreaksAtTheDoubledDelayIntoFragmentsAndABlast) {
  FxTree t;
  auto d = std::make_unique<Debris>();
  auto* mi = d->make_child<MeshNode>("Mesh", Mesh::from_arrays(make_box(Vec3(4, 1, 1))));
  d->persist = true;
  d->drag = 0.0f;
  d->spin_speed = 0.0f;
  // Doubled like an ordinary life, so the break comes at 20 s; the runs below stop at 19.9 and
  // 20.1 s.
  d->break_delay = 10.0f;
  d->velocity = Vec3(0, 0, 2);
  auto frag_mat = SurfaceMaterial::make();
  d->frag_material = frag_mat;
  FxPalette plasma{rgb(0.35f, 0.6f, 1.5f), rgb(0.45f, 0.65f, 1.0f), rgb(0.5f, 0.75f, 1.35f)};
  d->break_palette = plasma;
  // Each fragment is a mesh with its centroid in the section. The second sits right at the centre,
  // where there is no outward direction to take from the centroid, yet it must meet the same speed
  // limits.
  d->fragments = {{Mesh::from_arrays(make_box(Vec3(1))), Vec3(1.5f, 0, 0)},
                  {Mesh::from_arrays(make_box(Vec3(1))), Vec3(0, 0, 0)}};
  d->set_position(Vec3(0, 0, 100));
  d->setup(mi);
  Weak<Debris> w(t.scene->add_child(std::move(d)));

  t.run(19.9);
  ASSERT_TRUE(w.is_alive());
  EXPECT_FALSE(w->broken());
  EXPECT_FALSE(w->dissolving());
  // Read now because the section no longer exists after the next run.
  Vec3 at_break = w->position();
  t.run(0.2);
  EXPECT_FALSE(w.is_alive());

  auto blasts = children_of<Blast>(t.scene);
  ASSERT_EQ(blasts.size(), 1u);
  EXPECT_FLOAT_EQ(blasts[0]->power, 0.4f);
  ASSERT_TRUE(blasts[0]->palette);
  EXPECT_EQ(blasts[0]->palette->tint, plasma.tint);
  // Where the section was (it drifts 2 m/s for at most 0.1 s more before the break).
  EXPECT_NEAR(glm::length(blasts[0]->position() - at_break), 0.0f, 0.21f);

  auto frags = children_of<Debris>(t.scene);
  ASSERT_EQ(frags.size(), 2u);
  for (Debris* f : frags) {
    MeshNode* fm = f->mesh_instance();
    ASSERT_TRUE(fm);
    EXPECT_EQ(fm->material_override(), frag_mat);
    EXPECT_EQ(fm->material_overlay(), Debris::overlay_material());
    EXPECT_FALSE(fm->casts_shadow());
    EXPECT_TRUE(f->flame());
    EXPECT_FALSE(f->light());
    EXPECT_FALSE(f->persist);
    EXPECT_LE(f->heat, 0.7f);
    EXPECT_FLOAT_EQ(f->dissolve_time, 1.8f);
    // Outward from the centre at 1 to 3 m/s, plus the section's own drift and a wobble.
    float out = glm::length(f->velocity - Vec3(0, 0, 2));
    // The section's own 2 m/s along Z is taken off first. The limits then leave 0.5 m/s for the
    // wobble on either side of 1 to 3 m/s, plus a little for rounding.
    EXPECT_GT(out, 0.49f);
    EXPECT_LT(out, 3.51f);
  }
  // The fragment at centroid (1.5, 0, 0) flies out along +X.
  Debris* side = frags[0]->position().x > frags[1]->position().x ? frags[0] : frags[1];
  // At up to 3.5 m/s, 0.1 s of flight moves it at most 0.35 m, within the tolerance. Choosing by x
  // avoids relying on the order in which the fragments were added.
  EXPECT_NEAR(side->position().x, 1.5f, 0.45f);  // after up to 0.1 s of flight
  EXPECT_GT(side->velocity.x, 0.4f);
  // They are ordinary pieces with doubled lives of 3 to 5 s: all gone within 10 s.
  t.run(10.1);
  EXPECT_TRUE(children_of<Debris>(t.scene).empty());
}

TEST(Debris, PersistentPieceWithoutFragmentsLeavesOnlyTheBlastAndZeroDelayNeverBreaks) {
  FxTree t;
  auto make = [&](float delay) {
    auto d = std::make_unique<Debris>();
    auto* mi = d->make_child<MeshNode>("Mesh", Mesh::from_arrays(make_box(Vec3(1))));
    d->persist = true;
    d->break_delay = delay;
    d->setup(mi);
    return Weak<Debris>(t.scene->add_child(std::move(d)));
  };
  // Both pieces share one tree, so the blast and debris counts below cover the two together.
  Weak<Debris> breaking = make(10.0f);
  Weak<Debris> lasting = make(0.0f);
  t.run(20.1);
  EXPECT_FALSE(breaking.is_alive());
  EXPECT_EQ(children_of<Blast>(t.scene).size(), 1u);
  EXPECT_EQ(children_of<Debris>(t.scene).size(), 1u);  // only the lasting one
  // 80.1 s in all, far beyond any doubled default life, to show that a persistent piece with no
  // delay is not aged out either.
  t.run(60.0);
  ASSERT_TRUE(lasting.is_alive());
  EXPECT_FALSE(lasting->broken());
  EXPECT_FALSE(lasting->dissolving());
  EXPECT_FLOAT_EQ(lasting->break_delay, 0.0f);
}

TEST(Blast, FireballsSparksAndFlashFollowThePower) {
  struct Case {
    float power;
    size_t fireballs;
    int sparks;
  } cases[] = {{0.4f, 1, 5}, {0.69f, 1, 9}, {0.7f, 2, 9}, {1.0f, 2, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.power);
    FxTree t;
    auto b = std::make_unique<Blast>();
    b->power = c.power;
    Blast* blast = t.scene->add_child(std::move(b));
    // No frame has run yet: the parts exist as soon as add_child returns, so the power has to be
    // set before that call.
    auto fireballs = children_of<MeshNode>(blast, "Fireball");
    EXPECT_EQ(fireballs.size(), c.fireballs);
    for (MeshNode* f : fireballs) {
      EXPECT_EQ(f->mesh(), ShipExplosion::fireball_mesh());
      EXPECT_FALSE(f->casts_shadow());
      // The size is random within 0.8 to 1.4 times the power; at power 0.4 that is 0.32 to 0.56.
      float s = f->transform().scale().x;
      EXPECT_GE(s, 0.8f * c.power - 1e-5f);
      EXPECT_LE(s, 1.4f * c.power + 1e-5f);
      auto* m = dynamic_cast<GlslMaterial*>(f->material_override().get());
      ASSERT_TRUE(m && m->has_shader());
      EXPECT_FLOAT_EQ(m->params().get_float("energy"), 3.0f);
      // No palette was given, so this is the default orange.
      EXPECT_EQ(m->params().get_vec4("flame_tint"), rgb(1.0f, 0.45f, 0.06f));
    }
    EXPECT_EQ(fireballs[0]->position(), Vec3(0.0f));
    auto* sparks = blast->find<ParticleEmitter>("Sparks");
    ASSERT_TRUE(sparks);
    EXPECT_EQ(sparks->amount, c.sparks);
    EXPECT_TRUE(sparks->align_y);
    auto* flash = blast->find<PointLight>("Flash");
    ASSERT_TRUE(flash);
    EXPECT_FLOAT_EQ(flash->energy, 9.0f * c.power);
    EXPECT_FLOAT_EQ(flash->range, 10.0f * c.power);
    EXPECT_EQ(flash->color, rgb(1.0f, 0.7f, 0.35f));
  }
}

TEST(Blast, FadesItsPartsAndFreesItselfAfterTwoAndAHalfSeconds) {
  FxTree t;
  auto b = std::make_unique<Blast>();
  b->palette = FxPalette{rgb(0.3f, 1, 0.5f), rgb(0.5f, 1, 0.6f), rgb(0.5f, 1, 0.6f)};
  Weak<Blast> w(t.scene->add_child(std::move(b)));
  // A borrowed pointer into the fireball's material. It is last read at 0.4 s, while the fireballs
  // are still there.
  auto* m = dynamic_cast<GlslMaterial*>(
      children_of<MeshNode>(w.get(), "Fireball")[0]->material_override().get());
  EXPECT_EQ(m->params().get_vec4("flame_tint"), rgb(0.3f, 1, 0.5f));  // a given palette stays
  EXPECT_EQ(w->find<PointLight>("Flash")->color, rgb(0.5f, 1, 0.6f));
  t.run(0.4);
  EXPECT_FLOAT_EQ(w->find<PointLight>("Flash")->energy, 0.0f);
  EXPECT_GT(m->params().get_float("progress"), 0.3f);
  t.run(0.8);  // every fireball's 0.8 to 1.15 s is over
  EXPECT_TRUE(children_of<MeshNode>(w.get(), "Fireball").empty());
  t.run(1.2);
  // 2.4 s in all; the next run ends at 2.6 s, on the other side of the 2.5 s limit.
  EXPECT_TRUE(w.is_alive());
  t.run(0.2);
  EXPECT_FALSE(w.is_alive());
}

}  // namespace
}  // namespace vx
