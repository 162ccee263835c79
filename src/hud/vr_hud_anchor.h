#pragma once
// VRHudAnchor: the holder of a VR cockpit's HUD panel, a child of the rig's origin. It holds
// the 2D view "HUDViewport" and the quad "HUDPanel" that shows it; `cam` is the rig's
// head-tracked camera, whose place the panel follows. Hiding the anchor hides the panel.
//
// For now it holds them where XRMode put them; the VR HUD item makes it follow the head.
#include "engine/core/object.h"
#include "engine/core/world_node.h"
#include "engine/render/camera.h"

namespace vx {

class VRHudAnchor : public WorldNode {
 public:
  VRHudAnchor() : WorldNode("VRHudAnchor") {}
  Weak<Camera> cam;
};

}  // namespace vx
