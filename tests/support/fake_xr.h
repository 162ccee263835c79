#pragma once
// A fake headset for the game's suites: the engine's XR service with one FakeXrRuntime under
// "OpenXR", up from the start unless the script says otherwise, so XRMode's rigs and the
// tracked nodes in them read poses and buttons the test sets.
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/xr/fake_xr_runtime.h"
#include "engine/xr/xr_runtimes.h"

namespace vx {

inline FakeXrRuntime* provide_fake_xr(SceneTree& tree,
                                      FakeXrScript script = {.initialised = true}) {
  // A tree with the engine's services already has the XR service: the fake replaces its
  // "OpenXR" runtime.
  auto* service = tree.svc<XrRuntimes>();
  if (!service) service = tree.services().provide(tree, std::make_unique<XrRuntimes>());
  return static_cast<FakeXrRuntime*>(
      service->add(std::make_unique<FakeXrRuntime>(OPENXR_RUNTIME, script)));
}

}  // namespace vx
