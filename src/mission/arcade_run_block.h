#pragma once
// ArcadeBlock: the "arcade" block of a mission file, read once into typed values.
//
// Every key is optional. "max_active", "group_max" and "cap_hits" are whole numbers (a value
// with a fraction is cut, 3.7 reads as 3); every other number is a real; the flags are JSON
// booleans; "kinds" and "cap_kinds" are arrays of ship ids. A value of the wrong kind ("9" for
// "max_active", 1 for "static", a string for "kinds") reads as the key's default, silently, as
// the rest of the mission file does; entries of a ship list that are not strings are skipped.
// "group_max" below 1 counts as 1, so a group always has a ship.
//
// In wave mode the endless keys play no part; "cap_hull_scale" is then only the fallback hull
// factor of the big ships.
#include <string>
#include <vector>

#include "engine/core/dict.h"

namespace vx {

struct ArcadeBlock {
  // Endless mode.
  double interval = 1.35;    // s, mean pause between spawns (x a random 0.75 to 1.3)
  int max_active = 9;        // no spawn while this many foes are tracked
  int group_max = 3;         // largest fighter group, at least 1
  double speed_min = 32.0;   // m/s
  double speed_max = 80.0;   // m/s; capitals fly at 0.4 x the drawn speed
  double dist_min = 120.0;   // m, nearest lane depth; also the cull rule behind the camera
  double dist_max = 420.0;   // m, farthest lane depth; foes beyond 3 x this are removed
  double cap_chance = 0.08;  // 0..1, a spawn is a lone capital ship
  double cap_dist_min = 520.0;
  double cap_dist_max = 900.0;
  // The player's flight and camera.
  double cruise = 42.0;      // m/s
  double turn_rate = 0.28;   // fraction of the turn toward the point of interest per second
  double cam_dist = 9.0;     // m, chase distance
  double cam_height = 5.2;   // m, chase height
  // Foes.
  double enemy_hull_scale = 0.18;  // endless fighters' hull factor
  double enemy_shield = 8.0;       // shield maximum per sector of every fighter foe
  double target_lock_px = 240.0;   // pixels from the reticle to become the target
  std::vector<std::string> kinds{"fighter_interceptor", "fighter_assault", "fighter_heavy", "bomber"};
  std::vector<std::string> cap_kinds{"cap_corvette", "cap_destroyer"};
  bool is_static = false;     // "static": the ship holds still and is not drawn
  bool lateral = false;       // endless foes cross sideways
  double cap_hull_scale = 0.0;  // endless capitals' hull factor when > 0 and cap_hits is 0
  bool clean_flight = false;  // endless foes fly nearly level
  bool no_markers = false;    // no target bracket and no lead mark
  int cap_hits = 0;           // endless capitals sized to this many gallery-gun hits when > 0
  bool waves = false;         // wave mode instead of endless

  // The block as read; anything but an object reads as the defaults.
  static ArcadeBlock read(const Dict& block);
};

}  // namespace vx
