#pragma once
// CombatShip: the one entity class for everything built from the ship table: the player's
// fighter, AI fighters and bombers, wingmen, transports, drones, cargo pods, capital ships,
// stations and ground buildings.
//
// Who works with it. Controllers, AI pilots, the autopilot, mission scripts and the capital
// manoeuvre modes steer a ship only by writing its input fields (in_*, glide, bank_assist);
// the ship integrates its own flight once per physics step. Every hit arrives through one of
// its damage entries (take_damage, beam_damage). The ship factory attaches the child
// components by their fixed names ("TargetManager", "WeaponSystem", "AIPilot", ...); the ship
// itself reads none of them but the attacker's "TargetManager".
//
// The class is split over files by concern:
//   combat_ship.cpp         creation, registration, the order of work in each physics step,
//                           queries, countermeasures, the debug display;
//   combat_ship_flight.cpp  turning, speed, the planet assist, energy and fuel;
//   combat_ship_damage.cpp  sectors, shields, hull, hit impulse, the hull body and its rays;
//   combat_ship_visuals.cpp  engine glows and ribbons, shield bubble, warp grid, shimmer,
//                           scorch marks and damage smoke;
//   combat_ship_capital.cpp  sections and subsystems, armour colliders, turret snapping, hit
//                           routing, part hits, the capital shield, manoeuvre modes, rams;
//   combat_ship_collisions.cpp  the step's contact pass;
//   combat_ship_death.cpp   the five deaths, break-ups, wreck and shockwave;
//   combat_ship_replica.cpp  the co-op replica step and the capital net state.
//
// Units: metres, seconds, m/s, radians and rad/s. "Ship space" is the ship's own frame
// (forward -Z, up +Y, right +X); world vectors are in the scene's frame.
// What it does not do: decide anything (controllers and pilots do), or draw a HUD.
// Main thread only.
#include <array>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/world_node.h"
#include "engine/physics/physics_layers.h"
#include "engine/physics/shape.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/core/clock.h"
#include "engine/core/dict.h"
#include "src/combat/trail_field.h"
#include "src/core/asteroid_body.h"
#include "src/core/faction.h"
#include "src/data/ship_data.h"

namespace vx {

class ShipPart;
class StaticBody;

// Where a shot meets a hull (hull_impact, hull_surface_near): world point and unit normal.
struct HullPoint {
  bool found = false;
  Vec3 pos{0.0f};
  Vec3 normal{0.0f};
  explicit operator bool() const { return found; }
};

// The class-wide switches of every CombatShip (CombatShip::switches), all off at the start of
// each mission: CombatShip::reset_for_mission clears the visual, native and trail switches
// before the scene-wide passes claim theirs; the mission start clears the invincibility
// switches apart (all_invincible stays while a benchmark run is active). `= {}` clears all.
struct ShipSwitches {
  bool debug_invincible = false;  // the player's ship takes no damage
  bool all_invincible = false;    // no ship takes damage
  // Fighters are built without a visual: a capsule shape and a cubic hit box only.
  bool no_visual = false;
  // Fighter-against-fighter contacts are left to the scene-wide collision pass (the combat
  // director, with or without the native library).
  bool native_collision = false;
  // Ships do not integrate their own flight (a stress scene drives them).
  bool native_flight = false;
  // The batched engine-trail renderer; while set, ships keep trail points only.
  Weak<TrailField> trail_field;
};

class CombatShip : public WorldNode, public RamTarget {
 public:
  // The four shield sectors; damage_dealt carries the numeric value.
  enum class Sector : int { FRONT = 0, REAR = 1, LEFT = 2, RIGHT = 3 };

