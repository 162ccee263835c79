#pragma once
// MissionRunner: the root of the mission scene, "scenes/mission", which holds nothing else
// until the runner builds it. The loading screen opens that scene once current_node of
// GameState names the node to play.
//
// Entering the scene, it builds the mission once, in a fixed order, each step relying on the
// ones before: the class-wide switches reset and then the scene-wide passes that claim them;
// the mission file (or the built-in "Skirmish"); the run statistics; the sun and the
// environment; the projectile and effect pools emptied before the asteroid field and the
// prewarmed projectiles; then the mission's groups, objectives, events, reminders and hazards
// prepared and the global signals connected. The two steps a scene needs before any ship
// (switches and passes; pools) are static, so the developer battle sets up the same way.
//
// The mission file: mission_path when set (see src/core/mission_file.h for how a path is
// taken), else the file named after current_node. A missing file, one that does not parse,
// one that holds anything but an object, or a node id that is not a content id gives one line
// on stderr, "MissionRunner: could not load <path> (<why>); playing the built-in mission
// "fallback"", and the fallback. A top-level block of the wrong kind ("spawns": 5) is dropped
// with one warning naming the file and the key, so its readers see the default. "asteroids"
// builds a field with any value but false or null (an object gives its settings).
//
// Positions in the record go through _vec: an array whose first three entries are numbers is
// a position, anything else (fewer entries, other values) the origin. The sun: "sun_dir"
// when it is a direction, else sun_for_seed of "seed", else of the 32-bit FNV-1a hash of
// "id" ("m" without one), so one mission id always gets one sun.
//
// The run begins (_begin_running) when the intro hands the ship to the player, or at once
// with "demo" and for an arcade mission: combat on, the mission's track, then (not on a
// co-op client) the start events and the held-back start spawns. From then on each frame's
// tick keeps mission time and, except on a co-op client, runs the event script, docking,
// reminders, the meteor run, the proximity warning, the end conditions and the victory
// countdown, in that order; before the run and after the end it does nothing. It is timed
// into the profiler as "mr" every frame.
//
// The HUD: in VR with a working VR HUD, that is the only one; otherwise the cinematic post
// layer (0), "HUDLayer" (1) with the 2D sun glare under the flight HUD, and "TouchLayer"
// (10) with the touch controls. The named layers are a static step the developer battle
// shares.
//
// One-shot delays (after) are pausable timers of the tree bound to the runner: a paused game
// holds them, a freed runner's never fire, and each says whether the end cancels it (only an
// ending's own steps go on after it).
//
// The run state below is what the runner's operations share; those that later items fill
// (groups, objectives, events, losses, docking, hazards) read and write the same fields.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/core/world_node.h"
#include "src/cutscene/cutscene_host.h"
#include "src/dev/autopilot_host.h"
#include "src/mission/coop_mission_hooks.h"
#include "src/mission/mission_groups.h"
#include "src/mission/mission_meteor.h"
#include "src/mission/mission_objectives.h"
#include "src/mission/mission_reminders.h"

namespace vx {

class Asteroid;
class CameraRig;
class CanvasLayer;
class CombatDirector;
class CombatShip;
class Portal;
class TreeTimer;

class MissionRunner : public WorldNode, public CutsceneHost, public CoopMissionHooks, public AutopilotHost {
 public:
  static constexpr const char* PATH = "scenes/mission";
  static constexpr int PREWARM_PROJECTILES = 64;
  static constexpr double PLANET_RADIUS = 400.0;  // a "planets" record without "radius"

  // A start definition held back until the run begins: the definition is the group's own,
  // by its place in the group's list, so spawning it marks the one the group holds.
  struct DelayedStart {
    std::string group;
    size_t def = 0;  // index into the group's defs
    double delay = 0.0;
  };

  MissionRunner();
  ~MissionRunner() override;

