#include "engine/core/services.h"

#include <gtest/gtest.h>

#include "engine/core/node.h"

namespace vx {
namespace {

std::vector<std::string>* g_log = nullptr;

template <int N>
struct Service : Node {
  Service() : Node("S" + std::to_string(N)) {}
  void on_start() override { g_log->push_back("start " + name()); }
  void on_detach() override { g_log->push_back("stop " + name()); }
};

TEST(Services, CreatedInDeclaredOrderTornDownInReverse) {
  std::vector<std::string> log;
  g_log = &log;
  {
    SceneTree tree;
    ServiceTable& t = tree.services();
    t.declare<Service<1>>("GameData");
    t.declare<Service<2>>("GameState", {"GameData"});
    t.declare<Service<3>>("Settings", {"GameData", "NotInThisGame"});
    ASSERT_TRUE(t.create_all(tree));
    EXPECT_EQ(t.created_order(), (std::vector<std::string>{"GameData", "GameState", "Settings"}));
    EXPECT_EQ(tree.svc<Service<2>>(), t.get("GameState"));
    EXPECT_NE(tree.svc<Service<2>>(), nullptr);
    struct Absent : Node {};
    EXPECT_EQ(tree.svc<Absent>(), nullptr);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"start GameData", "start GameState", "start Settings",
                                           "stop Settings", "stop GameState", "stop GameData"}));
  g_log = nullptr;
}

TEST(Services, BrokenOrderCreatesNothing) {
  std::vector<std::string> log;
  g_log = &log;
  SceneTree tree;
  ServiceTable& t = tree.services();
  t.declare<Service<2>>("GameState", {"GameData"});
  t.declare<Service<1>>("GameData");
  std::string error;
  EXPECT_FALSE(t.create_all(tree, &error));
  EXPECT_NE(error.find("'GameState' must be created after 'GameData'"), std::string::npos);
  EXPECT_TRUE(t.created_order().empty());
  EXPECT_TRUE(log.empty());
  g_log = nullptr;
}

}  // namespace
}  // namespace vx
