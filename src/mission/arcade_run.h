#pragma once
// ArcadeRun, "Arcade": the on-rails shooting gallery "VIRE ZIZOZE" of a mission with an
// "arcade" block. The player's ship is invulnerable and flies itself toward points of
// interest (or holds still); foes come either endlessly, in groups that cross the view in
// straight lines, or in wave mode, sector after sector of three rail-riding waves, a heavy
// corvette, a capital boss and a jump to a freshly generated sector. The run has no end of
// its own.
//
// The mission runner adds it under the mission root right after the player's ship and calls
// setup() once with the block, the ship, its camera rig and the runner. Foes are children of
// the runner; the sector re-roll rebuilds the runner's environment.
//
// Who works with whom. The gallery places the player's ship itself (the ship's own physics
// step is off for the whole run) and moves wave attackers and big ships with flight_external
// set; endless foes fly on by their own flight model, with no AI pilot ("inert"). The
// physics step runs at priority -1, before the ships and the camera rig, so the rig chases
// this step's placement; the frame step at 1, after the rig's, which shows the hull again
// (a static ship stays hidden, its engine glows removed).
//
// Order of work. Each frame (nothing once _ended, nothing while a guided missile is flown):
// the pointer made visible again, the target pick and the guns, then the stage step (wave
// mode) or the spawn timer and culling (endless). Each physics step (nothing once _ended or
// without the player's ship): the rails and entry paths (wave mode), then the player's
// flight (in static mode only its velocity zeroed).
//
// Randomness: every draw comes from _rng, seeded at set-up from a stream of the run's seed
// (so --seed repeats a run and play without it differs each time). A re-roll's sun and space
// block come from one 32-bit seed drawn from _rng, so one seed always gives one sector.
//
// Aiming and fire (arcade_run_fire.cpp): the reticle follows the pointer or the last touch;
// the foe nearest it within target_lock_px is the target, the guns converge under the
// reticle at the target's range, the homing missile goes to the foe nearest the view's centre
// and the guided missile is flown by a GuidedMissilePilot while the frame step pauses.
// Attackers shoot straight at the player, bombers launch homing torpedoes. Kills of hostile
// ships score; the gallery's HUD is an ArcadeHUD layer. "‹ Menu" ends the run and opens the
// main menu with no summary and no debrief.
// Units: metres, seconds, m/s, radians. Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/core/world_node.h"
#include "src/mission/arcade_run_block.h"

namespace vx {

class ArcadeHUD;
class CameraRig;
class CombatShip;
class GuidedMissilePilot;
class MissionRunner;

class ArcadeRun : public WorldNode {
 public:
  static constexpr const char* MISSILE_WEAPON = "missile_aspect";  // the homing missile
  static constexpr const char* GUIDED_WEAPON = "guided_missile";   // the missile the player flies
  static constexpr const char* GUN_WEAPON = "arcade_pulse";        // the player's gun
  static constexpr const char* ATTACKER_WEAPON = "pulse_cannon";   // wave attackers' shots
  static constexpr const char* TORPEDO_WEAPON = "torpedo";         // wave bombers' torpedoes
  static constexpr const char* MENU_SCENE = "scenes/ui/main_menu";
  static constexpr double TORPEDO_RANGE = 900.0;   // m: a bomber this near the player launches
  static constexpr double TORPEDO_MIN_CD = 5.0, TORPEDO_MAX_CD = 8.0;  // s between torpedoes
  static constexpr double GUN_AIM_DIST = 700.0;    // m: where the guns converge with no target
  // Wave mode's stages.
  static constexpr int ST_WARMUP = 0, ST_WAVE = 1, ST_PREBOSS = 2, ST_BOSS = 3, ST_REROLL = 4;
  static constexpr int WAVES_BEFORE_BOSS = 3;
  static constexpr float WAVE_HULL_SCALE = 0.4f;  // hull factor of wave attackers
  // Stage times, s: the warm-up and the re-roll last this long; a fight stage ends this long
  // after its last ship is dead (from its start when every spawn failed).
  static constexpr double WARMUP_TIME = 1.5;
  static constexpr double WAVE_MIN_TIME = 1.0;
  static constexpr double BIG_SHIP_MIN_TIME = 1.2;  // the pre-boss and the boss
  static constexpr double REROLL_TIME = 2.2;
  static constexpr int PREBOSS_HITS = 20;  // the corvette's hull in gallery-gun hits
  static constexpr int BOSS_HITS = 40;     // the destroyer's
  static constexpr const char* PREBOSS_KIND = "cap_corvette";
  static constexpr const char* BOSS_KIND = "cap_destroyer";
  // The player's flight.
  static constexpr double HOME_RANGE = 1600.0;  // m from the origin: farther, fly back to it
  static constexpr double SUN_POINT = 6000.0;   // m toward the sun
  static constexpr double AHEAD_POINT = 4000.0; // m ahead
  static constexpr double POI_MIN_TIME = 7.0, POI_MAX_TIME = 12.0;
  // Fallbacks when a record is missing.
  static constexpr double DEFAULT_BOLT_SPEED = 360.0;  // m/s
  static constexpr float DEFAULT_BIG_RADIUS = 120.0f;  // m
  static constexpr double DEFAULT_PER_HIT = 6.0;       // hull damage of one gallery-gun hit
  // The stream of the run's seed the gallery draws from.
  static constexpr uint64_t RNG_STREAM = 0xA4CADE;

