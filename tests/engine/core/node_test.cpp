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

// What a renderer sees of a node far down: it compares transform_version() to the last one it
// saw and reads world_transform() when they differ. Every move above must show, however many
// came between two looks, and looks at some nodes only must not hide moves from the others.
// A WorldNode under a plain node follows it to a new parent, and later moves above reach it.
TEST(WorldNode, APlainNodeCarriesTheWorldNodesBelowItToANewParent) {
  SceneTree tree;
  auto* a = tree.root()->make_child<WorldNode>("A");
  auto* fleet = tree.root()->make_child<WorldNode>("Fleet");
  auto* b = fleet->make_child<WorldNode>("B");
  auto* parts = a->make_child<Node>("Parts");
  auto* gun = parts->make_child<WorldNode>("Gun");
  a->set_position({10, 0, 0});
  b->set_position({0, 20, 0});
  EXPECT_EQ(gun->world_position(), Vec3(10, 0, 0));
  const uint64_t seen = gun->transform_version();
  parts->move_to(b);  // b has not been read since it moved
  fleet->set_position({0, 0, 5});
  EXPECT_NE(gun->transform_version(), seen);
  EXPECT_EQ(gun->world_position(), Vec3(0, 20, 5));
  parts->move_to(a);  // read straight after, with nothing above moving since
  EXPECT_EQ(gun->world_position(), Vec3(10, 0, 0));
}

TEST(WorldNode, MovesAboveShowInVersionAndTransformOfEveryNodeBelow) {
  SceneTree tree;
  auto* ship = tree.root()->make_child<WorldNode>("Ship");
  auto* parts = ship->make_child<Node>("Parts");
  auto* mount = parts->make_child<WorldNode>("Mount");
  auto* gun = mount->make_child<WorldNode>("Gun");
  auto* glow = ship->make_child<WorldNode>("Glow");
  mount->set_position({1, 0, 0});
  gun->set_position({0, 1, 0});
  glow->set_position({0, 0, 1});
  struct Seen {
    WorldNode* node;
    uint64_t version = 0;
  };
  Seen seen[] = {{mount}, {gun}, {glow}};
  auto look = [&](Seen& s) {
    bool moved = s.node->transform_version() != s.version;
    s.version = s.node->transform_version();
    if (moved) s.node->world_transform();
    return moved;
  };
  for (Seen& s : seen) look(s);
  struct Step {
    const char* what;
    WorldNode* moved;
    Vec3 to;
    int moves;           // writes before the next look
    bool look_only_gun;  // between the writes, only the gun is looked at
  };
  const Step steps[] = {
      {"one move of the ship", ship, {10, 0, 0}, 1, false},
      {"three moves, no look between", ship, {20, 0, 0}, 3, false},
      {"the gun looked at between moves", ship, {30, 0, 0}, 2, true},
      {"the mount moves, then the ship", mount, {2, 0, 0}, 1, false},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    for (int i = 0; i < st.moves; ++i) {
      st.moved->set_position(st.to + Vec3(float(i), 0, 0));
      if (st.look_only_gun) look(seen[1]);
    }
    if (st.moved == mount) ship->set_position({40, 0, 0});
    // A node looked at after the last write has nothing new to show.
    for (Seen& s : seen)
      EXPECT_EQ(look(s), !(st.look_only_gun && s.node == gun)) << s.node->name();
    for (Seen& s : seen) EXPECT_FALSE(look(s)) << s.node->name();
    const Vec3 at = ship->position();
    EXPECT_EQ(mount->world_position(), at + mount->position());
    EXPECT_EQ(gun->world_position(), at + mount->position() + Vec3(0, 1, 0));
    EXPECT_EQ(glow->world_position(), at + Vec3(0, 0, 1));
  }
}

// A moved node remembers that everything below it is stale, so moving it again visits nothing;
// whatever is read below since, however it got there, must make the next move reach it.
TEST(WorldNode, MovesReachNodesReadOrAddedSinceTheLastMove) {
  SceneTree tree;
  auto* ship = tree.root()->make_child<WorldNode>("Ship");
  auto* parts = ship->make_child<Node>("Parts");
  auto* mount = parts->make_child<WorldNode>("Mount");
  auto* gun = mount->make_child<WorldNode>("Gun");
  mount->set_position({1, 0, 0});
  ship->set_position({10, 0, 0});
  mount->set_position({2, 0, 0});  // already stale from the ship's move
  EXPECT_EQ(gun->world_position(), Vec3(12, 0, 0));
  uint64_t seen = gun->transform_version();
  ship->set_position({20, 0, 0});
  ship->set_position({30, 0, 0});
  EXPECT_NE(gun->transform_version(), seen);
  EXPECT_EQ(gun->world_position(), Vec3(32, 0, 0));

  // Built and read apart from the tree, then hung under the ship between two of its moves.
  ship->set_position({40, 0, 0});
  auto loose = std::make_unique<Node>("Pod");
  auto* lamp = loose->make_child<WorldNode>("Lamp");
  lamp->set_position({0, 3, 0});
  EXPECT_EQ(lamp->world_position(), Vec3(0, 3, 0));
  parts->add_child(std::move(loose));
  ship->set_position({50, 0, 0});
  EXPECT_EQ(lamp->world_position(), Vec3(50, 3, 0));
  seen = lamp->transform_version();
  ship->set_position({60, 0, 0});
  EXPECT_NE(lamp->transform_version(), seen);
  EXPECT_EQ(lamp->world_position(), Vec3(60, 3, 0));
  EXPECT_EQ(gun->world_position(), Vec3(62, 0, 0));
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
