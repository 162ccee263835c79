/*
 * Turns the mission's "arcade" object into an ArcadeBlock by starting from a default-constructed
 * struct and overwriting it key by key. Each small reader gets the field's present value as its
 * fallback, so the defaults stay in the header's member initialisers alone. The reads share no
 * state and their order does not matter.
 */
#include "src/mission/arcade_run_block.h"

#include <algorithm>
#include <climits>

namespace vx {

namespace {

double real(const Dict& d, const char* key, double def) { return dict_number(d, key, def); }

// Clamped while still 64 bits wide, before the narrowing: 5000000000 becomes 2147483647 instead of
// wrapping to some other number.
int whole(const Dict& d, const char* key, int def) {
  const long long v = dict_int(d, key, def);
  return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// A JSON boolean only: the mission file's flags are never numbers.
bool flag(const Dict& d, const char* key, bool def) {
  const Dict* v = dict_find(d, key);
  return v && v->is_boolean() ? v->get<bool>() : def;
}

void ids(const Dict& d, const char* key, std::vector<std::string>& out) {
  // Without an array under the key the default list stays. With one it is replaced outright, so []
  // or [1, 2] gives an empty list, not the defaults.
  const Dict* v = dict_find(d, key);
  if (!v || !v->is_array()) return;
  out.clear();
  for (const Dict& e : *v)
    if (e.is_string()) out.push_back(e.get<std::string>());
}

}  // namespace

ArcadeBlock ArcadeBlock::read(const Dict& block) {
  ArcadeBlock b;
  if (!block.is_object()) return b;
  b.interval = real(block, "interval", b.interval);
  b.max_active = whole(block, "max_active", b.max_active);
  // 0 and -4 both become 1, which keeps the 0 to group_max - 1 draw for a group's size from being
  // empty.
  b.group_max = std::max(1, whole(block, "group_max", b.group_max));
  b.speed_min = real(block, "speed_min", b.speed_min);
  b.speed_max = real(block, "speed_max", b.speed_max);
  b.dist_min = real(block, "dist_min", b.dist_min);
  b.dist_max = real(block, "dist_max", b.dist_max);
  b.cap_chance = real(block, "cap_chance", b.cap_chance);
  b.cap_dist_min = real(block, "cap_dist_min", b.cap_dist_min);
  b.cap_dist_max = real(block, "cap_dist_max", b.cap_dist_max);
  b.cruise = real(block, "cruise", b.cruise);
  b.turn_rate = real(block, "turn_rate", b.turn_rate);
  b.cam_dist = real(block, "cam_dist", b.cam_dist);
  b.cam_height = real(block, "cam_height", b.cam_height);
  b.enemy_hull_scale = real(block, "enemy_hull_scale", b.enemy_hull_scale);
  b.enemy_shield = real(block, "enemy_shield", b.enemy_shield);
  b.target_lock_px = real(block, "target_lock_px", b.target_lock_px);
  ids(block, "kinds", b.kinds);
  ids(block, "cap_kinds", b.cap_kinds);
  b.is_static = flag(block, "static", b.is_static);
  b.lateral = flag(block, "lateral", b.lateral);
  b.cap_hull_scale = real(block, "cap_hull_scale", b.cap_hull_scale);
  b.clean_flight = flag(block, "clean_flight", b.clean_flight);
  b.no_markers = flag(block, "no_markers", b.no_markers);
  b.cap_hits = whole(block, "cap_hits", b.cap_hits);
  b.waves = flag(block, "waves", b.waves);
  return b;
}

}  // namespace vx
