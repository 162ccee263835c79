// The tracked nodes: TrackingOrigin, HeadCamera and TrackedController.
#include "engine/xr/head_camera.h"
#include "engine/xr/tracked_controller.h"
#include "engine/xr/tracking_origin.h"
#include "engine/xr/xr_runtimes.h"

namespace vx {

// The walk starts at the node itself, so an origin passed in finds its own runtime. The first
// origin met decides: if no runtime has its name, neither an outer origin nor the default name is
// tried.
XrRuntime* runtime_for(const Node& node) {
  auto* service = node.svc<XrRuntimes>();
  if (!service) return nullptr;
  for (const Node* n = &node; n; n = n->parent())
    if (auto* origin = dynamic_cast<const TrackingOrigin*>(n)) return service->find(origin->runtime);
  return service->find(OPENXR_RUNTIME);
}

namespace {

// Callers look the runtime up again on each call and keep no pointer, so a runtime that starts,
// stops or is renamed takes effect at the next call.
XrRuntime* live_runtime(const Node& node) {
  XrRuntime* r = runtime_for(node);
  return r && r->is_initialised() ? r : nullptr;
}

}  // namespace

HeadCamera::HeadCamera(std::string name) : Camera(std::move(name)) {
  // After the runtimes' update, before the game's nodes read where the head is.
  set_frame_priority(XrRuntimes::FRAME_PRIORITY + 1);
}

// Without a live runtime the camera keeps its last transform instead of snapping to zero.
void HeadCamera::on_frame(double) {
  if (XrRuntime* r = live_runtime(*this)) set_transform(r->head_pose());
}

Headset* HeadCamera::headset() const {
  XrRuntime* r = live_runtime(*this);
  return r && r->is_presenting() ? r : nullptr;
}

TrackedController::TrackedController(std::string name, std::string tracker_name)
    : WorldNode(std::move(name)), tracker(std::move(tracker_name)) {
  set_frame_priority(XrRuntimes::FRAME_PRIORITY + 1);
}

bool TrackedController::is_tracked() const {
  XrRuntime* r = live_runtime(*this);
  return r && r->is_tracked(tracker);
}

float TrackedController::input_float(std::string_view name) const {
  XrRuntime* r = live_runtime(*this);
  return r ? r->input_float(tracker, name) : 0.0f;
}

Vec2 TrackedController::input_vec2(std::string_view name) const {
  XrRuntime* r = live_runtime(*this);
  return r ? r->input_vec2(tracker, name) : Vec2(0.0f);
}

bool TrackedController::is_down(std::string_view name) const {
  XrRuntime* r = live_runtime(*this);
  return r && r->is_down(tracker, name);
}

void TrackedController::on_frame(double) {
  XrRuntime* r = live_runtime(*this);
  if (!r) return;
  if (r->is_tracked(tracker)) set_transform(r->aim_pose(tracker));
  // Each update's events once, however many frames pass between updates.
  if (r->updates() == seen_update_) return;
  // Stored before any handler runs, because the node may be gone afterwards and the member could
  // no longer be written.
  seen_update_ = r->updates();
  // Made while the node surely exists. After each emit the loop asks this handle, not `this`,
  // before it touches the node's signals again.
  Weak<TrackedController> self(this);
  for (const XrButtonEvent& e : r->button_events(tracker)) {
    (e.pressed ? button_pressed : button_released).emit(e.button);
    if (!self.get()) return;  // a handler freed this node
  }
}

}  // namespace vx