  // A wave attacker's rail, laid out in world space at spawn from the camera's axes then and
  // changed in place every physics step.
  struct Rail {
    Vec3 center{0.0f};  // middle of the rail
    Vec3 axis{1.0f, 0.0f, 0.0f};   // rail direction: the camera's right
    Vec3 perp{0.0f, 1.0f, 0.0f};   // weave direction: the camera's up
    Vec3 fwd{0.0f, 0.0f, -1.0f};   // surge direction: the camera's forward
    double half = 0.0;    // m, half the rail's length
    double pos = 0.0;     // -1..1 along the rail
    double dir = 1.0;     // +1 or -1
    double speed = 0.1;   // rail units per second
    double weave_amp = 0.0, weave_freq = 0.0;  // m, rad/s
    double depth_amp = 0.0, depth_freq = 0.0;  // m, rad/s
    double roll_rate = 0.0;  // rad/s
    double roll0 = 0.0;      // rad
    double t = 0.0;          // the attacker's clock, s
    double fire_cd = 0.0;    // s to its next shot
  };
  // A big ship's way in: from the side to a hold point in front, then a slow creep toward
  // the player with a sway.
  struct Entry {
    Vec3 start{0.0f};
    Vec3 center{0.0f};
    Vec3 fwd{0.0f, 0.0f, -1.0f};
    Vec3 right{1.0f, 0.0f, 0.0f};
    double t = 0.0;
    double enter = 4.5;     // s
    double max_creep = 0.0; // m
    Vec3 last{0.0f};        // the position placed at the previous step
  };
  // A ship of the current stage with its path (at most one of the two).
  struct StageFoe {
    Weak<CombatShip> ship;
    std::optional<Rail> rail;
    std::optional<Entry> entry;
  };

  ArcadeRun();
  ~ArcadeRun() override;

  // Called once, right after the gallery entered the tree; a second call does nothing.
  // camera and runner may be null (no foes are placed without the camera, no sector is
  // re-rolled without the runner); the runner's mission record is read when it is a
  // MissionRunner.
  void setup(const Dict& cfg, CombatShip* player, CameraRig* camera, Node* runner);
  bool is_set_up() const { return set_up_; }

  // --- the run's state (the HUD and the tests read it) ---
  Dict _cfg = Dict::object();
  ArcadeBlock _block;
  Weak<CombatShip> _player;
  Weak<CameraRig> _cam;
  Weak<Node> _runner;
  std::vector<Weak<CombatShip>> _foes;  // every ship the gallery spawned, not died or removed
  double _spawn_t = 0.8;  // endless: s to the next spawn (runs below zero while full)
  bool _ended = false;    // the player has left
  bool _piloting = false; // a guided missile is flown: the frame step pauses
  Vec3 _poi{0.0f};
  double _poi_t = 0.0;
  std::optional<Vec3> _planet_pos;  // the mission's planet, read once at set-up
  int _stage = ST_WARMUP;
  int _wave_num = 0;
  int _sector = 1;
  std::vector<StageFoe> _stage_foes;
  double _stage_t = 0.0;
  // Wave mode: how long no ship of the current stage has been alive (a break-up still counts
  // as alive); a fight stage ends once this passes its minimum time.
  double _clear_t = 0.0;
  Rng _rng;
  bool _touch = false;
  Vec2 _aim{640.0f, 360.0f};  // screen pixels
  double _bolt_speed = DEFAULT_BOLT_SPEED;
  Weak<CombatShip> _current_target;
  std::string _banner_text;  // the last stage banner, through Loc
  bool _firing = false;      // the gun trigger is held
  int _score = 0;
  double _torp_cd = 0.0;     // s until a bomber may launch (counts only during wave stages)
  Weak<ArcadeHUD> _hud;
  Weak<GuidedMissilePilot> _pilot;  // made on the first guided launch and kept
  uint32_t _last_reroll_seed = 0;

