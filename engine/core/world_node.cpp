#include "engine/core/world_node.h"

namespace vx {

void WorldNode::set_transform(const Transform& t) {
  local_ = t;
  mark_dirty();
}

void WorldNode::set_position(const Vec3& p) {
  local_.origin = p;
  mark_dirty();
}

void WorldNode::set_basis(const Mat3& b) {
  local_.basis = b;
  mark_dirty();
}

void WorldNode::set_scale(const Vec3& s) {
  Mat3 r = orthonormalized(local_.basis);
  local_.basis = Mat3(r[0] * s.x, r[1] * s.y, r[2] * s.z);
  mark_dirty();
}

void WorldNode::rotate_local(const Vec3& axis, float angle) {
  local_.basis = local_.basis * basis_from_axis_angle(axis, angle);
  mark_dirty();
}

WorldNode* WorldNode::parent_world() const {
  for (Node* p = parent(); p; p = p->parent())
    if (WorldNode* w = p->as_world()) return w;
  return nullptr;
}

const Transform& WorldNode::world_transform() const {
  if (world_dirty_) {
    WorldNode* p = parent_world();
    global_ = p ? p->world_transform() * local_ : local_;
    world_dirty_ = false;
    for (const Node* a = parent(); a; a = a->parent()) a->below_dirty_ = false;
  }
  return global_;
}

void WorldNode::set_world_transform(const Transform& t) {
  WorldNode* p = parent_world();
  set_transform(p ? p->world_transform().inverse() * t : t);
}

void WorldNode::set_world_position(const Vec3& pos) {
  Transform g = world_transform();
  g.origin = pos;
  set_world_transform(g);
}

void WorldNode::turn_to(const Vec3& target, const Vec3& up) {
  Transform g = world_transform();
  Vec3 s = g.scale();
  Mat3 r = facing(target - g.origin, up);
  g.basis = Mat3(r[0] * s.x, r[1] * s.y, r[2] * s.z);
  set_world_transform(g);
}

// Marks every WorldNode below n; plain Nodes in between are walked through. Recursive rather
// than with a work list, so a transform write allocates nothing (trees under a ship are shallow).
// A WorldNode that is dirty already is passed over with all below it: nothing has read its
// transform since it was marked, so it and its whole subtree were marked and told then, and
// telling them again would change nothing (see the note on world_dirty_ in world_node.h).
void WorldNode::mark_below(const Node& n) {
  if (n.below_dirty_) return;
  for (const auto& c : n.children()) {
    if (WorldNode* w = c->as_world()) {
      if (w->world_dirty_) continue;
      w->world_dirty_ = true;
      ++w->world_version_;
      w->on_transform_changed();
    }
    mark_below(*c);
  }
  n.below_dirty_ = true;
}

void WorldNode::mark_dirty() {
  ++world_version_;
  on_transform_changed();
  world_dirty_ = true;
  mark_below(*this);
}

void WorldNode::set_visible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  on_visibility_changed();
}

bool WorldNode::is_shown() const {
  for (const Node* n = this; n; n = n->parent())
    if (const WorldNode* w = n->as_world(); w && !w->visible_) return false;
  return true;
}

void WorldNode::move_to(Node* new_parent) {
  Transform keep = world_transform();
  Node::move_to(new_parent);
  if (parent() == new_parent) set_world_transform(keep);
}

}  // namespace vx
