#include "engine/core/tween.h"

#include <gtest/gtest.h>

#include "engine/core/node.h"
#include "engine/core/world_node.h"

namespace vx {
namespace {

TEST(Easing, ValuesAtFixedPoints) {
  struct Case {
    Trans trans;
    Ease ease;
    double t, expect;
  };
  const Case cases[] = {
      {Trans::LINEAR, Ease::IN, 0.25, 0.25},   {Trans::LINEAR, Ease::IN_OUT, 0.5, 0.5},
      {Trans::SINE, Ease::IN, 0.5, 0.292893},  {Trans::SINE, Ease::OUT, 0.5, 0.707107},
      {Trans::SINE, Ease::IN_OUT, 0.25, 0.146447},
      {Trans::CUBIC, Ease::IN, 0.5, 0.125},    {Trans::CUBIC, Ease::OUT, 0.5, 0.875},
      {Trans::CUBIC, Ease::IN_OUT, 0.25, 0.0625},
      {Trans::QUART, Ease::OUT, 0.5, 0.9375},  {Trans::QUINT, Ease::OUT, 0.5, 0.96875},
      {Trans::QUINT, Ease::IN, 0.5, 0.03125},
      {Trans::BACK, Ease::IN, 0.5, -0.0876975}, {Trans::BACK, Ease::OUT, 0.8, 1.046451},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.trans) << "/" << int(c.ease) << " at " << c.t);
    EXPECT_NEAR(ease(c.trans, c.ease, c.t), c.expect, 1e-4);
  }
  for (Trans tr : {Trans::LINEAR, Trans::SINE, Trans::CUBIC, Trans::QUART, Trans::QUINT,
                   Trans::BACK})
    for (Ease e : {Ease::IN, Ease::OUT, Ease::IN_OUT}) {
      EXPECT_NEAR(ease(tr, e, 0.0), 0.0, 1e-9);
      EXPECT_NEAR(ease(tr, e, 1.0), 1.0, 1e-9);
    }
  // Back-out rises above 1 on the way, then settles at 1.
  double peak = 0;
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, ease(Trans::BACK, Ease::OUT, i / 100.0));
  EXPECT_GT(peak, 1.05);
}

TEST(Tween, StepsRunInSequenceAndTracksAlong) {
  SceneTree tree;
  std::vector<std::string> log;
  float a = 0, b = 0;
  Vec3 pos(0);
  auto tw = tree.make_tween();
  tw->value<float>([&](const float& v) { a = v; }, 0, 10, 0.5);
  tw->along().value<Vec3>([&](const Vec3& v) { pos = v; }, Vec3(0), Vec3(2, 4, 6), 0.25);
  tw->wait(0.25);
  tw->call([&] { log.push_back("called"); });
  tw->value<float>([&](const float& v) { b = v; }, 1, 0, 0.5).with(Trans::CUBIC, Ease::OUT);
  bool finished = false;
  tw->finished.connect([&] { finished = true; });

  tree.advance(0.25);
  EXPECT_FLOAT_EQ(a, 5.0f);
  EXPECT_EQ(pos, Vec3(2, 4, 6));
  tree.advance(0.25);
  EXPECT_FLOAT_EQ(a, 10.0f);
  EXPECT_TRUE(log.empty());
  tree.advance(0.25);  // the wait ends; the call runs at once, the last track begins
  EXPECT_EQ(log.size(), 1u);
  tree.advance(0.25);
  EXPECT_NEAR(b, 1.0f - 0.875f, 1e-5);
  EXPECT_FALSE(finished);
  tree.advance(0.3);
  EXPECT_FLOAT_EQ(b, 0.0f);
  EXPECT_TRUE(finished);
  EXPECT_FALSE(tw->is_running());
}

