#pragma once
// GameState: the player's progress and what passes between screens, reached as a service
// (svc<GameState>()): the campaign position, difficulty, the selected ship and its loadout,
// saved loadouts per ship, unlocks, completed missions, best-difficulty stars, the statistics
// of the mission being flown and the summary of the last one.
//
// Every run starts from the defaults below; the save file is read only when the player picks
// Continue (load_game). It is created after GameData: on entering the tree it zeroes the
// statistics and applies the default loadout, which needs the ship table.
//
// The save file, voxmerion_save.json in the per-user folder, is written atomically (a crash
// mid-write leaves the old one), and a write that fails is reported as a Diag event.
//
// Whose progress a save writes. A run that has neither loaded the save (Continue) nor begun a
// new campaign (New Campaign) holds defaults, not the player's campaign; so does a run that
// went on a side trip (Instant Action, a custom mission, co-op, the benchmark). Writing such
// a state whole would replace the saved campaign with it. So while the run does not hold the
// campaign (holds_campaign()), save_game keeps the file's progress and only merges in the best
// stars won (and the language).
// With no save file yet there is nothing to keep, and the state is written whole; a save file
// that cannot be read is left as it is (and the event says so), never replaced by a side trip.
// A side trip is told apart by its traces: the position is no longer the one the held campaign
// reached (Instant Action, "mission=", the debug panel's jump), or the unlocks were reset to the
// starters (custom missions, co-op, the benchmark). New Campaign begins a held campaign afresh.
//
// What it does not do: move along the campaign graph (Campaign), decide rewards (the mission
// runner unlocks them), or read the language option (Settings writes `language`).
// Main thread only.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/node.h"
#include "engine/io/files.h"

namespace vx {

// The statistics of the mission being flown. Weapons add shots fired, projectiles and ships
// add hits, the player's ship adds kills (record_kill), the mission runner adds losses,
// objectives and time; the debrief and co-op read them.
struct RunStats {
  int kills = 0;
  int shots_fired = 0;
  int shots_hit = 0;
  int friendly_losses = 0;
  int objectives_primary = 0;
  int objectives_secondary = 0;
  double time = 0.0;  // seconds

  // {"kills", "shots_fired", "shots_hit", "friendly_losses", "objectives_primary",
  //  "objectives_secondary", "time"}: the copy a mission summary carries.
  Dict to_dict() const;
};

class GameState : public Node {
 public:
  static constexpr const char* SAVE_FILE = "voxmerion_save.json";

  // Menu order; a difficulty's rank is its position + 1.
  static inline const std::vector<std::string> DIFFICULTIES = {"Easy", "Normal", "Hard"};
  static inline const std::map<std::string, double, std::less<>> DIFFICULTY_SCALE = {
      {"Easy", 0.5}, {"Normal", 1.0}, {"Hard", 1.5}};
  static inline const std::map<std::string, double, std::less<>> SUBSYSTEM_HP_SCALE = {
      {"Easy", 0.5}, {"Normal", 1.0}, {"Hard", 2.0}};
  static inline const std::vector<std::string> STARTER_SHIPS = {"fighter_interceptor",
                                                                "fighter_assault"};
  static inline const std::vector<std::string> STARTER_WEAPONS = {"pulse_cannon", "mass_driver",
                                                                  "rocket_dumb", "missile_heat"};

  GameState() : Node("GameState") {}

  // --- Progress (saved unless noted) ---
  std::string selected_ship_id = "fighter_assault";
  std::vector<std::string> loadout_primaries;    // weapon id per gun slot; not saved
  std::vector<std::string> loadout_secondaries;  // weapon id per launcher; not saved
  // Weapon id -> rounds, handed to the player's ship as its secondary ammo; every loadout
  // change empties it. Not saved.
  std::map<std::string, int> loadout_ammo;
  // Ship id -> {"primaries": [ids], "secondaries": [ids]}, as the loadout screen stored it.
  Dict saved_loadouts = Dict::object();
  std::string campaign_id = "main";
  std::string current_node = "m01";  // a campaign node id, or any id a side trip set
  double enemy_scale = 1.0;
  std::string difficulty = "Normal";
  Dict mission_stars = Dict::object();  // node id -> rank 1..3
  // A language code ("en", "ru"), set by Settings; Loc reads it. Written, never read back.
  std::string language = "en";
  std::vector<std::string> unlocked_ships = STARTER_SHIPS;      // in unlock order
  std::vector<std::string> unlocked_weapons = STARTER_WEAPONS;  // in unlock order
  std::vector<std::string> completed_missions;                  // node ids

