#pragma once
// OverlaySurface: the full-screen drawing surface of the camera overlays (ZoomScope,
// MissileCamHUD). A widget that ignores the pointer and, when redrawn, hands its canvas and
// the view's size to its owner's drawing function. It keeps no state of its own: the owner
// stores what to draw and asks for a redraw after each change.
#include <functional>
#include <utility>

#include "engine/core/scene_tree.h"
#include "engine/render/material.h"
#include "engine/ui/controls.h"
#include "engine/ui/widget.h"

namespace vx {

// Makes w cover the whole view at once (not at the next layout), so this frame's redraw has
// it. Outside a tree, or before the view has a size, w stays as it is.
inline void fit_to_view(Widget& w) {
  const SceneTree* t = w.tree();
  if (!t || t->view_width() <= 0 || t->view_height() <= 0) return;
  const Vec2 view(float(t->view_width()), float(t->view_height()));
  w.place(Vec2(0.0f), view);
  w.set_rect(Vec2(0.0f), view);
}

// The overlays' vignette: a box under layer that fills the view, lets the pointer through and
// is drawn by material (the vignette shader, with its "amount" set by the owner).
inline ColorBox* add_vignette(Node& layer, const std::shared_ptr<GlslMaterial>& material) {
  auto* vig = layer.make_child<ColorBox>(Color(1.0f), "Vignette");
  vig->fill_parent();
  vig->set_pointer_mode(PointerMode::IGNORE);
  vig->set_material(material);
  return vig;
}

class OverlaySurface : public Widget {
 public:
  // size: the view's width and height in pixels.
  using DrawFn = std::function<void(Canvas&, Vec2 size)>;

  explicit OverlaySurface(DrawFn draw, std::string name = "Frame")
      : Widget(std::move(name)), draw_(std::move(draw)) {
    set_pointer_mode(PointerMode::IGNORE);
    fill_parent();
  }

  void draw(Canvas& c) override {
    if (draw_ && size().x > 0.0f && size().y > 0.0f) draw_(c, size());
  }

 private:
  DrawFn draw_;
};

}  // namespace vx
