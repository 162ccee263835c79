#pragma once
// Views: a picture the renderer draws from a camera. The window's view belongs to the Renderer
// (Renderer::view()); an OffscreenView is a view of its own world drawn into a texture.
//
// ViewSettings (both kinds): anti-aliasing (multisampling, screen-space, temporal),
// debanding, and the render scale of the 3D scene. The scene renders at the internal render
// size (the view's size x render_scale, rounded, each side at least 1 unless the view's is 0)
// and is stretched back to the view's size with bilinear filtering.
//
// OffscreenView: a node whose subtree is a separate 3D world. The renderer's walk of the tree
// it sits in does not enter it; instead, every frame the renderer draws it first (when it and
// its parents are visible) from its own camera, with its own environment, suns and lights,
// into texture(), which a material (or the 2D layer) shows like any texture. A Camera put under
// an OffscreenView belongs to that view, never to the tree's current camera; the first one in
// the view's subtree draws it unless `camera` names another.
//
// 2D views (canvas_only): no world is walked and no camera looked for; the picture starts
// transparent every frame and holds the 2D items below the view, laid out against its size
// by its own UiStage and drawn into its own CanvasFrame. Shown on a quad: a MeshNode whose
// SurfaceMaterial is unshaded, cull off, with texture() as albedo (alpha-blended for a
// see-through panel). Every view, 2D or not, is a CanvasRoot: the window's 2D layers, layout
// and pointer routing never take what lies below it; a 3D view draws its 2D items over its
// picture.
//
// Pointer input: push_input hands an event at a pixel of the view (y down, from the top-left)
// to the view's stage, with hover, press and release pairing, pass-through, subtree watchers
// and stopping as in the window. The window's own events never arrive here.
//
// view_showing(node): the view whose picture shows a node: the nearest OffscreenView above
// it, else the Renderer service of its tree; null when no view shows it (a node outside any
// tree, or a tree with no renderer).
#include <memory>

#include "engine/canvas/canvas_root.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/ui/widget.h"

namespace vx {

class Camera;
class Texture;
class UiStage;

struct ViewSettings {
  int msaa = 1;                  // samples per pixel: 1, 2, 4 or 8 (others round down)
  bool screen_space_aa = false;  // edge smoothing on the finished picture
  bool taa = false;              // temporal anti-aliasing (asks for motion vectors)
  bool debanding = false;        // a little noise so smooth gradients show no steps
  float render_scale = 1.0f;     // clamped to 0.1..2; bilinear upscale to the view's size

  // The size the 3D scene is drawn at for a view of `size`.
  IVec2 internal_size(IVec2 size) const;
  int clamped_msaa() const;
};

class OffscreenView : public CanvasRoot {
 public:
  // Makes its UiStage as its first child ("UiStage").
  explicit OffscreenView(std::string name = "OffscreenView", IVec2 size = {512, 512});
  ~OffscreenView() override;

  void set_size(IVec2 size);  // each side at least 1
  IVec2 size() const { return size_; }
  ViewSettings& settings() { return settings_; }
  const ViewSettings& settings() const { return settings_; }
  // Shown or not: a hidden view is not drawn (its texture keeps its last picture).
  bool visible = true;
  // The camera it draws from; empty: the first Camera in its subtree.
  Weak<Camera> camera;
  // A 2D view: its 2D items only, over a transparent picture (above).
  bool canvas_only = false;

  Vec2 canvas_size() const override { return Vec2(size_); }
  // The stage of the widgets below the view (null only once it has been freed).
  UiStage* stage() const;
  // An event at a pixel of the view; true when a widget took it.
  bool push_input(PointerEvent event);

  // What it drew: sampled like any texture (linear colour, after tone mapping, sRGB-stored).
  // The same texture for the view's whole life; its size follows set_size.
  const std::shared_ptr<Texture>& texture() const { return texture_; }

 private:
  IVec2 size_;
  ViewSettings settings_;
  std::shared_ptr<Texture> texture_;
  Weak<UiStage> stage_;
};

// True when node sits under an OffscreenView (or is one).
OffscreenView* offscreen_view_of(const Node* node);
ViewSettings* view_showing(Node* node);

}  // namespace vx
