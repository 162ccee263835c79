#pragma once
// VRHudAnchor: the holder of a VR cockpit's HUD panel, a child of the rig's origin. It holds
// the 2D view "HUDViewport" and the quad "HUDPanel" that shows it; `cam` is the rig's
// head-tracked camera, whose place the panel follows. Hiding the anchor hides the panel.
//
// Every frame it sits `drop` below and `ahead` in front of the head (along the origin's -Z),
// tipped `tilt` degrees about its X axis so its face looks up at the eyes. It follows the
// head's position only: leaning moves the panel, turning the head does not, so the panel
// stays put like a dashboard screen. Without a live camera it stays where it was last put.
#include "engine/core/object.h"
#include "engine/core/world_node.h"
#include "engine/render/camera.h"

namespace vx {

class VRHudAnchor : public WorldNode {
 public:
  VRHudAnchor() : WorldNode("VRHudAnchor") {}
  Weak<Camera> cam;
  float drop = 0.5f;    // m below the head
  float ahead = 0.55f;  // m in front of it
  float tilt = -42.0f;  // degrees about X

  void on_frame(double dt) override;
  // Puts the anchor for the camera's present place (on_frame does this every frame).
  void follow();
};

}  // namespace vx