  // --- Flight constants ---
  static constexpr float SPEED_SCALE = 0.7f;   // on record speeds
  static constexpr float TURN_SCALE = 0.72f;   // on record turn rates (the player controls too)
  static constexpr float ACCEL_SCALE = 0.55f;  // on record acceleration
  static constexpr float ANGULAR_EASE = 6.0f;  // base easing rate of the angular velocity
  static constexpr float AB_SPOOL_UP = 1.6f;   // afterburner spool per second
  static constexpr size_t LATER_CHILDREN = 16;  // room a built fighter keeps (see build)
  static constexpr float AB_SPOOL_DOWN = 1.1f;
  static constexpr float AB_DRAIN = 35.0f;        // fuel per second
  static constexpr float OVERBURN_MULT = 1.2f;    // afterburner cap at least 1.2 x top speed
  static constexpr float OB_SPEED = 1.45f;        // overburner: cap factor,
  static constexpr float OB_ACCEL = 1.7f;         // acceleration factor,
  static constexpr float OB_DRAIN = 70.0f;        // fuel per second
  static constexpr float PLAYER_TURN_MULT = 1.45f;  // the player controls rely on it
  static constexpr float PLAYER_EASE_MULT = 2.2f;
  static constexpr float ADVANCE_TURN_MULT = 3.5f;
  static constexpr float ADVANCE_EASE_MULT = 2.0f;
  static constexpr float PLANET_PITCH_GAIN = 0.6f;
  static constexpr float ALT_HOLD_RATE = 0.95f;        // radial speed removed per second
  static constexpr float PLANET_PITCH_RELEASE = 2.0f;  // |pitch input| x 2: 0.5 cancels fully
  static constexpr float ORBIT_HOLD_STR = 0.35f;
  static constexpr float LEVEL_ANGLE_NEAR = 0.12f;
  static constexpr float LEVEL_ANGLE_FAR = 0.42f;
  static constexpr float GROUND_LEVEL_NEAR = 2.0f;  // metres of altitude
  static constexpr float GROUND_LEVEL_FAR = 10.0f;
  static constexpr float ROLL_LEVEL = 10.0f;  // used as ROLL_LEVEL / 10
  static constexpr float NOSE_LEVEL = 2.0f;   // used as NOSE_LEVEL / 10
  static constexpr float PLANET_ALIGN_BAND = 0.2f;
  static constexpr float PLANET_ALIGN_FADE = 0.3f;

  // --- Defence constants ---
  static constexpr float SHIELD_DOWN_LOCKOUT = 30.0f;  // seconds a collapsed sector stays down
  static constexpr float HIT_IMPULSE_K = 30.0f;
  static constexpr float HIT_IMPULSE_MAX = 5.0f;  // m/s
  static constexpr float HIT_SPIN_K = 0.12f;
  static constexpr float HIT_SPIN_MAX = 0.8f;  // rad/s
  static constexpr float HIT_SHAKE = 0.4f;
  static constexpr uint32_t HULL_QUERY_LAYER = LAYER_SHIP_HULL;
  // Hit effects are made only for the player's ship or within this range of it.
  static constexpr float EFFECTS_RANGE = 650.0f;
  static constexpr double CM_COOLDOWN = 0.4;  // seconds between countermeasures

  // Class-wide switches (ShipSwitches above); the mission start resets them all.
  // reset_for_mission: no_visual, native_collision, native_flight and trail_field only.
  static inline ShipSwitches switches;
  static void reset_for_mission();

  // Builds the ship's visual for its record and side, fitted to the length
  // 2 x radius x size_mul, not yet in the scene. The procedural meshes provide it; tests give
  // a box. While unset a ship has no visual (and falls back to its record's radius).
  using VisualMaker = std::function<std::unique_ptr<WorldNode>(const CombatShip& ship)>;
  static inline VisualMaker visual_maker;

  // Glows, warp grid, shimmer and the visual take the side's colour.
  static Color faction_color(Faction faction);

  explicit CombatShip(std::string name = "CombatShip") : WorldNode(std::move(name)) {}

  // A new ship, not yet in the scene, with its record, side and pilot name (the record's
  // display_name when name is empty). Null without a record. The factory then sets the spawn
  // settings, adds the ship to the mission root (which builds it), places it and adds the
  // child components.
  static std::unique_ptr<CombatShip> create(const ShipData* data, Faction faction,
                                            const std::string& name = "");

