#pragma once
// Docking and escorts: the runner's services for ships the player protects or accompanies
// (the operations are in mission_docking.cpp, the state in mission_runner.h).
//
// Docking (the "dock" action, on the host or in single play): the group's first live ship
// loses its pilot and its own flight step, glides in DOCK_GLIDE_DUR seconds (smoothstep)
// from where it is to the destination, level on the given heading or keeping its attitude,
// and, with a live host, is then attached to the host so it moves with it. A hold of "hold"
// seconds (at least DOCK_HOLD_MIN) follows, counted down on the HUD through dock_timer;
// with a host it puffs steam from the seam every DOCK_STEAM_INTERVAL. When the countdown
// runs out the "docked" trigger holds. The hold counts the group, not the ship: it runs on
// while any ship of the group lives and ends silently ((0, 0), no "docked") when none does.
// The docker dying in the glide ends it with no countdown at all. A new docking abandons a
// running one (its ship stays put, inert), clearing the HUD's countdown first.
//
// Escorts: a hit on an escort below a quarter of its hull brings the critical call at once,
// once per escort; any other hull damage a "taking fire" call at most every
// ESCORT_FIRE_GAP seconds (the first no sooner than ESCORT_CRIT_GAP after the critical one).
//
// Wingman: a friendly ship, not the player's, flying with a pilot set as wingman.
#include "engine/math/math.h"

namespace vx {

inline constexpr double DOCK_GLIDE_DUR = 1.6;       // seconds
inline constexpr double DOCK_STEAM_INTERVAL = 1.4;  // seconds between jets
inline constexpr double DOCK_HOLD_MIN = 0.1;        // seconds
// A "yaw" at or above this keeps the ship's own attitude.
inline constexpr double DOCK_YAW_KEEP = 100000000.0;
// The jet blows out of the seam and slightly away from the host.
inline constexpr float DOCK_STEAM_BACK = 0.35f;

inline constexpr float ESCORT_CRITICAL = 0.25f;  // hull fraction
inline constexpr double ESCORT_CRIT_GAP = 8.0;   // seconds after the critical call
inline constexpr double ESCORT_FIRE_GAP = 10.0;  // seconds between "taking fire" calls
inline constexpr const char* ESCORT_SPEAKER = "Command";
inline constexpr const char* ESCORT_CRITICAL_TEXT = "%s is critical — we're losing it! All ships, defend it NOW!";
inline constexpr const char* ESCORT_FIRE_TEXT = "%s is taking fire — protect it, Alpha!";
inline constexpr Color ESCORT_CRITICAL_COLOR{1.0f, 0.3f, 0.3f, 1.0f};
inline constexpr Color ESCORT_FIRE_COLOR{1.0f, 0.8f, 0.4f, 1.0f};
inline constexpr double ESCORT_CRITICAL_DB = -5.0;
inline constexpr double ESCORT_FIRE_DB = -10.0;

}  // namespace vx
