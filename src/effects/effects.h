#pragma once
// Effects: the global service that starts every short-lived combat effect on request. Callers
// hand it a place, a size and a few directions and forget the effect.
//
// Every node it makes goes under the current scene (or under a node the caller hands over),
// never under the service, so effect nodes die with their scene. The frequent ones are pooled:
// shard pieces (the box meshes of sparks, streaks, embers, magma blobs and debris chunks) and
// the three blast kinds. Pooled pieces keep their motion in records animated by the service's
// one per-frame loop, not in per-node animations, so nothing allocates per explosion once the
// pools are warm. Every pool and list holds Weak handles and skips entries whose node has gone
// ("pop until live"); reset_fx forgets them without freeing anything, because it runs after
// the scene that held them has already gone.
//
// How rich an effect is follows the detail rules, read at each call: rich effects (the
// `rich_fx` option), touch device (Touch `active`), cheap blasts (both: touch on, rich off),
// no rendering device (fixed at start into Fx::low_end), and the camera distance of a ship
// explosion.
//
// The small effects of hits and actions (sparks, wound jets, shield domes, muzzle flashes,
// puffs, steam, magma, rock showers, beam contacts) live in effects_hits.cpp; ship debris, the
// capital break-up and hull fires in effects_debris.cpp. Ships and rocks reach the service
// through the ShipEffects interface, so they fly without it.
//
// What it does not do: camera shake is the camera rig's: it listens to the same `explosion`
// signal, and a direct call of _on_explosion shakes nothing (the capital break-up emits
// `blast_shake` itself).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/rng.h"
#include "engine/math/math.h"
#include "src/effects/fx/fx.h"
#include "src/effects/fx/mesh_slicer.h"
#include "src/ship/ship_effects.h"

namespace vx {

class Material;
class Mesh;
class MeshNode;
class ParticleEmitter;
class Shader;
class SurfaceMaterial;
class Texture;
class WorldNode;
class Debris;
class GeometryNode;

enum class BlastKind { FIREBALL, SMOKE, RING };

class RocketTrail;
class ShipExplosion;

class Effects : public Node, public ShipEffects, public FxKeeper {
 public:
  static constexpr int BLAST_KINDS = 3;
  static constexpr size_t MUZZLE_CAP = 24;
  // Ended wreck pieces and missile ribbons kept for reuse; past these, they free themselves.
  static constexpr size_t DEBRIS_POOL_CAP = 256;
  static constexpr size_t TRAIL_POOL_CAP = 256;
  static constexpr size_t EXPLOSION_POOL_CAP = 32;
  static constexpr double SLOW_EXPLOSION_MS = 5.0;
  static constexpr float POP_MIN_SCALE = 4.0f;  // explosions this large get delayed pops
  static constexpr float ALIGN_MIN_PATH = 0.1f;  // metres; shorter paths are not turned
  static constexpr float BLAST_CULL_MARGIN = 4000.0f;
  static constexpr int HULL_SPARK_CAP = 8;  // wound jets one ship keeps
  static constexpr const char* HULL_SPARKS_META = "hullsparks";
  static constexpr float SHIELD_DOME_RADIUS = 4.0f;
  static constexpr double SHIELD_TIME = 0.34;
  static constexpr double MUZZLE_TIME = 0.09;
  // The flame tint of the capital break-up's plasma (HDR: blue above 1).
  static constexpr Color PLASMA_TINT = rgb(0.4f, 0.75f, 1.6f);
  static FxPalette plasma_palette();
  static constexpr float CAPITAL_SHAKE_STRENGTH = 1.5f;
  static constexpr float CAPITAL_SHAKE_RANGE = 800.0f;  // metres
  static constexpr float STORM_DURATION = 13.0f;        // seconds

