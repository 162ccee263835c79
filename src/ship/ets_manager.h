#pragma once
// ETSManager: divides the player ship's power between engines, shields and weapons in whole
// pips and turns each share into a multiplier on the parent ship (ets_engine for speed and
// acceleration, ets_shield for shield regeneration, ets_weapon for weapon-energy
// regeneration). It is the child "ETSManager" of the player's ship; the flight HUD follows
// the split through ets_changed.
//
// The pips always sum to 12 with every share within 2..MAXD: a boost takes its pip from the
// larger of the other two shares (engines before shields before weapons on a tie), which with
// that sum never drops a share below 2.
//
// Each frame, only while the parent is the player's ship, the actions pressed this frame run
// in a fixed order: "ets_cycle" (the next preset), "ets_engines", "ets_shields",
// "ets_weapons" (boosts), "ets_balance" (4/4/4). The split is applied once when the manager
// starts.
// Main thread only.
#include <array>

#include "engine/core/node.h"

namespace vx {

class CombatShip;

class ETSManager : public Node {
 public:
  enum System : int { ENGINES = 0, SHIELDS = 1, WEAPONS = 2 };
  using Pips = std::array<int, 3>;  // engines, shields, weapons

  static constexpr int TOTAL = 12;
  static constexpr int MAXD = 8;
  static constexpr std::array<Pips, 4> PRESETS{{{8, 2, 2}, {2, 8, 2}, {2, 2, 8}, {4, 4, 4}}};

  // The power multiplier of a share of n pips: 0.25 + 0.75 x n / 4.
  static float multiplier(int n) { return 0.25f + 0.75f * float(n) / 4.0f; }

  ETSManager() : Node("ETSManager") {}

  Pips pips{4, 4, 4};
  int preset = -1;  // index into PRESETS of the last preset chosen, -1 for none

  // The next preset (the first after none), which becomes the split.
  void cycle_preset();
  // One pip more for the system, from the larger of the other two; nothing at all when it
  // already holds MAXD.
  void boost(System system);
  void balance();
  // Writes the three multipliers on the parent ship and emits ets_changed.
  void apply();

  void on_start() override;
  void on_frame(double dt) override;

 private:
  CombatShip* ship() const;
};

}  // namespace vx
