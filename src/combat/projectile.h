#pragma once
// Projectile: a pooled missile, rocket or torpedo (or a gun shot given a homing target),
// launched by Bullets::spawn and handed back to its free list when it ends.
//
// It is a trigger volume on LAYER_PROJECTILE probing the capital parts: ships and rocks are
// found by swept tests against the registry's grids each physics step, capital parts by the
// volume's overlaps between steps (a long box trailing behind the nose covers one step's path,
// so a fast missile cannot skip through a thin armour section).
//
// The flavours follow from the weapon record:
//   bolt      a PRIMARY weapon (pooled only with a homing target): straight, constant speed;
//   dumbfire  SECONDARY without lock, single, not anti-capital: ignites at launch, no guidance
//             (the player-piloted missile is one);
//   guided    SECONDARY with a lock: drops away, ignites after 0.5 s, lead pursuit;
//   torpedo   anti-capital: as guided, plus a strobing glow and the service's torpedo list;
//   swarm     several per shot: drops, ignites after 0.22..0.42 s, blossoms, then closes in.
//
// Life of a node: idle (hidden, inactive, step off, on the free list) -> launched -> ending
// (inactive; the smoke of a lit missile lingers SMOKE_LINGER s in place) -> idle through
// Bullets::recycle. Every path to the end first clears `active`, and every test after a
// possible end checks it, so a launch ends exactly once. A projectile is never freed by its
// own doing: it lives under the scene's "Projectiles" node and goes with its scene.
//
// The two ribbon trails (trail_maker / trail_release) and the blue puff of a torpedo shot
// down (puff_maker) go through class-wide callbacks: by default RocketTrail ribbons and the
// effects service's blue_puff; tests stand recorders in and put the defaults back; unset, the
// projectile flies without them.
//
// What it does not do: pick targets (callers give them), or draw bolts that have no target
// (the bolt field does).
// Units: metres, seconds, m/s. Main thread only (physics step and the space's volume events).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/trigger_volume.h"

namespace vx {

class CombatShip;
class GuidedMissilePilot;
class MeshNode;
class ParticleEmitter;
class ShipPart;
class SurfaceMaterial;
class TreeTimer;
struct WeaponData;

class Projectile : public TriggerVolume {
 public:
  static constexpr float TORP_HIT_R = 2.6f;  // a shot meets a torpedo within this (+ margin)
  static constexpr uint32_t HULL_QUERY_LAYER = LAYER_SHIP_HULL;
  static constexpr float SWARM_BLOSSOM_T = 0.45f;
  static constexpr float SWARM_SWIRL_T = 1.35f;
  static constexpr float DROP_DOWN = 12.0f;        // m/s along the frame's down axis
  static constexpr float DROP_SIDE_MIN = 6.0f;     // m/s to one side
  static constexpr float DROP_SIDE_MAX = 9.0f;
  static constexpr float DROP_DAMP = 1.2f;         // per second, while the motor waits
  static constexpr float IGNITION_DELAY = 0.5f;    // guided missiles and torpedoes
  static constexpr float MIN_IGNITION_SPEED = 12.0f;
  static constexpr float MIN_SWARM_SPEED = 30.0f;
  static constexpr float ACCEL_TIME = 1.4f;        // seconds from 0 to top speed
  static constexpr float MAX_LEAD_T = 4.0f;
  static constexpr float DECOY_R = 80.0f;
  static constexpr float SWARM_DECOY_R = 30.0f;
  static constexpr double SMOKE_LIFE = 2.0;
  static constexpr double SMOKE_LINGER = SMOKE_LIFE + 0.15;
  static inline const Color DEBUG_BOX_COLOR{1.0f, 0.55f, 0.2f, 0.5f};

  enum class Flavour { BOLT, DUMBFIRE, GUIDED, TORPEDO, SWARM };

  explicit Projectile(std::string name = "Projectile");
  ~Projectile() override;

  const WeaponData* weapon = nullptr;
  Weak<CombatShip> shooter;
  // The shooter's side at launch (Faction's value), -1 without a shooter: hits, decoys and
  // diversions compare against it, so a shooter that dies mid-flight changes nothing.
  int shooter_faction = -1;
  Vec3 velocity{0.0f};  // m/s, world space
  float life = 0.0f;    // seconds of flight left
  bool active = false;  // in flight; false while idle or ending

  // Set by Bullets::spawn after launch; cleared by a decoy, by divert_incoming and at the end.
  Weak<CombatShip> homing_target;
  float homing_rate = 0.0f;  // share of the turn toward the aim made per second
  Weak<ShipPart> homing_part;

  // While true the projectile does no guidance of its own (the pilot turns it and sets
  // velocity each step); it still speeds up, ages, hits and ends as usual. At an impact it
  // clears pilot_ctrl and player_piloted, then calls the pilot's on_missile_end once. launch
  // clears all three, so a reused projectile never carries an old pilot.
  bool player_piloted = false;
  Weak<GuidedMissilePilot> pilot_ctrl;
  Vec3 pilot_dir{0.0f};  // recorded by the pilot; flight does not read it

  // Takes the weapon and shooter and starts a flight from frame (flying along its -Z) with
  // the inherited velocity added; the caller sets the homing fields afterwards, so a rocket
  // that ignites at launch ignites along its nose. A torpedo joins the service's torpedo list.
  void launch(const WeaponData* weapon, CombatShip* shooter, const Transform& frame,
              const Vec3& inherited_vel);

