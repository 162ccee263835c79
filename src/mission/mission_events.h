#pragma once
// The event script: what makes a mission file behave. The file's "events" are a list of
// {"trigger": {...}, "actions": [...]}; each fires at most once, when its trigger first
// holds, and runs its action list. The runner's operations are in mission_events.cpp; this
// header holds the names and figures they share, for the script's readers and tests.
//
// When: "start" events fire as the run begins (guards unread). Every other event is looked
// at once per frame of the run, in list order, on the host or in single play only (a co-op
// client replays the host's action lists through _run_actions). An action that makes a
// later event's trigger true fires it the same frame, an earlier one's on the next. An "end"
// without delay stops the frame's tick at once.
//
// Guards, on every type but "start": "after" (an objective id) holds the trigger back until
// that objective is complete, an id that names no objective for ever; "unless_obj" holds it
// back while that objective is complete.
//
// Actions: each writes its line "  action <type> <group or id>", then works at once, or after
// its "delay" in seconds (only where the type takes one; "spawn" waits 5 s unless told) as a
// pausable delay that does nothing once the mission has ended. Every parameter is read when
// the list runs. "end" is the last action done: whatever follows it is dropped.
//
// Group orders go through each ship's "AIPilot"; a warp-out frees fighters at once and
// carries a capital out through a portal, counting it live until it is freed.
//
// What it does not do: docking's hold and glide (the "dock" action hands over to
// _dock_group), the co-op hand-off of the host's lists (net_apply_actions) or the mission's
// own end rules.
#include "engine/math/math.h"

namespace vx {

// The two delays of an action's "delay" when it has none.
inline constexpr double ACTION_DELAY_DEFAULT = 0.0;
inline constexpr double SPAWN_DELAY_DEFAULT = 5.0;

// The radio action's defaults.
inline constexpr const char* RADIO_SPEAKER_DEFAULT = "Command";
inline constexpr Color RADIO_COLOR_DEFAULT{0.5f, 1.0f, 0.6f, 1.0f};

// The trigger defaults that are figures.
inline constexpr double HP_BELOW_DEFAULT = 0.5;
inline constexpr double PLAYER_FAR_DEFAULT = 1000.0;  // metres
inline constexpr double GROUP_NEAR_DEFAULT = 150.0;   // metres
inline constexpr double HOST_DIST_DEFAULT = 320.0;    // metres ahead of a host's nose
inline constexpr long long TUNNEL_KILLS_DEFAULT = 1;
// A "dock" action without "yaw" keeps the ship's own heading; "hold" seconds in the bay.
inline constexpr double DOCK_YAW_DEFAULT = 1000000000.0;
inline constexpr double DOCK_HOLD_DEFAULT = 60.0;

// A pilot given to a ship that flies a move order without one.
inline constexpr float MOVE_PILOT_SKILL = 0.5f;

// Warp-out. A fighter leaves at once with a small blast; a capital of length L (twice its
// class radius) goes through a portal L / 2 ahead of it, 1.5 of its portal radius wide,
// opening in 1.2 s, in L / 16 s held to 4..16 s, the portal lasting 2 s past the transit and
// closing in 5 s; a blast where it vanishes.
inline constexpr double WARP_OUT_DB = -6.0;
inline constexpr float WARP_OUT_BLAST = 6.0f;
inline constexpr float WARP_OUT_PORTAL_SCALE = 1.5f;
inline constexpr double WARP_OUT_OPEN = 1.2;
inline constexpr double WARP_OUT_SPEED = 16.0;  // metres of length per second
inline constexpr double WARP_OUT_MIN = 4.0;
inline constexpr double WARP_OUT_MAX = 16.0;
inline constexpr double WARP_OUT_LINGER = 2.0;
inline constexpr double WARP_OUT_CLOSE = 5.0;
inline constexpr double WARP_OUT_PORTAL_DB = -4.0;
inline constexpr Color WARP_OUT_PORTAL_COLOR{0.55f, 0.5f, 1.0f, 1.0f};

}  // namespace vx
