#include "engine/core/signal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/node.h"

namespace vx {
namespace {

TEST(Signal, ListenersRunInConnectOrderAndOneShotOnce) {
  Signal<int> s;
  std::vector<std::string> log;
  s.connect([&](int v) { log.push_back("a" + std::to_string(v)); });
  s.connect([&](int v) { log.push_back("once" + std::to_string(v)); }, CONNECT_ONE_SHOT);
  s.connect([&](int v) { log.push_back("c" + std::to_string(v)); });
  s.emit(1);
  s.emit(2);
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "once1", "c1", "a2", "c2"}));
  EXPECT_EQ(s.listener_count(), 2u);
}

TEST(Signal, DeadOwnerConnectionNeverFires) {
  Signal<> s;
  int calls = 0;
  auto owner = std::make_unique<Node>("owner");
  ConnectionId id = s.connect(owner.get(), [&] { ++calls; });
  s.emit();
  owner.reset();
  // A new object may take the freed slot; the generation keeps the old connection dead.
  auto other = std::make_unique<Node>("other");
  EXPECT_FALSE(s.is_connected(id));
  s.emit();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(s.listener_count(), 0u);
}

TEST(Signal, DisconnectDuringEmit) {
  Signal<> s;
  std::vector<int> log;
  ConnectionId second = 0, self = 0;
  self = s.connect([&] {
    log.push_back(1);
    s.disconnect(self);    // itself
    s.disconnect(second);  // one that has not run yet this time
  });
  second = s.connect([&] { log.push_back(2); });
  s.connect([&] {
    log.push_back(3);
    s.connect([&] { log.push_back(4); });  // added during emit: runs from the next emit
  });
  s.emit();
  EXPECT_EQ(log, (std::vector<int>{1, 3}));
  log.clear();
  s.emit();
  EXPECT_EQ(log, (std::vector<int>{3, 4}));
}

TEST(Signal, DeferredRunsAtFrameEndWithCopiedArguments) {
  SceneTree tree;
  Signal<std::string> s;
  std::vector<std::string> log;
  Node* owner = tree.root()->make_child<Node>("owner");
  s.connect(owner, [&](std::string v) { log.push_back(v); }, CONNECT_DEFERRED);
  {
    std::string text = "boom";
    s.emit(text);
  }
  EXPECT_TRUE(log.empty());
  tree.advance(0.0);
  EXPECT_EQ(log, (std::vector<std::string>{"boom"}));

  // Queued, then the owner dies before the flush: nothing runs.
  log.clear();
  s.emit("late");
  tree.root()->remove_child(owner).reset();
  tree.advance(0.0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(s.listener_count(), 0u);
}

}  // namespace
}  // namespace vx
