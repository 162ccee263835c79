#pragma once
// TunnelRun, "Tunnel": the tunnel-escape mode of a mission with a "tunnel" block. A tube of
// octagonal rings runs through the inside of a station from the scene's origin (heading along
// -Z) to its mouth; it is built a segment at a time around the player and freed behind.
//
// The mission runner adds it under the mission root right after the player's ship and calls
// setup() once with the block and the player. The player may be any WorldNode (a capture
// scene passes a plain one); whatever needs a ship acts only while it is a CombatShip.
//
// Coordinates: a position along the course is its offset, metres of arc length along the
// spine (_curve) from 0 to _total, in the tunnel node's own frame. Segment i covers the
// offsets i x _seg_len to min((i + 1) x _seg_len, _total). A frame (frame_at) has its origin
// on the spine and the course's right (+X), up (+Y) and backward (+Z) as axes.
//
// The course comes out the same on every machine for one seed: its draws come from the
// engine's Rng in a fixed order and the vista generators are seeded through mix_hash, never
// through a standard-library distribution (those differ between libraries).
//
// Streaming, at each physics step (the node does nothing per frame): the segments from two
// behind to six ahead of the player's are queued in index order, at most one queued segment
// is built, and any built segment outside the window is freed at the end of the frame. Once
// the window is built a step allocates nothing.
//
// The dangers (tunnel_run_hazards.cpp, tunnel_run_foes.cpp): sliding gates and rotating fans
// built with their segment and moved every step; wall guns and mines made with their segment
// and drone packs launched once, all of them inert "drone_kamikaze" ships that the tunnel
// itself moves and fires, made only where NetGame simulates; the player's collisions with the
// wall, gates and fans, sharing one cool-down; and the wrong-way warning. foes_killed counts
// the foes destroyed by someone.
//
// The end (tunnel_run_finale.cpp): an optional reactor on the spine (TunnelReactor, a rock
// of the registry's asteroid list, so every weapon and ram reaches it) with a barrier 38 m
// further on that holds the player back until the reactor is destroyed; the escape 30 m
// before the course's end; and the finale outside the station (its face, chained blasts,
// thinning fog and a radio call). The tunnel never ends a mission itself: the mission's events
// read its course and results (foes_killed, reactor_destroyed, escaped).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/core/world_node.h"
#include "engine/math/bezier_path.h"
#include "engine/math/mesh_arrays.h"
#include "src/core/asteroid_body.h"
#include "src/mission/tunnel_run_block.h"

namespace vx {

class CombatShip;
class Material;
class Mesh;
class MeshNode;
class SurfaceMaterial;

class TunnelRun : public WorldNode {
 public:
  static constexpr float RING_STEP = 13.0f;      // m, greatest spacing of the rings
  static constexpr int SIDES = 8;                // the cross-section is an octagon
  static constexpr int WINDOW_AHEAD = 6;         // segments kept built ahead of the player's
  static constexpr int WINDOW_BEHIND = 2;        // and behind it
  static constexpr float LAMP_SPACING = 52.0f;   // m between lamp bands
  static constexpr float LAMP_FIRST = 13.0f;     // m, the first band's offset
  static constexpr float SECTION_LEN = 600.0f;   // m of course sharing one wall texture
  static constexpr float TURRET_RANGE = 240.0f;  // m, for the wall guns
  static constexpr float MINE_RADIUS = 26.0f;    // m, for the mines
  static constexpr float BAKE_INTERVAL = 6.0f;   // m between the spine's samples
  static constexpr float ZONE_RAMP = 60.0f;      // m over which a zone's radius blends in
  static constexpr float HANDLE = 0.35f;         // control handles, in segment lengths