  // --- the player's flight ---
  // The next point of interest (see the class comment for the rules); draws from _rng.
  Vec3 choose_poi();
  // One physics step of the automatic flight toward _poi.
  void steer(double dt);

  // --- endless mode ---
  // One frame of the spawn timer; then the culling.
  void spawn_step(double dt);
  void cull();
  // One spawn: a lone capital ship with the chance cap_chance, else a group in one lane.
  void spawn_endless();
  // A group's size: 1 + a whole number from 0 to group_max - 1, one less with a chance of one
  // half when that is group_max (never below 1).
  int draw_group_size();
  // An endless foe of kind at start flying along travel at speed, tracked; null when the
  // spawn failed.
  CombatShip* make_endless_foe(const std::string& kind, const Vec3& start, const Vec3& travel,
                               double speed, bool capital);

  // --- wave mode ---
  // One frame of the stage machine.
  void stage_step(double dt);
  // Starts a stage: clock at zero, an empty stage list, its banner and its ships. wave is
  // the wave number of ST_WAVE.
  void begin_stage(int stage, int wave = 0);
  // Whether a ship of the current stage exists and is not dead (a break-up is not dead yet).
  bool stage_alive() const;
  // An attacker on a rail in front of the camera, or a big ship on its entry path; tracked
  // and in the stage list; null when the camera or the player's ship is missing or the
  // spawn failed.
  CombatShip* place_attacker(const std::string& kind);
  CombatShip* place_big_ship(const std::string& kind, int hits);
  // An attacker's kind in wave n from one draw r in [0, 1).
  static const char* wave_kind(int wave, double r);
  void ride_rails(double dt);
  void ride_entries(double dt);

  // --- the sector re-roll ---
  // The runner's environment removed and a new one built from a fresh seed of _rng.
  void reroll_sector();
  // The space block of a re-roll seed (drawn from the seed x 2654435761, wrapping).
  static Dict reroll_space(uint32_t seed);
  // A planet preset of the re-roll's draw, as the planet builder names it.
  static const char* reroll_preset(uint64_t draw);

  // --- foes ---
  // A capital kind's hull factor for a number of gallery-gun hits (cap_hull_scale when it
  // cannot be sized).
  double hull_factor_for_hits(const std::string& kind, int hits) const;
  // Shield maximum enemy_shield, each sector at a quarter of it.
  void give_foe_shields(CombatShip* ship) const;

  // --- aiming and the player's weapons ---
  // The tracked foe that exists, is not dead and is in front of the camera whose screen
  // projection is nearest point and strictly nearer than limit pixels (the earlier one on a
  // tie); null without the camera or such a foe.
  CombatShip* nearest_foe(const Vec2& point, double limit) const;
  // The homing missile at the foe nearest the view's centre (the touch button).
  void fire_homing_missile();
  // The guided missile (right mouse button, fire_secondary).
  void fire_guided_missile();
  // "‹ Menu": the run ends, the trigger released, the tree unpaused, the main menu opened.
  void leave();
  // The gallery HUD shown or hidden (nothing before it is built).
  void show_gallery_hud(bool on);
  // The guided missile's closing shot is over: the HUD and the pointer come back.
  void on_guided_end();

  void on_frame(double dt) override;
  void on_physics_step(double dt) override;
  void on_input(InputEvent& event) override;

 public:
  // --- the foes' fire, the aiming, the score and the HUD, in their places of the steps ---
  void _build_hud();                     // the deferred set-up step
  void _pick_target();                   // frame step 2
  void _guns();                          // frame step 3
  void _bomber_torpedoes(double dt);     // each frame of a wave stage, before its end test
  void _attacker_fire(CombatShip* ship); // a rail attacker's fire countdown ran out
  void _score_kill(CombatShip* ship);    // a ship was destroyed (it still exists)
  void _show_banner(const std::string& text);  // the banner label takes the text

 private:
  void set_up_player();
  void read_planet_pos();
  void deferred_set_up();
  void keep_pointer_visible();
  void on_ship_destroyed(CombatShip* ship);
  void release_trigger();
  Node* foe_root() const;
  // A basis as the spawner's "basis" option reads it: its three columns.
  static Dict basis_option(const Mat3& m);
  // Where an endless foe starts and how it travels, relative to the camera now.
  struct Lane {
    double depth = 0.0;
    double angle = 0.0;
  };
  double lane_angle();
  void place_in_lane(const Lane& lane, bool capital, bool jitter);
  void banner(const std::string& text);

  bool set_up_ = false;
  bool deferred_done_ = false;
};

}  // namespace vx
