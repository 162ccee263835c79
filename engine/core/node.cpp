#include "engine/core/node.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>
#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include "engine/core/world_node.h"

namespace vx {

namespace {
// Main-thread counters for the performance report (nodes are made and freed there only).
int64_t g_live_nodes = 0;
int64_t g_nodes_in_trees = 0;

// The order in which each node joined its parent, kept by object slot with the slot's
// generation, so a node made later in a reused slot never reads its predecessor's rank.
// Children are only ever appended, so among siblings this is their order in the parent: the
// step lists compare it instead of scanning the parent's children, which grew with every ship.
struct SiblingRank {
  uint32_t generation = 0;
  uint64_t rank = 0;
};
std::vector<SiblingRank> g_sibling_rank;
uint64_t g_next_rank = 0;
// Bumped by every pause-mode change: the resolved pause modes cached on the nodes hold only
// while it stays put. A node's line of parents cannot change while it is in a tree (a move
// leaves the tree and enters it again, and entering forgets the cached mode), so only nodes
// in a tree keep one.
uint64_t g_pause_epoch = 1;
}  // namespace

namespace node_detail {
uint64_t sibling_rank(const Node* n) {
  const uint32_t i = n->id().index();
  return i < g_sibling_rank.size() && g_sibling_rank[i].generation == n->id().generation()
             ? g_sibling_rank[i].rank
             : 0;
}
}  // namespace node_detail

int64_t Node::live_count() { return g_live_nodes; }
int64_t Node::in_tree_count() { return g_nodes_in_trees; }

Node::Node(std::string name) : name_(name.empty() ? std::string("Node") : std::move(name)) {
  ++g_live_nodes;
}

Node::~Node() {
  --g_live_nodes;
  // A node destroyed while still in a tree (the tree tearing down) leaves it first, so the
  // hooks always pair up.
  if (tree_) exit_tree();
  destroyed.emit();
  // Children go in reverse order of adding, as they were built.
  while (!children_.empty()) children_.pop_back();
}

void Node::set_name(std::string name) {
  if (name.empty() || name == name_) return;
  name_ = parent_ ? parent_->unique_child_name(name) : std::move(name);
}

std::string Node::type_name() const {
  const char* raw = typeid(*this).name();
  std::string full;
#if defined(__GNUG__)
  int status = 0;
  char* readable = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  full = status == 0 && readable ? readable : raw;
  std::free(readable);
#else
  full = raw;  // "class vx::MeshNode"
  for (std::string_view lead : {"class ", "struct "})
    if (full.rfind(lead, 0) == 0) full.erase(0, lead.size());
#endif
  // Only a template's arguments hold "::" after its "<"; the class's own name ends before it.
  const size_t open = full.find('<');
  const size_t cut = full.rfind("::", open == std::string::npos ? std::string::npos : open);
  return cut == std::string::npos ? full : full.substr(cut + 2);
}

std::string Node::unique_child_name(std::string_view wanted) const {
  std::string base(wanted.empty() ? std::string_view("Node") : wanted);
  if (!find_child(base)) return base;
  int& next = name_suffix_[base];
  for (int n = std::max(next, 2);; ++n) {
    std::string candidate = base + std::to_string(n);
    if (!find_child(candidate)) {
      next = n + 1;
      return candidate;
    }
  }
}

void Node::attach_child(std::unique_ptr<Node> child) {
  if (!child) return;
  if (child->parent_) {
    std::fprintf(stderr, "Node: '%s' already has a parent; not added to '%s'\n",
                 child->name_.c_str(), name_.c_str());
    return;
  }
  child->name_ = unique_child_name(child->name_);
  Node* raw = child.get();
  raw->parent_ = this;
  {
    const uint32_t i = raw->id().index();
    if (i >= g_sibling_rank.size()) g_sibling_rank.resize(size_t(i) + 1 + i / 2);
    g_sibling_rank[i] = {raw->id().generation(), ++g_next_rank};
  }
  children_.push_back(std::move(child));
  raw->on_parent_changed();
  if (!raw->as_world()) WorldNode::mark_below(*raw);
  if (tree_) {
    raw->enter_tree(tree_);
    raw->run_start();
  }
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const std::unique_ptr<Node>& c) { return c.get() == child; });
  if (it == children_.end()) return nullptr;
  if (child->tree_) child->exit_tree();
  std::unique_ptr<Node> owned = std::move(*it);
  children_.erase(it);
  owned->parent_ = nullptr;
  owned->on_parent_changed();
  if (!owned->as_world()) WorldNode::mark_below(*owned);
  return owned;
}

void Node::move_to(Node* new_parent) {
  if (!new_parent || new_parent == parent_ || is_ancestor_of(new_parent) || new_parent == this)
    return;
  std::unique_ptr<Node> self = parent_ ? parent_->remove_child(this) : nullptr;
  if (!self) return;  // a parentless node is owned by somebody else; it cannot move itself
  new_parent->add_child(std::move(self));
}

int Node::index_in_parent() const {
  if (!parent_) return -1;
  for (size_t i = 0; i < parent_->children_.size(); ++i)
    if (parent_->children_[i].get() == this) return int(i);
  return -1;
}

