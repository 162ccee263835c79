#pragma once
// VRHud: the flight HUD of a VR cockpit, a 2D control that XRMode::ensure_vr_hud puts,
// stretched over the whole view, in the rig's 1024 x 520 "HUDViewport" (shown on the quad
// "HUDPanel" in front of the pilot). Pointer events pass through it.
//
// For now it is the shell the rig builds around: it draws nothing yet; the VR HUD item fills
// it in behind the same name.
#include "engine/ui/widget.h"

namespace vx {

class VRHud : public Widget {
 public:
  VRHud() : Widget("VRHud") { set_pointer_mode(PointerMode::IGNORE); }
};

}  // namespace vx
