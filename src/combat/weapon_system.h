#pragma once
// WeaponSystem: the weapon banks of an armed ship, its child node "WeaponSystem".
//
// The shell has the fields and operations that ships, the player's controls and the HUD call;
// it holds no banks yet, so every query answers "nothing". The weapons item fills in banks,
// firing, muzzles and beams behind the same names.
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/node.h"

namespace vx {

class CombatShip;
struct WeaponData;

class WeaponSystem : public Node {
 public:
  WeaponSystem() : Node("WeaponSystem") {}

  // Written every frame by the player's controls: while true every ready primary bank fires.
  bool firing_primary = false;

  // Clears and rebuilds every bank: one primary id per slot ("" leaves a slot empty), the
  // secondary ids, and starting rounds by weapon id.
  void setup(const std::vector<std::string>& primaries, const std::vector<std::string>& secondaries,
             const Dict& ammunition = Dict::object()) {}

  // The first primary weapon, else the active one; null without banks.
  const WeaponData* lead_primary() const { return nullptr; }
  // The selected secondary bank's weapon; null when none is selected.
  const WeaponData* active_secondary() const { return stand_in_secondary; }
  // Takes one round from the selected secondary bank; null (nothing changed) when it cannot.
  const WeaponData* consume_active_secondary() {
    if (!stand_in_secondary || stand_in_rounds <= 0) return nullptr;
    --stand_in_rounds;
    return stand_in_secondary;
  }
  // "fired", "no_ammo", "cooldown" or "no_lock".
  std::string fire_secondary(CombatShip* lock_target, bool force = false) {
    ++stand_in_secondary_calls;
    return stand_in_fire_answer;
  }
  // Shots left in the first anti-capital bank; 0 without one.
  int anti_capital_ammo() const { return 0; }
  // Selects the first anti-capital bank (false when there is none); emits nothing.
  bool select_anti_capital() { return false; }
  void cycle_primary() { ++stand_in_cycle_primary_calls; }
  void cycle_secondary() { ++stand_in_cycle_secondary_calls; }
  // Every secondary bank back to full ammunition.
  void rearm() {}

  // The stand-in's answer to fire_secondary, for tests of the callers.
  std::string stand_in_fire_answer = "no_ammo";
  // The stand-in's selected secondary and its rounds, and what the callers asked of it.
  const WeaponData* stand_in_secondary = nullptr;
  int stand_in_rounds = 0;
  int stand_in_secondary_calls = 0, stand_in_cycle_primary_calls = 0;
  int stand_in_cycle_secondary_calls = 0;
};

}  // namespace vx
