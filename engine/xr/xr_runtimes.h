#pragma once
// XrRuntimes: the engine service (svc<XrRuntimes>()) that keeps the XR runtimes by name and,
// once a frame before anything else steps, updates each one that is initialised, so tracked
// nodes read this frame's poses and button events. A runtime is found by name ("OpenXR");
// none by that name gives null, and the game plays flat.
//
// Runtimes live as long as the service; it shuts down those still up when it goes.
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/node.h"
#include "engine/xr/xr_runtime.h"

namespace vx {

inline constexpr const char* OPENXR_RUNTIME = "OpenXR";

class XrRuntimes : public Node {
 public:
  static constexpr int FRAME_PRIORITY = -1000000;

  XrRuntimes();
  ~XrRuntimes() override;

  // Keeps a runtime; one of the same name is shut down and replaced.
  XrRuntime* add(std::unique_ptr<XrRuntime> runtime);
  XrRuntime* find(std::string_view name) const;

  void on_frame(double dt) override;

 private:
  std::vector<std::unique_ptr<XrRuntime>> runtimes_;
};

}  // namespace vx