  // The intensity range of a ship explosion by ship class; unlisted classes take
  // EXPLO_INTENSITY_DEFAULT.
  struct IntensityRange {
    const char* ship_class;
    float from, to;
  };
  static const std::array<IntensityRange, 8> _EXPLO_INTENSITY;
  static constexpr IntensityRange EXPLO_INTENSITY_DEFAULT{"", 0.7f, 1.3f};
  static IntensityRange explo_intensity(std::string_view ship_class);

  // One flying shard piece: where it flies from and to over its life, its start scale, the
  // Euler angles (radians) it reaches at the end (zero: it does not turn), and the share of
  // life after which it shrinks (0: evenly over its whole life).
  struct Shard {
    Weak<MeshNode> node;
    double t = 0.0;
    float life = 1.0f;
    Vec3 from{0.0f}, to{0.0f};
    Vec3 s0{1.0f};
    Vec3 spin{0.0f};
    float shrink_at = 0.0f;
    Mat3 turn{1.0f};  // the rotation it was emitted with (along its path, or none)
  };

  // A blast quad of one kind; its form (shader or cheap) is fixed when it is made.
  struct Blast {
    Weak<MeshNode> node;
    std::shared_ptr<Material> material;
    BlastKind kind = BlastKind::FIREBALL;
    bool cheap = false;
    double t = 0.0;
    float life = 1.0f;
    Vec3 from{0.0f}, to{0.0f};
    float s0 = 1.0f, s1 = 1.0f;
  };

  // A delayed secondary fireball of a large explosion.
  struct Pop {
    double t = 0.0;  // seconds left
    Vec3 pos{0.0f};
    float scale = 1.0f;
    Vec3 vel{0.0f};
  };

  Effects();
  ~Effects() override;

  // Start-up: connects `explosion`, fixes Fx::low_end, builds the shared resources (and, on a
  // touch device, the soft disc and the cheap-blast textures at once).
  void on_attach() override;
  // Blasts, then pops, then shards; the time it took goes to the profiler as "fx".
  void on_frame(double dt) override;

  // --- entry points ---
  // The generic explosion: three blasts drifting with vel, sparks, streaks and chunks biased
  // along dir, and three delayed pops from scale POP_MIN_SCALE. scale is in metres.
  void _on_explosion(const Vec3& pos, float scale, const Vec3& dir = Vec3(0.0f),
                     const Vec3& vel = Vec3(0.0f));
  // The layered explosion of a destroyed ship; false (nothing made) with rich effects off or
  // without a current scene. An empty palette lets the explosion pick its own.
  bool ship_explosion_fx(const Vec3& pos, float radius, const Vec3& vel,
                         std::string_view ship_class, const Vec3& ring_normal = Vec3(0.0f),
                         const std::optional<FxPalette>& palette = std::nullopt);
  // The detail of a ship explosion seen from distance metres: 1.0 nearer than 200 m, else
  // 200 / distance within 0.1 to 1.0.
  static float ship_explosion_detail(float distance);

