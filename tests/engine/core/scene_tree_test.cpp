#include "engine/core/scene_tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/node.h"
#include "engine/core/timer_node.h"

namespace vx {
namespace {

struct Counter : Node {
  using Node::Node;
  void on_frame(double) override { ++frames; }
  void on_physics_step(double) override { ++steps; }
  int frames = 0;
  int steps = 0;
};

// Writes its name into the log at each frame, or with `physics` at each physics step.
struct Logger : Node {
  Logger(std::string n, std::vector<std::string>* l, bool physics = false)
      : Node(std::move(n)), log(l), physics(physics) {}
  void on_frame(double) override {
    if (!physics) log->push_back(name());
  }
  void on_physics_step(double) override {
    if (physics) log->push_back(name());
  }
  std::vector<std::string>* log;
  bool physics;
};

TEST(SceneTree, FixedStepsAreCappedPerFrame) {
  struct Case {
    int ticks, max_steps;
    double frame;
    int frames;
    int expect_steps;
  };
  const Case cases[] = {
      {30, 2, 0.100, 1, 2},           // a long frame is cut to the cap
      {60, 8, 1.0 / 60.0, 600, 600},  // the desktop default: one step per 60 Hz frame
      {60, 8, 1.0, 1, 8},             // a stall runs 8 steps and drops the rest
      {60, 8, 1.0 / 120.0, 120, 60},  // frames faster than the step rate
      {30, 2, 1.0 / 60.0, 60, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ticks << " ticks, cap " << c.max_steps << ", frame "
                                    << c.frame);
    SceneTree tree;
    tree.set_ticks_per_second(c.ticks);
    tree.set_max_steps_per_frame(c.max_steps);
    auto* n = tree.root()->make_child<Counter>("n");
    for (int i = 0; i < c.frames; ++i) tree.advance(c.frame);
    EXPECT_EQ(n->steps, c.expect_steps);
    EXPECT_EQ(tree.physics_steps(), uint64_t(c.expect_steps));
    EXPECT_EQ(n->frames, c.frames);
  }
  SceneTree defaults;
  EXPECT_EQ(defaults.ticks_per_second(), 60);
  EXPECT_EQ(defaults.max_steps_per_frame(), 8);
}

TEST(SceneTree, PriorityThenTreeOrder) {
  SceneTree tree;
  std::vector<std::string> log;
  tree.root()->make_child<Logger>("first", &log);
  tree.root()->make_child<Logger>("late", &log)->set_frame_priority(10);
  tree.root()->make_child<Logger>("early", &log)->set_frame_priority(-5);
  auto* off = tree.root()->make_child<Logger>("off", &log);
  off->set_frame_enabled(false);
  tree.advance(0.0);
  std::erase(log, "root");
  EXPECT_EQ(log, (std::vector<std::string>{"early", "first", "late"}));
}

// The step list is kept as nodes come and go, not rebuilt: each change below must leave the
// order a fresh walk would give (priority, then tree order), with every node once.
TEST(SceneTree, KeptStepListFollowsTheTree) {
  SceneTree tree;
  std::vector<std::string> log;
  Node* root = tree.root();
  auto* a = root->make_child<Logger>("a", &log, true);
  auto* b = root->make_child<Logger>("b", &log, true);
  auto* c = root->make_child<Logger>("c", &log, true);
  auto step = [&] {
    log.clear();
    tree.advance(tree.physics_dt());
    return log;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(step(), (Names{"a", "b", "c"}));
  // Entering late under an early parent: after that parent, before its later siblings.
  a->make_child<Logger>("a1", &log, true);
  EXPECT_EQ(step(), (Names{"a", "a1", "b", "c"}));
  c->set_physics_priority(-1);
  b->set_physics_enabled(false);
  EXPECT_EQ(step(), (Names{"c", "a", "a1"}));
  b->set_physics_enabled(true);
  c->set_physics_priority(0);
  // Moved: it leaves and enters again, and runs once, at its new place.
  a->move_to(b);
  EXPECT_EQ(step(), (Names{"b", "a", "a1", "c"}));
  // Freed at a frame's end, added, and removed by hand: gone by the next step.
  a->free_later();
  auto* d = root->make_child<Logger>("d", &log, true);
  std::unique_ptr<Node> owned = root->remove_child(c);
  tree.advance(0.0);
  EXPECT_EQ(step(), (Names{"b", "d"}));
  d->free_later();
  tree.advance(0.0);
  owned.reset();
  EXPECT_EQ(step(), (Names{"b"}));
  // Taken out and put back: now the last of its siblings.
  root->make_child<Logger>("e", &log, true);
  root->add_child(root->remove_child(b));
  EXPECT_EQ(step(), (Names{"e", "b"}));
}

// Nodes whose class has no step of their own drop out of the lists after their first call;
// the nodes that step keep running every step, in the same order, through moves and frees
// of the stepless ones around them.
TEST(SceneTree, StepsRunAroundNodesWithoutSteps) {
  struct PhysicsOnly : Node {
    using Node::Node;
    void on_physics_step(double) override { ++steps; }
    int steps = 0;
  };
  SceneTree tree;
  std::vector<std::string> log;
  Node* root = tree.root();
  auto* a = root->make_child<Logger>("a", &log, true);
  Node* plain = root->make_child<Node>("plain");
  plain->make_child<Logger>("b", &log, true);
  Node* holder = root->make_child<Node>("holder");
  holder->make_child<Logger>("c", &log, true);
  auto* only = root->make_child<PhysicsOnly>("only");
  auto step = [&] {
    log.clear();
    tree.advance(tree.physics_dt());
    return log;
  };
  using Names = std::vector<std::string>;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(step(), (Names{"a", "b", "c"})) << "step " << i;
  EXPECT_EQ(only->steps, 3);
  // A stepless node moved under an earlier one takes its stepping child along.
  holder->move_to(a);
  EXPECT_EQ(step(), (Names{"a", "c", "b"}));
  // A new stepless node, then a stepping child under it; the plain parent freed with b.
  Node* late = root->make_child<Node>("late");
  step();
  late->make_child<Logger>("d", &log, true);
  plain->free_later();  // at the end of the next frame
  EXPECT_EQ(step(), (Names{"a", "c", "b", "d"}));
  EXPECT_EQ(step(), (Names{"a", "c", "d"}));
  // Switched off and on again, a stepless node still never steps and its child still does.
  late->set_physics_enabled(false);
  late->set_physics_enabled(true);
  EXPECT_EQ(step(), (Names{"a", "c", "d"}));
  EXPECT_EQ(only->steps, 8);
}

// The resolved mode is remembered between steps: it must follow every later change of a
// mode up the chain and every move to another parent, asked before and after each.
TEST(SceneTree, ResolvedPauseModeFollowsMovesAndChanges) {
  SceneTree tree;
  Node* menu = tree.root()->make_child<Node>("menu");
  Node* game = tree.root()->make_child<Node>("game");
  Node* mid = game->make_child<Node>("mid");
  auto* leaf = mid->make_child<Counter>("leaf");
  EXPECT_EQ(leaf->effective_pause_mode(), PauseMode::PAUSABLE);
  menu->set_pause_mode(PauseMode::ALWAYS);
  EXPECT_EQ(leaf->effective_pause_mode(), PauseMode::PAUSABLE);
  mid->move_to(menu);  // the whole branch now inherits the menu's mode
  EXPECT_EQ(leaf->effective_pause_mode(), PauseMode::ALWAYS);
  EXPECT_EQ(mid->effective_pause_mode(), PauseMode::ALWAYS);
  menu->set_pause_mode(PauseMode::DISABLED);
  EXPECT_EQ(leaf->effective_pause_mode(), PauseMode::DISABLED);
  tree.advance(1.0 / 60.0);
  EXPECT_EQ(leaf->steps, 0);
  // Taken out of the tree and put back under a plain parent: the default again.
  std::unique_ptr<Node> held = menu->remove_child(mid);
  EXPECT_EQ(leaf->effective_pause_mode(), PauseMode::PAUSABLE);
  game->add_child(std::move(held));
  mid->set_pause_mode(PauseMode::WHEN_PAUSED);
  EXPECT_EQ(leaf->effective_pause_mode(), PauseMode::WHEN_PAUSED);
  mid->set_pause_mode(PauseMode::INHERIT);
  EXPECT_EQ(leaf->effective_pause_mode(), PauseMode::PAUSABLE);
  tree.advance(1.0 / 60.0);
  EXPECT_EQ(leaf->steps, 1);
}

TEST(SceneTree, PauseStopsPausableButNotAlways) {
  SceneTree tree;
  auto* game = tree.root()->make_child<Counter>("game");
  auto* menu = tree.root()->make_child<Counter>("menu");
  menu->set_pause_mode(PauseMode::ALWAYS);
  auto* menu_child = menu->make_child<Counter>("inherits");  // inherits ALWAYS
  auto* only_paused = tree.root()->make_child<Counter>("overlay");
  only_paused->set_pause_mode(PauseMode::WHEN_PAUSED);

  int pausable_fired = 0, always_fired = 0;
  tree.create_timer(0.05)->timeout.connect([&] { ++pausable_fired; });
  tree.create_timer(0.05, false)->timeout.connect([&] { ++always_fired; });
  float tw_pausable = 0, tw_always = 0;
  tree.make_tween(game)->value<float>([&](const float& v) { tw_pausable = v; }, 0, 1, 0.1);
  tree.make_tween(menu)->value<float>([&](const float& v) { tw_always = v; }, 0, 1, 0.1);

  tree.set_paused(true);
  for (int i = 0; i < 10; ++i) tree.advance(1.0 / 60.0);
  EXPECT_EQ(game->frames, 0);
  EXPECT_EQ(game->steps, 0);
  EXPECT_EQ(menu->frames, 10);
  EXPECT_EQ(menu_child->steps, 10);
  EXPECT_EQ(only_paused->frames, 10);
  EXPECT_EQ(pausable_fired, 0);
  EXPECT_EQ(always_fired, 1);
  EXPECT_EQ(tw_pausable, 0.0f);
  EXPECT_EQ(tw_always, 1.0f);

  tree.set_paused(false);
  for (int i = 0; i < 10; ++i) tree.advance(1.0 / 60.0);
  EXPECT_EQ(game->frames, 10);
  EXPECT_EQ(only_paused->frames, 10);
  EXPECT_EQ(pausable_fired, 1);
  EXPECT_EQ(tw_pausable, 1.0f);
}

TEST(SceneTree, SceneChangeFreesOldSceneAtFrameEnd) {
  SceneRegistry::instance().add("scenes/test/a", [] { return std::make_unique<Node>("A"); });
  SceneRegistry::instance().add("scenes/test/b", [] { return std::make_unique<Node>("B"); });
  SceneTree tree;
  ASSERT_TRUE(tree.go_to_scene("scenes/test/a"));
  tree.advance(0.0);
  Weak<Node> a(tree.current_scene());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name(), "A");

  // Asked for mid-frame: the old scene lives until the frame ends.
  struct Asker : Node {
    using Node::Node;
    void on_frame(double) override {
      if (!asked) {
        asked = true;
        tree()->go_to_scene("scenes/test/b");
        still_there = tree()->current_scene() != nullptr;
      }
    }
    bool asked = false, still_there = false;
  };
  auto* asker = tree.root()->make_child<Asker>("asker");
  tree.advance(0.0);
  EXPECT_TRUE(asker->still_there);
  EXPECT_FALSE(a);
  EXPECT_EQ(tree.current_scene()->name(), "B");
  EXPECT_EQ(tree.current_scene_path(), "scenes/test/b");
  EXPECT_FALSE(tree.go_to_scene("scenes/test/missing"));
  tree.advance(0.0);
  EXPECT_EQ(tree.current_scene()->name(), "B");
}

TEST(SceneTree, AnEnteringSceneIsAlreadyCurrent) {
  // A scene that builds itself as it enters finds itself as the current scene, its children
  // too (pools made "under the current scene" must land in it, not in the old one or nowhere).
  struct Seen {
    bool scene = false, child = false;
  };
  static Seen seen;
  seen = {};
  struct Probe : Node {
    using Node::Node;
    void on_attach() override { seen.child = tree()->current_scene() == parent(); }
  };
  struct Entering : Node {
    using Node::Node;
    void on_attach() override {
      seen.scene = tree()->current_scene() == this;
      make_child<Probe>("probe");
    }
  };
  SceneRegistry::instance().add("scenes/test/entering",
                                [] { return std::make_unique<Entering>("E"); });
  SceneTree tree;
  tree.root()->make_child<Node>("Old");
  ASSERT_TRUE(tree.go_to_scene("scenes/test/entering"));
  tree.advance(0.0);
  EXPECT_TRUE(seen.scene);
  EXPECT_TRUE(seen.child);
  EXPECT_EQ(tree.current_scene()->name(), "E");
}

TEST(SceneTree, PostToMainFromAThreadDropsForDeadOwner) {
  SceneTree tree;
  Node* alive = tree.root()->make_child<Node>("alive");
  Node* doomed = tree.root()->make_child<Node>("doomed");
  std::atomic<int> ran{0};
  int alive_ran = 0, doomed_ran = 0;
  std::thread worker([&] {
    tree.post_to_main(alive, [&] { ++alive_ran; });
    tree.post_to_main(doomed, [&] { ++doomed_ran; });
    ran = 1;
  });
  worker.join();
  tree.root()->remove_child(doomed).reset();
  tree.advance(0.0);
  EXPECT_EQ(alive_ran, 1);
  EXPECT_EQ(doomed_ran, 0);
}

TEST(SceneTree, CallLaterAndTimerNode) {
  SceneTree tree;
  int later = 0;
  tree.call_later([&] { ++later; });
  auto* timer = tree.root()->make_child<Timer>("T", 0.1);
  int fired = 0;
  timer->timeout.connect([&] { ++fired; });
  timer->start();
  for (int i = 0; i < 30; ++i) tree.advance(1.0 / 60.0);  // half a second: 5 timeouts
  EXPECT_EQ(later, 1);
  EXPECT_EQ(fired, 5);
}

TEST(SceneTree, TwoTreesKeepTheirOwnServices) {
  struct Registry : Node {
    Registry() : Node("Registry") {}
  };
  SceneTree host, client;
  auto* r1 = host.services().provide(host, std::make_unique<Registry>());
  EXPECT_EQ(host.svc<Registry>(), r1);
  EXPECT_EQ(client.svc<Registry>(), nullptr);
  host.make_active();
  EXPECT_EQ(svc<Registry>(), r1);
  client.make_active();
  EXPECT_EQ(svc<Registry>(), nullptr);
}

}  // namespace
}  // namespace vx