  // --- Identity and record ---
  // The ship's class record, owned by GameData for the whole run. A ship that enters the
  // scene without one is never built and does nothing (tests and tools make such).
  const ShipData* data = nullptr;
  Faction faction = Faction::HOSTILE;
  std::string pilot_name = "Unknown";
  // Set by the player controls after the ship has entered the scene, never by the ship.
  bool is_player = false;
  std::string ship_kind;  // the ship id it was spawned from (the factory sets it)
  int net_id = 0;         // co-op identity
  bool net_ghost = false; // a co-op replica: its own step does not run

  // --- Input fields (written by controllers; read by the flight model) ---
  // x pitch (+ raises the nose), y yaw (+ turns the nose left), z roll (+ rolls the up vector
  // toward the left wing); each -1..1.
  Vec3 in_turn{0.0f};
  float in_throttle = 0.0f;  // 0..1
  bool in_afterburner = false;
  bool in_overburner = false;  // a writer that sets it sets in_afterburner too
  bool glide = false;          // Newtonian coast
  bool bank_assist = false;    // automatic coordinated roll
  Vec3 gun_aim_local{0.0f, 0.0f, -1.0f};  // ship space; VR and arcade aiming
  // Another part moves the ship (the arcade rails): no flight, no collisions; hit impulses
  // go to the node meta "flinch" instead.
  bool flight_external = false;

  // --- Motion ---
  Vec3 velocity{0.0f};  // world, m/s
  Vec3 angular{0.0f};   // ship space, rad/s
  bool landed = false;  // resting on planet ground

  // --- Energy ---
  float weapon_energy = 0.0f;
  float ab_fuel = 0.0f;
  float _ab_level = 0.0f;  // afterburner spool 0..1 (engine trails and surface mode read it)
  float ets_engine = 1.0f;  // power multipliers of the energy split
  float ets_shield = 1.0f;
  float ets_weapon = 1.0f;
  int cm_count = 0;  // countermeasures left

  // --- Defence ---
  float hull = 100.0f;
  float hull_max = 100.0f;  // 100 until creation
  std::array<float, 4> shields{0.0f, 0.0f, 0.0f, 0.0f};  // indexed by Sector
  float shield_max = 0.0f;                                // per sector
  std::array<float, 4> shield_lockout{0.0f, 0.0f, 0.0f, 0.0f};  // seconds left per sector
  float cap_shield = 0.0f;
  float cap_shield_max = 0.0f;
  float cap_shield_base = 0.0f;
  float cap_shield_regen = 25.0f;  // per second
  // Armour-section id -> hit points, in record order (capitals). Damage dealt to `hull`
  // directly is carried onto them at the next armour hit (combat_ship_capital.cpp).
  std::vector<std::pair<std::string, float>> section_hp;
  // The hit points of a section, or null when the ship has none of that id.
  float* section(const std::string& id);
  float _engine_factor = 1.0f;  // capitals: x 0.4 per destroyed engine
  bool invulnerable = false;
  bool is_dead = false;
  bool disarmed = false;  // weapons and turrets hold fire
  bool _cap_dying = false;  // a capital breaking up
  bool _fdying = false;     // a fighter's cinematic death runs
  Weak<CombatShip> last_attacker;

  // --- Mission and spawn settings (copied by the factory before the ship enters) ---
  float hull_scale = 1.0f;
  float sub_hp_scale = 1.0f;
  float size_mul = 1.0f;
  float speed_mul = 1.0f;
  bool death_cinematic = false;
  std::string fail_objective;
  int turret_limit = 0;  // 0: no limit
  bool no_beam_turret = false;
  std::string turret_weapon_id = "turret_pulse";
  bool advance = false;
  bool cruise = false;
  float cruise_speed = 0.22f;
  bool drift_active = false;
  Vec3 drift_center{0.0f};
  bool is_objective_target = false;
  // Still arriving through a warp portal: frozen, not yet part of the fight.
  bool warping_in = false;
  bool scannable = false;
  bool is_scanned = false;
  std::string cargo_label;

  // --- Geometry (ship space) ---
  Vec3 size_half{0.0f};   // half extents of the fitted visual
  Vec3 hit_center{0.0f};  // the hit box that projectiles and beams test
  Vec3 hit_half{0.0f};

