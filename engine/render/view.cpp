/*
 * Works out render sizes and sample counts for views, runs an offscreen view's texture and pointer
 * input, and finds the view that shows a node. The view's size and its texture's size change
 * together in set_size.
 */
#include "engine/render/view.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/ui/ui_stage.h"

namespace vx {

IVec2 ViewSettings::internal_size(IVec2 size) const {
  float s = std::clamp<float>(std::isfinite(render_scale) ? render_scale : 1.0f, 0.1f, 2.0f);
  // At scale 0.1 a side of 3 rounds to 0 and is raised to 1; only an empty side stays 0.
  auto side = [&](int n) { return n <= 0 ? 0 : std::max(1, int(std::lround(double(n) * s))); };
  return IVec2(side(size.x), side(size.y));
}

int ViewSettings::clamped_msaa() const {
  if (msaa >= 8) return 8;
  if (msaa >= 4) return 4;
  if (msaa >= 2) return 2;
  return 1;
}

OffscreenView::OffscreenView(std::string name, IVec2 size)
    : CanvasRoot(std::move(name)), size_(std::max(size.x, 1), std::max(size.y, 1)),
      texture_(Texture::render_target(size_.x, size_.y)) {
  stage_ = Weak<UiStage>(make_child<UiStage>(this));
}

UiStage* OffscreenView::stage() const { return stage_.get(); }

bool OffscreenView::push_input(PointerEvent event) {
  UiStage* s = stage_.get();
  if (!s || !s->in_tree()) return false;
  // event is a copy, so the caller's handled flag is neither trusted nor changed.
  event.handled = false;
  return s->handle_pointer(event);
}

OffscreenView::~OffscreenView() = default;

void OffscreenView::set_size(IVec2 size) {
  IVec2 s(std::max(size.x, 1), std::max(size.y, 1));
  if (s == size_) return;
  size_ = s;
  texture_->resize_target(s.x, s.y);
}

OffscreenView* offscreen_view_of(const Node* node) {
  // The walk starts at the node itself, so a view counts as its own.
  for (const Node* n = node; n; n = n->parent())
    if (auto* v = dynamic_cast<const OffscreenView*>(n)) return const_cast<OffscreenView*>(v);
  return nullptr;
}

ViewSettings* view_showing(Node* node) {
  if (!node) return nullptr;
  if (OffscreenView* v = offscreen_view_of(node)) return &v->settings();
  if (!node->tree()) return nullptr;
  Renderer* r = node->tree()->svc<Renderer>();
  return r ? &r->view() : nullptr;
}

}  // namespace vx
