#pragma once
// CoopMissionHooks: what co-op replication may ask of the mission root, and all it may ask.
// The mission runner implements it; the replication service reaches it by casting the root it
// was given, so nothing tests for methods by name, and a root without it is left alone.
//
// Host side: the mission state and HUD state records it sends to clients, and the wingman a
// joining pilot takes over (net_spare_ai, then net_remove_ai). Client side: the host's records
// applied, its action lists replayed, its ending cameras shown, its replicas adopted into their
// groups and its end.
//
// What it does NOT do: send or receive anything, or decide who the host is. Every record a
// client method takes came over the wire, so each one is read field by field and whatever is of
// the wrong form is ignored, never trusted; that the sender is the host is the caller's check.
//
// Records (JSON, as they travel):
//   mission state {"time": seconds rounded to 0.1, "fired": [event index...],
//                  "obj": [[objective id, state 0..3]...], "running": flag}
//   HUD state     {"dir": [directive record...], "esc": [[net id, pilot name]...],
//                  "dock": [remaining s, total s], [0, 0] while no hold runs}
#include <string>
#include <string_view>

#include "engine/core/dict.h"

namespace vx {

class CombatShip;

class CoopMissionHooks {
 public:
  // --- host ---
  virtual Dict net_mission_state() const = 0;
  virtual Dict net_hud_state() const = 0;
  // The first registered, live, non-replica wingman that is not an escort; null when none is
  // left (the joining pilot then simply adds a ship).
  virtual CombatShip* net_spare_ai() const = 0;
  // That ship out of the escorts and every group, blown up, unregistered and freed (at the end
  // of the frame); nothing for null.
  virtual void net_remove_ai(CombatShip* ship) = 0;

  // --- client ---
  // Mission time, fired events and objective states; emits nothing, leaves running alone.
  virtual void net_apply_mission_state(const Dict& state) = 0;
  // The directive list, the escort list (of replicas) and the docking countdown, re-emitted.
  virtual void net_apply_hud(const Dict& hud) = 0;
  // One of the host's action lists, through the event script's action runner; nothing once
  // the mission has ended.
  virtual void net_apply_actions(const Dict& actions) = 0;
  // One of the host's ending cameras: played, not mirrored, not waited for; the HUD stays
  // hidden afterwards.
  virtual void net_play_cutscene(const Dict& config) = 0;
  // The replica joins its group (made when missing), so group centres see it.
  virtual void net_adopt_ghost(const std::string& group_id, CombatShip* ship) = 0;
  // The host's end with its result and summary; nothing once ended.
  virtual void net_mission_end(std::string_view result, const Dict& summary) = 0;

 protected:
  ~CoopMissionHooks() = default;
};

}  // namespace vx
