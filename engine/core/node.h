#pragma once
// Node: the unit of the scene tree. A node has a name, owns its children, and gets hooks as it
// enters and leaves a SceneTree and as the tree steps.
//
// Lifetime: a parent owns its children (unique_ptr); freeing a node frees its subtree.
// free_later() frees at the end of the current frame, which is the normal way to remove
// anything during a step: Weak handles to it go null then.
//
// Hooks, in order:
//   on_attach()   entering a tree, parent before children;
//   on_start()    once per node, after it and all its children have entered (children first);
//   on_detach()   leaving a tree, children before parent;
//   on_frame(dt) / on_physics_step(dt)  each drawn frame / each fixed step while the node is
//                 in a tree, its switch for that step is on and its pause mode lets it run.
//                 Lower priority runs first; equal priorities run in tree order.
// What it does not do: transforms (WorldNode), drawing (engine/render), input dispatch
// (engine/input hands events to on_input).
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/node_fwd.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"

namespace vx {

class SceneTree;
struct InputEvent;

class Node : public Object {
 public:
  explicit Node(std::string name = {});
  ~Node() override;

  const std::string& name() const { return name_; }
  void set_name(std::string name);
  // The node's class as a plain word ("Node", "WorldNode", "MeshNode"): the class's own name
  // without its namespaces, read from the type, so every node class answers without code of
  // its own; a class may answer differently by overriding it.
  virtual std::string type_name() const;

  Node* parent() const { return parent_; }
  // This node as a WorldNode, or null. The transform code asks it on every write and every
  // walk up or down the tree, so it is a stored pointer rather than a dynamic_cast.
  WorldNode* as_world() const { return world_self_; }
  SceneTree* tree() const { return tree_; }
  bool in_tree() const { return tree_ != nullptr; }

  // Takes ownership and returns the child. A name already used among the siblings gets a
  // number appended, so paths stay unique.
  template <class T>
  T* add_child(std::unique_ptr<T> child) {
    T* raw = child.get();
    attach_child(std::unique_ptr<Node>(std::move(child)));
    return raw;
  }
  template <class T, class... A>
  T* make_child(A&&... args) {
    return add_child(std::make_unique<T>(std::forward<A>(args)...));
  }
  // Hands the child back to the caller (on_detach runs if it was in a tree).
  std::unique_ptr<Node> remove_child(Node* child);
  // Moves this node under new_parent; WorldNode keeps its world transform.
  virtual void move_to(Node* new_parent);

  size_t child_count() const { return children_.size(); }
  // Room for n children in all, so adding up to that many later needs no new storage.
  void reserve_children(size_t n) { children_.reserve(n); }
  Node* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
  int index_in_parent() const;

  Node* find_child(std::string_view name) const;
  // "A/B/C" relative to this node; ".." climbs; a leading "/" starts at the root.
  Node* find_path(std::string_view path) const;
  template <class T>
  T* find(std::string_view path) const {
    return dynamic_cast<T*>(find_path(path));
  }
  std::string path() const;
  bool is_ancestor_of(const Node* other) const;

  // Groups: names shared by many nodes; SceneTree lists the members in tree order.
  void join_group(std::string_view group);
  void leave_group(std::string_view group);
  bool in_group(std::string_view group) const;
  const std::vector<std::string>& groups() const { return groups_; }

  // Free-form per-node values (`Dict`), for data that outside code hangs on a node.
  Dict& meta() { return meta_; }
  const Dict& meta() const { return meta_; }

  void free_later();
  bool is_freeing() const { return freeing_; }

  // Step switches, priorities and pause.
  void set_frame_enabled(bool on);
  void set_physics_enabled(bool on);
  bool is_frame_enabled() const { return frame_enabled_; }
  bool is_physics_enabled() const { return physics_enabled_; }
  void set_frame_priority(int priority);
  void set_physics_priority(int priority);
  int frame_priority() const { return frame_priority_; }
  int physics_priority() const { return physics_priority_; }
  void set_pause_mode(PauseMode mode);
  PauseMode pause_mode() const { return pause_mode_; }
  // The mode after INHERIT is resolved up the tree.
  PauseMode effective_pause_mode() const;
  // Whether the steps would run now, given the tree's pause state.
  bool can_run() const;