  // One of the ship's own collision shapes. They carry no layer and detect nothing: they
  // serve the debug display, so they are kept as descriptions rather than physics objects.
  struct ShipShape {
    Shape shape;
    Transform at;  // ship space
  };
  const std::vector<ShipShape>& collision_shapes() const { return shapes_; }
  WorldNode* visual() const { return visual_.get(); }
  // The static body on HULL_QUERY_LAYER made of the visual's triangles, or null.
  StaticBody* hull_body() const;

  // Emitted when a non-player ship is destroyed (the tunnel mode connects it).
  Signal<Weak<CombatShip>> died;

  // --- Queries ---
  bool is_capital() const { return data && data->is_capital; }
  bool is_built() const { return built_; }
  // hull / hull_max in 0..1 (0 when hull_max is 0).
  float hull_fraction() const;
  // Capitals: cap_shield / cap_shield_max; others: the four sectors over 4 x shield_max.
  float shield_fraction() const;
  bool is_doomed() const { return is_dead || _cap_dying; }
  float current_speed() const { return glm::length(velocity); }
  // Where full throttle settles without afterburner, m/s: the record's max_speed through the
  // energy split, engine damage, SPEED_SCALE and speed_mul (0 without a record). The flight
  // step flies by it, and matching another ship's speed inverts it.
  float top_speed() const;
  // invulnerable, or the player's ship under debug_invincible, or all_invincible.
  bool is_shielded() const;
  // The sector a world point falls in (height ignored; the exact centre is REAR).
  Sector sector_at(const Vec3& world_point) const;
  // Unit forward (-Z) in the world; the basis may carry scale.
  Vec3 forward_dir() const { return normalized(world_transform().forward()); }
  // The radius the ship occupies in the registry's grid: the record's size or the hit box,
  // whichever is larger.
  float grid_radius() const {
    float r = glm::length(hit_half);
    return data && data->radius > r ? data->radius : r;
  }
  // Warp portals are sized by it: 1.4 x the larger of the x and y half extents (half the
  // record radius without a measured visual), at least 6.
  float portal_radius() const;

  // Shows or hides the visual only (cockpit camera, arcade mode).
  void set_hull_visible(bool on);

  // Drops a decoy flare behind the ship and diverts one incoming missile within 600 m. False
  // when dead, out of countermeasures, within 0.4 s of the last one, or without a current
  // scene.
  bool launch_countermeasure();

  // Takes amount of weapon energy and answers true when there is that much; else takes
  // nothing and answers false.
  bool spend_weapon_energy(float amount);

  // --- Damage entries ---
  // Every hit on a ship: shield damage, hull damage, world hit point, the attacker (or null),
  // the armour pierce 0..1 and the hull normal at the hit (zero when unknown).
  void take_damage(float dmg_shield, float dmg_hull, const Vec3& hit_pos,
                   CombatShip* attacker = nullptr, float armor_pierce = 0.0f,
                   const Vec3& hit_normal = Vec3(0.0f));
  // One beam tick. at zero: the ship's position; nrm not finite: unknown.
  void beam_damage(float ds, float dh, CombatShip* attacker, const Vec3& at = Vec3(0.0f),
                   const Vec3& nrm = Vec3(std::numeric_limits<float>::infinity()));
  // Where a shot moving from `from` to `to` (bolt_speed m/s) meets the hull body; not found
  // without a hull body or physics space, for a zero-length move, or when another body is in
  // the way. The normal faces against the shot.
  HullPoint hull_impact(const Vec3& from, const Vec3& to, float bolt_speed);
  // The hull point and outward normal in the direction of contact from the hit-box centre
  // (fallback_dir, else up, when contact is at the centre).
  HullPoint hull_surface_near(const Vec3& contact, const Vec3& fallback_dir);
  // Called on the killer by a dying ship: the player's ship counts the kill.
  void on_kill(CombatShip* victim);

