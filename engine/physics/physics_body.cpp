/*
 * Holds the settings and velocities of dynamic bodies and passes changes on to the space the body
 * is in. Settings are stored first and then sent through settings_changed(). Velocities have two
 * homes: the backend while the body has a slot, the members otherwise.
 */
#include "engine/physics/physics_body.h"

#include <cmath>
#include <cstdio>

#include "engine/physics/physics_space.h"
#include "engine/physics/space_backend.h"

namespace vx {

StaticBody::StaticBody(std::string name)
    : PhysicsBody(std::move(name), PhysicsKind::STATIC_BODY) {}

DynamicBody::DynamicBody(std::string name)
    : PhysicsBody(std::move(name), PhysicsKind::DYNAMIC_BODY) {}

void DynamicBody::set_mass(float kg) {
  // Writing the test as !(kg > 0) also catches NaN, which fails the comparison; positive infinity
  // needs the isfinite check. The mass therefore stays a positive divisor for
  // apply_central_impulse().
  if (!(kg > 0.0f) || !std::isfinite(kg)) {
    std::fprintf(stderr, "DynamicBody '%s': mass %g refused, keeping %g\n", name().c_str(),
                 double(kg), double(mass_));
    return;
  }
  mass_ = kg;
  settings_changed();
}

void DynamicBody::set_gravity_scale(float scale) {
  gravity_scale_ = std::isfinite(scale) ? scale : 0.0f;
  settings_changed();
}

void DynamicBody::set_linear_damping(float d) {
  linear_damping_ = std::isfinite(d) ? d : 0.0f;
  settings_changed();
}

void DynamicBody::set_angular_damping(float d) {
  angular_damping_ = std::isfinite(d) ? d : 0.0f;
  settings_changed();
}

void DynamicBody::set_can_sleep(bool on) {
  if (on == can_sleep_) return;
  can_sleep_ = on;
  settings_changed();
}

Vec3 DynamicBody::linear_velocity() const {
  PhysicsSpace* s = space();
  return s && slot() != NO_SLOT ? s->backend().linear_velocity(slot()) : linear_velocity_;
}

void DynamicBody::set_linear_velocity(const Vec3& v) {
  // The member goes stale as the simulation runs; PhysicsSpace refreshes it from the backend when
  // the body detaches or gets a new shape.
  linear_velocity_ = v;
  if (PhysicsSpace* s = space(); s && slot() != NO_SLOT) s->backend().set_linear_velocity(slot(), v);
}

Vec3 DynamicBody::angular_velocity() const {
  PhysicsSpace* s = space();
  return s && slot() != NO_SLOT ? s->backend().angular_velocity(slot()) : angular_velocity_;
}

void DynamicBody::set_angular_velocity(const Vec3& w) {
  angular_velocity_ = w;
  if (PhysicsSpace* s = space(); s && slot() != NO_SLOT)
    s->backend().set_angular_velocity(slot(), w);
}

// Without a slot the stored velocity is changed directly: 10 N s on 2 kg adds 5 m/s.
void DynamicBody::apply_central_impulse(const Vec3& impulse) {
  PhysicsSpace* s = space();
  if (s && slot() != NO_SLOT)
    s->backend().apply_central_impulse(slot(), impulse);
  else
    linear_velocity_ += impulse / mass_;
}

bool DynamicBody::is_sleeping() const {
  PhysicsSpace* s = space();
  return s && slot() != NO_SLOT && !s->backend().is_awake(slot());
}

}  // namespace vx