TEST(Tween, BoundNodeFreedMidwayTouchesNothing) {
  SceneTree tree;
  auto* n = tree.root()->make_child<WorldNode>("n");
  int sets = 0, calls = 0;
  auto tw = tree.make_tween(n);
  tw->value_from_current<Vec3>([n] { return n->position(); },
                               [n, &sets](const Vec3& p) { n->set_position(p), ++sets; },
                               Vec3(10, 0, 0), 1.0);
  tw->call([&] { ++calls; });
  tree.advance(0.5);
  EXPECT_EQ(sets, 1);
  n->free_later();
  tree.advance(0.1);  // the tween still runs this frame; the node goes at its end
  int before = sets;
  tree.advance(1.0);
  tree.advance(1.0);
  EXPECT_EQ(sets, before);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(tw->is_running());

  // Freed before the tween ever began.
  auto* m = tree.root()->make_child<WorldNode>("m");
  int m_sets = 0;
  auto tw2 = tree.make_tween(m);
  tw2->value<float>([&](const float&) { ++m_sets; }, 0, 1, 0.1);
  tree.root()->remove_child(m).reset();
  tree.advance(0.05);
  tree.advance(0.2);
  EXPECT_EQ(m_sets, 0);
}

// The menu's pulsing dot: 1.0 -> 0.15 over 0.8 s and back, for as long as its node lives.
TEST(Tween, EndlessLoopSwingsUntilItsNodeGoes) {
  SceneTree tree;
  auto* n = tree.root()->make_child<WorldNode>("dot");
  float a = 1.0f;
  bool finished = false;
  auto tw = tree.make_tween(n);
  tw->set_loops(0);
  tw->value<float>([&](const float& v) { a = v; }, 1.0f, 0.15f, 0.8);
  tw->value<float>([&](const float& v) { a = v; }, 0.15f, 1.0f, 0.8);
  tw->finished.connect([&] { finished = true; });
  for (int pass = 0; pass < 5; ++pass) {
    SCOPED_TRACE(pass);
    tree.advance(0.8);
    EXPECT_NEAR(a, 0.15f, 1e-5);
    tree.advance(0.4);
    EXPECT_NEAR(a, 0.575f, 1e-5);  // half-way back up: time carries across the turn
    tree.advance(0.4);
    EXPECT_NEAR(a, 1.0f, 1e-5);
  }
  EXPECT_EQ(tw->loops_done(), 5);
  // A frame longer than a pass runs whole passes and lands where the time says.
  tree.advance(1.6 * 3 + 0.4);
  EXPECT_NEAR(a, 0.575f, 1e-5);
  EXPECT_TRUE(tw->is_running());
  EXPECT_FALSE(finished);
  n->free_later();
  tree.advance(0.1);
  tree.advance(0.1);
  EXPECT_FALSE(tw->is_running());
  EXPECT_FALSE(finished);
}

TEST(Tween, CountedLoopsFinishOnceAndBeginTracksAfresh) {
  SceneTree tree;
  float x = 0.0f;
  int calls = 0, finishes = 0;
  auto tw = tree.make_tween();
  tw->set_loops(3);
  // Each pass reads where x stands when it begins: the first climbs from 0, the later ones
  // from the -10 the call left.
  tw->value_from_current<float>([&] { return x; }, [&](const float& v) { x = v; }, 10.0f, 1.0);
  tw->call([&] { ++calls, x = -10.0f; });
  tw->finished.connect([&] { ++finishes; });
  tree.advance(0.5);
  EXPECT_NEAR(x, 5.0f, 1e-5);
  tree.advance(1.0);
  EXPECT_NEAR(x, 0.0f, 1e-5);
  for (int i = 0; i < 6; ++i) tree.advance(0.5);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(tw->loops_done(), 3);
  EXPECT_EQ(finishes, 1);
  EXPECT_FALSE(tw->is_running());

  // An endless tween of calls alone takes one pass per frame, not the whole frame for ever.
  int ticks = 0;
  auto calls_only = tree.make_tween();
  calls_only->set_loops(0);
  calls_only->call([&] { ++ticks; });
  tree.advance(0.1);
  tree.advance(0.1);
  EXPECT_EQ(ticks, 2);
}

}  // namespace
}  // namespace vx
