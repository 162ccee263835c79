#pragma once
// WeaponFxShot, "scenes/dev/weapon_fx_shot": one weapon or flight effect per run, staged with
// the game's own ships, projectiles, beam, effects and chase camera, and recorded as a time
// series of pictures for looking at it frame by frame.
//
//   voxmerion --scene scenes/dev/weapon_fx_shot -- mode=<m> [weapon=<id>] [out=<prefix>] [mobile=1]
//
// mode: beam, torp, swarm, shield, wreck, ribbon, trail, dust, sparks; anything else (and no
// mode) is the exhaust of the weapon named by weapon= (missile_heat by default) fired from a
// fighter. Every picture prints "WFX WROTE <path>"; the run ends with "WFX DONE", exit code 0.
// The prefix defaults to "wfx" in the developer capture folder.
//
// Clock rules: the windows (the shield's second hits, the dust pictures) and the spark times
// are tested after each frame has moved the series clock and before the queue looks at its
// next mark; a picture's own frames never move the clock.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "src/core/faction.h"
#include "src/dev/dev_scene.h"

namespace vx {

class Camera;
class CameraRig;
class CombatShip;
class LaserBeam;
class Projectile;

class WeaponFxShot : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/weapon_fx_shot";
  static constexpr const char* TAG = "WFX";

  enum class Mode { EXHAUST, BEAM, TORP, SWARM, SHIELD, WRECK, RIBBON, TRAIL, DUST, SPARKS };

  static constexpr double WINDOW = 0.02;       // s either side of a window's centre
  static constexpr double SHIELD_AGAIN_AT = 0.16;
  static constexpr double DUST_RUN = 2.2;      // s of clock the dust mode flies
  static constexpr double DUST_AT[2] = {1.2, 2.0};
  static constexpr double SPARK_AT[3] = {0.0, 0.1, 0.22};
  static constexpr double AB_AFTER = 1.6;      // the ribbon's afterburner comes on past this
  static constexpr float GUN_STANDOFF = 90.0f;  // m from the torpedo, along -Z
  static constexpr double PUFF_WAIT = 0.3;     // s from the slug to the interception picture
  static constexpr double AXIAL_STEP = 0.35;   // s; the n-th axial picture waits (n + 1) x this

  WeaponFxShot() : DevScene("WeaponFxShot") {}
  static void register_scene();

  // "beam" -> BEAM and so on; anything else is EXHAUST.
  static Mode mode_of(std::string_view word);
  static const char* word_of(Mode mode);
  // The mode's time-series marks, in seconds of its clock (none for dust, named by its clock).
  static std::vector<double> marks_of(Mode mode);

  // The gun slug that meets a torpedo: fired GUN_STANDOFF metres along -Z from the torpedo,
  // aimed where the torpedo will be after the slug's flight time.
  struct Intercept {
    Vec3 gun;
    Vec3 aim;
    Vec3 dir;  // unit, gun -> aim
    float flight_time = 0.0f;
  };
  static Intercept intercept(const Vec3& torp_pos, const Vec3& torp_vel, float slug_speed);

  // Whether the clock lies within WINDOW of centre.
  static bool in_window(double clock, double centre);

  // The hull sparks fired at their clock times: each on the first tested clock at or past its
  // time. How many are due now (and taken).
  struct SparkClock {
    int fired = 0;
    int due(double clock);
  };

  void build() override;
  void each_frame(double dt) override;
  void clock_moved() override;
  void on_physics_step(double dt) override;

  Mode mode() const { return mode_; }

 private:
  CombatShip* spawn_ship(const char* ship_id, Faction faction, const Vec3& pos, const char* name,
                         bool pilot, bool as_player = false);
  Vec3 to_world(CombatShip* ship, const Vec3& local) const;
  void look(const Vec3& from, const Vec3& at, const Vec3& up = Vec3(0.0f, 1.0f, 0.0f));
  void fire(const char* weapon_id, CombatShip* shooter, const Vec3& from, CombatShip* target);
  void series_of(Mode mode);
  void picture_now(const std::string& path);

  void stage_beam();
  void stage_torp();
  void stage_swarm();
  void stage_shield();
  void stage_wreck();
  void stage_ribbon();
  void stage_trail();
  void stage_dust();
  void stage_sparks();
  void stage_exhaust();
  void torp_shot();

  Mode mode_ = Mode::EXHAUST;
  std::string prefix_;
  Camera* camera_ = nullptr;
  CameraRig* rig_ = nullptr;
  LaserBeam* beam_ = nullptr;
  Weak<CombatShip> subject_;
  Weak<CombatShip> target_;
  Weak<Projectile> torp_;
  Vec3 torp_pos_{0.0f};
  Vec3 torp_vel_{0.0f};
  bool flying_ = false;     // full throttle every step (wreck, ribbon, trail, dust)
  bool clocked_ = false;    // the mode's clock has started
  bool dust_done_ = false;  // the dust mode's run is over
  SparkClock sparks_;
  uint64_t spark_seed_ = 0x5eed;
};

}  // namespace vx
