#pragma once
// BattleScene: the developer's battle, "scenes/dev/battle", listed in no menu. The whole-program
// test, the offscreen picture and the battle benchmark all fly it: one fight of real ships,
// every one made by the ship factory, the player's ship flown through its controls by a small
// robot that presses the named actions a player would press.
//
// It sets the scene up with the mission runner's own steps before its ships arrive (class-wide
// switches reset, the fighter collision pass and the trail field added before any ship, the
// missile field switch off, the run statistics, the projectile service and the effect pools
// reset, 64 projectiles prewarmed, AI combat off), builds the environment, spawns the ships and
// turns AI combat on at its first frame. It has no mission file, objectives or end screen; its
// "HUDLayer" holds the flight HUD ("CombatHUD") and its "TouchLayer" the touch controls, as a
// mission's do.
// The player's ship is flown by PlayerRobot. In VR (XRMode live) it gets a cockpit rig, whose
// head-tracked camera replaces the chase view, and the rig's panel replaces the HUD layer.
//
// Options, from the user arguments (after "--") of the registered scene, or set in `options`
// before the scene enters (the benchmark does):
//   duration=S   simulated seconds; then the report line is printed and the game quits
//                (0, the default, runs until the engine stops it, and prints nothing)
//   seed=N       where the ships start (default 1)
//   ships=N      a fleet of N AI fighters, half a side, with guns and missiles, instead of the
//                dogfight (the player with two wingmen against four fighters and a capital)
//   noplayer     the dogfight without the player's ship (its wingmen fly on their own)
//
// The report is one line, "BATTLE key=value ...", see report_line(). Kills and losses are
// hostile and friendly deaths of any cause among the ships the scene spawned; player_kills, shots_fired and shots_hit are the
// run statistics, which count the player's ship only. Bolts, missiles and flares are counted
// for every ship the scene spawned, from its gun banks' cooldowns, its launchers' rounds and
// its countermeasures as they change (capital turrets are not among them).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/world_node.h"
#include "src/game/player_robot.h"

namespace vx {

class AIPilot;
class CombatDirector;
class CombatShip;
class Projectile;
class WeaponSystem;

class BattleScene : public WorldNode {
 public:
  static constexpr const char* PATH = "scenes/dev/battle";
  static constexpr int STATES = 8;  // AIPilot::State values

  struct Options {
    double duration = 0.0;  // seconds; 0: no end of its own
    uint64_t seed = 1;
    int ships = 0;  // > 0: the fleet layout
    bool player = true;
  };

  struct Counts {
    int kills = 0;   // hostile ships of the scene's that died or broke up
    int losses = 0;  // friendly ones (the player's included)
    int64_t bolts = 0;
    int64_t missiles = 0;
    int64_t flares = 0;
    int64_t damage_events = 0;  // damage_dealt signals: hits on shields and hulls, any shooter
    int64_t ai_changes = 0;     // tactical state changes of the pilots
    std::array<int64_t, STATES> ai_steps{};  // pilot physics steps spent in each state
  };

  BattleScene();
  ~BattleScene() override;

  Options options;
  // Reads the options from the user arguments before the scene enters (the registered
  // factory calls it); unknown values keep their defaults.
  void read_user_args();

  const Counts& counts() const { return counts_; }
  CombatShip* player() const;
  // Ships the scene spawned that still exist.
  int ships_alive() const;
  int pilots() const;
  // "BATTLE t=... native=... ships=... alive=... kills=... ..." (no newline).
  std::string report_line() const;

  void on_attach() override;
  // In VR, hands the view to the cockpit's head-tracked camera once the scene has entered.
  void on_start() override;
  // Lets go of the robot's pad and held actions, however the scene ends.
  void on_detach() override;
  void on_frame(double dt) override;
  void on_physics_step(double dt) override;

  // Registers the scene's factory under PATH (the game does it as it declares its services;
  // a static initializer would be dropped by the linker with the rest of this file).
  static void register_scene();

 private:
  struct Tracked {
    Weak<CombatShip> ship;
    Weak<AIPilot> pilot;
    Weak<WeaponSystem> weapons;
    std::vector<double> gun_cd;
    int rounds = 0;
    int flares = 0;
    int state = -1;
    int faction = 0;
    bool dead = false;
  };

  void set_up();
  void spawn_dogfight();
  void spawn_fleet();
  CombatShip* spawn(const char* id, int faction, const Vec3& pos, bool player, bool wingman);
  void tally_weapons();
  void finish();

  Counts counts_;
  std::vector<Tracked> tracked_;
  Weak<CombatDirector> director_;
  Weak<CombatShip> player_ship_;
  PlayerRobot robot_;
  double time_ = 0.0;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace vx