  // The dangers' tuning.
  static constexpr double GATE_BLOCKS_BELOW = 0.55;  // opening fraction under which a gate blocks
  static constexpr double GATE_REACH = 8.0;          // m along the course a gate is tested within
  static constexpr double GATE_SET_BACK = 10.0;      // m before the gate a blocked ship is put
  static constexpr double GATE_CD = 0.4;             // s between a gate's hits
  static constexpr double FAN_REACH = 4.0;           // m
  static constexpr double FAN_HUB_SAFE = 0.12;       // of the radius, round the axis
  static constexpr double FAN_BLADE_HALF = 0.16;     // rad either side of a blade
  static constexpr double FAN_CD = 0.35;             // s
  static constexpr float FAN_DAMAGE = 35.0f;
  static constexpr double WALL_CD = 0.25;            // s
  static constexpr double WALL_SAFE_SPEED = 8.0;     // m/s outward that does no harm
  static constexpr double WRONG_WAY_FACING = -0.25;  // nose . course forward below this
  static constexpr double TURRET_WAKE = 0.9;         // s from waking to the first shot
  static constexpr double DRONE_RANGE = 320.0;       // m: drones fire within, and drop behind
  static constexpr double DRONE_MAX_SPEED = 95.0;    // m/s
  static constexpr double FIRE_LEAD = 0.85;          // of the full lead
  static constexpr float MINE_BLAST = 9.0f;
  static constexpr float MINE_SHIELD_DAMAGE = 40.0f, MINE_HULL_DAMAGE = 50.0f;
  static constexpr const char* FOE_SHIP = "drone_kamikaze";
  static constexpr const char* FOE_WEAPON = "turret_pulse";
  // The reactor, its barrier, the escape and the finale.
  static constexpr double BARRIER_AHEAD = 38.0;     // m past the reactor
  static constexpr double BARRIER_END_GAP = 5.0;    // m: never nearer the course's end
  static constexpr double BARRIER_REACH = 7.0;      // m along the course it is tested within
  static constexpr double BARRIER_SET_BACK = 9.0;   // m before it a held ship is put
  static constexpr double BARRIER_CD = 0.5;         // s between its warnings
  static constexpr double BARRIER_WARN_FOR = 1.5;   // s the warning stays
  static constexpr double ESCAPE_BEFORE_END = 30.0; // m
  static constexpr float REACTOR_RADIUS = 15.0f;
  static constexpr float REACTOR_BLAST = 40.0f;
  static constexpr float FINALE_FOG = 0.00002f;
  static constexpr double FINALE_FOG_TIME = 2.5;    // s
  static constexpr float FACE_DEPTH = 420.0f;       // m from the mouth back to the slab's centre
  static constexpr float SLAB_SIZE = 16000.0f, SLAB_THICK = 800.0f;
  static constexpr int BLOCKS = 320, BLOCKS_LOW = 140;
  static constexpr uint64_t BLOCK_SEED = 1234;
  static constexpr const char* REACTOR_WARNING = "DESTROY THE REACTOR";
  static constexpr const char* ESCAPE_SPEAKER = "Command";
  static constexpr const char* ESCAPE_LINE = "You're out! Burn hard — she's coming apart behind you!";

  // The reactor: a rock of the asteroid list without a shape, standing on the spine; hits
  // and rams reach it through damage(). Its orb pulses every frame while it stands.
  class TunnelReactor : public AsteroidBody {
   public:
    TunnelReactor() : AsteroidBody("Reactor") { radius = REACTOR_RADIUS; }
    Weak<TunnelRun> tunnel;
    float hp = 850.0f;
    Weak<MeshNode> _orb;
    bool _dead = false;
    double _t = 0.0;
    // True when the hit destroyed it.
    bool damage(float amount, const Vec3& point, const Vec3& direction) override;
    void on_frame(double dt) override;
    // The orb's uniform scale at time t of its pulse (0.58 to 1.06).
    static float pulse(double t);
  };

