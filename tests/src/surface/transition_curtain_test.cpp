// TransitionCurtain on the tree's fixed steps: the fades' sine curves at half time and at the
// end, the colour each keeps or takes, a fade starting from where the last one left the alpha,
// the completion callers wait for, and the layer and the box that lets the pointer through.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/ui/controls.h"
#include "src/surface/transition_curtain.h"

namespace vx {
namespace {

struct CurtainTree {
  SceneTree tree;
  TransitionCurtain* curtain = tree.root()->make_child<TransitionCurtain>();
  // Runs the tree for `seconds` in steps of 1/100 s.
  void run(double seconds) {
    for (int i = 0, n = int(std::lround(seconds * 100.0)); i < n; ++i) tree.advance(0.01);
  }
};

TEST(TransitionCurtain, StartsClearWhiteOverEverythingAndLetsThePointerThrough) {
  CurtainTree t;
  EXPECT_EQ(t.curtain->layer(), 150);
  ColorBox* r = t.curtain->rect();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->color(), Color(1.0f, 1.0f, 1.0f, 0.0f));
  EXPECT_EQ(r->pointer_mode(), PointerMode::IGNORE);
}

TEST(TransitionCurtain, TheFadesOnTheirSineCurves) {
  const float HALF = 1.0f - std::sqrt(0.5f);  // 0.2929: 1 - cos(pi/4) and 1 - sin(pi/4)
  struct Case {
    const char* what;
    float start_alpha;
    bool in;
    float at_half;
    float at_end;
  } cases[] = {
      {"in from clear", 0.0f, true, HALF, 1.0f},
      {"out from full", 1.0f, false, HALF, 0.0f},
      {"in from 0.4", 0.4f, true, 0.4f + 0.6f * HALF, 1.0f},
      {"out from 0.4", 0.4f, false, 0.4f * HALF, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurtainTree t;
    t.curtain->rect()->set_color(Color(0.2f, 0.3f, 0.4f, c.start_alpha));
    bool done = false;
    auto tw = c.in ? t.curtain->fade_in(Color(0.9f, 0.8f, 0.7f, 0.1f), 2.0) : t.curtain->fade_out(2.0);
    ASSERT_NE(tw, nullptr);
    tw->finished.connect([&] { done = true; });
    t.tree.advance(0.0);
    EXPECT_NEAR(t.curtain->color().a, c.start_alpha, 1e-5f) << "starts where it was";
    t.run(1.0);
    EXPECT_NEAR(t.curtain->color().a, c.at_half, 1e-4f);
    EXPECT_FALSE(done);
    t.run(1.0);
    EXPECT_NEAR(t.curtain->color().a, c.at_end, 1e-5f);
    EXPECT_TRUE(done);
    // fade_in takes the new colour's red, green and blue (never its alpha); fade_out keeps it.
    const Vec3 rgb = Vec3(t.curtain->color());
    const Vec3 want = c.in ? Vec3(0.9f, 0.8f, 0.7f) : Vec3(0.2f, 0.3f, 0.4f);
    EXPECT_NEAR(glm::length(rgb - want), 0.0f, 1e-6f);
  }
}

TEST(TransitionCurtain, TheDefaultLengthAndAFadeOutsideATree) {
  CurtainTree t;
  bool done = false;
  t.curtain->fade_in(Color(0.0f, 0.0f, 0.0f, 1.0f))->finished.connect([&] { done = true; });
  t.run(1.0);
  EXPECT_FALSE(done);
  EXPECT_LT(t.curtain->color().a, 1.0f);
  t.run(0.1);
  EXPECT_TRUE(done);
  EXPECT_FLOAT_EQ(t.curtain->color().a, 1.0f);

  // Nothing runs a tween outside a tree: the end state at once, no tween to wait for.
  TransitionCurtain loose;
  EXPECT_EQ(loose.fade_in(Color(0.5f, 0.5f, 0.5f, 1.0f)), nullptr);
  EXPECT_FLOAT_EQ(loose.color().a, 1.0f);
  EXPECT_EQ(loose.fade_out(), nullptr);
  EXPECT_FLOAT_EQ(loose.color().a, 0.0f);
}

}  // namespace
}  // namespace vx