  // --- small effects of hits and actions (effects_hits.cpp) ---
  // A small flash and a splash of streaks, embers and shards thrown back against dir (the
  // shot's way in; zero: all around).
  void hull_spark(const Vec3& pos, const Vec3& dir = Vec3(0.0f)) override;
  // A lasting ember jet anchored on the ship at the hit, along the hull normal (zero: away from
  // the ship's centre). At most HULL_SPARK_CAP per ship, the oldest freed first; none on a
  // touch device or for a ship that is gone.
  void hull_spark_source(CombatShip* ship, const Vec3& world_pos,
                         const Vec3& normal = Vec3(0.0f)) override;
  // The same on any node (stand-ins, tools); the anchors are kept in the node's meta
  // HULL_SPARKS_META as object ids, oldest first.
  void wound_jet(WorldNode* ship, const Vec3& world_pos, const Vec3& normal = Vec3(0.0f));
  // The live wound jets of a node, oldest first.
  static std::vector<WorldNode*> hull_sparks_of(const Node* ship);
  // A 0.34 s shield dome at pos facing along normal (zero: up).
  void shield_impact(const Vec3& pos, const Vec3& normal = UP,
                     const Color& color = rgb(0.4f, 0.75f, 1.0f));
  // One puff of embers shed by a damaged fighter; severity 0 to 1.
  void damage_trail(const Vec3& pos, const Vec3& vel, float severity) override;
  // A 0.09 s flash sphere in color, growing from 0.6 to 1.6 x flash_scale. Pooled: at most
  // MUZZLE_CAP wait for reuse, any more are freed when they end.
  void muzzle(const Vec3& pos, const Color& color, float flash_scale = 1.0f) override;
  // A one-shot blue particle puff (a torpedo shot down) and a steam jet along dir (docking),
  // each from a finished emitter of its list when there is one.
  void blue_puff(const Vec3& pos);
  void dock_steam(const Vec3& pos, const Vec3& dir = UP);
  // A flash and magma blobs and embers thrown along up.
  void magma_plume(const Vec3& pos, const Vec3& up) override;
  // count rock shards of about `chunk` metres in the colour's rock material, carried at vel.
  void rock_debris(const Vec3& pos, const Color& color, int count, float chunk,
                   const Vec3& vel = Vec3(0.0f)) override;
  // The charge glow of a beam turret under parent, dur seconds long: an orb that grows and a
  // ring that contracts max(1, int(dur / 1.1)) times. The caller owns the node and frees it.
  WorldNode* beam_charge(Node* parent, const Color& color, float dur);
  // The splash where a beam burns a hull. The beam colour does not tint it (hot metal stays
  // hot metal); on a desktop a fire chunk flies off with probability 0.4 x power.
  void beam_scorch(const Vec3& pos, const Color& color, float power = 1.0f);
  // An impact sphere and six sparks in the beam's colour.
  void beam_impact_burst(const Vec3& pos, const Color& color);
  // The flash sphere of size k: grows 0.3 k to 1.6 k over 0.35 + 0.03 k s while it fades,
  // then frees itself.
  void flash_sphere(const Vec3& pos, float k);

  // --- ship debris and the capital break-up (effects_debris.cpp) ---
  // Three or four burning hull chunks (three on touch) thrown out of a destroyed ship of
  // radius `scale` moving at vel: the plain death, always available.
  void ship_chunks(const Vec3& pos, float scale, const Vec3& vel = Vec3(0.0f));
  // The ship's own model cut into glowing pieces (12, 8 on touch; at most 3 lit), or for a
  // capital ship its break-up into burning sections joined by lightning, a plasma core, hull
  // plates and a late explosion with a shake. True when pieces were spawned (the caller hides
  // its visual); false with rich effects off, no vis, no current scene, no mesh with geometry,
  // no piece, or fewer than two capital sections (the caller falls back to its plain death).
  bool ship_debris_fx(WorldNode* vis, const Vec3& pos, const Vec3& vel, float intensity,
                      float blast_scale, bool is_capital,
                      const std::optional<FxPalette>& palette = std::nullopt);
  // The ship entity's road to the two above (it knows no palettes).
  bool ship_debris(WorldNode* vis, const Vec3& pos, const Vec3& vel, float intensity,
                   float blast_scale, bool is_capital) override {
    return ship_debris_fx(vis, pos, vel, intensity, blast_scale, is_capital);
  }
  // With rich effects on, the fighter's cut made and cached: the first wreck of its class then
  // cuts nothing.
  void prepare_ship_debris(WorldNode* vis) override;
  bool ship_explosion(const Vec3& pos, float radius, const Vec3& vel,
                      std::string_view ship_class) override {
    return ship_explosion_fx(pos, radius, vel, ship_class);
  }
  // Flames on a dying ship's hull, children of parent until it goes: clamp(2 + 1.3 bs rounded,
  // 2, 9) of them (at most 4 on touch), none with rich effects off.
  static constexpr std::string_view HULL_FIRE_NAME = "HullFire";
  void hull_fire(Node* parent, float radius);
  void keep_hull_fire(Node* parent) override;
  const std::vector<Weak<ParticleEmitter>>& hull_fire_free() const { return hull_fire_free_; }
  // The mesh instance ship_debris_fx cuts: the largest by its mesh's own box volume, for a
  // capital ship first among the visible ones with a material, then (all ships) among those
  // with a material, then of all. Null when no instance under vis has a mesh with geometry.
  static MeshNode* debris_source(WorldNode* vis, bool is_capital);

