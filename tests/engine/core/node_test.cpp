#include "engine/core/node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/world_node.h"

namespace vx {
namespace {

struct Probe : Node {
  Probe(std::string n, std::vector<std::string>* log) : Node(std::move(n)), log(log) {}
  void on_attach() override { log->push_back("attach " + name()); }
  void on_start() override { log->push_back("start " + name()); }
  void on_detach() override { log->push_back("detach " + name()); }
  std::vector<std::string>* log;
};

TEST(Node, HooksRunInTreeOrder) {
  std::vector<std::string> log;  // outlives the tree, whose teardown still logs
  SceneTree tree;
  auto a = std::make_unique<Probe>("A", &log);
  a->make_child<Probe>("B", &log)->make_child<Probe>("C", &log);
  Node* added = tree.root()->add_child(std::move(a));
  EXPECT_EQ(log, (std::vector<std::string>{"attach A", "attach B", "attach C", "start C",
                                           "start B", "start A"}));
  log.clear();
  std::unique_ptr<Node> back = tree.root()->remove_child(added);
  EXPECT_EQ(log, (std::vector<std::string>{"detach C", "detach B", "detach A"}));
  log.clear();
  tree.root()->add_child(std::move(back));  // on_start runs once per node's life
  EXPECT_EQ(log, (std::vector<std::string>{"attach A", "attach B", "attach C"}));
}

TEST(Node, AChildMadeWhileItsParentAttachesEntersOnce) {
  struct Builder : Probe {
    using Probe::Probe;
    void on_attach() override {
      Probe::on_attach();
      make_child<Probe>("Made", log);
    }
  };
  std::vector<std::string> log;
  SceneTree tree;
  const int64_t before = Node::in_tree_count();
  auto b = std::make_unique<Builder>("B", &log);
  b->make_child<Probe>("Kept", &log);
  tree.root()->add_child(std::move(b));
  EXPECT_EQ(std::count(log.begin(), log.end(), "attach Made"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "attach Kept"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "start Made"), 1);
  EXPECT_EQ(Node::in_tree_count() - before, 3);
}

TEST(Node, FindByPathAndUniqueNames) {
  SceneTree tree;
  Node* ship = tree.root()->make_child<Node>("Ship");
  auto* weapons = ship->make_child<WorldNode>("WeaponSystem");
  Node* dup = ship->make_child<Node>("WeaponSystem");
  EXPECT_EQ(dup->name(), "WeaponSystem2");
  EXPECT_EQ(ship->find<WorldNode>("WeaponSystem"), weapons);
  EXPECT_EQ(ship->find<WorldNode>("WeaponSystem2"), nullptr);  // wrong type
  EXPECT_EQ(weapons->find_path("../WeaponSystem2"), dup);
  EXPECT_EQ(weapons->find_path("/Ship"), ship);
  EXPECT_EQ(ship->find_path("Nope/Deeper"), nullptr);
  EXPECT_EQ(weapons->path(), "/Ship/WeaponSystem");
}

TEST(Node, WeakIsNullAfterFreeLaterAtFrameEnd) {
  SceneTree tree;
  Node* n = tree.root()->make_child<Node>("gone");
  Node* kid = n->make_child<Node>("kid");
  Weak<Node> weak(n), weak_kid(kid);
  n->free_later();
  EXPECT_EQ(weak.get(), n);  // still alive for the rest of the frame
  tree.advance(1.0 / 60.0);
  EXPECT_EQ(weak.get(), nullptr);
  EXPECT_EQ(weak_kid.get(), nullptr);
  EXPECT_EQ(tree.root()->child_count(), 0u);
}

TEST(Node, GroupsListLiveMembers) {
  SceneTree tree;
  Node* a = tree.root()->make_child<Node>("a");
  Node* b = tree.root()->make_child<Node>("b");
  a->join_group("ships");
  b->join_group("ships");
  EXPECT_EQ(tree.group_members("ships"), (std::vector<Node*>{a, b}));
  a->free_later();
  tree.advance(0.0);
  EXPECT_EQ(tree.group_members("ships"), (std::vector<Node*>{b}));
}

TEST(WorldNode, MoveToKeepsWorldTransform) {
  SceneTree tree;
  auto* a = tree.root()->make_child<WorldNode>("a");
  auto* b = tree.root()->make_child<WorldNode>("b");
  a->set_position({10, 0, 0});
  b->set_transform(Transform(basis_from_axis_angle(UP, PI / 2), {0, 5, 0}));
  auto* child = a->make_child<WorldNode>("child");
  child->set_position({1, 2, 3});
  Vec3 before = child->world_position();
  child->move_to(b);
  EXPECT_EQ(child->parent(), b);
  Vec3 after = child->world_position();
  EXPECT_NEAR(glm::distance(before, after), 0.0f, 1e-4f);
  b->set_position({0, 0, 0});  // moving the new parent moves the child with it
  EXPECT_NEAR(child->world_position().y, after.y - 5.0f, 1e-4f);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

struct Beacon : WorldNode {
  Beacon() : WorldNode("Lamp") {}
};
struct Renamed : Node {
  std::string type_name() const override { return "Marker"; }
};

TEST(Node, TypeNameIsTheClassWithoutNamespacesNotTheNodeName) {
  Node plain("Thing");
  WorldNode world("Thing");
  Beacon beacon;
  Renamed renamed;
  EXPECT_EQ(plain.type_name(), "Node");
  EXPECT_EQ(world.type_name(), "WorldNode");
  // A class of a test's own, in an unnamed namespace, named through a base pointer.
  const Node& as_base = beacon;
  EXPECT_EQ(as_base.type_name(), "Beacon");
  EXPECT_EQ(static_cast<const Node&>(renamed).type_name(), "Marker");
}

}  // namespace
}  // namespace vx
