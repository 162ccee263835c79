/*
 * Takes a SceneTree's ServiceTable through its life: services are declared or provided, started,
 * looked up by type through svc, and torn down with the tree or by destroy_all. Numbered Service
 * types report their start and detach hooks into a vector reached through g_log, so a test can
 * compare the whole sequence. Bell and Chime cover lookup by interface.
 */
#include "engine/core/services.h"

#include <gtest/gtest.h>

#include <tuple>

#include "engine/core/node.h"

namespace vx {
namespace {

// The hooks write through this without a null check, so a test sets it before a Service starts and
// keeps the vector alive until the last one has detached.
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
    // The inner scope destroys the tree first, so its teardown is already logged when the sequence
    // is compared.
    SceneTree tree;
    ServiceTable& t = tree.services();
    t.declare<Service<1>>("GameData");
    t.declare<Service<2>>("GameState", {"GameData"});
    // A dependency that was never declared does not block creation: create_all still succeeds and
    // Settings comes third.
    t.declare<Service<3>>("Settings", {"GameData", "NotInThisGame"});
    ASSERT_TRUE(t.create_all(tree));
    EXPECT_EQ(t.created_order(), (std::vector<std::string>{"GameData", "GameState", "Settings"}));
    EXPECT_EQ(tree.svc<Service<2>>(), t.get("GameState"));
    EXPECT_NE(tree.svc<Service<2>>(), nullptr);
    struct Absent : Node {};
    EXPECT_EQ(tree.svc<Absent>(), nullptr);
  }
  // Service<1> constructs itself as S1 yet logs GameData, so the declared name has replaced the
  // constructor's by the time on_start runs.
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
  // GameData needs nothing and could be created alone, but one misplaced dependency stops the
  // whole table before a hook runs.
  EXPECT_FALSE(t.create_all(tree, &error));
  EXPECT_NE(error.find("'GameState' must be created after 'GameData'"), std::string::npos);
  EXPECT_TRUE(t.created_order().empty());
  EXPECT_TRUE(log.empty());
  g_log = nullptr;
}

// An interface that names itself in serves_as, implemented as a second base so that the cast
// from the node has to move the pointer.
struct Chime {
  using serves_as = std::tuple<Chime>;
  virtual ~Chime() = default;
  virtual int ring() = 0;
};
// Its virtual table and data sit between Node and Chime, which gives Chime a nonzero offset inside
// Bell.
struct Padding {
  virtual ~Padding() = default;
  double pad[3] = {};
};
struct Bell : Node, Padding, Chime {
  Bell() : Node("Bell") {}
  int ring() override { return 7; }
};

TEST(Services, FoundByTheInterfacesTheyServeAsUntilTornDown) {
  SceneTree tree;
  ServiceTable& t = tree.services();
  t.declare<Bell>("Bell");
  ASSERT_TRUE(t.create_all(tree));
  Bell* bell = tree.svc<Bell>();
  ASSERT_NE(bell, nullptr);
  Chime* chime = tree.svc<Chime>();
  ASSERT_EQ(chime, static_cast<Chime*>(bell));
  EXPECT_EQ(chime->ring(), 7);
  t.destroy_all(tree);
  EXPECT_EQ(tree.svc<Chime>(), nullptr);
  EXPECT_EQ(tree.svc<Bell>(), nullptr);

  // Provided by hand (as tests do) the interface is found the same way; a plain node under the
  // same name is not.
  SceneTree other;
  other.services().provide(other, std::make_unique<Node>("Bell"), "Bell");
  EXPECT_EQ(other.svc<Chime>(), nullptr);
}


// Each table answers only for what it holds, whichever types other tables met first.
TEST(Services, TablesAnswerOnlyForTheirOwnServices) {
  std::vector<std::string> log;
  g_log = &log;
  {
    SceneTree a, b;
    a.services().provide(a, std::make_unique<Service<10>>());
    b.services().provide(b, std::make_unique<Service<11>>());
    b.services().provide(b, std::make_unique<Service<12>>());
    // Stored under another name, but lookup goes by type, so b must return this instance and never
    // the one in a.
    Service<10>* also_b = b.services().provide(b, std::make_unique<Service<10>>(), "Second");
    EXPECT_NE(a.svc<Service<10>>(), nullptr);
    EXPECT_EQ(b.svc<Service<10>>(), also_b);
    EXPECT_NE(a.svc<Service<10>>(), also_b);
    EXPECT_EQ(a.svc<Service<11>>(), nullptr);
    EXPECT_EQ(a.svc<Service<12>>(), nullptr);
    EXPECT_NE(b.svc<Service<12>>(), nullptr);
    b.services().destroy_all(b);
    EXPECT_EQ(b.svc<Service<10>>(), nullptr);
    EXPECT_NE(a.svc<Service<10>>(), nullptr);
  }
  g_log = nullptr;
}

}  // namespace
}  // namespace vx