  // --- run state ---
  std::string mission_path;       // set before the scene enters; empty: from current_node
  Dict mission = Dict::object();  // the parsed record or the fallback
  Weak<CombatShip> player;        // the player's ship; none when its spawn failed
  Weak<CameraRig> camera;
  Weak<Node> surface;     // landing and on-foot mode bound to the player and camera
  double _time = 0.0;     // mission time, only while running and not ended
  bool _running = false;
  bool _ended = false;    // set once, never cleared
  bool _demo = false;     // the user argument "demo"
  Weak<Node> _autopilot;  // "Autopilot"
  Weak<Node> _tunnel;     // "Tunnel"
  Weak<Node> _arcade;     // "Arcade"
  ShipGroups _groups;  // group id -> group record (mission_groups.h)
  std::vector<DelayedStart> _delayed_start;
  std::string _music_track;  // "music": played when the run begins
  std::vector<Weak<CombatShip>> _escorts;
  std::vector<std::string> _rewards;
  Dict _reward_ids = Dict::array();
  double _victory_t = -1.0;  // negative: not counting
  bool _player_dying = false;
  bool _mule_dying = false;
  bool _win_cine = false;
  Vec3 _last_kill_pos{0.0f};
  double _last_kill_t = -100.0;
  // Read at set-up from the mission.
  double _scan_cluster = 0.0;      // "scan_cluster", metres; 0 is off
  Dict _stealth = Dict::object();  // "stealth"
  // Set by the signals the set-up connects.
  bool _detected = false;    // a hostile noticed the player
  bool _resupplied = false;  // the player's ship was resupplied
  Vec3 _sun_dir{0.0f};       // the sun the environment was built with

  bool is_set_up() const { return set_up_; }

  // --- the record ---

  // The built-in "Skirmish": a wingman, three hostile interceptors, one primary objective.
  static Dict fallback_mission();
  // A position from a record's array (see the top); the origin otherwise.
  static Vec3 _vec(const Dict& v);
  static Dict _arr(const Vec3& p);
  // 32-bit FNV-1a of the text.
  static uint32_t id_hash(std::string_view text);
  // The sun of a mission record (see the top).
  static Vec3 sun_direction(const Dict& mission);

  // --- the steps every combat scene shares ---

  // The class-wide switches reset, then the fighter collision pass and the engine-trail
  // field added under root (each claims its switch as it enters), then the missile field
  // and the invincibility switches off (all_invincible kept while a benchmark run is
  // active). Answers the collision pass.
  static CombatDirector* reset_switches_and_add_passes(Node* root);
  // The registry's asteroids cleared, the projectile service and the effect pools reset,
  // the asteroid field built when `asteroids` is given (an object: its settings; anything
  // else: the defaults), and PREWARM_PROJECTILES projectiles prewarmed under the current
  // scene.
  static void reset_pools(Node* root, const Dict* asteroids = nullptr);

  // The 2D layers of a combat scene. In VR the headset's HUD is asked for first (ensure_vr_hud
  // of XRMode); when it stands there are none. Otherwise, with cinematic_post, the post layer,
  // then "HUDLayer" (1) with the sun glare (the 2D one inside it, the 3D one under root) and
  // "TouchLayer" (10). The runner adds the flight HUD and the touch controls into them.
  struct HudLayers {
    CanvasLayer* hud = nullptr;
    CanvasLayer* touch = nullptr;
  };
  static constexpr int HUD_LAYER = 1;
  static constexpr int TOUCH_LAYER = 10;
  static HudLayers add_hud_layers(Node* root, bool cinematic_post);

  // --- the run ---

  // Starts the run (see the top); once.
  void _begin_running();
  // Shows or hides "HUDLayer" and "TouchLayer" and, in VR, the VR HUD.
  void _show_hud(bool on);
  // Ends the mission once with result ("success", "failure", ...): the end line on stdout,
  // "[VOXMERION] mission <id> ended: <result>  kills=<k> losses=<l>" ("?" without an id),
  // then the summary, the radio, and the jump-out or the debrief (mission_end.cpp).
  void _end_mission(const std::string& result);

  // Whether the end cancels a one-shot delay: everything but an ending's own steps is
  // cancelled.
  enum class AtEnd { CANCEL, RUN_ON };
  // Calls fn once after seconds of unpaused game time, unless the runner is gone by then or
  // (CANCEL) the mission has ended.
  void after(double seconds, std::function<void()> fn, AtEnd at_end = AtEnd::CANCEL);

  // --- ship groups, spawning and warp-in (mission_spawns.cpp) ---

  // One definition of a group, by its index in the group's defs: nothing for an unknown group
  // or index or a definition already "_spawned"; on a co-op client only the mark. from_portal
  // (or the definition's "warp") brings its ships in through portals, spread over 3 seconds.
  void _spawn_def(const std::string& gid, size_t def, bool from_portal = false);
  // The same through a portal after delay seconds, unless the mission has ended by then.
  void _spawn_def_after(const std::string& gid, size_t def, double delay);
  // Every definition of the group (nothing for an id that names no group); the spawn action
  // of the event script uses these two.
  void _spawn_group(const std::string& gid, bool from_portal = false);
  void _spawn_group_after(const std::string& gid, double delay);
  // The definition's hull factor after difficulty: "hull_scale" (default 1), with
  // "hull_difficulty" x 1.5 on Easy and x 0.75 on Hard.
  double _hull_scale_for(const Dict& def) const;
  // Arrival through a portal: the ship frozen and shielded, then carried through (a capital)
  // or shown at end with a shimmer (a fighter); a portal at base when open_portal.
  void _warp_in_ship(CombatShip* ship, const Vec3& base, const Vec3& end, bool open_portal, bool inert);
  // A warp portal under the runner at pos, its disc facing along the arrival direction dir,
  // opened with radius, hold and opening times (seconds), with the "portal_open" sound.
  Portal* _open_warp_portal(const Vec3& pos, const Vec3& dir, float radius, double hold, double open_dur);

