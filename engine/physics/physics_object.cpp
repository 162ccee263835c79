/*
 * Forwards changes of shape, placement, layers and transform to the space the object has joined.
 * Attaching joins a space and detaching leaves it; in between, a new shape rebuilds the collision
 * data, a move is queued, and a setting is sent at once. Outside a space the setters just store
 * values, which join() reads later.
 */
#include "engine/physics/physics_object.h"

#include <cstdio>

#include "engine/physics/physics_space.h"

namespace vx {

PhysicsObject::PhysicsObject(std::string name, PhysicsKind kind)
    : WorldNode(std::move(name)), kind_(kind) {}

PhysicsObject::~PhysicsObject() {
  // Reached while the tree tears down with this object still in it; the subclass is gone by
  // now, so nobody is told (see trigger_volume.h).
  if (PhysicsSpace* s = space_.get()) s->leave(this, false);
}

bool PhysicsObject::set_shape(Shape shape) {
  if (kind_ == PhysicsKind::DYNAMIC_BODY && shape.kind() == ShapeKind::TRIANGLE_MESH) {
    std::fprintf(stderr,
                 "DynamicBody '%s': a concave triangle mesh cannot move; shape not changed\n",
                 name().c_str());
    return false;
  }
  shape_ = std::move(shape);
  if (PhysicsSpace* s = space()) s->rebuild(this);
  return true;
}

void PhysicsObject::set_shape_transform(const Transform& t) {
  // Keeping this basis a pure rotation lets PhysicsSpace::write_back() invert it with a transpose.
  shape_transform_ = Transform(orthonormalized(t.basis), t.origin);
  if (PhysicsSpace* s = space()) s->queue_sync(this);
}

void PhysicsObject::set_layer(uint32_t layer) {
  if (layer == layer_) return;
  layer_ = layer;
  settings_changed();
}

void PhysicsObject::set_mask(uint32_t mask) {
  if (mask == mask_) return;
  mask_ = mask;
  settings_changed();
}

PhysicsSpace* PhysicsObject::space() const { return space_.get(); }

void PhysicsObject::settings_changed() {
  if (PhysicsSpace* s = space()) s->settings_changed(this);
}

void PhysicsObject::on_attach() {
  if (PhysicsSpace* s = PhysicsSpace::find_for(this)) s->join(this);
}

void PhysicsObject::on_detach() {
  if (PhysicsSpace* s = space()) s->leave(this, true);
}

void PhysicsObject::on_transform_changed() {
  // A pose the space itself writes back must not be queued, or it would return as a teleport
  // before the next step.
  if (writing_back_ || queued_for_sync_) return;
  if (PhysicsSpace* s = space()) s->queue_sync(this);
}

}  // namespace vx