  // --- Capital hits (capital build work) ---
  // The part a hit at contact lands on, or null.
  ShipPart* route_capital_hit(const Vec3& contact, CombatShip* shooter);
  void _part_hit(ShipPart* part, float ds, float dh, CombatShip* attacker, bool spill = false,
                 const Vec3& at = Vec3(std::numeric_limits<float>::infinity()),
                 const Vec3& nrm = Vec3(std::numeric_limits<float>::infinity()));
  // The capital's parts in build order: armour sections, then subsystems (capital build
  // work fills it; tests add parts by hand).
  std::vector<Weak<ShipPart>> _parts;
  // The non-armour parts in build order, destroyed ones included (targeting, HUD, missions).
  std::vector<ShipPart*> get_subsystems() const;
  // The armour parts in build order.
  std::vector<ShipPart*> armor_parts() const;
  // A part's hit points reached 0: engine, shield generator and reactor consequences and the
  // radio line.
  void _on_part_destroyed(ShipPart* part);
  // The capital's hull triangles (ship space, three corners each); empty on other ships.
  std::vector<Vec3> _hull_tris;
  // Places each turret on the hull surface (deferred after the build; public for tests).
  void _snap_turrets();
  // Ram damage from a homing hazard rock: a capital takes it on the armour nearest `at`.
  void ram_capital_hull(float amount, const Vec3& at) override;

  // --- Deaths ---
  // The one death entry: from damage, force_destroy, and the co-op replication (no killer).
  void _die(CombatShip* killer);
  // Developer tools: clears invulnerable, zeroes the hull (and every section), then dies.
  void force_destroy(CombatShip* killer = nullptr);
  // The player's cinematic break-up; the ship stays.
  void begin_player_death_fx();
  // A break-up by script with the last attacker as killer; emit false announces nothing.
  void begin_capital_breakup(bool emit = true);
  // Frees the engine glows and ribbons and empties the trail list (docking).
  void clear_engine_fx();
  bool is_wreck() const { return wreck_; }

  // --- Co-op replica ---
  static constexpr double NET_INTERP_MS = 120.0;
  static constexpr double NET_EXTRAP_MS = 250.0;
  static constexpr size_t NET_SNAPSHOTS = 6;
  // The replica's time source (seconds); unset: the steady clock. Tests set a manual clock.
  static inline const Clock* net_clock = nullptr;
  struct NetSnapshot {
    double t;  // arrival, milliseconds
    Vec3 p;
    Quat q;
    Vec3 v;
  };
  const std::vector<NetSnapshot>& net_snapshots() const { return net_snaps_; }
  // A host snapshot: stored with the arrival time, the last six kept; the first places the
  // ship at once.
  void net_apply(const Vec3& pos, const Mat3& basis, const Vec3& vel);
  // {"hull", "cs", "sh": [[id, hp]...], "dp": [part index...]}
  Dict net_capital_state() const;
  // Applies a host record; entries that are malformed, not finite, or name a section the
  // ship lacks are ignored, so a record can never add sections.
  void net_apply_capital(const Dict& d);

  // --- Visuals ---
  static constexpr int MAX_TRAIL_PTS = 30;
  static constexpr float TRAIL_CULL_DIST_SQ = 1100.0f * 1100.0f;  // from the player's ship
  static constexpr float TRAIL_REBUILD_DT = 1.0f / 20.0f;  // ships other than the player's
  static constexpr float COLLAPSE_DUR = 0.7f;
  static constexpr size_t MAX_SHIELD_HITS = 8;
  static constexpr size_t MAX_SCORCH = 24;
  static constexpr size_t MAX_SCORCH_CAPITAL = 64;
  static constexpr float SCORCH_FADE = 1.1f;  // seconds an evicted scorch mark takes to go
  // The procedural meshes' visual of the ship's record and side, fitted to 2 x radius x
  // size_mul: what the ship factory installs as visual_maker.
  static VisualMaker procedural_visual();