  // --- objectives, directives and rewards (mission_objectives.cpp) ---

  Dict _objectives = Dict::array();       // runtime records (mission_objectives.h), file order then added
  Dict _last_directives = Dict::array();  // the directive list last emitted
  Dict _dir_counts = Dict::object();      // objective id -> the progress text last emitted for it
  // 1 for "complete", 2 for "failed", 0 for any other name (only cancelling sets 3).
  static int _state_id(std::string_view name);
  // The state of the first record with that id; -1 when there is none.
  int _objective_state(std::string_view id) const;
  // Every record of that id not yet in state takes it: completing one counts it in the run's
  // statistics, plays "lock_done" and grants its reward; each change emits the list. A record
  // already in state is left alone and nothing is emitted.
  void _set_objective(std::string_view id, int state);
  // An "add_objective" action's record appended (active, "warn" played, the list emitted),
  // unless one of its "id" exists.
  void _add_objective(const Dict& action);
  // True when at least one primary is not cancelled and every such primary is in state.
  bool _all_primary_state(int state) const;
  // The directive list built from the records, kept as _last_directives and emitted as
  // directive_updated.
  void _emit_directives();
  // The record's kill progress (with "count_group"), else its scan progress (with
  // "scan_group"), as text; "" with neither or while the count is unknown.
  std::string _objective_progress(const Dict& record) const;
  // (ships gone or dead, ships the group has held); (0, 0) until the group has spawned.
  ObjectiveProgress _group_kill_progress(std::string_view gid) const;
  // (clusters wholly scanned, clusters) of the group's existing scannable ships; (0, 0) until
  // it has spawned and while it has none.
  ObjectiveProgress _scan_group_progress(std::string_view gid) const;
  // Unlocks what the player does not have yet of the reward's "ships" and "weapons" and
  // announces it on the radio; adds the names to _rewards and the records to _reward_ids.
  // Does not save.
  void _grant_reward(const Dict& reward);

  // --- the event script (mission_events.cpp; mission_events.h tells what it is) ---

  // The runtime records {"trigger", "actions", "fired"}, in file order; an event's place here
  // is its index (co-op carries fired events as these indices).
  Dict _events = Dict::array();
  bool _docked = false;  // the last docking hold ran to its end (set by docking)
  // Fires every unfired "start" event, in list order, guards unread (begin-running).
  void _run_actions_for_start();
  // Whether one trigger record holds now, its "after" and "unless_obj" guards included
  // ("start" and any unknown type never do).
  bool _eval_trigger(const Dict& trigger) const;
  // Runs one action list: each action's line, then its work at once or after its delay,
  // every parameter taken now; "end" drops the rest. The host broadcasts the list first.
  // Co-op clients replay the host's lists through it.
  void _run_actions(const Dict& actions);
  // One radio line: radio_message with the colour from the first three numbers of color
  // (the script's radio colour otherwise), and voice_line too when voice is not empty.
  void _say(const std::string& speaker, const std::string& text, const Dict& color,
            const std::string& voice = {});
  // The group queries: false (or the fallback) for a group id that names no group. A ship
  // is live while it exists and is not dead; "has spawned" is the group's own mark.
  bool _group_destroyed(std::string_view gid) const;  // spawned, and no ship live
  bool _group_hp_below(std::string_view gid, double pct) const;  // a live ship's hull under pct
  bool _group_scanned(std::string_view gid) const;
  // The first non-armour part of that id on an existing capital of the group decides.
  bool _subsystem_destroyed(std::string_view gid, std::string_view sub_id) const;
  bool _group_alive(std::string_view gid) const;
  bool _group_near(std::string_view gid, const Vec3& pos, double dist) const;  // inclusive
  // dist metres ahead of the nose of the host group's first live ship, else fallback.
  Vec3 _host_dock_point(std::string_view host_gid, double dist, const Vec3& fallback) const;
  // The group orders: on the group's ships at that moment; nothing for an unknown id.
  void _order_group(std::string_view gid, std::string_view order_name);
  void _alert_group(std::string_view gid);
  void _halt_group(std::string_view gid);
  void _move_group(std::string_view gid, const Vec3& dest);
  void _warp_out_group(std::string_view gid);
  void _warp_out_capital(CombatShip* ship);
  // The player's "TargetManager" target; null without a player ship or a target.
  CombatShip* _tm_target() const;
  // Starts a docking of the group's first live ship (the "dock" action, never called on a
  // co-op client, where it does nothing; mission_docking.cpp).
  void _dock_group(const std::string& gid, const Vec3& dest, double yaw_deg, double hold,
                   const std::string& parent_to = {});