  // --- kept wreck pieces and ribbons ---
  // Takes an ended Debris, RocketTrail or ShipExplosion made with this service as its keeper: hidden, onto
  // its free list, unless that list is full (false: it frees itself).
  bool take_back(Node* node) override;
  // A kept ribbon moved under scene and reset() (set its fields, then restart() it), or null
  // when none is free: make a new one with this service as its keeper.
  RocketTrail* reuse_trail(Node* scene);
  const std::vector<Weak<Debris>>& debris_free() const { return debris_free_; }
  const std::vector<Weak<RocketTrail>>& trail_free() const { return trail_free_; }
  const std::vector<Weak<ShipExplosion>>& explosion_free() const { return explosion_free_; }

  // Forgets the flying pieces, every free list, the muzzle flashes, the puffs, the active
  // blasts and the pending pops, freeing nothing. The steam list, the colour caches, the
  // textures and the shared resources survive.
  void reset_fx();
  // Builds what the shader warm-up must draw once: the fireball, smoke and ring blast
  // materials under the current detail rules (from a node made and freed again), then the
  // spark, debris, hot debris, streak, impact streak, ember and shard materials.
  std::vector<std::shared_ptr<Material>> prewarm();
  // The shared 64 x 64 soft white disc, built on the first request.
  std::shared_ptr<Texture> soft_disc();

  // --- detail rules ---
  bool _use_cinematic_fx() const;
  bool use_cinematic_fx() const override { return _use_cinematic_fx(); }
  // A ship's scorch mark: HitFx::laser_hit at the given scorch scale.
  Node* laser_hit(CombatShip* ship, const Vec3& point, const Vec3& normal, float scale) override;
  bool _cheap_blasts() const;
  bool touch_device() const;
  // Restarts the seeds every effect call draws from, and the kit's source (Fx::rng). The
  // service does this itself from the run's seed when it enters the tree; a test repeats its
  // sprays this way.
  void reseed(uint64_t seed);

  // --- building blocks (the small effects use them too) ---
  // A pooled box piece flying from `from` to `to` in `life` seconds on an ease-out path,
  // starting at scale s0; turned along its path when `align` and the path is longer than
  // ALIGN_MIN_PATH. Nothing without a current scene.
  void emit_shard(const std::shared_ptr<Material>& material, const Vec3& from, const Vec3& to,
                  const Vec3& s0, float life, const Vec3& spin = Vec3(0.0f),
                  float shrink_at = 0.0f, bool align = false);
  // Sparks and streaks at pos with scale s, scattered around bias (zero: none).
  void spark_spray(Rng& rng, const Vec3& pos, float s, const Vec3& bias);
  // Tumbling debris chunks at pos with scale s, scattered around bias.
  void debris_chunks(Rng& rng, const Vec3& pos, float s, const Vec3& bias);
  // A blast of kind at pos with scale s, drifting with vel over its life.
  void start_blast(BlastKind kind, const Vec3& pos, float s, const Vec3& vel, Rng& rng);
  // A random source for one effect call, freshly seeded.
  Rng fresh_rng();