  // Services of this node's tree (null outside a tree, or when the tree has none of T).
  template <class T>
  T* svc() const;

  virtual void on_attach() {}
  virtual void on_start() {}
  virtual void on_detach() {}
  // The base steps do nothing but note that the node's class has none of its own, and the
  // tree then stops calling them: most nodes (meshes, plain transforms, lights) never step.
  virtual void on_frame(double dt) { no_frame_step_ = true; }
  virtual void on_physics_step(double dt) { no_physics_step_ = true; }
  // Input the UI did not take, deepest and last-added nodes first (engine/input).
  virtual void on_input(InputEvent& event) {}

  // Nodes alive in the process, and those of them inside some tree; the rest are orphans.
  static int64_t live_count();
  static int64_t in_tree_count();

 protected:
  // For a class whose frame step is idle at times: while idle it leaves the tree's frame list,
  // and when wanted again it is listed at once (still this frame if its place is ahead).
  void set_frame_idle(bool idle);
  // Called whenever the parent changes (WorldNode marks its transform dirty here).
  virtual void on_parent_changed() {}
  // Set once by WorldNode's constructor.
  void set_world_self(WorldNode* self) { world_self_ = self; }

 private:
  friend class SceneTree;
  friend class WorldNode;
  void attach_child(std::unique_ptr<Node> child);
  void enter_tree(SceneTree* tree);
  void exit_tree();
  void run_start();
  std::string unique_child_name(std::string_view wanted) const;

  // The fields every step, walk and transform write reads come first, so a node's hot state
  // sits in one or two cache lines; names, groups, meta and the signals come after.
  Node* parent_ = nullptr;
  WorldNode* world_self_ = nullptr;
  SceneTree* tree_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  int frame_priority_ = 0;
  int physics_priority_ = 0;
  PauseMode pause_mode_ = PauseMode::INHERIT;
  // effective_pause_mode's answer for an INHERIT node, good while pause_epoch_ matches the
  // count of pause-mode and parent changes (node.cpp): every node's steps ask it every step.
  mutable PauseMode cached_pause_ = PauseMode::PAUSABLE;
  mutable uint64_t pause_epoch_ = 0;
  // A WorldNode's transform state, kept here beside world_self_ so marking a subtree reads one
  // line per node (see WorldNode): bumped whenever its global transform may have changed, and
  // whether its cached global transform is stale.
  uint64_t world_version_ = 1;
  mutable bool world_dirty_ = true;
  // Every WorldNode below is dirty (WorldNode::mark_below set it; reading any transform below
  // clears it on every node above): moving this node again need not visit them. A ship moves
  // each step while most of its parts are never read, so this saves touching them all.
  mutable bool below_dirty_ = false;
  bool frame_enabled_ = true;
  bool physics_enabled_ = true;
  bool started_ = false;
  bool freeing_ = false;
  // The tree's step-list bookkeeping: in its list, and waiting to be placed anew.
  bool frame_listed_ = false, physics_listed_ = false;
  bool frame_pending_ = false, physics_pending_ = false;
  // Set by the base steps (above): the class does not step, so the tree leaves it out.
  bool no_frame_step_ = false, no_physics_step_ = false;

  std::string name_;
  // The next number to try for a clashing child name, by base name: a pool adding hundreds of
  // "Shard"s tries one or two candidates each instead of counting up from 2 every time.
  mutable std::unordered_map<std::string, int> name_suffix_;
  std::vector<std::string> groups_;
  Dict meta_ = Dict::object();

 public:
  // Fired after on_detach, before the node leaves the tree; and when the node is destroyed.
  Signal<> detached;
  Signal<> destroyed;
};

}  // namespace vx

#include "engine/core/scene_tree.h"

namespace vx {
template <class T>
T* Node::svc() const {
  return tree_ ? tree_->template svc<T>() : nullptr;
}
}  // namespace vx