  // --- reminders, the stealth warning, scan clusters and the meteor run (mission_reminders.cpp,
  // mission_meteor.cpp; their headers tell what they are) ---

  // The runner's own random stream (of the tree's seed, so --seed repeats a run): the
  // reminders' picks and each rock's generator draw from it.
  static constexpr uint64_t RNG_STREAM = 0x6d72;
  Rng _rng;
  std::vector<Reminder> _reminders;  // file order
  bool _prox_in = false;   // the stealth warning is showing
  double _prox_cd = 0.0;   // s until its radio line may speak again
  MeteorState _meteor;     // inactive without a "meteor_run"
  // The first ship of the run's target group that exists and is not dead; null when there is
  // none or no such group.
  CombatShip* _meteor_target() const;
  // The target group has spawned and none of its ships exists and is not doomed.
  bool _meteor_lost(const MeteorBlock& cfg) const;
  // One rock thrown at the target; false (and nothing made) without one.
  bool _spawn_hazard(const MeteorBlock& cfg);

  // --- docking, escorts and wingmen (mission_docking.cpp; mission_docking.h tells what) ---

  bool _dock_glide = false;  // a glide is in progress
  double _dock_glide_t = 0.0;  // glide progress, 0 to 1 and beyond
  Weak<CombatShip> _dock_glide_ship;
  Weak<CombatShip> _dock_glide_host;  // none without a live "parent_to"
  Transform _dock_glide_from, _dock_glide_to;
  double _dock_glide_hold = 0.0;
  std::string _dock_glide_gid;  // the gliding ship's group
  std::string _dock_gid;        // the group of the ship in the hold
  double _dock_t = -1.0;        // seconds left in the hold; -1 when none runs
  double _dock_total = 0.0;     // length of the current or last hold
  double _dock_steam_t = 0.0;   // since the last steam jet
  Weak<CombatShip> _dock_ship, _dock_host;  // the ship in the hold and its host
  // Per escort: no "taking fire" call before mission time `next`; `crit` once spoken.
  struct EscortWarn {
    Weak<CombatShip> ship;
    double next = 0.0;
    bool crit = false;
  };
  std::vector<EscortWarn> _escort_warn;
  // The docking step of the tick: the glide, else the hold with its steam and countdown.
  void _process_dock(double delta);
  void _process_dock_glide(double delta);
  void _dock_steam(double delta);
  // The radio warnings of damage_dealt on an escort.
  void _on_escort_damage(Weak<CombatShip> target, float amount, int sector);
  bool _is_wingman(const CombatShip* ship) const;

  // --- losses, the end, the jump-out and the debrief (mission_end.cpp; mission_end.h) ---

  double _kill_bark_cd = 0.0;  // mission time of the next allowed wingman kill call
  // The three endings; each starts once, behind its flag.
  void _start_player_death();
  void _start_escort_death(CombatShip* ship);
  void _start_last_kill_cam();
  // The end line on stdout, flushed.
  void _print_end_line(const std::string& result) const;
  // The summary of the run as it stands (GameState::last_summary's shape).
  Dict _build_summary(const std::string& result) const;
  // On a co-op host, the end message to the clients.
  void _send_end(const std::string& result, const Dict& summary);
  void _jump_out(const Dict& summary);
  // Stores the summary as last_summary and opens the debrief when that scene is registered.
  void _go_debrief(const Dict& summary);
  // What the autopilot asks (by name).
  const std::vector<Weak<CombatShip>>& escorts() const override;
  // The first "subsystem" event with a "sub": {"sub", "group", "done"}; empty without one.
  Dict objective_subsystem() const override;
  // Every live registered ship marked as a target, or hostile and a capital, station,
  // transport, cargo, freighter or hauler.
  std::vector<Weak<CombatShip>> objective_targets() const override;
  // "success" completes every primary not yet complete (cancelled ones aside) and ends with
  // success; anything else ends with "fail". Nothing once ended.
  void debug_force_end(const std::string& result) override;

  // --- the player's ship, the intro and cutscenes (mission_player.cpp, mission_intro.cpp,
  // mission_cutscenes.cpp) ---

