#pragma once
// The mission runner's co-op hooks (coop_mission_hooks.h says what each one is; the operations
// are in mission_coop.cpp): the figures they share and how a client reads the host's summary.
//
// A client runs no event script, checks no end conditions and spawns nothing: its mission time
// and objective states follow the host's mission state, its HUD lists the host's HUD state, its
// scripted effects the host's action lists, and its end comes with the host's end (or an end
// action in a list). A client whose own ship dies stays in the mission until the host ends it.
//
// Everything a client takes from the host is read as outside input:
//   - a state that is not a whole number 0..3, an event index outside the client's list and an
//     entry of the wrong form are ignored;
//   - a replayed "add_objective" keeps only reward ids the ship and weapon tables know, so a
//     host cannot write made-up ids into the client's save;
//   - the host's summary is taken field by field (coop_summary) before it is stored.
// The client's own end, through the host's end message, prints no end line and records no
// completion or star: the host's game is the one that played the mission.
#include <string_view>

#include "engine/core/dict.h"

namespace vx {

// The host's end reaches a client that does not jump out: its debrief this long after.
inline constexpr double COOP_DEBRIEF_DELAY = 2.5;  // seconds
inline constexpr const char* COOP_SUCCESS_TEXT = "Mission accomplished.";
inline constexpr const char* COOP_FAIL_TEXT = "Mission failed.";
// A wingman taken out for a joining pilot goes up in a blast at least this big.
inline constexpr float COOP_REMOVE_BLAST_MIN = 3.0f;
// Mission time travels to this step.
inline constexpr double COOP_TIME_STEP = 0.1;  // seconds

// The summary a client stores for its debrief: own (the client's summary of its own run) with
// each field the host's record gives in the right form put in its place. "result" and
// "mission" are texts; "stats" is read key by key over the seven keys of a run's statistics
// (whole numbers, "time" any number), each missing or malformed key keeping the client's own;
// "rewards" keeps the host's text entries and "reward_ids" its {"kind": "ship" or "weapon",
// "id": text} records. Anything else the host sent is dropped.
Dict coop_summary(const Dict& host, const Dict& own);

// v as a whole number (an integer, or a real with no fraction within 2^53) in out.
bool coop_whole_number(const Dict& v, long long& out);

}  // namespace vx