  // A narrow or a hall: start and end offsets and the radius inside.
  struct Zone {
    double s = 0.0, e = 0.0, r = 0.0;
  };
  // A gate or fan by its offset, with its nodes while its segment is built.
  struct GatePlan {
    double off = 0.0;
    double period = 5.0;
    Weak<WorldNode> node;    // the holder while built
    Weak<WorldNode> holder;  // the same; its first child is the upper half, its second the lower
  };
  struct FanPlan {
    double off = 0.0;
    double speed = 0.9;  // rad/s; negative turns the other way
    int blades = 3;
    Weak<WorldNode> node;                  // the holder while built
    std::vector<Weak<WorldNode>> carriers;  // one turning node per blade
  };
  struct DronePack {
    int at_seg = 10;
    int count = 2;
    bool spawned = false;
  };
  enum class FoeKind { TURRET, MINE, DRONE };
  struct Foe {
    Weak<CombatShip> ship;
    FoeKind kind = FoeKind::TURRET;
    int seg = -1;          // the segment it belongs to; -1 for drones
    double off = 0.0;      // guns and mines: course offset
    double cd = 0.0;       // guns and drones: seconds to the next shot
    bool awake = false;    // guns
    double path_off = 0.0; // drones: the course offset held
    double orbit_ang = 0.0, orbit_r = 0.0;
  };

  TunnelRun();
  ~TunnelRun() override;

  // Builds the course, zones, plans, materials and textures and segments 0 to
  // min(6, segments) - 1, in that order. Called once, right after the tunnel entered the tree;
  // a second call does nothing.
  void setup(const Dict& block, WorldNode* player);
  bool is_set_up() const { return set_up_; }

  // The frame at an offset (clamped to 0.._total), see the top. At the very end the forward
  // is the course's direction over its last 2 m; on a course of no length it is -Z.
  Transform frame_at(double offset) const;
  // The tube's radius at an offset: the base radius blended into each zone in turn, each
  // ramping in over the 60 m before its start and out over the 60 m after its end.
  double radius_at(double offset) const;
  // The offset of the spine point nearest a point in the tunnel's frame.
  double nearest_offset(const Vec3& local_point) const;

  // A fixed 64-bit integer mix (every machine gets the same value): the vista and wall-foe
  // generators are seeded with mix_hash(n) XOR the course's seed.
  static uint64_t mix_hash(uint64_t n);

  // The wall opening of a vista segment: sides s0 and s0 + 1 (mod 8) are left open for the
  // ring intervals VISTA_FROM up to, not including, VISTA_TO.
  static constexpr int VISTA_FROM = 4;
  static constexpr int VISTA_TO = 10;
  static constexpr int GRATE_BARS = 5;
  int vista_side(int segment) const;
  bool has_vista(int segment) const;
  // Whether a gate or fan lies less than one segment length from the segment's middle.
  bool is_near_hazard(int segment) const;

  // Ring steps of segment i and the offset of its ring k (k may pass the last ring).
  int ring_steps(int segment) const;
  double ring_offset(int segment, int k) const;

  // --- state (read by the event script's tunnel triggers and a capture scene) ---
  Dict _cfg = Dict::object();
  TunnelBlock _block;
  Weak<WorldNode> _player;
  BezierPath _curve;
  double _total = 0.0;
  double _seg_len = TunnelBlock::SEG_LEN;
  double _radius = TunnelBlock::RADIUS;
  int _segs = 0;
  std::vector<Zone> _zones;  // narrows first, then halls, each in the block's order
  std::vector<int> _vistas;  // as listed
  std::vector<GatePlan> _gates;
  std::vector<FanPlan> _fans;
  std::vector<DronePack> _drone_packs;
  std::vector<Foe> _foes;  // live foes, in order of creation
  double _scrape_cd = 0.0; // shared by every collision effect on the player
  bool _wrong_way = false; // "WRONG WAY" is shown
  // The gates' clock: seconds since the program started, read in whole milliseconds; null
  // reads the tree's time since its start.
  const Clock* clock = nullptr;
  int _reactor_seg = -1;  // -1: no reactor
  double _reactor_hp = 850.0;
  Weak<TunnelReactor> _reactor;
  double _reactor_off = 0.0;
  Weak<MeshNode> _barrier;
  double _barrier_off = 0.0;
  std::map<int, Weak<WorldNode>> _active;  // built segments
  std::vector<int> _build_queue;           // first in, first out
  Rng _rng;
  std::vector<std::shared_ptr<SurfaceMaterial>> _wall_mats;  // panel, plating, rock, ribbed
  std::shared_ptr<SurfaceMaterial> _machine_mat, _strip_mat, _strip_mat_red, _lamp_mat;
  std::shared_ptr<SurfaceMaterial> _reactor_mat, _barrier_mat;
  std::shared_ptr<Mesh> _greeble_mesh;  // a box of edge 1 m, for the finale's exterior
  bool _low = false;                    // a touch device