  // One engine ribbon: world points, oldest first, and the emitter in ship space; the mesh
  // node (in the ship's parent, placed in world space) only when the ship draws it itself.
  struct Trail {
    std::vector<Vec3> pts;
    Vec3 emit{0.0f};
    Weak<MeshNode> node;
  };
  std::vector<Trail> _trails;
  float _trail_seed = 0.0f;      // 0..10, fixed at the first ribbon (the batched renderer reads it)
  Vec3 _trail_tint{1.0f};        // HDR ribbon colour
  struct ShieldHit {
    Vec3 p;   // bubble space, on the capsule
    float s;  // strength
  };
  const std::vector<ShieldHit>& shield_hits() const { return shield_hits_; }
  MeshNode* shield_bubble() const { return bubble_.get(); }
  const std::vector<Weak<MeshNode>>& engine_glows() const { return glows_; }
  // Live scorch marks (the fading ones left out).
  size_t scorch_count() const { return scorches_.size(); }
  // A shield ripple at a world point, strength 0.12..1.
  void _register_shield_hit(const Vec3& world_pos, float strength = 1.0f);
  // The warp clip grid: the part of the ship behind the plane (point, normal), against the
  // normal, is cut away.
  void begin_warp_grid(const Vec3& point, const Vec3& normal);
  // Restores the ship's materials and flashes the arrival shimmer.
  void end_warp_grid();
  void flash_arrival_shimmer(float dur);
  void on_detach() override;

  // What the stand-ins of the work still to come were asked, for tests of this part (the
  // first 64 calls of each kind). The work that fills each in drops its fields; the visual
  // calls (ripples, collapses, scorches, builds and steps) are still noted here because the
  // damage tests read them.
  struct StandInCalls {
    struct Ripple {
      Vec3 pos;
      float strength;
    };
    struct Scorch {
      Vec3 point, normal;
      float damage;
    };
    std::vector<Ripple> shield_hits;
    std::vector<Vec3> collapses;
    std::vector<Scorch> scorches;
    int engine_fx_builds = 0, shield_bubble_builds = 0, capital_builds = 0;
    int collision_steps = 0, death_steps = 0, breakup_steps = 0, replica_steps = 0;
    int warp_grid_steps = 0, manoeuvre_steps = 0, fx_steps = 0, trail_steps = 0;
  };
  StandInCalls stand_in;

  void on_start() override;
  void on_physics_step(double dt) override;

 private:
  // Creation (combat_ship.cpp).
  void build();
  void fit_hit_box(const Bounds& bounds, bool has_bounds, float s);
  void add_body_capsule(const Bounds& bounds, bool has_bounds, float s);
  void finish_registration(bool show_debug_now);
  void set_debug_visible(bool on);
  void build_debug_meshes();

  // Flight (combat_ship_flight.cpp).
  void fly(float dt);
  void turn(float dt, Transform& g);
  void planet_step(float dt, Transform& g);
  float level_roll(const Transform& g) const;
  float level_pitch(const Transform& g) const;
  void regenerate(float dt);

  // Damage (combat_ship_damage.cpp).
  void hit_impulse(const Vec3& hit_pos, const CombatShip* attacker, float impact);
  void friendly_fire_effects(const Vec3& hit_pos, const CombatShip* attacker,
                             const Vec3& normal);
  void hull_hit_effects(const Vec3& hit_pos, const CombatShip* attacker, const Vec3& normal,
                        float hull_damage);
  bool in_effects_range(const Vec3& point) const;
  void regenerate_shields(float dt);
  void build_hull_body(const std::vector<Vec3>& faces);
  void play(const char* key, double pitch, double volume_db) const;
  void buzz(int ms) const;

  // Entries of the visuals, capital, collision, death and replica files.
  void _build_capital();
  void _fit_capital_colliders();
  void _build_engine_fx();
  void _build_shield_bubble();
  void _shield_collapse_fx(const Vec3& world_pos);
  void _add_scorch(const Vec3& point, const Vec3& normal, float hull_damage);
  void _capital_manoeuvre(float dt);
  void _resolve_collisions(float dt);
  void _regen_capital_shield(float dt);
  void _update_energy_fx(float dt);
  void _update_trails(float dt);
  void _update_warp_grid();
  void _breakup_step(float dt);
  void _death_step(float dt);
  void _replica_step(float dt);

