#pragma once
// Three small watchers of the mission runner beside the event script, each idle without its
// block in the mission file: radio reminders that nag while an objective stays open, the
// stealth warning that tells a hiding player a hostile ship is close, and the scan cluster
// by which scanning one container also counts its close neighbours. The runner's operations
// are in mission_reminders.cpp; this header holds the records they read and their defaults.
//
// Reminders ("reminders", an array of records): a record speaks only while its objective is
// active. Its timer starts at "delay" seconds of mission time and is not reset when the
// objective opens, so one that opens late speaks on its first active frame, then every
// "every" seconds while it stays open. Each line is one of "lines" at random (repeats
// allowed); "voice_prefix" gives line i the voice id "<prefix>_<i>".
//
// The stealth warning ("stealth": {"warn_dist", "warn_banner", "warn_radio",
// "warn_cooldown"}): while the nearest live hostile ship (capitals included) is less than
// "warn_dist" from the player, the HUD warning shows "warn_banner". Entering speaks
// "warn_radio" at most once per "warn_cooldown" seconds; leaving hides the warning. Being
// detected switches the warning off for good, and so does a "warn_dist" of 0 or less.
//
// The scan cluster ("scan_cluster", metres): a completed scan marks every other scannable,
// unscanned ship closer than that to the scanned one. It does not chain and raises no signal.
//
// All three run on the host or in single play only; their lines and warnings are not sent to
// co-op clients.
#include <string>
#include <vector>

#include "engine/core/dict.h"

namespace vx {

// A reminder record as the mission file gives it, read once at set-up.
struct ReminderDef {
  static constexpr double DELAY_DEFAULT = 15.0;  // s of mission time
  static constexpr double EVERY_DEFAULT = 25.0;  // s between lines
  static constexpr const char* SPEAKER_DEFAULT = "Command";

  std::string objective;           // "" or an id of no objective: silent
  double delay = DELAY_DEFAULT;
  double every = EVERY_DEFAULT;
  std::vector<std::string> lines;  // in file order; an entry that is no text says ""
  std::string speaker = SPEAKER_DEFAULT;
  Dict color;                      // three numbers, the default when the file's are not
  std::vector<std::string> voices; // voice id per line; empty without "voice_prefix"

  // Every key read with its default; a record that is not an object is all defaults.
  static ReminderDef read(const Dict& record);
};

// A reminder at run time: its record and the mission time of its next line.
struct Reminder {
  ReminderDef def;
  double next_t = 0.0;
};

// The stealth block's defaults.
inline constexpr const char* STEALTH_BANNER_DEFAULT = "ENEMY CLOSE — YOU MAY BE SPOTTED";
inline constexpr double STEALTH_COOLDOWN_DEFAULT = 12.0;  // s between two radio lines
inline constexpr const char* STEALTH_SPEAKER_DEFAULT = "Control";

// The colour of a radio record: its "color" when that holds three numbers, else def; as the
// three-number array the runner's radio line takes.
Dict radio_color(const Dict& record, float r, float g, float b);

}  // namespace vx