  // Results the mission's events read (set by the hazards and the finale).
  int foes_killed = 0;
  bool escaped = false;
  bool reactor_destroyed = false;

  // Builds segment i (nothing when it is out of range or built); frees it (nothing when it
  // is not built). Only the tunnel itself calls them.
  void _build_segment(int i);
  void _free_segment(int i);

  // The geometry of each kind a segment holds, in the tunnel's frame (the segment nodes sit at
  // its origin). Each clears and fills out.
  void tube_arrays(int segment, MeshArrays& out) const;
  void guide_strip_arrays(int segment, MeshArrays& out) const;
  // False (and out empty) when no band offset falls in the segment.
  bool lamp_arrays(int segment, MeshArrays& out) const;
  void grate_arrays(int segment, MeshArrays& out) const;
  // The edge strip along the window's first (edge 0) or last (edge 1) side.
  void vista_edge_arrays(int segment, int edge, MeshArrays& out) const;

  void on_physics_step(double dt) override;

  // --- the dangers ---
  // The opening fraction 0..1 of a gate at t seconds on the gates' clock.
  static double _gate_open(const GatePlan& g, double t);
  double gate_time() const;  // t for _gate_open, now
  void _make_gate(GatePlan& g, WorldNode* seg);
  void _make_fan(FanPlan& f, WorldNode* seg);
  void _tick_hazards(double dt);
  void _spawn_seg_foes(int segment, double o0);
  void _spawn_drone_pack(DronePack& pack);
  void _on_foe_died(const Weak<CombatShip>& killer);
  void _despawn_foe(CombatShip* ship);
  void _tick_foes(double dt, double poff);
  void _foe_fire(CombatShip* foe, double d);
  void _collide_player(double dt, double poff);
  void _check_wrong_way(double poff);
  // The reactor, barrier, escape and finale.
  void _build_reactor(WorldNode* seg);
  void _on_reactor_destroyed();
  void _barrier_hold(CombatShip* ship, const Transform& f, double poff);
  void _check_escape(double poff);
  void _finale();
  // Both build in the world from the mouth point and the outward direction.
  WorldNode* _build_exterior(const Vec3& mouth, const Vec3& out);
  void _chain_blasts(const Vec3& mouth, const Vec3& out);
  // A one-shot timer bound to the tunnel: fn runs seconds later unless the tunnel is gone.
  void after(double seconds, std::function<void()> fn);

  // The frame at an offset in the world (the tunnel's own transform applied).
  Transform world_frame_at(double offset) const;
  // The blade carrier's turn about the course axis, -pi..pi.
  static double carrier_angle(const WorldNode& carrier);

 private:
  void build_course();
  void build_zones();
  void build_plans();
  void make_materials();
  // A mesh child of the segment, casting no shadow.
  MeshNode* add_mesh(WorldNode* seg, const char* name, MeshArrays arrays,
                     std::shared_ptr<Material> material);
  // A ribbon from angle a to a + width at scale x radius_at over the offsets given.
  void ribbon(const std::vector<double>& offsets, float a, float width, float scale,
              MeshArrays& out) const;

  // --- where the dangers and the finale join the segment build and the step ---
  void _place_hazards(int segment, WorldNode* seg, double o0, double o1);  // gates and fans
  void _place_wall_foes(int segment, double o0, double o1);                // guns and mines
  void _forget_segment_hazards(int segment);  // its foes despawned, its nodes forgotten
  void _hazard_steps(double dt, double poff, int cur);  // drones, gates, foes, collisions,
                                                        // wrong way, escape
  Node* foe_root() const;  // where foes are spawned: the current scene's root

  bool set_up_ = false;
  std::vector<int> free_scratch_;  // reused by the step
};

}  // namespace vx