  // Capitals (combat_ship_capital.cpp).
  void capital_hit_effects(ShipPart* part, const Vec3& at, const Vec3& nrm, CombatShip* attacker,
                           float dh);
  float cap_shield_lockout_ = 0.0f;
  int shield_gens_ = 0;
  bool snapped_ = false;

  // Collisions (combat_ship_collisions.cpp).
  void collide_fighters(Vec3& pos, Vec3& vel);
  void collide_capital_box(CombatShip* cap, Vec3& pos, Vec3& vel);
  void collide_capital_hull(CombatShip* cap, Vec3& pos, Vec3& vel, float dt);
  void collide_asteroids(Vec3& pos, Vec3& vel);
  void collision_damage(float closing, float threshold, float factor, CombatShip* other);

  // Deaths (combat_ship_death.cpp).
  void explode_at(const Vec3& pos, float scale, const Vec3& dir);
  void remove_energy_fx();
  void start_cinematic(bool player_breakup);
  void start_breakup(CombatShip* killer, bool emit);
  void breakup_pop();
  void finish_breakup();
  void shockwave();
  void start_wreck();
  void wreck_step(float dt);
  bool rich_fx() const;
  float death_t_ = 0.0f, death_life_ = 0.0f, pop_timer_ = 0.0f;
  Vec3 spin_{0.0f};
  Vec3 spin_axis_{0.0f, 1.0f, 0.0f};
  float spin_speed_ = 0.0f;
  float breakup_intensity_ = 2.0f;
  int pops_left_ = 0;
  bool breakup_emit_ = true;
  bool player_fx_ = false;  // the player's break-up runs
  bool wreck_ = false;
  bool wreck_scorched_ = false;
  bool wreck_cheap_ = false;
  std::vector<std::pair<Weak<GeometryNode>, std::shared_ptr<Material>>> wreck_mats_;

  // Replica (combat_ship_replica.cpp).
  std::vector<NetSnapshot> net_snaps_;

  // Visuals (combat_ship_visuals.cpp).
  Vec3 bubble_point(const Vec3& world_pos) const;
  void rebuild_ribbon(Trail& t);
  void update_shield(float dt);
  void update_scorch_fades(float dt);
  void update_damage_smoke(float dt);
  void update_shimmer(float dt);
  void fade_out(Node* mark);
  std::vector<Weak<MeshNode>> glows_;
  float glow_scale_ = -1.0f;  // the scale last written to glows_; negative: none yet
  Weak<MeshNode> bubble_;
  std::shared_ptr<GlslMaterial> bubble_mat_, ribbon_mat_, warp_mat_, shimmer_mat_;
  float bubble_radius_ = 0.0f, bubble_height_ = 0.0f;
  std::vector<ShieldHit> shield_hits_;
  float collapse_timer_ = 0.0f;
  float trail_accum_ = 0.0f;
  bool trails_parked_ = false;  // far from the player: hidden and cleared once
  bool trail_seeded_ = false;
  std::vector<Weak<Node>> scorches_;
  struct Fading {
    Weak<Node> node;
    float t = 0.0f;
    float alpha0 = 1.0f, energy0 = 1.0f;
  };
  std::vector<Fading> fading_;
  bool wounded_ = false;
  Vec3 wound_{0.0f};
  float smoke_timer_ = 0.0f;
  std::vector<std::pair<Weak<GeometryNode>, std::shared_ptr<Material>>> warp_saved_;
  float shimmer_t_ = 0.0f, shimmer_dur_ = 0.0f;

  bool built_ = false;
  bool drum_spin_ = false;
  bool critical_sent_ = false;  // the once-only low-hull announcement
  bool hull_body_built_ = false;
  bool debug_built_ = false;
  bool debug_on_ = false;
  double cm_cooldown_ = 0.0;
  float lava_timer_ = 0.0f;
  Weak<WorldNode> visual_;
  Weak<StaticBody> hull_body_;
  std::vector<ShipShape> shapes_;
  std::vector<Weak<WorldNode>> debug_nodes_;
};

}  // namespace vx
