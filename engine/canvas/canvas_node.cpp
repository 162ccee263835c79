/*
 * Places canvas items in their picture and keeps their drawing cached. Positions, visibility and
 * layer numbers are found by walking up the parents on each call, stopping at a CanvasLayer or
 * CanvasRoot, so nothing here has to be updated when a parent moves. Setters mark the item dirty,
 * and recorded() draws again only then, or on each call if every_frame_ is set.
 */
#include "engine/canvas/canvas_node.h"

#include <cmath>

#include "engine/canvas/canvas_root.h"
#include "engine/core/canvas_layer.h"

namespace vx {

Xform2D Xform2D::make(Vec2 position, float rotation, Vec2 scale, Vec2 pivot) {
  float c = std::cos(rotation), s = std::sin(rotation);
  // The origin is then chosen so the pivot stays put: with pivot (10, 10), scale 2 and position 0
  // it is 10 - 20 = -10, and the pivot maps to 20 - 10 = 10.
  Xform2D t{Vec2(c, s) * scale.x, Vec2(-s, c) * scale.y, position};
  // Rotate and scale about the pivot, in local coordinates.
  t.origin = position + pivot - (t.x * pivot.x + t.y * pivot.y);
  return t;
}

Xform2D Xform2D::inverse() const {
  float det = x.x * y.y - y.x * x.y;
  // A scale of zero cannot be undone, so a default transform is returned instead of dividing by
  // almost nothing.
  if (std::fabs(det) < 1e-12f) return Xform2D{};
  float inv = 1.0f / det;
  Xform2D r{Vec2(y.y, -x.y) * inv, Vec2(-y.x, x.x) * inv, Vec2(0)};
  r.origin = -(r.x * origin.x + r.y * origin.y);
  return r;
}

void CanvasNode::set_visible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  dirty_ = true;
}

bool CanvasNode::is_shown() const {
  for (const Node* n = this; n; n = n->parent()) {
    if (auto* c = dynamic_cast<const CanvasNode*>(n); c && !c->visible_) return false;
    // The layer's own visibility settles it; nodes above the layer are not asked.
    if (auto* l = dynamic_cast<const CanvasLayer*>(n)) return l->is_visible();
    if (dynamic_cast<const CanvasRoot*>(n)) return true;  // the picture's own top
  }
  return true;
}

void CanvasNode::set_blend(CanvasBlend mode) {
  blend_ = mode;
  dirty_ = true;
}

void CanvasNode::set_material(std::shared_ptr<Material> material) {
  material_ = std::move(material);
  dirty_ = true;
}

Xform2D CanvasNode::global_xform() const {
  Xform2D t = local_xform();
  for (const Node* n = parent(); n; n = n->parent()) {
    if (dynamic_cast<const CanvasLayer*>(n) || dynamic_cast<const CanvasRoot*>(n)) break;
    // The parent goes on the left, so the child's transform applies first.
    if (auto* c = dynamic_cast<const CanvasNode*>(n)) t = c->local_xform() * t;
  }
  return t;
}

int CanvasNode::layer_number() const {
  for (const Node* n = parent(); n; n = n->parent()) {
    if (auto* l = dynamic_cast<const CanvasLayer*>(n)) return l->layer();
    if (dynamic_cast<const CanvasRoot*>(n)) break;
  }
  return 0;
}

CanvasRoot* canvas_root_above(const Node* node) {
  for (const Node* n = node ? node->parent() : nullptr; n; n = n->parent())
    if (auto* r = dynamic_cast<const CanvasRoot*>(n)) return const_cast<CanvasRoot*>(r);
  return nullptr;
}

const Canvas& CanvasNode::recorded() {
  if (dirty_ || every_frame_) {
    // clear() resets blend and material, so both are set after it and before draw().
    canvas_.clear();
    canvas_.set_blend(blend_);
    canvas_.set_material(material_);
    draw(canvas_);
    dirty_ = false;
  }
  return canvas_;
}

}  // namespace vx
