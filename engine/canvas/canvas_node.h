#pragma once
// CanvasNode: a node that draws in 2D. It records its drawing into a Canvas when asked to
// redraw (request_redraw), or every frame for HUDs that keep no widget tree. Items sit on the
// CanvasLayer above them (layer 0 when there is none) and draw in tree order within a layer.
// Position, rotation and scale compose down the tree of items; so do visibility and tint.
#include <memory>

#include "engine/canvas/canvas.h"
#include "engine/core/node.h"

namespace vx {

// 2D affine transform: columns x and y, then origin.
struct Xform2D {
  Vec2 x{1, 0};
  Vec2 y{0, 1};
  Vec2 origin{0, 0};
  Vec2 apply(Vec2 p) const { return x * p.x + y * p.y + origin; }
  Xform2D operator*(const Xform2D& o) const {
    return Xform2D{x * o.x.x + y * o.x.y, x * o.y.x + y * o.y.y, apply(o.origin)};
  }
  Xform2D inverse() const;
  static Xform2D make(Vec2 position, float rotation, Vec2 scale, Vec2 pivot = Vec2(0));
};

class CanvasNode : public Node {
 public:
  explicit CanvasNode(std::string name = "CanvasNode") : Node(std::move(name)) {}

  // What the item draws, in its own coordinates.
  virtual void draw(Canvas& canvas) {}

  void request_redraw() { dirty_ = true; }
  void set_redraw_every_frame(bool on) { every_frame_ = on; }
  bool redraws_every_frame() const { return every_frame_; }
  bool needs_redraw() const { return dirty_ || every_frame_; }

  bool is_visible() const { return visible_; }
  void set_visible(bool visible);
  void show() { set_visible(true); }
  void hide() { set_visible(false); }
  bool is_shown() const;

  // Multiplies this item's colours and its children's.
  Color tint() const { return tint_; }
  void set_tint(Color c) { tint_ = c; }
  // Multiplies this item's own colours only.
  Color own_tint() const { return own_tint_; }
  void set_own_tint(Color c) { own_tint_ = c; }

  CanvasBlend blend() const { return blend_; }
  void set_blend(CanvasBlend mode);
  const std::shared_ptr<Material>& material() const { return material_; }
  void set_material(std::shared_ptr<Material> material);

  // The local transform; Widget computes its own from its rectangle.
  virtual Xform2D local_xform() const { return Xform2D::make(position_, rotation_, scale_); }
  Xform2D global_xform() const;
  Vec2 position() const { return position_; }
  void set_position(Vec2 p) { position_ = p; }
  void set_rotation(float radians) { rotation_ = radians; }
  void set_scale(Vec2 s) { scale_ = s; }

  // Children draw only inside this item's rectangle (clip_rect, local coordinates).
  void set_clip_children(bool on) { clip_children_ = on; }
  bool clips_children() const { return clip_children_; }
  // The rectangle children are clipped to, in local coordinates (Widget: its own rect).
  virtual Vec4 clip_rect() const { return Vec4(0, 0, 0, 0); }

  // The number of the CanvasLayer this item draws on.
  int layer_number() const;

  // Re-records when needed; used by the frame builder.
  const Canvas& recorded();
  // Keeps the calls of every redraw (Canvas::calls()), for tests; off by default.
  void set_recording(bool on) { canvas_.set_recording(on); }

 private:
  Canvas canvas_;
  Vec2 position_{0};
  float rotation_ = 0.0f;
  Vec2 scale_{1};
  Color tint_{1};
  Color own_tint_{1};
  CanvasBlend blend_ = CanvasBlend::MIX;
  std::shared_ptr<Material> material_;
  bool visible_ = true;
  bool dirty_ = true;
  bool every_frame_ = false;
  bool clip_children_ = false;
};

}  // namespace vx
