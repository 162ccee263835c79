#pragma once
// A tree with the XR service holding one fake runtime under "OpenXR", and a tracking origin
// with a head camera and both hands.
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/xr/fake_xr_runtime.h"
#include "engine/xr/head_camera.h"
#include "engine/xr/tracked_controller.h"
#include "engine/xr/tracking_origin.h"
#include "engine/xr/xr_runtimes.h"

namespace vx::test_support {

struct XrRig {
  SceneTree tree;
  FakeXrRuntime* fake = nullptr;
  TrackingOrigin* origin = nullptr;
  HeadCamera* head = nullptr;
  TrackedController* left = nullptr;
  TrackedController* right = nullptr;

  explicit XrRig(FakeXrScript script = {.initialised = true}) {
    auto* service = tree.services().provide(tree, std::make_unique<XrRuntimes>());
    fake = static_cast<FakeXrRuntime*>(
        service->add(std::make_unique<FakeXrRuntime>(OPENXR_RUNTIME, script)));
    origin = tree.root()->make_child<TrackingOrigin>("XROrigin");
    head = origin->make_child<HeadCamera>("XRCamera");
    left = origin->make_child<TrackedController>("LeftHand", LEFT_HAND);
    right = origin->make_child<TrackedController>("RightHand", RIGHT_HAND);
  }
  void step() { tree.advance(1.0 / 60.0); }
};

}  // namespace vx::test_support