  // --- shared resources (built at start, kept for the run) ---
  const std::shared_ptr<SurfaceMaterial>& spark_mat() const { return spark_mat_; }
  const std::shared_ptr<SurfaceMaterial>& debris_mat() const { return debris_mat_; }
  const std::shared_ptr<SurfaceMaterial>& hot_debris_mat() const { return hot_debris_mat_; }
  const std::shared_ptr<SurfaceMaterial>& ember_mat() const { return ember_mat_; }
  const std::shared_ptr<SurfaceMaterial>& magma_mat() const { return magma_mat_; }
  const std::shared_ptr<SurfaceMaterial>& shard_mat() const { return shard_mat_; }
  const std::shared_ptr<SurfaceMaterial>& streak_mat() const { return streak_mat_; }
  const std::shared_ptr<SurfaceMaterial>& impact_streak_mat() const { return impact_streak_mat_; }
  const std::shared_ptr<Mesh>& box_mesh() const { return box_mesh_; }
  const std::shared_ptr<const Shader>& shockwave_shader() const { return shockwave_shader_; }

  // The cheap-blast textures (three fire, one smoke, one ring), built on first need.
  void ensure_blast_textures();
  bool has_blast_textures() const { return !fire_tex_.empty(); }
  const std::vector<std::shared_ptr<Texture>>& fire_textures() const { return fire_tex_; }
  const std::shared_ptr<Texture>& ring_texture() const { return ring_tex_; }

  // --- run-time state, for the small effects and for tests ---
  const std::vector<Shard>& flying() const { return flying_; }
  const std::vector<Weak<MeshNode>>& shard_free() const { return shard_free_; }
  const std::vector<Blast>& active_blasts() const { return blasts_; }
  const std::vector<Weak<MeshNode>>& blast_free(BlastKind kind) const {
    return blast_free_[size_t(kind)];
  }
  const std::vector<Pop>& pending_pops() const { return pops_; }
  // The lists and caches of the small effects (filled by them).
  std::vector<Weak<Node>>& muzzle_list() { return muzzles_; }
  std::vector<Weak<Node>>& puff_list() { return puffs_; }
  std::vector<Weak<Node>>& steam_list() { return steam_; }
  using ColorCache = std::unordered_map<uint32_t, std::shared_ptr<Material>>;
  ColorCache& rock_materials() { return rock_cache_; }
  ColorCache& muzzle_materials() { return muzzle_cache_; }
  ColorCache& beam_spark_materials() { return beam_spark_cache_; }
  // The pieces of mesh cut into `pieces` (axis slabs or scattered chunks), cut once per mesh,
  // count and mode and seeded from that key, so one mesh always breaks the same way (ships of
  // one class share their procedural meshes, so their wrecks share the cut). At most
  // SLICE_CACHE_CAP cuts are kept; a new one past that replaces the oldest. The answer holds
  // until the next call. Null mesh: none.
  static constexpr size_t SLICE_CACHE_CAP = 32;
  // Pieces of a fighter's wreck: 12, 8 on touch.
  int fighter_wreck_pieces() const;

  const std::vector<SlicePiece>& cached_slice(const std::shared_ptr<const Mesh>& mesh,
                                              int pieces, bool axis_mode);
  size_t slice_cache_size() const { return slice_cache_.size(); }
  // The slicer's seed for a cache key: its FNV-1a hash, low 31 bits.
  static uint32_t slice_seed(std::string_view key);
  // A colour packed as 0xRRGGBBAA, the key of the colour caches.
  static uint32_t color_key(const Color& c);

  // Blast table: life, start and end scale by kind and form, for scale s.
  struct BlastShape {
    float life, s0, s1;
  };
  static BlastShape blast_shape(BlastKind kind, bool cheap, float s);