  // --- Between screens (not saved) ---
  RunStats stats;
  // Written by the mission runner at the end of a mission: "result" ("success" or "fail"),
  // "mission", "stats" (a copy of stats), "rewards" (display names unlocked during it) and
  // "reward_ids" ([{"kind": "ship" or "weapon", "id": id}]). Empty until then.
  Dict last_summary = Dict::object();

  void on_attach() override;

  void reset_stats() { stats = RunStats{}; }
  void record_kill() { ++stats.kills; }

  // --- Unlocks ---
  void unlock_ship(const std::string& id);    // appended when absent
  void unlock_weapon(const std::string& id);  // appended when absent
  bool is_ship_unlocked(std::string_view id) const;
  bool is_weapon_unlocked(std::string_view id) const;
  // Both lists become the starter lists. Only side trips call this (custom missions, co-op,
  // the benchmark), so the run stops holding the campaign here.
  void reset_unlocks_to_starter();
  // Unlocks what Campaign::unlocks_before(node_id) owes: its ships, then its weapons, in list
  // order. Nothing without a Campaign.
  void ensure_unlocks_for(const std::string& node_id);
  void mark_completed(const std::string& node);  // appended when absent

  // --- Loadout ---
  // The selected ship's default lists, with the newest unlocked reward of each kind (not a
  // starter weapon) put into slot 0 unless it is already fitted. Nothing when the ship is not
  // in the ship table.
  void apply_default_loadout();
  // The selected ship's saved loadout when there is one, else its default.
  void apply_loadout_for_selected();
  void remember_current_loadout();  // stores copies under the selected ship; does not save
  void clear_saved_loadout(const std::string& ship_id);
  // The mission's suggested ship and {"primaries", "secondaries"}, applied once per node: a
  // second call for the node last handled (a retry) keeps the player's own changes. The ship
  // is taken when unlocked and known; each given list is filtered to known, unlocked weapons
  // of its kind and cut to the slot count.
  void apply_mission_default(const std::string& node_id, const std::string& ship_id,
                             const Dict& loadout);

  // --- Difficulty and stars ---
  // 1, 2, 3 for Easy, Normal, Hard; 2 for anything else.
  int difficulty_rank() const;
  // Sets difficulty and enemy_scale and saves; a name outside DIFFICULTIES changes and writes
  // nothing.
  void set_difficulty(const std::string& diff);
  // Keeps the higher of the stored rank and difficulty_rank() for a non-empty node; saves in
  // every case.
  void record_mission_star(const std::string& node);
  int mission_star(std::string_view node) const;  // 0 when none
  // SUBSYSTEM_HP_SCALE of the difficulty; 1.0 for anything else.
  double subsystem_hp_scale() const;

  // Only the first call in a run looks at the user arguments: a "mission=" argument naming a
  // content id ([a-z0-9_]+) becomes current_node and the answer is true. Any other text is
  // ignored with a warning. Every later call answers false.
  bool consume_cmdline_mission();

  // --- The save file ---
  // Writes the save (see the top for whose progress); false when nothing was written, and
  // then a Diag event says why. The file on disk is never left half-written.
  bool save_game();
  // Reads the save; false, changing nothing, when it is missing, unreadable or not a JSON
  // object (the file is left as it is). Otherwise the run holds the saved campaign from here.
  bool load_game();
  bool has_save() const;  // the file exists; it is not read

  // True while the run's progress is the campaign the player saved or began: after load_game
  // or New Campaign, with the position still the campaign's own (see the top).
  bool holds_campaign() const { return holds_campaign_ && current_node == campaign_node_; }

  // Campaign's hooks: New Campaign begins a campaign this run holds; advance moves the
  // position along the graph (the held campaign follows it when the position was its own).
  void _campaign_started();
  void _campaign_moved(const std::string& next);

  // Tests: every later save write asks this before each step (files.h).
  void set_write_fault(WriteFault fault) { write_fault_ = std::move(fault); }

 private:
  std::optional<UserFiles> user_files() const;
  Dict save_dict() const;
  // The file's object with this run's stars merged in (the better rank of each node).
  Dict merged_into(Dict file) const;
  void report(const std::string& line) const;

  bool holds_campaign_ = false;
  std::string campaign_node_;                        // the held campaign's position
  std::optional<std::string> mission_default_node_;  // the node apply_mission_default last took
  bool cmdline_consumed_ = false;
  WriteFault write_fault_;
};

}  // namespace vx