Node* Node::find_child(std::string_view name) const {
  for (const auto& c : children_)
    if (c->name_ == name) return c.get();
  return nullptr;
}

Node* Node::find_path(std::string_view path) const {
  const Node* at = this;
  if (!path.empty() && path.front() == '/') {
    while (at->parent_) at = at->parent_;
    path.remove_prefix(1);
  }
  while (!path.empty() && at) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (part == "..")
      at = at->parent_;
    else if (!part.empty() && part != ".")
      at = at->find_child(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Node*>(at);
}

std::string Node::path() const {
  if (!parent_) return "/";
  std::string up = parent_->path();
  return up == "/" ? "/" + name_ : up + "/" + name_;
}

bool Node::is_ancestor_of(const Node* other) const {
  for (const Node* p = other ? other->parent_ : nullptr; p; p = p->parent_)
    if (p == this) return true;
  return false;
}

void Node::join_group(std::string_view group) {
  if (in_group(group)) return;
  groups_.emplace_back(group);
  if (tree_) tree_->group_joined(this, group);
}

void Node::leave_group(std::string_view group) {
  auto it = std::find(groups_.begin(), groups_.end(), group);
  if (it == groups_.end()) return;
  if (tree_) tree_->group_left(this, group);
  groups_.erase(it);
}

bool Node::in_group(std::string_view group) const {
  return std::find(groups_.begin(), groups_.end(), group) != groups_.end();
}


void Node::free_later() {
  if (freeing_) return;
  freeing_ = true;
  if (tree_)
    tree_->schedule_free(this);
  else if (SceneTree* t = SceneTree::active())
    t->schedule_free(this);
}

void Node::set_frame_enabled(bool on) {
  if (frame_enabled_ == on) return;
  frame_enabled_ = on;
  if (tree_) tree_->step_lists_changed(this);
}

void Node::set_frame_idle(bool idle) {
  if (no_frame_step_ == idle) return;
  no_frame_step_ = idle;
  if (tree_) tree_->frame_idle_changed(this);
}

void Node::set_physics_enabled(bool on) {
  if (physics_enabled_ == on) return;
  physics_enabled_ = on;
  if (tree_) tree_->step_lists_changed(this);
}

void Node::set_frame_priority(int priority) {
  frame_priority_ = priority;
  if (tree_) tree_->step_lists_changed(this);
}

void Node::set_physics_priority(int priority) {
  physics_priority_ = priority;
  if (tree_) tree_->step_lists_changed(this);
}

void Node::set_pause_mode(PauseMode mode) {
  pause_mode_ = mode;
  ++g_pause_epoch;
}

PauseMode Node::effective_pause_mode() const {
  if (pause_mode_ != PauseMode::INHERIT) return pause_mode_;
  if (!tree_) {
    for (const Node* n = parent_; n; n = n->parent_)
      if (n->pause_mode_ != PauseMode::INHERIT) return n->pause_mode_;
    return PauseMode::PAUSABLE;
  }
  if (pause_epoch_ == g_pause_epoch) return cached_pause_;
  // Up to the first node with a mode of its own or a current answer, then the same way
  // again to leave that answer on every INHERIT node passed.
  PauseMode mode = PauseMode::PAUSABLE;
  for (const Node* n = this; n; n = n->parent_) {
    if (n->pause_mode_ != PauseMode::INHERIT) {
      mode = n->pause_mode_;
      break;
    }
    if (n->pause_epoch_ == g_pause_epoch) {
      mode = n->cached_pause_;
      break;
    }
  }
  for (const Node* n = this;
       n && n->pause_mode_ == PauseMode::INHERIT && n->pause_epoch_ != g_pause_epoch;
       n = n->parent_) {
    n->cached_pause_ = mode;
    n->pause_epoch_ = g_pause_epoch;
  }
  return mode;
}

bool Node::can_run() const {
  if (!tree_) return false;
  switch (effective_pause_mode()) {
    case PauseMode::DISABLED:
      return false;
    case PauseMode::ALWAYS:
      return true;
    case PauseMode::WHEN_PAUSED:
      return tree_->is_paused();
    default:
      return !tree_->is_paused();
  }
}

void Node::enter_tree(SceneTree* tree) {
  tree_ = tree;
  pause_epoch_ = 0;  // its parents may have changed while it was out
  ++g_nodes_in_trees;
  tree->node_entered(this);
  on_attach();
  if (tree_ == tree) tree->node_attached(this);
  // Index loop: on_attach of a child may add siblings. A child added during this node's
  // on_attach has entered already (attach_child saw the tree): entering it again would run
  // its on_attach twice and count it twice.
  for (size_t i = 0; i < children_.size(); ++i)
    if (!children_[i]->tree_) children_[i]->enter_tree(tree);
}

void Node::run_start() {
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->run_start();
  if (!started_ && tree_) {
    started_ = true;
    on_start();
  }
}

void Node::exit_tree() {
  for (size_t i = children_.size(); i-- > 0;)
    if (children_[i]->tree_) children_[i]->exit_tree();
  on_detach();
  detached.emit();
  if (tree_) tree_->node_exiting(this);
  tree_ = nullptr;
  --g_nodes_in_trees;
}

}  // namespace vx
