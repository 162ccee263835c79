#include "src/hud/vr_markers.h"

#include "engine/render/camera.h"
#include "src/ship/combat_ship.h"

namespace vx {

void VRMarkers::setup(CombatShip* player_ship, Camera* cam) {
  player_ = player_ship;
  cam_ = cam;
}

CombatShip* VRMarkers::player() const { return player_.get(); }
Camera* VRMarkers::camera() const { return cam_.get(); }

}  // namespace vx
