// A tree timer kept by its holder and set counting again: it behaves as a new one made at that
// moment, keeps its listeners, and an old place in the tree's list never counts it twice.
#include "engine/core/timer.h"

#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"

namespace vx {
namespace {

constexpr double FRAME = 1.0 / 60.0;

// Frames advanced until the timer is done (at most limit).
int frames_until_done(SceneTree& tree, const TreeTimer& t, int limit = 100) {
  int n = 0;
  while (!t.is_done() && n < limit) {
    tree.advance(FRAME);
    ++n;
  }
  return n;
}

TEST(TreeTimer, RestartedTimerCountsTheFullWaitAgainWithItsListeners) {
  SceneTree tree;
  int fired = 0;
  auto t = tree.create_timer(0.1);
  t->timeout.connect([&] { ++fired; });
  EXPECT_EQ(frames_until_done(tree, *t), 6);
  EXPECT_EQ(fired, 1);
  tree.advance(FRAME);  // the tree drops it from its list

  struct Case {
    const char* name;
    bool cancel_first;
  };
  for (const Case& c : {Case{"after firing", false}, Case{"after a cancel", true}}) {
    SCOPED_TRACE(c.name);
    const int before = fired;
    if (c.cancel_first) {
      tree.restart_timer(t, 0.1);
      tree.advance(FRAME);
      t->cancel();
      tree.advance(FRAME);
      EXPECT_EQ(fired, before);
    }
    tree.restart_timer(t, 0.05);
    EXPECT_FALSE(t->is_done());
    EXPECT_DOUBLE_EQ(t->remaining(), 0.05);
    EXPECT_EQ(frames_until_done(tree, *t), 3);
    EXPECT_EQ(fired, before + 1) << "once, through the listener it had";
    for (int i = 0; i < 10; ++i) tree.advance(FRAME);
    EXPECT_EQ(fired, before + 1);
  }
}

TEST(TreeTimer, RestartWhileStillListedCountsOncePerTick) {
  SceneTree tree;
  int fired = 0;
  auto t = tree.create_timer(0.1);
  t->timeout.connect([&] { ++fired; });
  tree.advance(FRAME);
  // Still running, then cancelled: both times its old place is still in the tree's list.
  tree.restart_timer(t, 0.1);
  t->cancel();
  tree.restart_timer(t, 0.1);
  EXPECT_EQ(frames_until_done(tree, *t), 6) << "counted once a frame, not once per place";
  EXPECT_EQ(fired, 1);
}

TEST(TreeTimer, RestartFromItsOwnTimeoutFirstCountsOnTheNextTick) {
  SceneTree tree;
  int fired = 0;
  std::shared_ptr<TreeTimer> t = tree.create_timer(FRAME);
  t->timeout.connect([&] {
    if (++fired < 3) tree.restart_timer(t, FRAME);
  });
  for (int i = 0; i < 10; ++i) tree.advance(FRAME);
  EXPECT_EQ(fired, 3) << "one firing a frame, each restart waiting for the next frame";
}

}  // namespace
}  // namespace vx
