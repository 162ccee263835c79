#pragma once
// WorldNode: a node placed in 3D. Its transform is relative to the nearest WorldNode above
// it; world_transform() composes the chain (cached until something above moves).
// Visibility is inherited: a hidden WorldNode hides its whole subtree.
#include "engine/core/node.h"
#include "engine/math/math.h"

namespace vx {

class WorldNode : public Node {
 public:
  explicit WorldNode(std::string name = "WorldNode") : Node(std::move(name)) {
    set_world_self(this);
  }

  const Transform& transform() const { return local_; }
  void set_transform(const Transform& t);
  Vec3 position() const { return local_.origin; }
  void set_position(const Vec3& p);
  const Mat3& basis() const { return local_.basis; }
  void set_basis(const Mat3& b);
  void set_scale(const Vec3& s);  // keeps the rotation
  void translate(const Vec3& by) { set_position(local_.origin + by); }
  // Rotation about a local axis (radians).
  void rotate_local(const Vec3& axis, float angle);

  const Transform& world_transform() const;
  void set_world_transform(const Transform& t);
  Vec3 world_position() const { return world_transform().origin; }
  void set_world_position(const Vec3& p);
  // Turns -Z toward target (world space).
  void turn_to(const Vec3& target, const Vec3& up = UP);

  // Nearest WorldNode above, or null.
  WorldNode* parent_world() const;

  bool is_visible() const { return visible_; }
  void set_visible(bool visible);
  void show() { set_visible(true); }
  void hide() { set_visible(false); }
  bool is_shown() const;

  void move_to(Node* new_parent) override;

  // Bumped whenever this node's global transform may have changed; renderers and physics
  // compare it to skip unchanged nodes.
  uint64_t transform_version() const { return world_version_; }

  // Tells every WorldNode below n that its global transform may have changed: n is a plain node
  // that was given a new parent, so whatever placed the WorldNodes under it is another node now.
  static void mark_below(const Node& n);

 protected:
  void on_parent_changed() override { mark_dirty(); }
  // Called while a move is being marked down the tree: read no world transform here (it
  // would clean a node in a subtree about to be recorded as all dirty).
  virtual void on_transform_changed() {}
  virtual void on_visibility_changed() {}

 private:
  void mark_dirty();
  Transform local_;
  mutable Transform global_;
  // Node::world_dirty_ says the cached global transform is stale. While it stays set nobody
  // has read this node's transform since it was last marked, so every WorldNode below is dirty
  // too and all of them were told (Node::world_version_ bumped, on_transform_changed called):
  // marking them again can be skipped. A subclass that lets a change go by unheeded (a body
  // moved to its simulated pose) reads world_transform() afterwards, so the next move above it
  // is told again.
  bool visible_ = true;
};

}  // namespace vx
