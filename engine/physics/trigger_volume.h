#pragma once
// TriggerVolume: a shape that notices what overlaps it and pushes nothing. Projectiles find
// the capital parts they fly into this way; ships and parts are volumes that rays and other
// volumes find by their layers.
//
// Detection (see physics_object.h for the layer rule): a volume that detects others keeps the
// list of bodies and volumes overlapping it, updated once per physics step after the space
// steps, and emits the signals below for each change. An overlap means the shapes touch or
// cross (Bullet contact points at distance <= 0).
//
// Signals, emitted by the space after each step, exits before enters. The pointer is valid
// during the call only: keep a Weak. An object that leaves the space (removed from the tree)
// drops out of every overlap list at once and its exit is signalled after the next step if it
// still exists then; an object that is freed drops out without an exit signal.
#include <vector>

#include "engine/core/signal.h"
#include "engine/physics/physics_object.h"

namespace vx {

class PhysicsBody;

class TriggerVolume : public PhysicsObject {
 public:
  explicit TriggerVolume(std::string name = "TriggerVolume");

  // Whether this volume looks for others (default on).
  bool detects_others() const { return detects_others_; }
  void set_detects_others(bool on);
  // Whether other volumes can find this one (default on). Rays ignore this flag.
  bool is_detectable() const { return detectable_; }
  void set_detectable(bool on);

  // Current overlaps, as of the last step, each sorted by object id. Entries of objects freed
  // since then resolve to null.
  const std::vector<Weak<PhysicsBody>>& overlapping_bodies() const { return bodies_; }
  const std::vector<Weak<TriggerVolume>>& overlapping_volumes() const { return volumes_; }
  bool overlaps(const PhysicsObject* other) const;

  Signal<PhysicsBody*> body_entered;
  Signal<PhysicsBody*> body_exited;
  Signal<TriggerVolume*> volume_entered;
  Signal<TriggerVolume*> volume_exited;

 private:
  friend class PhysicsSpace;
  bool detects_others_ = true;
  bool detectable_ = true;
  std::vector<Weak<PhysicsBody>> bodies_;
  std::vector<Weak<TriggerVolume>> volumes_;
};

}  // namespace vx
