/*
 * Holds the runtimes in one vector in the order they were added, which adding, finding and the
 * frame step walk linearly; a runtime that is down can still be found but gets no update.
 */
#include "engine/xr/xr_runtimes.h"

namespace vx {

XrRuntimes::XrRuntimes() : Node("XrRuntimes") { set_frame_priority(FRAME_PRIORITY); }

XrRuntimes::~XrRuntimes() {
  for (auto& r : runtimes_)
    if (r->is_initialised()) r->shut_down();
}

XrRuntime* XrRuntimes::add(std::unique_ptr<XrRuntime> runtime) {
  if (!runtime) return nullptr;
  for (auto& r : runtimes_) {
    if (r->name() != runtime->name()) continue;
    if (r->is_initialised()) r->shut_down();
    // This destroys the old runtime, so pointers handed out earlier for that name end here.
    r = std::move(runtime);
    return r.get();
  }
  runtimes_.push_back(std::move(runtime));
  return runtimes_.back().get();
}

XrRuntime* XrRuntimes::find(std::string_view name) const {
  for (const auto& r : runtimes_)
    if (r->name() == name) return r.get();
  return nullptr;
}

void XrRuntimes::on_frame(double) {
  for (auto& r : runtimes_)
    if (r->is_initialised()) r->update();
}

}  // namespace vx
