#pragma once
// SpaceBackend: the Bullet world behind a PhysicsSpace, reached through plain types so that no
// Bullet header leaves space_backend.cpp. The space keeps the nodes, the bookkeeping and the
// signals; the backend only translates. Internal to engine/physics.
//
// Objects live in slots: add() gives a slot, remove() frees it, and a freed slot may be given
// out again. Slots are not stable across remove/add, so the space asks for a new one each time.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/math.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/shape.h"

namespace vx {

// A rigid placement plus the scale that the shape takes on.
struct BackendPose {
  Mat3 rotation{1.0f};
  Vec3 origin{0.0f};
  Vec3 scale{1.0f};
};

// What the backend needs to know of an object besides its shape and pose.
struct BackendSettings {
  PhysicsKind kind = PhysicsKind::VOLUME;
  ObjectId owner;
  uint32_t layer = 1;
  uint32_t mask = 1;
  bool detects_others = true;  // volumes
  bool detectable = true;      // volumes
  float mass = 1.0f;           // dynamic bodies from here on
  float gravity_scale = 1.0f;
  float linear_damping = 0.0f;
  float angular_damping = 0.0f;
  bool can_sleep = true;
};

class SpaceBackend {
 public:
  static constexpr uint32_t NO_SLOT = 0xffffffffu;

  // Opaque outside space_backend.cpp.
  struct World;
  struct Record;

  SpaceBackend();
  ~SpaceBackend();
  SpaceBackend(const SpaceBackend&) = delete;
  SpaceBackend& operator=(const SpaceBackend&) = delete;

  // Builds the collision data and puts it in the world; NO_SLOT for an empty shape or one the
  // kind cannot take (a concave mesh on a dynamic body).
  uint32_t add(const BackendSettings& settings, const Shape& shape, const BackendPose& pose,
               const Vec3& linear_velocity, const Vec3& angular_velocity);
  void remove(uint32_t slot);

  void set_pose(uint32_t slot, const BackendPose& pose);
  void set_settings(uint32_t slot, const BackendSettings& settings);
  void set_gravity(const Vec3& g);

  // Dynamic bodies.
  void pose(uint32_t slot, Mat3* rotation, Vec3* origin) const;
  bool is_awake(uint32_t slot) const;
  Vec3 linear_velocity(uint32_t slot) const;
  Vec3 angular_velocity(uint32_t slot) const;
  void set_linear_velocity(uint32_t slot, const Vec3& v);
  void set_angular_velocity(uint32_t slot, const Vec3& w);
  void apply_central_impulse(uint32_t slot, const Vec3& impulse);

  void step(float dt);
  // The pairs in which a detecting volume touches something it detects, in no order.
  void collect_overlaps(std::vector<physics_detail::Overlap>& out) const;
  PhysicsCounters count_step();
  bool cast_ray(const RayQuery& query, ObjectId* collider, Vec3* point, Vec3* normal,
                float* fraction) const;

 private:
  std::unique_ptr<World> world_;
};

}  // namespace vx
