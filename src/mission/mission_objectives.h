#pragma once
// The mission's objectives as the runner keeps them: the list the player sees as directives,
// the states the event script sets and tests, the kill and scan counts shown beside the
// active ones, and the rewards completing one unlocks for the hangar. The runner's operations
// on them are in mission_objectives.cpp; this header holds what they share and what a reader
// of the records needs.
//
// A runtime record is a Dict: "id", "text", "type" ("primary", any other text a secondary),
// "state" (an ObjectiveState as a number), "reward" ({"ships": [ids], "weapons": [ids]}),
// "count_group" and "scan_group". A directive record is a copy of a record that is not
// cancelled, with "progress" ("k/n") on an active one whose count is known; the HUDs read
// "text", "state" and "progress", and every other key travels along unchanged.
//
// What it does not do: decide the end of the mission (the losses and endings read
// _all_primary_state), or save the unlocks (the code that saves the player's progress does).
#include <string>
#include <vector>

#include "engine/math/math.h"

namespace vx {

enum ObjectiveState : int {
  OBJECTIVE_ACTIVE = 0,
  OBJECTIVE_COMPLETE = 1,
  OBJECTIVE_FAILED = 2,
  OBJECTIVE_CANCELLED = 3,  // not listed; only cancelling sets it
};

// Two counts of a progress: done out of total. total 0 means nothing to show.
struct ObjectiveProgress {
  int done = 0;
  int total = 0;
  bool operator==(const ObjectiveProgress&) const = default;
};

// "done/total", or "" when total is 0.
std::string progress_text(const ObjectiveProgress& p);

// Completing an objective, and an objective added in flight.
inline constexpr double OBJECTIVE_DONE_PITCH = 1.2;
inline constexpr double OBJECTIVE_ADDED_PITCH = 1.0;
inline constexpr double OBJECTIVE_SOUND_DB = -10.0;

// The radio line that announces an unlock.
inline constexpr const char* REWARD_SPEAKER = "Requisition";
inline constexpr const char* REWARD_PREFIX = "Unlocked: ";
inline const Color REWARD_COLOR{0.5f, 1.0f, 0.6f, 1.0f};

}  // namespace vx
