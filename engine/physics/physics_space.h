#pragma once
// PhysicsSpace: one simulated world. Bodies and volumes in it collide, overlap and answer ray
// queries together; objects in different spaces never meet.
//
// Which space an object joins: the nearest PhysicsSpace above it in the tree, else the tree's
// own space, a service named "PhysicsSpace" under the root that find_for makes on first need.
// So a game has one world per tree unless a scene puts a PhysicsSpace above a subtree of its
// own (a preview or an off-screen view that must not touch the mission).
//
// Stepping: the space steps on the tree's physics step, at physics priority STEP_PRIORITY, so
// nodes with lower priorities (the default 0 included) have moved their ships and volumes
// before it runs. Each step it
//   1. carries moved nodes' transforms into the simulation,
//   2. advances the simulation by the step time (one Bullet step, no sub-steps),
//   3. writes the poses of awake dynamic bodies back to their nodes,
//   4. counts the step (counters()),
//   5. updates every detecting volume's overlaps and emits their signals.
// It pauses with the tree like any pausable node.
//
// Ray queries see the objects where their nodes are now (moved objects are carried in first)
// and allocate nothing. The closest hit wins. Boxes, spheres, capsules and hulls are met
// exactly where their shapes are; a ray that starts inside one of them does not hit it (it
// is on its way out). Triangle meshes are met from either side.
//
// What it does not do: continuous collision, joints, contact signals between bodies, queries
// other than rays; and threads: all of it belongs to the main thread.
#include <memory>
#include <span>
#include <vector>

#include "engine/core/node.h"
#include "engine/math/math.h"
#include "engine/physics/physics_layers.h"

namespace vx {

class PhysicsObject;
class PhysicsBody;
class TriggerVolume;
class SpaceBackend;

namespace physics_detail {
// One touching pair found by a detecting volume in the last step.
struct Overlap {
  ObjectId volume;
  ObjectId other;
  bool other_is_volume;
};
// One overlap that began or ended, waiting to be signalled.
struct OverlapEvent {
  ObjectId volume;
  ObjectId other;
  bool other_is_volume;
  bool entered;
};
}  // namespace physics_detail

struct RayQuery {
  Vec3 from{0.0f};
  Vec3 to{0.0f};
  uint32_t mask = LAYERS_ALL;  // objects whose layer shares a bit with it
  bool hit_bodies = true;
  bool hit_volumes = false;
  std::span<const ObjectId> exclude = {};  // objects the ray passes through
};

struct RayHit {
  bool hit = false;
  Weak<PhysicsObject> collider;
  Vec3 point{0.0f};   // world space
  Vec3 normal{0.0f};  // unit, world space, facing the ray's start
  float fraction = 1.0f;  // where along from..to: point = from + (to - from) * fraction
  explicit operator bool() const { return hit; }
};

// What the last step did, for the performance report. Exact meanings (as Bullet counts them):
//   active_objects:  dynamic bodies awake after the step (Bullet activation state not
//                    ISLAND_SLEEPING); static bodies and volumes never count.
//   collision_pairs: pairs of bodies with at least one contact point after the step (a
//                    persistent manifold holding points; Bullet keeps a point while the shapes
//                    are within 0.02 m) of which at least one is awake, since pairs of
//                    sleepers are not tested. Volume overlaps are not collisions.
//   islands:         simulation islands holding an awake dynamic body. Bullet joins two
//                    dynamic bodies into one island while their bounding boxes (grown by the
//                    0.02 m contact margin and the step's motion) overlap and their layers let
//                    them collide, and through chains of such pairs; static bodies and volumes
//                    join nothing, so a lone awake body is one island.
struct PhysicsCounters {
  int active_objects = 0;
  int collision_pairs = 0;
  int islands = 0;
};

class PhysicsSpace : public Node {
 public:
  static constexpr int STEP_PRIORITY = 1000;
  static inline const Vec3 DEFAULT_GRAVITY{0.0f, -9.8f, 0.0f};

  explicit PhysicsSpace(std::string name = "PhysicsSpace");
  ~PhysicsSpace() override;

  // The space an object under node belongs in: the nearest PhysicsSpace above node (node
  // itself included), else the tree's own, made on first need. Null outside a tree.
  static PhysicsSpace* find_for(const Node* node);

  Vec3 gravity() const { return gravity_; }
  void set_gravity(const Vec3& g);  // m/s^2

  RayHit cast_ray(const RayQuery& query);

  const PhysicsCounters& counters() const { return counters_; }
  size_t object_count() const { return members_.size(); }

  void on_physics_step(double dt) override;

 private:
  friend class PhysicsObject;
  friend class TriggerVolume;
  friend class DynamicBody;

  // Called by the objects.
  void join(PhysicsObject* object);
  void leave(PhysicsObject* object, bool announce_exits);
  void queue_sync(PhysicsObject* object);
  void rebuild(PhysicsObject* object);  // new shape: collision data made again
  void settings_changed(PhysicsObject* object);
  SpaceBackend& backend() { return *backend_; }

  void sync_moved();
  void add_to_backend(PhysicsObject* object);
  void write_back();
  void update_overlaps();
  void emit_events();
  void forget_overlaps_of(PhysicsObject* object, bool announce_exits);

  std::unique_ptr<SpaceBackend> backend_;
  Vec3 gravity_ = DEFAULT_GRAVITY;
  PhysicsCounters counters_;
  std::vector<ObjectId> members_;
  std::vector<ObjectId> volumes_;   // every volume in the space, detecting or not
  std::vector<ObjectId> dynamics_;  // dynamic bodies, for writing poses back
  std::vector<ObjectId> to_sync_;   // objects moved since they were last carried in
  // Scratch of one step, kept to reuse its storage.
  std::vector<physics_detail::Overlap> overlaps_;
  std::vector<physics_detail::OverlapEvent> exits_;
  std::vector<physics_detail::OverlapEvent> enters_;
  std::vector<Weak<PhysicsBody>> next_bodies_;
  std::vector<Weak<TriggerVolume>> next_volumes_;
  // Exits of objects that left the space between steps, signalled after the next step.
  std::vector<physics_detail::OverlapEvent> pending_exits_;
};

}  // namespace vx
