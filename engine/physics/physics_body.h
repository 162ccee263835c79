#pragma once
// Bodies: objects that collide. StaticBody never moves by itself (the game may carry it, as a
// ship carries its hull body); DynamicBody is moved by the simulation: mass, gravity, damping,
// impulses, and sleep when it comes to rest.
//
// Units: metres, seconds, kilograms; velocities in m/s and rad/s in world axes; impulses in
// newton-seconds. Damping is the fraction of velocity lost per second (0 none, 1 all; Bullet
// clamps to 0..1).
//
// Sleep: a dynamic body whose speed stays under 0.8 m/s and whose spin stays under 1 rad/s for
// 2 seconds (together with every body it touches) falls asleep: it stops moving and costs
// nothing until something wakes it. Impulses, setting a velocity and being teleported wake it.
#include "engine/physics/physics_object.h"

namespace vx {

class PhysicsBody : public PhysicsObject {
 protected:
  using PhysicsObject::PhysicsObject;
};

class StaticBody : public PhysicsBody {
 public:
  explicit StaticBody(std::string name = "StaticBody");
};

class DynamicBody : public PhysicsBody {
 public:
  explicit DynamicBody(std::string name = "DynamicBody");

  float mass() const { return mass_; }
  void set_mass(float kg);  // values <= 0 or non-finite are refused (the mass stays)
  // Multiplies the space's gravity for this body (0: none).
  float gravity_scale() const { return gravity_scale_; }
  void set_gravity_scale(float scale);
  float linear_damping() const { return linear_damping_; }
  void set_linear_damping(float d);
  float angular_damping() const { return angular_damping_; }
  void set_angular_damping(float d);

  Vec3 linear_velocity() const;
  void set_linear_velocity(const Vec3& v);
  Vec3 angular_velocity() const;
  void set_angular_velocity(const Vec3& w);
  // An impulse through the centre of mass (N s): changes the velocity by impulse / mass.
  void apply_central_impulse(const Vec3& impulse);

  // Whether the body may fall asleep (default yes).
  bool can_sleep() const { return can_sleep_; }
  void set_can_sleep(bool on);
  bool is_sleeping() const;

 private:
  friend class PhysicsSpace;
  float mass_ = 1.0f;
  float gravity_scale_ = 1.0f;
  float linear_damping_ = 0.0f;
  float angular_damping_ = 0.0f;
  bool can_sleep_ = true;
  // Kept here while the body has no collision data in a space (and handed over when it gets
  // some), so settings made before the body enters a tree hold.
  Vec3 linear_velocity_{0.0f};
  Vec3 angular_velocity_{0.0f};
};

}  // namespace vx
