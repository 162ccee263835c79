// The warp portal on a stepped tree: the log line, the minimum radius, the colour table, the
// two timelines and the node's lifetime.
#include <gtest/gtest.h>

#include <variant>

#include "engine/core/scene_tree.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "src/core/diag.h"
#include "src/effects/portal.h"

namespace vx {
namespace {

float fparam(const GlslMaterial& m, std::string_view name) { return std::get<float>(*m.param(name)); }
Vec4 cparam(const GlslMaterial& m, std::string_view name) { return std::get<Vec4>(*m.param(name)); }
void expect_rgb(const Vec4& c, float r, float g, float b) {
  EXPECT_NEAR(c.r, r, 1e-5f);
  EXPECT_NEAR(c.g, g, 1e-5f);
  EXPECT_NEAR(c.b, b, 1e-5f);
}

struct PortalTree {
  SceneTree tree;
  Diag* diag = nullptr;
  PortalTree() {
    tree.make_active();
    diag = tree.services().provide(tree, std::make_unique<Diag>());
  }
  bool logged(const std::string& text) const {
    for (const std::string& l : diag->lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST(PortalTest, RadiusZeroBuildsRadiusOneAndLogsZero) {
  PortalTree t;
  auto* p = t.tree.root()->make_child<Portal>();
  p->open(0.0f, rgb(0.55f, 0.6f, 1.0f));
  EXPECT_TRUE(t.logged("portal.open r=0"));
  EXPECT_FLOAT_EQ(p->radius(), 1.0f);
  ASSERT_NE(p->disc(), nullptr);
  EXPECT_NEAR(p->disc()->mesh()->bounds().size.x, 2.2f, 1e-5f);
  EXPECT_NEAR(p->arc()->mesh()->bounds().size.x, 2.7f, 1e-5f);
  EXPECT_FLOAT_EQ(p->disc()->extra_cull_margin(), 2.0f);
  EXPECT_FLOAT_EQ(p->arc()->extra_cull_margin(), 3.0f);
  EXPECT_EQ(p->arc()->position(), Vec3(0, 0, 0.5f));
  EXPECT_FALSE(p->disc()->casts_shadow());
  EXPECT_NEAR(p->basis()[0][0], 0.05f, 1e-6f);

  PortalTree t2;
  auto* q = t2.tree.root()->make_child<Portal>();
  q->open(37.9f, rgb(1, 1, 1));
  EXPECT_TRUE(t2.logged("portal.open r=37"));
  EXPECT_NEAR(q->disc()->mesh()->bounds().size.x, 2.2f * 37.9f, 1e-3f);
}

TEST(PortalTest, TheColourTable) {
  PortalTree t;
  auto* p = t.tree.root()->make_child<Portal>();
  p->open(20.0f, rgb(0.55f, 0.6f, 1.0f));
  const GlslMaterial& d = *p->disc_material();
  const GlslMaterial& a = *p->arc_material();
  EXPECT_TRUE(d.has_shader());
  EXPECT_TRUE(a.has_shader());
  expect_rgb(cparam(d, "core_color"), 0.73f, 0.76f, 1.0f);
  expect_rgb(cparam(d, "arm_color"), 0.55f, 0.6f, 1.0f);
  expect_rgb(cparam(d, "rim_color"), 0.775f, 0.8f, 1.0f);
  EXPECT_FLOAT_EQ(fparam(d, "intensity"), 0.0f);
  EXPECT_FLOAT_EQ(fparam(d, "spin"), 1.8f);
  expect_rgb(cparam(a, "arc_color"), 0.6625f, 0.7f, 1.0f);
  EXPECT_FLOAT_EQ(fparam(a, "intensity"), 0.0f);
  EXPECT_GE(fparam(a, "seed"), 0.0f);
  EXPECT_LT(fparam(a, "seed"), 10.0f);
}

// Steps the tree in 50 ms frames, recording the scale, the two glows and whether the node lives.
struct Sample {
  double t;
  bool alive;
  float scale, disc, arc;
};
std::vector<Sample> run(PortalTree& pt, Weak<Portal> w, double until) {
  std::vector<Sample> out;
  const Portal* p0 = w.get();
  auto disc = p0->disc_material();
  auto arc = p0->arc_material();
  for (int i = 1; i * 0.05 <= until + 1e-9; ++i) {
    pt.tree.advance(0.05);
    Portal* p = w.get();
    out.push_back({i * 0.05, p != nullptr, p ? p->basis()[0][0] : 0.0f, fparam(*disc, "intensity"),
                   fparam(*arc, "intensity")});
  }
  return out;
}

TEST(PortalTest, TimelinesWithTheDefaults) {
  PortalTree t;
  auto* p = t.tree.root()->make_child<Portal>();
  p->open(30.0f, rgb(0.55f, 0.5f, 1.0f));
  const std::vector<Sample> s = run(t, Weak<Portal>(p), 11.0);
  auto at = [&](double time) {
    for (const Sample& x : s)
      if (x.t > time - 0.025 && x.t < time + 0.025) return x;
    return Sample{};
  };
  // Open over 1.2 s (disc glow done by 0.96 s), hold 4, close over 5: gone after 10.2 s.
  EXPECT_TRUE(at(10.15).alive);
  EXPECT_FALSE(at(10.3).alive);
  EXPECT_NEAR(at(1.0).disc, 1.0f, 1e-6f);
  EXPECT_LT(at(0.5).disc, 1.0f);
  EXPECT_GT(at(0.6).scale, 0.6f);  // cubic ease-out: most of the growth early
  EXPECT_NEAR(at(1.25).scale, 1.0f, 1e-6f);
  EXPECT_NEAR(at(5.2).scale, 1.0f, 1e-6f);
  EXPECT_LT(at(6.0).scale, 1.0f);
  EXPECT_GT(at(6.0).scale, 0.98f);  // cubic ease-in: slow at first
  EXPECT_LT(at(10.1).disc, 0.05f);
  // The arc: dark until 1.2 s, up by 1.7 s, held until 4.1 s, dark again at 5.1 s.
  EXPECT_FLOAT_EQ(at(1.15).arc, 0.0f);
  EXPECT_GT(at(1.3).arc, 0.0f);
  EXPECT_NEAR(at(2.0).arc, 1.0f, 1e-6f);
  EXPECT_NEAR(at(4.05).arc, 1.0f, 1e-6f);
  EXPECT_LT(at(4.6).arc, 1.0f);
  EXPECT_GT(at(4.6).arc, 0.0f);
  EXPECT_NEAR(at(5.15).arc, 0.0f, 1e-6f);
  EXPECT_NEAR(at(8.0).arc, 0.0f, 1e-6f);
}

TEST(PortalTest, ALifetimeOfOpenHoldAndClose) {
  PortalTree t;
  auto* p = t.tree.root()->make_child<Portal>();
  p->open(10.0f, rgb(0.6f, 0.55f, 1.0f), 2.5, 0.9, 3.0);  // the player's jump out
  const std::vector<Sample> s = run(t, Weak<Portal>(p), 7.0);
  for (const Sample& x : s) {
    SCOPED_TRACE(x.t);
    if (x.t < 6.4 - 0.01) {
      EXPECT_TRUE(x.alive);
    } else if (x.t > 6.4 + 0.06) {
      EXPECT_FALSE(x.alive);  // freed at the end of the frame it ends in
    }
  }
  // A short hold still keeps the arc up for a second.
  PortalTree t2;
  auto* q = t2.tree.root()->make_child<Portal>();
  q->open(10.0f, rgb(1, 1, 1), 0.5, 1.0, 4.0);
  const std::vector<Sample> s2 = run(t2, Weak<Portal>(q), 3.0);
  EXPECT_NEAR(s2[int(2.45 / 0.05) - 1].arc, 1.0f, 1e-6f);  // 1.0 + 0.5 up, held until 2.5
  EXPECT_LT(s2[int(2.8 / 0.05) - 1].arc, 1.0f);
}

}  // namespace
}  // namespace vx