 private:
  Node* scene() const;
  std::string pool_name(const char* base);
  // Pops pooled nodes until one is still in a tree and not being freed (one that outlived its
  // scene's change is on its way out with that scene, not ours to reuse); null when the list
  // runs out.
  template <class T, class W>
  static T* pop_live(std::vector<Weak<W>>& list) {
    while (!list.empty()) {
      T* n = dynamic_cast<T*>(list.back().get());
      list.pop_back();
      if (n && n->in_tree() && !n->is_freeing()) return n;
    }
    return nullptr;
  }
  MeshNode* take_piece(Node* scene);
  MeshNode* take_blast(BlastKind kind, Node* scene, bool* cheap);
  std::unique_ptr<MeshNode> make_blast(BlastKind kind, bool cheap);
  void step_blasts(double dt);
  void step_pops(double dt, Node* scene);
  void step_shards(double dt);
  void build_shared();
  std::shared_ptr<Material> muzzle_material(const Color& c);
  std::shared_ptr<Material> beam_spark_material(const Color& c);
  std::shared_ptr<Material> rock_material(const Color& c);
  void finish_muzzle(MeshNode* flash);
  ParticleEmitter* reuse_emitter(std::vector<Weak<Node>>& list, Node* scene, bool steam);
  struct PieceOptions {
    float push = -1.0f, spin = -1.0f, life = -1.0f;  // below zero: the defaults
    bool light = false, persist = false;
  };
  Debris* spawn_debris_piece(Rng& rng, Node* scene, const SlicePiece& piece,
                             const Transform& src, const Vec3& src_scale,
                             const std::shared_ptr<Material>& material, const Vec3& centre,
                             const Vec3& vel, const PieceOptions& opts);
  bool capital_split(Rng& rng, Node* scene, const std::shared_ptr<const Mesh>& mesh,
                     const Transform& src, const Vec3& src_scale,
                     const std::shared_ptr<Material>& material, const Vec3& centre,
                     const Vec3& vel, float bs, const std::optional<FxPalette>& palette);
  void plasma_seam(Debris* section, const Vec3& local, float bs);
  void plasma_core(Rng& rng, Node* scene, const Vec3& centre, float bs);

  std::shared_ptr<SurfaceMaterial> spark_mat_, debris_mat_, hot_debris_mat_, ember_mat_,
      magma_mat_, shard_mat_, streak_mat_, impact_streak_mat_;
  std::shared_ptr<Mesh> box_mesh_, sphere_mesh_, ring_mesh_, blast_quad_;
  std::shared_ptr<const Shader> shockwave_shader_;
  std::shared_ptr<Mesh> muzzle_mesh_, shield_mesh_;
  std::shared_ptr<const Shader> shield_shader_;
  std::shared_ptr<Texture> soft_disc_;
  std::vector<std::shared_ptr<Texture>> fire_tex_;
  std::shared_ptr<Texture> smoke_tex_, ring_tex_;

  std::vector<Weak<MeshNode>> shard_free_;
  std::vector<Shard> flying_;
  std::array<std::vector<Weak<MeshNode>>, BLAST_KINDS> blast_free_;
  std::vector<Blast> blasts_;
  std::vector<Pop> pops_;
  std::vector<Weak<Node>> muzzles_, puffs_, steam_;
  std::vector<Weak<Debris>> debris_free_;
  std::vector<Weak<RocketTrail>> trail_free_;
  std::vector<Weak<ShipExplosion>> explosion_free_;
  ColorCache rock_cache_, muzzle_cache_, beam_spark_cache_;
  struct SliceEntry {
    uint64_t mesh_id = 0;
    int pieces = 0;
    bool axis_mode = false;
    std::vector<SlicePiece> cut;
  };
  std::vector<SliceEntry> slice_cache_;
  size_t slice_oldest_ = 0;  // the entry a new cut replaces once the cache is full
  // Hull flames taken back from freed ships. Never more than burned at once, so no cap.
  std::vector<Weak<ParticleEmitter>> hull_fire_free_;
  Rng seeder_;
  uint32_t pool_serial_ = 0;
  bool built_ = false;
};

}  // namespace vx
