/*
 * Runs one collision world: keeps nodes and backend slots in step, advances the simulation and
 * turns touching pairs into enter and exit signals. Objects are tracked by id and resolved when
 * used, so a freed one is skipped. Moves collect in to_sync_ and reach the backend before a step
 * or a ray query. After the step, poses of awake bodies go back to their nodes, then each volume's
 * new overlaps are compared with its previous list. Signals come last, when the overlap lists are
 * already up to date.
 */
#include "engine/physics/physics_space.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/space_backend.h"
#include "engine/physics/trigger_volume.h"

namespace vx {
namespace {

template <class T>
T* resolve(ObjectId id) {
  return static_cast<T*>(ObjectTable::instance().resolve(id));
}

// Fills the gap with the last element, so order is lost: erasing 3 from {7, 3, 9, 5} leaves {7, 5,
// 9}. An absent id is ignored, which lets leave() try every list.
void erase_id(std::vector<ObjectId>& ids, ObjectId id) {
  auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return;
  *it = ids.back();
  ids.pop_back();
}

// Splits a basis into a rotation and per-axis scale. A mirrored basis keeps its mirror in the
// scale (Bullet takes rotations only), and a collapsed axis is rebuilt from the other two.
Mat3 split_basis(const Mat3& basis, Vec3* scale) {
  Vec3 s(glm::length(basis[0]), glm::length(basis[1]), glm::length(basis[2]));
  Mat3 r = orthonormalized(basis);
  if (s.x < 1e-12f || s.y < 1e-12f || s.z < 1e-12f) r = Mat3(1.0f);
  // Negating both the third column and its scale leaves their product as it was: column (0, 0, 1)
  // with scale 2 becomes (0, 0, -1) with scale -2.
  if (glm::determinant(r) < 0.0f) {
    r[2] = -r[2];
    s.z = -s.z;
  }
  *scale = s;
  return r;
}

BackendSettings settings_of(const PhysicsObject* o) {
  BackendSettings s;
  s.kind = o->kind();
  s.owner = o->id();
  s.layer = o->layer();
  s.mask = o->mask();
  if (o->kind() == PhysicsKind::VOLUME) {
    auto* v = static_cast<const TriggerVolume*>(o);
    s.detects_others = v->detects_others();
    s.detectable = v->is_detectable();
  } else if (o->kind() == PhysicsKind::DYNAMIC_BODY) {
    auto* d = static_cast<const DynamicBody*>(o);
    s.mass = d->mass();
    s.gravity_scale = d->gravity_scale();
    s.linear_damping = d->linear_damping();
    s.angular_damping = d->angular_damping();
    s.can_sleep = d->can_sleep();
  }
  return s;
}

BackendPose pose_of(const PhysicsObject* o) {
  const Transform& g = o->world_transform();
  const Transform& local = o->shape_transform();
  BackendPose p;
  Mat3 r = split_basis(g.basis, &p.scale);
  p.rotation = r * local.basis;
  // The offset goes through the full node transform, scale included: under a node scaled by 2, an
  // offset of 1 m lands 2 m from the node's origin.
  p.origin = g.xform(local.origin);
  return p;
}

// The diff of one volume's sorted overlap list against the pairs found this step.
using physics_detail::Overlap;
using physics_detail::OverlapEvent;

// Walks two lists in ascending id order, like a merge. With current {3, 5} and found {5, 8}, 3
// exits, 5 stays, 8 enters and next becomes {5, 8}. Both inputs must be sorted and free of
// duplicates; next is built in the same order, so the stored list is ready for the following step.
template <class T>
void diff_overlaps(std::vector<Weak<T>>& current, const Overlap* first, const Overlap* last,
                   ObjectId volume, bool of_volumes, std::vector<Weak<T>>& next,
                   std::vector<OverlapEvent>& exits, std::vector<OverlapEvent>& enters) {
  next.clear();
  size_t i = 0;
  const Overlap* j = first;
  while (i < current.size() || j != last) {
    if (j == last || (i < current.size() && current[i].id() < j->other)) {
      exits.push_back({volume, current[i].id(), of_volumes, false});
      ++i;
    } else if (i == current.size() || j->other < current[i].id()) {
      // An object that no longer resolves is neither announced nor stored, so no exit can follow
      // for an enter that was never queued.
      if (T* o = resolve<T>(j->other)) {
        enters.push_back({volume, j->other, of_volumes, true});
        next.push_back(Weak<T>(o));
      }
      ++j;
    } else {
      next.push_back(current[i]);
      ++i;
      ++j;
    }
  }
  current.assign(next.begin(), next.end());
}

}  // namespace

PhysicsSpace::PhysicsSpace(std::string name)
    : Node(std::move(name)), backend_(std::make_unique<SpaceBackend>()) {
  set_physics_priority(STEP_PRIORITY);
  set_frame_enabled(false);
  backend_->set_gravity(gravity_);
}

PhysicsSpace::~PhysicsSpace() {
  // Objects may outlive the space: the tree's own space is a service, freed while scene
  // objects that use it are still about. They are cut loose here, and the backend then frees
  // their collision data.
  for (ObjectId id : members_) {
    PhysicsObject* o = resolve<PhysicsObject>(id);
    if (!o) continue;
    o->slot_ = PhysicsObject::NO_SLOT;
    o->queued_for_sync_ = false;
    o->space_.reset();
  }
  for (ObjectId id : volumes_) {
    if (auto* v = resolve<TriggerVolume>(id)) {
      v->bodies_.clear();
      v->volumes_.clear();
    }
  }
}

PhysicsSpace* PhysicsSpace::find_for(const Node* node) {
  if (!node) return nullptr;
  for (const Node* n = node; n; n = n->parent())
    if (auto* s = dynamic_cast<const PhysicsSpace*>(n)) return const_cast<PhysicsSpace*>(s);
  SceneTree* tree = node->tree();
  if (!tree) return nullptr;
  // Looking up the service before providing one keeps later callers in the same world.
  if (PhysicsSpace* s = tree->svc<PhysicsSpace>()) return s;
  return tree->services().provide<PhysicsSpace>(*tree, std::make_unique<PhysicsSpace>(),
                                                "PhysicsSpace");
}

void PhysicsSpace::set_gravity(const Vec3& g) {
  gravity_ = g;
  backend_->set_gravity(g);
}

void PhysicsSpace::join(PhysicsObject* o) {
  // Joining twice would list the id twice and leave the first slot without an owner. Membership of
  // another space is not undone here, so the object must have left it first.
  if (o->space_.get() == this) return;
  o->space_ = Weak<PhysicsSpace>(this);
  members_.push_back(o->id());
  if (o->kind() == PhysicsKind::VOLUME) volumes_.push_back(o->id());
  if (o->kind() == PhysicsKind::DYNAMIC_BODY) dynamics_.push_back(o->id());
  add_to_backend(o);
}

void PhysicsSpace::add_to_backend(PhysicsObject* o) {
  Vec3 lv(0.0f), av(0.0f);
  if (o->kind() == PhysicsKind::DYNAMIC_BODY) {
    auto* d = static_cast<DynamicBody*>(o);
    lv = d->linear_velocity_;
    av = d->angular_velocity_;
  }
  o->slot_ = backend_->add(settings_of(o), o->shape(), pose_of(o), lv, av);
  o->queued_for_sync_ = false;
}

// Reads the velocities before the slot is removed, since they cannot be fetched afterwards.
// announce_exits is false when ~PhysicsObject() calls this; the DynamicBody or TriggerVolume part
// no longer exists then and must not be reached through a cast.
void PhysicsSpace::leave(PhysicsObject* o, bool announce_exits) {
  if (o->slot_ != PhysicsObject::NO_SLOT) {
    // A body that leaves keeps its velocity for the next space it joins (move_to).
    if (announce_exits && o->kind() == PhysicsKind::DYNAMIC_BODY) {
      auto* d = static_cast<DynamicBody*>(o);
      d->linear_velocity_ = backend_->linear_velocity(o->slot_);
      d->angular_velocity_ = backend_->angular_velocity(o->slot_);
    }
    backend_->remove(o->slot_);
    o->slot_ = PhysicsObject::NO_SLOT;
  }
  ObjectId id = o->id();
  erase_id(members_, id);
  erase_id(volumes_, id);
  erase_id(dynamics_, id);
  erase_id(to_sync_, id);
  forget_overlaps_of(o, announce_exits);
  // From the destructor the volume part is gone already; its lists go with it.
  if (announce_exits && o->kind() == PhysicsKind::VOLUME) {
    auto* v = static_cast<TriggerVolume*>(o);
    v->bodies_.clear();
    v->volumes_.clear();
  }
  o->queued_for_sync_ = false;
  o->space_.reset();
}

void PhysicsSpace::forget_overlaps_of(PhysicsObject* o, bool announce_exits) {
  ObjectId id = o->id();
  bool is_volume = o->kind() == PhysicsKind::VOLUME;
  for (ObjectId vid : volumes_) {
    auto* v = resolve<TriggerVolume>(vid);
    if (!v) continue;
    bool found = false;
    if (is_volume) {
      auto it = std::find_if(v->volumes_.begin(), v->volumes_.end(),
                             [&](const Weak<TriggerVolume>& w) { return w.id() == id; });
      // Erasing in place, rather than swapping in the last element, keeps the list in the id order
      // diff_overlaps() relies on.
      if ((found = it != v->volumes_.end())) v->volumes_.erase(it);
    } else {
      auto it = std::find_if(v->bodies_.begin(), v->bodies_.end(),
                             [&](const Weak<PhysicsBody>& w) { return w.id() == id; });
      if ((found = it != v->bodies_.end())) v->bodies_.erase(it);
    }
    // If the object rejoins before the next step and still touches the volume, the overlap counts
    // as new, so listeners get this exit and then an enter.
    if (found && announce_exits) pending_exits_.push_back({vid, id, is_volume, false});
  }
}

void PhysicsSpace::queue_sync(PhysicsObject* o) {
  if (o->queued_for_sync_) return;
  o->queued_for_sync_ = true;
  to_sync_.push_back(o->id());
}

// Saves the live velocities so that add_to_backend() hands them to the new slot: a body moving at
// 3 m/s goes on at 3 m/s. Overlap lists hold ids, not slots, and are left alone, so an object
// still touching after the change gets no exit or enter.
void PhysicsSpace::rebuild(PhysicsObject* o) {
  if (o->slot_ != PhysicsObject::NO_SLOT) {
    if (o->kind() == PhysicsKind::DYNAMIC_BODY) {
      auto* d = static_cast<DynamicBody*>(o);
      d->linear_velocity_ = backend_->linear_velocity(o->slot_);
      d->angular_velocity_ = backend_->angular_velocity(o->slot_);
    }
    backend_->remove(o->slot_);
    o->slot_ = PhysicsObject::NO_SLOT;
  }
  erase_id(to_sync_, o->id());
  add_to_backend(o);
}

void PhysicsSpace::settings_changed(PhysicsObject* o) {
  if (o->slot_ != PhysicsObject::NO_SLOT) backend_->set_settings(o->slot_, settings_of(o));
}

void PhysicsSpace::sync_moved() {
  for (size_t i = 0; i < to_sync_.size(); ++i) {
    auto* o = resolve<PhysicsObject>(to_sync_[i]);
    if (!o || o->space_.get() != this) continue;
    o->queued_for_sync_ = false;
    if (o->slot_ != PhysicsObject::NO_SLOT) backend_->set_pose(o->slot_, pose_of(o));
  }
  to_sync_.clear();
}

void PhysicsSpace::write_back() {
  for (ObjectId id : dynamics_) {
    auto* d = resolve<DynamicBody>(id);
    if (!d || d->slot_ == PhysicsObject::NO_SLOT || !backend_->is_awake(d->slot_)) continue;
    Mat3 rotation;
    Vec3 origin;
    backend_->pose(d->slot_, &rotation, &origin);
    // Undo the shape's placement on the node and keep the node's own scale.
    const Transform& local = d->shape_transform();
    Vec3 scale;
    split_basis(d->world_transform().basis, &scale);
    // pose_of() composes the rotation as node * local, so multiplying by the inverse of local
    // gives the node's rotation back; local is orthonormal, so its transpose is that inverse.
    Mat3 node_rotation = rotation * glm::transpose(local.basis);
    Mat3 basis(node_rotation[0] * scale.x, node_rotation[1] * scale.y, node_rotation[2] * scale.z);
    // With no rotation, a scale of 2 and a shape offset of (0, 1, 0), a body at height 5 puts its
    // node at 5 - 2 = 3.
    Transform g(basis, origin - basis * local.origin);
    d->writing_back_ = true;
    d->set_world_transform(g);
    d->writing_back_ = false;
    // The node took no notice of this move; reading its transform clears its stale mark, so
    // that a move of anything above it later is passed on to it (world_node.h).
    d->world_transform();
  }
}

void PhysicsSpace::update_overlaps() {
  backend_->collect_overlaps(overlaps_);
  // Exits of objects that left since the last step go first.
  exits_.assign(pending_exits_.begin(), pending_exits_.end());
  pending_exits_.clear();
  enters_.clear();
  // Groups the pairs by volume with bodies ahead of volumes, as the range search and
  // diff_overlaps() need, and brings duplicates together for std::unique. For volume 4 the order
  // could be body 7, body 9, volume 2.
  auto order = [](const Overlap& a, const Overlap& b) {
    if (a.volume != b.volume) return a.volume < b.volume;
    if (a.other_is_volume != b.other_is_volume) return !a.other_is_volume;
    return a.other < b.other;
  };
  std::sort(overlaps_.begin(), overlaps_.end(), order);
  overlaps_.erase(std::unique(overlaps_.begin(), overlaps_.end(),
                              [](const Overlap& a, const Overlap& b) {
                                return a.volume == b.volume && a.other == b.other;
                              }),
                  overlaps_.end());
  for (ObjectId vid : volumes_) {
    auto* v = resolve<TriggerVolume>(vid);
    if (!v) continue;
    // The pairs of vid fill [lo, hi): bodies up to mid, volumes from there on.
    auto lo = std::lower_bound(overlaps_.begin(), overlaps_.end(), vid,
                               [](const Overlap& o, ObjectId id) { return o.volume < id; });
    auto mid = lo;
    while (mid != overlaps_.end() && mid->volume == vid && !mid->other_is_volume) ++mid;
    auto hi = mid;
    while (hi != overlaps_.end() && hi->volume == vid) ++hi;
    if (v->bodies_.empty() && v->volumes_.empty() && lo == hi) continue;
    const Overlap* base = overlaps_.data();
    diff_overlaps(v->bodies_, base + (lo - overlaps_.begin()), base + (mid - overlaps_.begin()),
                  vid, false, next_bodies_, exits_, enters_);
    diff_overlaps(v->volumes_, base + (mid - overlaps_.begin()), base + (hi - overlaps_.begin()),
                  vid, true, next_volumes_, exits_, enters_);
  }
}

void PhysicsSpace::emit_events() {
  // All exits, then all enters. Listeners may change anything, even leave or free the
  // objects: every event resolves its objects afresh and skips what is gone, and objects that
  // leave now queue their exits for the next step.
  for (const std::vector<OverlapEvent>* list : {&exits_, &enters_}) {
    for (size_t i = 0; i < list->size(); ++i) {
      const OverlapEvent e = (*list)[i];
      auto* v = resolve<TriggerVolume>(e.volume);
      if (!v || v->space_.get() != this) continue;
      auto* other = resolve<PhysicsObject>(e.other);
      if (!other) continue;
      // An exit is still delivered when the other object has left the space, which is how pending
      // exits reach listeners; an enter is dropped if an earlier listener has already taken the
      // object out.
      if (e.entered && other->space_.get() != this) continue;
      if (e.other_is_volume) {
        auto* ov = static_cast<TriggerVolume*>(other);
        (e.entered ? v->volume_entered : v->volume_exited).emit(ov);
      } else {
        auto* ob = static_cast<PhysicsBody*>(other);
        (e.entered ? v->body_entered : v->body_exited).emit(ob);
      }
    }
  }
  exits_.clear();
  enters_.clear();
}

// The order matters: moved nodes go in before the step so that it runs on their new poses, and
// poses come back before the signals so that listeners read nodes where the step left them.
void PhysicsSpace::on_physics_step(double dt) {
  sync_moved();
  backend_->step(float(dt));
  write_back();
  counters_ = backend_->count_step();
  update_overlaps();
  emit_events();
}

RayHit PhysicsSpace::cast_ray(const RayQuery& query) {
  if (!to_sync_.empty()) sync_moved();
  RayHit hit;
  ObjectId id;
  if (!backend_->cast_ray(query, &id, &hit.point, &hit.normal, &hit.fraction)) return hit;
  hit.hit = true;
  hit.collider = Weak<PhysicsObject>(resolve<PhysicsObject>(id));
  return hit;
}

}  // namespace vx
