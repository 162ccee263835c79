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
// What it does not do yet: the gates, fans, wall guns, mines and drone packs, the player's
// collisions and the wrong-way warning, the reactor with its barrier, the escape and the
// finale. Their places in the segment build and in the physics step are the hook methods at
// the end of the class; the plans they run from are read with the block (TunnelBlock). The
// tunnel never ends a mission itself: the mission's events read its course and results.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/core/world_node.h"
#include "engine/math/bezier_path.h"
#include "engine/math/mesh_arrays.h"
#include "src/mission/tunnel_run_block.h"

namespace vx {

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

  // A narrow or a hall: start and end offsets and the radius inside.
  struct Zone {
    double s = 0.0, e = 0.0, r = 0.0;
  };
  // A gate or fan of the plans, by its offset (the hazards give it its nodes and motion).
  struct GatePlan {
    double off = 0.0;
    double period = 5.0;
  };
  struct FanPlan {
    double off = 0.0;
    double speed = 0.9;
    int blades = 3;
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

  // --- hooks of the hazards, foes and finale (not built yet: they do nothing) ---
  void _place_hazards(int segment, WorldNode* seg, double o0, double o1);  // gates and fans
  void _place_wall_foes(int segment, double o0, double o1);                // guns and mines
  void _place_reactor(WorldNode* seg);
  void _forget_segment_hazards(int segment);  // its foes despawned, its nodes forgotten
  void _hazard_steps(double dt, double poff, int cur);  // drones, gates, foes, collisions,
                                                        // wrong way, escape

  bool set_up_ = false;
  std::vector<int> free_scratch_;  // reused by the step
};

}  // namespace vx
