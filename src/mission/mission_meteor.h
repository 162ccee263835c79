#pragma once
// The meteor run: a timed series of hazard rocks thrown at a friendly target ship, which the
// player must shoot down before they ram it, tied to an objective. Configured by the mission
// file's "meteor_run" object and idle without it. The runner's operations are in
// mission_meteor.cpp; this header holds the block as read, the run's state and the counting
// rules, which are pure so the tests can walk them.
//
// The run: the total is scaled by difficulty and its second half halved (meteor_total). From
// "start" on, rocks come one at a time, two at a time once 66 % have come with "tail_double",
// or the whole remainder at once once no more than "final_burst" remain; the gap after a
// batch runs from "interval_start" down to "interval_end" as the count fills. Half way the
// "midway_radio" speaks. Once every rock has come and the registry holds no hazard at all,
// "cleared_radio" speaks, and "clear_delay" seconds later "clear_radio2" and the objective
// completes. The run is lost, and its objective fails, as soon as the target group has spawned
// and holds no ship that exists and is not doomed.
//
// A rock: an asteroid under the registry's asteroid field (else the runner), "spawn_dist"
// from the target, mostly from ahead of it and flatter than wide, made a hazard that flies at
// the target at "speed" and rams it for "damage" (or "damage_frac" of its hull_max). Each rock
// draws from a generator of its own seeded from the runner's, so --seed repeats a run.
//
// What it does not do: shoot the rocks (the player and the bolt field do), nor end the
// mission (the event script reads the objective).
//
// Units: metres, seconds, m/s, hull points.
#include <string>
#include <string_view>

#include "engine/core/dict.h"
#include "engine/math/math.h"

namespace vx {

// A radio record {"speaker", "text", "color"}, read once; absent when the key is missing or
// not an object.
struct RadioRecord {
  bool present = false;
  std::string speaker = "Command";
  std::string text;
  Dict color;  // three numbers: the file's, else the record's own default

  static RadioRecord read(const Dict& block, std::string_view key, float r, float g, float b);
};

// The "meteor_run" block with its defaults.
struct MeteorBlock {
  std::string target = "mothership";  // group id
  int total = 12;                     // before difficulty
  double start = 8.0;
  double interval_start = 9.0;
  double interval_end = 3.0;
  int final_burst = 0;
  bool tail_double = false;
  float min_size = 16.0f;
  float max_size = 28.0f;
  Color color{0.5f, 0.32f, 0.2f, 1.0f};
  float spawn_dist = 950.0f;
  float damage = 350.0f;
  bool has_damage_frac = false;
  float damage_frac = 0.0f;
  float speed = 60.0f;
  std::string objective = "clear_ring";
  double clear_delay = 0.0;
  RadioRecord lost_radio, midway_radio, cleared_radio, clear_radio2;

  static MeteorBlock read(const Dict& block);
};

// The run's state; inactive when the mission has no run.
struct MeteorState {
  bool active = false;
  MeteorBlock cfg;
  int spawned = 0;
  int total = 0;  // scaled
  double next_t = 0.0;
  bool done = false;
  bool warned = false;
  bool cleared_announced = false;
  double cleared_at = 0.0;
};

// The multiplier of a difficulty name: 0.7 "Easy", 0.85 "Normal", 1.0 "Hard", 0.85 else.
double meteor_difficulty_scale(std::string_view difficulty);
// The rocks of a run: total scaled by difficulty (at least 1), then its second half halved
// (at least 1), each rounding half away from zero. 12 gives 6 / 8 / 9 on Easy / Normal / Hard.
int meteor_total(long long total, std::string_view difficulty);
// The rocks of the next batch after `spawned` of `total`.
int meteor_batch(const MeteorBlock& cfg, int total, int spawned);
// The gap after a batch that brought the count to `spawned`.
double meteor_gap(const MeteorBlock& cfg, int total, int spawned);
// The count at which the midway line speaks: half the total, cut to an integer.
int meteor_midway(int total);

// Where a rock starts: from the target's position along normalise(0.7 f + s), s being the
// unit vector of (a, 0.5 b, c) of three standard normal draws, at dist.
inline constexpr float METEOR_AHEAD = 0.7f;
inline constexpr float METEOR_FLAT = 0.5f;
// The warning as a rock is thrown.
inline constexpr const char* METEOR_SOUND = "warn";
inline constexpr double METEOR_SOUND_DB = -12.0;
// A run whose target has not spawned yet tries again after this long.
inline constexpr double METEOR_RETRY = 1.0;

}  // namespace vx
