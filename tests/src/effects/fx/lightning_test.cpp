// Lightning: the storm's timing and choice of pieces, its end, and the arc's strip, light and
// fade, including degenerate end points. Headless.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "src/effects/fx/lightning_arc.h"
#include "src/effects/fx/lightning_storm.h"
#include "tests/src/effects/fx/fx_test_util.h"

namespace vx {
namespace {

using fx_test::FxTree;

// The raw pointers hold until the tree next advances, since an arc frees itself; collect them
// again after each frame.
std::vector<LightningArc*> arcs_in(Node* n) {
  std::vector<LightningArc*> out;
  for (const auto& c : n->children())
    if (auto* a = dynamic_cast<LightningArc*>(c.get()); a && !a->is_freeing()) out.push_back(a);
  return out;
}

// Pieces stand 100 m apart, far more than the 1.3 m an arc's end may stray, so an end point can
// belong to one piece at most. The storm holds the pieces weakly, and its fields are filled in
// before it enters the tree.
struct StormScene : FxTree {
  LightningStorm* storm = nullptr;
  std::vector<WorldNode*> pieces;
  void make(int n, float duration = 13.0f) {
    auto s = std::make_unique<LightningStorm>();
    for (int i = 0; i < n; ++i) {
      auto* p = scene->make_child<WorldNode>("Section");
      p->set_position(Vec3(100.0f * i, 0, 0));
      pieces.push_back(p);
      s->pieces.push_back(Weak<WorldNode>(p));
    }
    s->scale_ref = 1.0f;
    s->duration = duration;
    storm = scene->add_child(std::move(s));
  }
  // The piece nearest p (within 1.3 m, the largest end offset at scale 1), or -1.
  int piece_at(const Vec3& p) const {
    for (size_t i = 0; i < pieces.size(); ++i)
      if (glm::distance(pieces[i]->world_position(), p) <= 1.3f + 1e-4f) return int(i);
    return -1;
  }
};

// Two pieces are the tightest case: the one valid pairing is 0 with 1, so a storm that picked its
// ends independently would soon join a piece to itself.
TEST(Lightning, NoArcBeforeTwoPointTwoSecondsThenArcsJoinTwoDifferentPieces) {
  for (int n : {2, 3}) {
    SCOPED_TRACE(n);
    StormScene s;
    s.make(n);
    // The storm frees itself when it is over, so the loop below asks this weak reference and not
    // the raw pointer.
    Weak<LightningStorm> storm(s.storm);
    s.run(2.15);
    EXPECT_EQ(s.storm->arcs_fired(), 0);
    EXPECT_TRUE(arcs_in(s.scene).empty());
    int seen = 0;
    // 660 frames after the first 2.15 s reach 13.15 s, just past the storm's 13 s.
    for (int f = 0; f < 60 * 11 && storm; ++f) {
      s.tree.advance(1.0 / 60.0);
      for (LightningArc* a : arcs_in(s.scene)) {
        if (a->age() > 1.0 / 60.0 + 1e-9) continue;  // each arc once, in its first frame
        ++seen;
        int i = s.piece_at(a->from()), j = s.piece_at(a->to());
        EXPECT_GE(i, 0);
        EXPECT_GE(j, 0);
        EXPECT_NE(i, j) << "never a piece to itself";
      }
    }
    EXPECT_GE(seen, 4);
    EXPECT_FALSE(storm.is_alive()) << "over after 13 s";
  }
}

TEST(Lightning, StormEndsTheFrameAfterItsPiecesAreGone) {
  StormScene s;
  s.make(3);
  Weak<LightningStorm> storm(s.storm);
  s.run(0.5);
  for (WorldNode* p : s.pieces) p->free_later();
  s.tree.advance(1.0 / 60.0);  // the pieces go at the end of this frame
  s.tree.advance(1.0 / 60.0);
  EXPECT_FALSE(storm.is_alive());

  // With the 13 s duration barely begun, losing two of the three pieces is what ends this storm:
  // an arc needs two different ends.
  StormScene one;
  one.make(3);
  Weak<LightningStorm> other(one.storm);
  one.pieces[0]->free_later();
  one.pieces[1]->free_later();
  one.run(0.1);
  EXPECT_FALSE(other.is_alive()) << "one piece left is not a storm";
}

TEST(Lightning, ArcStripLightAndFade) {
  FxTree t;
  auto* arc = t.scene->add_child(std::make_unique<LightningArc>());
  Weak<LightningArc> w(arc);
  arc->strike(Vec3(0, 0, 0), Vec3(10, 0, 0), 0.1f, 1.0f);
  ASSERT_NE(arc->mesh(), nullptr);
  // A reference into the arc's own mesh, so it is read before the frames below let the arc free
  // itself.
  const MeshArrays& m = arc->mesh()->surface_arrays(0);
  EXPECT_EQ(m.primitive, Primitive::TRIANGLE_STRIP);
  // Eight segments have nine points, and each point gives two strip vertices.
  ASSERT_EQ(m.positions.size(), 18u);
  EXPECT_EQ(arc->points().front(), Vec3(0.0f));
  EXPECT_EQ(arc->points().back(), Vec3(10, 0, 0));
  // The sideways stray is bounded by a half sine along the arc: up to 0.38 at the first inner
  // point and 1 in the middle, shrinking to nothing at the ends, which stay exactly on the struck
  // points.
  for (int i = 1; i < 8; ++i) {
    float lateral = glm::length(arc->points()[i] - Vec3(float(i) * 10.0f / 8.0f, 0, 0));
    EXPECT_LE(lateral, std::sin(float(i) / 8.0f * 3.14159265f) + 1e-4f);
  }
  // Without a camera the strip faces a point 10 m along +Z from the start.
  EXPECT_NEAR(glm::distance(m.positions[0], m.positions[1]), 0.2f, 1e-4f);
  ASSERT_TRUE(arc->arc_material() && arc->arc_material()->has_shader()) << "shaders/fx/lightning";
  ASSERT_NE(arc->light(), nullptr);
  EXPECT_FLOAT_EQ(arc->light()->energy, 6.0f);
  EXPECT_FLOAT_EQ(arc->light()->range, 11.0f);
  EXPECT_NEAR(glm::distance(arc->light()->world_position(), Vec3(5, 0, 0)), 0.0f, 1e-4f);
  t.tree.advance(0.08);
  EXPECT_NEAR(arc->fade(), 0.5f, 1e-4f);
  EXPECT_NEAR(std::get<float>(*arc->arc_material()->param("fade")), 0.5f, 1e-4f);
  // The light must be below 3 when the strip is at half, so it dims faster than the fade itself.
  EXPECT_LT(arc->light()->energy, 6.0f * 0.5f);
  // The age is now 0.17 s, past the 0.16 s that a half fade at 0.08 s points to. The zero-length
  // frame gives the tree one more pass without adding age.
  t.tree.advance(0.09);
  t.tree.advance(0.0);
  EXPECT_FALSE(w.is_alive());
}

// With both ends in one place the arc has no direction, and normalizing a zero vector would spread
// NaN through the strip. The strip must keep its 18 vertices and stay finite, with and without
// jag.
TEST(Lightning, CoincidentEndPointsGiveAHarmlessStrip) {
  FxTree t;
  for (float jag : {0.0f, 0.5f}) {
    SCOPED_TRACE(jag);
    auto* arc = t.scene->add_child(std::make_unique<LightningArc>());
    arc->strike(Vec3(3, 3, 3), Vec3(3, 3, 3), 0.1f, jag);
    const MeshArrays& m = arc->mesh()->surface_arrays(0);
    ASSERT_EQ(m.positions.size(), 18u);
    // One sum checks three coordinates: an infinite or NaN part leaves the sum non-finite, and
    // opposite infinities add up to NaN.
    for (const Vec3& p : m.positions) EXPECT_TRUE(std::isfinite(p.x + p.y + p.z));
    if (jag == 0.0f) {
      for (const Vec3& p : m.positions) EXPECT_EQ(p, Vec3(3, 3, 3)) << "a zero side: degenerate";
    }
  }
  // Long enough for both arcs to age out, so their fading and freeing run on the degenerate strips
  // too.
  t.run(0.3);
}

}  // namespace
}  // namespace vx
