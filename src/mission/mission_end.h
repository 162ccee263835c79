#pragma once
// How a mission ends (the operations are in mission_end.cpp): losses and the wingmen's radio,
// the end checks of each tick and the victory countdown, the three ending cameras (the
// player's death, an escort's death, the last kill), the end routine with its summary, the
// victorious player's jump-out and the hand-off to the debrief.
//
// Losses: a friendly ship lost counts in the run's "friendly_losses"; an escort with a death
// camera plays the escort-death sequence, a wingman calls its own loss and Command confirms
// it LOSS_CONFIRM_DELAY later. A wingman's kill of a hostile brings a bark, at most one every
// KILL_BARK_GAP seconds. No radio once the mission has ended.
//
// The end checks (host and single play): the player's ship gone or dead starts the death
// sequence; with no cutscene playing, a failed primary ends the mission "fail", and every
// primary complete either plays the last-kill camera (the last hostile died within
// LAST_KILL_WINDOW, the player lives, no demo) or starts the VICTORY_GRACE countdown.
//
// The end routine prints the one end line, builds the summary (GameState::last_summary's
// shape: "result", "mission", "stats", "rewards", "reward_ids"), on success marks the mission
// completed and starred (which saves), speaks the result, tells co-op clients ("mend"), and
// then jumps out (success, a living player, no demo) or opens the debrief DEBRIEF_DELAY later.
// The player's death prints the same line itself (the mission is ended from its first frame).
//
// The ending's own steps are delays that run on after the end; every other delay of the
// runner is cancelled by it. Each step that needs the player's ship skips itself, or (the
// jump-out) hands off to the debrief at once, when the ship is gone.
#include "engine/math/math.h"

namespace vx {

inline constexpr double VICTORY_GRACE = 5.0;      // seconds
inline constexpr double LAST_KILL_WINDOW = 0.6;   // seconds of mission time
inline constexpr double KILL_BARK_GAP = 2.5;      // seconds of mission time
inline constexpr double LOSS_CONFIRM_DELAY = 1.3; // seconds
inline constexpr double DEBRIEF_DELAY = 3.0;      // seconds after a plain end

inline constexpr const char* KILL_BARKS[] = {
    "Splash one!", "Got him!",   "Scratch one bandit!", "Tango down.",       "That's a kill — moving on.",
    "Enemy down!", "He's gone!", "Hostile splashed.",   "Got one!",          "Bandit destroyed!",
    "Another one down!",         "Clean kill.",
};

inline constexpr Color WINGMAN_COLOR{0.4f, 0.8f, 1.0f, 1.0f};
inline constexpr Color LOSS_CONFIRM_COLOR{1.0f, 0.5f, 0.4f, 1.0f};
inline constexpr Color KILL_BARK_COLOR{0.5f, 0.85f, 1.0f, 1.0f};
inline constexpr Color SUCCESS_COLOR{0.5f, 1.0f, 0.6f, 1.0f};
inline constexpr Color FAIL_COLOR{1.0f, 0.4f, 0.3f, 1.0f};

// The player's death: the side view, the break-up, then the summary and the debrief.
inline constexpr float DEATH_BLEND = 1.25f;
inline constexpr double DEATH_BREAKUP_AT = 1.6;   // seconds
inline constexpr double DEATH_DEBRIEF_AFTER = 4.2; // seconds after the break-up
inline constexpr float DEATH_BLAST_SCALE = 2.4f;  // x class radius

// The escort's death: three shots, its break-up DEATH_ESCORT_BREAKUP_AT into them.
inline constexpr double ESCORT_SHOT_WIDE = 2.2;
inline constexpr double ESCORT_SHOT_TRACK = 2.6;
inline constexpr double ESCORT_SHOT_NEAR = 6.5;
inline constexpr double ESCORT_BREAKUP_AT = 2.0;
inline constexpr const char* ESCORT_LOST_CAPTION = "CSV Mule destroyed.";

// The last-kill orbit.
inline constexpr double LAST_KILL_RADIUS = 58.0;
inline constexpr double LAST_KILL_HEIGHT = 20.0;
inline constexpr double LAST_KILL_FROM = -35.0;  // degrees
inline constexpr double LAST_KILL_TO = 90.0;
inline constexpr double LAST_KILL_DURATION = 4.2;
inline constexpr double LAST_KILL_FOV = 46.0;

// The jump-out: each step's wait after the one before.
inline constexpr float JUMP_BLEND = 1.4f;
inline constexpr double JUMP_THROTTLE_AFTER = 1.2;
inline constexpr double JUMP_BURNER_AFTER = 1.5;
inline constexpr double JUMP_PORTAL_AFTER = 2.0;
inline constexpr double JUMP_SHRINK_AFTER = 0.9;
inline constexpr double JUMP_SHRINK_DUR = 0.45;
inline constexpr float JUMP_SHRINK_TO = 0.02f;
inline constexpr double JUMP_HIDE_AFTER = 0.5;
inline constexpr double JUMP_DEBRIEF_AFTER = 0.6;
inline constexpr float JUMP_PORTAL_AHEAD = 5.0f;   // x class radius
inline constexpr float JUMP_PORTAL_SCALE = 1.2f;   // x portal radius
inline constexpr Color JUMP_PORTAL_COLOR{0.6f, 0.55f, 1.0f, 1.0f};
inline constexpr double JUMP_PORTAL_HOLD = 2.5;
inline constexpr double JUMP_PORTAL_OPEN = 0.9;
inline constexpr double JUMP_PORTAL_CLOSE = 3.0;
inline constexpr double JUMP_PORTAL_DB = -2.0;

}  // namespace vx