  // A torpedo shot down: blue puff, a high "explosion", then the silent end. Nothing when not
  // in flight.
  void fizzle();
  // The silent end: inactive, no target, trails released, off the torpedo list, looks hidden;
  // back on the free list at once, or after SMOKE_LINGER s when its smoke was running.
  void end_flight();

  // Shows or hides the missile body (the pilot's first-person view); the next launch shows it.
  void set_body_visible(bool visible);
  bool is_body_visible() const { return body_visible_; }

  // --- read-outs (the HUD, the missile field and tests) ---
  Vec3 launch_position() const { return launch_pos_; }
  Flavour flavour() const { return flavour_; }
  bool is_missile() const { return flavour_ != Flavour::BOLT; }
  bool is_lit() const { return lit_; }
  bool is_lingering() const { return lingering_; }
  float ignition_left() const { return ignition_; }
  float top_speed() const { return top_speed_; }
  float acceleration() const { return accel_; }
  Vec3 curl_axis() const { return curl_axis_; }
  float curl_rate() const { return curl_rate_; }
  // max(projectile_size, 0.4): how much the swept tests grow their targets by.
  float hit_margin() const;
  // Unit flight direction: along velocity, else the nose.
  Vec3 flight_dir() const;

  MeshNode* capsule() const;
  WorldNode* body() const;
  MeshNode* flame_glow() const;
  ParticleEmitter* jet() const;
  ParticleEmitter* smoke() const;
  MeshNode* debug_box() const;
  // The collision box a launch with weapon w gives (side, side, length), and the one it has.
  static Vec3 box_for(const WeaponData* w);
  const Vec3& box() const { return box_; }
  const std::vector<Weak<WorldNode>>& trails() const { return trails_; }

  // The motor-glow material of a tint, made once per 32-bit RGBA value and shared by every
  // pooled missile (and the missile field).
  static std::shared_ptr<SurfaceMaterial> _glow_mat(const Color& tint);
  // The look of a pooled bolt, shared per weapon id.
  static std::shared_ptr<SurfaceMaterial> bolt_mat(const WeaponData* weapon);

  // --- seams ---
  // One ribbon trail to follow source. Field names follow the ribbon's own; an empty shader
  // means its default. render_prio 0 (smoke) is drawn under 1 (fire).
  struct TrailStyle {
    Vec3 emit_offset{0.0f};  // source's local frame (+Z behind)
    float width = 0.5f;
    float life = 1.0f;
    float min_dist = 0.12f;
    int max_points = 64;
    std::string trail_shader;
    int render_prio = 0;
  };
  // Adds a ribbon under scene following source and answers it (null: none made).
  using TrailMaker =
      std::function<WorldNode*(Node* scene, Projectile* source, const TrailStyle& style)>;
  // Lets go of a ribbon (its source set to none: it fades and frees itself).
  using TrailRelease = std::function<void(WorldNode* trail)>;
  using PuffMaker = std::function<void(const Vec3& pos)>;
  static TrailMaker trail_maker;
  static TrailRelease trail_release;
  static PuffMaker puff_maker;
  // RocketTrail under the scene; its source reset; Effects::blue_puff of the active tree.
  static TrailMaker default_trail_maker();
  static TrailRelease default_trail_release();
  static PuffMaker default_puff_maker();

  void on_physics_step(double dt) override;

 private:
  void build_missile_look();
  void fit_box_and_looks();
  void ignite();
  void steer(float dt);
  void lead_pursuit(float dt, const Vec3& home, CombatShip* target);
  void swarm_flight(float dt, CombatShip* target);
  bool decoyed_by_flare();
  void face(const Vec3& dir);
  Vec3 home_position(CombatShip* target) const;
  CombatShip* live_target() const;

  // Hits (projectile_hits.cpp).
  void test_fighters(const Vec3& start, const Vec3& step, float dt);
  void test_asteroids(const Vec3& start, const Vec3& step);
  void test_torpedoes(const Vec3& start, const Vec3& step, float dt);
  void damage_fighter(CombatShip* ship, const Vec3& point, const Vec3& normal);
  void impact(const Vec3& point);
  void finish_end();
  void on_volume_entered(TriggerVolume* volume);
  void on_body_entered(PhysicsBody* body);
  void update_debug_box();

  Flavour flavour_ = Flavour::BOLT;
  Vec3 launch_pos_{0.0f};
  bool body_visible_ = true;
  bool lit_ = false;
  bool smoke_running_ = false;
  bool lingering_ = false;
  float ignition_ = 0.0f;
  float top_speed_ = 0.0f;
  float accel_ = 0.0f;
  float swarm_t_ = 0.0f;
  Vec3 curl_axis_{0.0f, 0.0f, -1.0f};
  float curl_rate_ = 0.0f;
  float glow_base_ = 1.0f;
  Color tint_{0.55f, 0.78f, 1.0f, 1.0f};
  Vec3 box_{1.2f, 1.2f, 6.0f};

  Weak<MeshNode> capsule_;
  Weak<WorldNode> body_;
  Weak<MeshNode> glow_;
  Weak<ParticleEmitter> jet_;
  Weak<ParticleEmitter> smoke_;
  Weak<MeshNode> debug_box_;
  std::vector<Weak<WorldNode>> trails_;
  TrailStyle trail_styles_[2];  // smoke, fire
  std::shared_ptr<TreeTimer> linger_;
};

}  // namespace vx
