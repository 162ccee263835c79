#pragma once
// BoltField: the scene's batched gun bolts, one 3D node "Bolts" per scene, made by the
// projectile service on the first gun shot of a scene. Each physics step it sweeps every
// bolt along its path and tests fighters, rocks, torpedoes and capital parts, then draws every
// bolt in one instanced batch.
//
// Why arrays and not nodes: gun bolts are by far the most numerous shots, and a node per bolt
// would cost a tree entry, a transform and a step call each. Live bolts sit in slots
// .count-1 of parallel arrays; slots beyond count are spare and overwritten before the
// arrays grow (they never shrink). A spent bolt takes the last live bolt into its slot, and
// that bolt is processed next in the same step, so every bolt is stepped exactly once.
//
// Hits filter on the bolt's launch faction (a bolt keeps its side when its shooter is freed);
// blasts and hit counting look at the shooter's current side.
// Fighters are met in one batched pass per step over every bolt, the same law with or without
// the native library (native/batch_laws.h), so both give the same hits.
// Per step: no allocation after warm-up. The other candidate lists come from the registry's
// per-step grids; rays are cast only for bolts near a capital.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world_node.h"
#include "engine/render/mesh_node.h"
#include "native/batch_laws.h"
#include "src/combat/fighter_pack.h"

namespace vx {

class AsteroidBody;
class CombatShip;
class NativeMathApi;
class PhysicsSpace;
class Registry;
struct WeaponData;

// Developer switches from the user arguments ("boltskip=fight|ast|cap|dormant|all"), read by
// the first field of the run and kept for the rest of it (BoltField::skip).
struct BoltSkips {
  bool fighters = false;  // bolts pass through fighters
  bool rocks = false;     // ... through live rocks
  bool capitals = false;  // ... through capital parts
  bool dormant = false;   // ... through the dormant rocks of the field
  // Whether the arguments were read; tests assign `{}` to read them again.
  bool args_read = false;
};

class BoltField : public WorldNode {
 public:
  // Within this radius (grown by the bolt's margin) a bolt meets a torpedo.
  static constexpr float TORP_HIT_R = 2.6f;  // m
  // Developer switches from the user arguments (BoltSkips above).
  static inline BoltSkips skip;

  explicit BoltField(std::string name = "Bolts");
  ~BoltField() override;

  // One bolt of weapon w from xform's origin along its -Z, with the shooter's velocity
  // (inherit_vel, m/s) added; the shooter may be null.
  void add(const WeaponData* w, CombatShip* shooter, const Transform& xform,
           const Vec3& inherit_vel);
  // A copy of the live bolts' positions (developer overlays).
  std::vector<Vec3> active_snapshot() const;

  // The instance transform of one bolt: the capsule (radius 1, height 10 along Y) laid along
  // the velocity, r across and 2 x hlen long, at pos.
  static Transform instance_xform(const Vec3& pos, const Vec3& vel, float r, float hlen);

  int count = 0;  // live bolts
  int _cap = 0;   // instances of the batch

  std::vector<Vec3> _pos;     // m
  std::vector<Vec3> _vel;     // m/s, fixed at launch
  std::vector<Vec3> _born;    // launch point, for the range limit
  std::vector<float> _life;   // seconds left
  std::vector<float> _rad;    // drawn radius, m
  std::vector<float> _hlen;   // drawn half length, m
  std::vector<int> _faction;  // the shooter's Faction value at launch, -1 without one
  std::vector<const WeaponData*> _w;
  std::vector<Weak<CombatShip>> _shooter;

  // Whether the last step's batched fighter pass ran (the extension's or the compiled one;
  // the per-bolt fighter test is skipped for that step when it did).
  bool fighter_pass_ran = false;

  InstancedMesh* batch() const { return batch_.get(); }
  // For tests and benchmarks: a given instance instead of the registered extension (null: none).
  void set_native(std::unique_ptr<NativeMathApi> native);
  bool has_native() const { return native_ != nullptr; }

  void on_attach() override;
  void on_physics_step(double dt) override;
  // The step itself, for tests and benchmarks that drive it directly.
  void step(float dt);

 private:
  struct CapitalSnap {
    Vec3 pos;
    float radius;
  };
  // One bolt's context for this step.
  struct Sweep {
    int i;
    Vec3 p, s;
    float m;
    float dt;
    const WeaponData* w;
    CombatShip* shooter;  // null when gone
    int faction;          // at launch
  };

  static void read_args(const Node* from);
  void build_batch();
  void write_batch();
  void remove(int i);
  // The batched fighter pass: every bolt against every fighter in one call (the extension's,
  // or the same law compiled into the game), the hits dealt in slot order and the rest packed
  // to the front. Answers whether it ran (no fighter: it did not, and the per-bolt test runs
  // instead and finds none).
  bool fighter_pass(Registry* reg, float dt);

  // Hit tests, each true when it spent the bolt.
  bool test_fighters(Registry* reg, const Sweep& b, bool friends);
  bool test_rocks(Registry* reg, const Sweep& b);
  bool test_torpedoes(const Sweep& b);
  bool test_capital_parts(const Sweep& b);
  void fighter_hit(Registry* reg, CombatShip* target, const Vec3& contact, const Sweep& b);

  std::unique_ptr<NativeMathApi> native_;
  // The batch pass's scratch, reused every step.
  std::vector<float> n_pos_, n_vel_, n_margin_, n_out_;
  std::vector<int> n_fac_;
  std::vector<uint8_t> gone_;  // fighters killed earlier in this step's walk
  FighterPack fighters_;
  batch::Scratch scratch_;
  Weak<InstancedMesh> batch_;
  std::vector<CapitalSnap> capitals_;  // this step's snapshot, reused
  PhysicsSpace* space_ = nullptr;      // for this step only
};

// Swept test of a bolt's path p + v t, t in [0, 1] (v relative to the target), against a box
// of half extents half + m centred at centre, in the box's frame; t of entry (0 from inside)
// or a negative number on a miss.
float bolt_sweep_box(const Vec3& p, const Vec3& v, const Vec3& centre, const Vec3& half, float m);
// The closest approach of p + v t, t in [0, 1], to the origin-relative offset r = p - centre:
// t of that point when within reach, else negative.
float bolt_sweep_sphere(const Vec3& r, const Vec3& v, float reach);

}  // namespace vx