  static constexpr const char* PLAYER_NAME = "Alpha 1";
  static constexpr const char* PLAYER_DEFAULT_SHIP = "fighter_assault";
  // Where pilot `place` of a co-op room starts beside the start point (0 for the host), from
  // the start heading's right and up.
  static Vec3 coop_offset(int place, const Vec3& right, const Vec3& up);
  // Where the intro stands; it only moves forward.
  enum class Intro { NONE, WAITING, CUTSCENE, WARP_IN, HANDED_OVER };
  Intro _intro = Intro::NONE;
  // The intro, from the next frame: the co-op sync wait, the mission's cutscene, the warp-in.
  void _begin_intro();
  // Completes an intro that has not handed the ship over by now.
  void _force_intro_done();
  // The cutscene of an event action: dropped without a ship or while another one plays.
  void _cutscene_action(const Dict& config);
  // Runs one cutscene as "Cutscene" and calls done once when it is over (at once when it
  // ends at once or another one is playing); mirror sends it to co-op clients from a host.
  void _play_cutscene(const Dict& config, bool mirror = false, std::function<void()> done = {});
  // The group queries the cutscene director aims with.
  Vec3 group_center(const std::string& group_id) override;
  float group_radius(const std::string& group_id) override;
  std::map<std::string, Vec3> _group_last_center;

  // --- the co-op hooks (mission_coop.cpp; coop_mission_hooks.h tells what each one is) ---
  Dict net_mission_state() const override;
  Dict net_hud_state() const override;
  CombatShip* net_spare_ai() const override;
  void net_remove_ai(CombatShip* ship) override;
  void net_apply_mission_state(const Dict& state) override;
  void net_apply_hud(const Dict& hud) override;
  void net_apply_actions(const Dict& actions) override;
  void net_play_cutscene(const Dict& config) override;
  void net_adopt_ghost(const std::string& group_id, CombatShip* ship) override;
  void net_mission_end(std::string_view result, const Dict& summary) override;

  // Listeners the tests install to read the order of the steps; `step_hooks = {}` removes both.
  struct StepHooks {
    // Told the name of each set-up step as it is done.
    std::function<void(std::string_view)> on_set_up_step;
    // Told the name of each step of begin-running and of the tick as it runs.
    std::function<void(std::string_view)> on_run_step;
  };
  static inline StepHooks step_hooks;

  void on_attach() override;
  void on_frame(double dt) override;

  // Registers the scene's factory under PATH (with the services: a static initializer would
  // be dropped by the linker with the rest of this file).
  static void register_scene();

 protected:
  // The preparations and handlers that the groups, objectives, events, reminders, hazards,
  // losses and docking fill in.
  void _prepare_groups();
  void _prepare_objectives();
  void _prepare_events();
  void _prepare_reminders();
  void _prepare_meteor();
  void _on_ship_destroyed(Weak<CombatShip> ship, Weak<CombatShip> killer);
  void _on_ship_critical(Weak<CombatShip> ship);
  void _on_damage_dealt(Weak<CombatShip> target, float amount, int sector);
  void _on_scan_complete(Weak<CombatShip> target);
  // The player, with camera, engine sound, surface mode, autopilot and base; the intro; the
  // hand-over to co-op replication when online.
  void _spawn_player();
  void _add_tunnel();  // "Tunnel", with a "tunnel" block and a player
  void _add_arcade();  // "Arcade", with an "arcade" block and a player
  void _add_flight_hud(CanvasLayer* hud_layer);     // "CombatHUD"
  void _add_coop_diag(CanvasLayer* hud_layer);      // "CoopDiag", online only
  void _add_touch_controls(CanvasLayer* touch_layer);
  void _add_pause_menu();
  // Begin-running's script steps.
  void _start_delayed_spawn(const DelayedStart& start);
  // The tick's steps.
  void _refresh_directive_counts();
  void _run_event_script();  // the per-frame pass; may end the mission
  void _process_reminders();
  void _process_meteor(double delta);
  void _process_proximity(double delta);
  void _check_end_conditions();

 private:
  void set_up();
  void _add_hud();
  void _mr_tick(double dt);
  void load_mission();
  void drop_blocks_of_wrong_kind(const std::string& path);
  void build_environment();
  void connect_signals();
  // The intro's steps (mission_intro.cpp).
  void _intro_after_sync(std::shared_ptr<TreeTimer> deadline);
  void _intro_cutscene();
  void _intro_warp_in();
  void _intro_handover();
  Asteroid* _spawn_prop(const Dict& rock);

  bool set_up_ = false;
};

}  // namespace vx
