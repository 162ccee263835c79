#include "engine/physics/space_backend.h"

#include "engine/physics/ray_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btConvexHullComputer.h>
#include <btBulletDynamicsCommon.h>

static_assert(sizeof(btScalar) == sizeof(float),
              "single-precision Bullet only: meshes and hulls hand it our float arrays");

namespace vx {
namespace {

btVector3 to_bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Vec3 from_bt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }

// glm stores columns (m[column][row]); btMatrix3x3 is built from rows.
btMatrix3x3 to_bt(const Mat3& m) {
  return btMatrix3x3(m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2],
                     m[2][2]);
}
Mat3 from_bt(const btMatrix3x3& b) {
  Mat3 m;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m[c][r] = b[r][c];
  return m;
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Bullet pads convex shapes with a collision margin. Hulls are shrunk by it first, so that the
// padded surface lands on the given points again (within the rounding of the corners) and a
// ray meets a hull face where the points put it.
constexpr float HULL_MARGIN = 0.04f;
// The shrink may take at most this share of the hull's inner radius, so thin hulls keep a shape.
constexpr float HULL_SHRINK_CLAMP = 0.25f;

bool volume_sees(const BackendSettings& volume, const BackendSettings& other) {
  if (!volume.detects_others || (volume.mask & other.layer) == 0) return false;
  return other.kind != PhysicsKind::VOLUME || other.detectable;
}

bool bodies_collide(const BackendSettings& a, const BackendSettings& b) {
  // Two bodies that cannot move never need a pair.
  if (a.kind != PhysicsKind::DYNAMIC_BODY && b.kind != PhysicsKind::DYNAMIC_BODY) return false;
  return (a.mask & b.layer) != 0 && (b.mask & a.layer) != 0;
}

bool wants_pair(const BackendSettings& a, const BackendSettings& b) {
  bool av = a.kind == PhysicsKind::VOLUME, bv = b.kind == PhysicsKind::VOLUME;
  if (av || bv) return (av && volume_sees(a, b)) || (bv && volume_sees(b, a));
  return bodies_collide(a, b);
}

}  // namespace

struct SpaceBackend::Record {
  BackendSettings settings;
  Vec3 scale{1.0f};
  ShapeKind shape_kind = ShapeKind::NONE;
  // Hulls: the face planes of the hull as given (unscaled), for exact ray tests.
  std::vector<Vec4> planes;
  // Meshes: the shape keeps the triangle corners alive, Bullet reads them in place.
  Shape shape_desc;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> mesh_arrays;
  std::unique_ptr<btBvhTriangleMeshShape> mesh_tree;
  std::unique_ptr<btCollisionShape> shape;
  // Declared last so it goes first: the object refers to its shape.
  std::unique_ptr<btCollisionObject> object;
  btRigidBody* body = nullptr;  // the object, for bodies
  // Whether no object now in the world could pair with this one, as of the world's census
  // version alone_version.
  uint32_t alone_version = 0;
  bool alone = false;
  bool is_dynamic() const { return settings.kind == PhysicsKind::DYNAMIC_BODY; }
  bool is_volume() const { return settings.kind == PhysicsKind::VOLUME; }
};

namespace {
const SpaceBackend::Record* record_of(const btCollisionObject* o) {
  return o ? static_cast<const SpaceBackend::Record*>(o->getUserPointer()) : nullptr;
}
}  // namespace

namespace {

// The settings that decide pairing, and how many objects in the world have them. A battle has
// a handful of such kinds (hull bodies, shots, rocks, capital parts), so the list stays short.
struct PairingKind {
  BackendSettings settings;
  int count = 0;
};

bool same_pairing(const BackendSettings& a, const BackendSettings& b) {
  return a.kind == b.kind && a.layer == b.layer && a.mask == b.mask &&
         a.detects_others == b.detects_others && a.detectable == b.detectable;
}

// Which pairing kinds are in the world. An object that no kind present can pair with needs no
// search for partners when it moves: every candidate the search met would be refused. Hull
// bodies that only rays look for, and shots with no capital part about, are such objects,
// and in a fighter battle they are nearly all of them.
class PairingCensus {
 public:
  void add(const BackendSettings& s) {
    ++version_;
    for (PairingKind& k : kinds_)
      if (same_pairing(k.settings, s)) {
        ++k.count;
        return;
      }
    kinds_.push_back({s, 1});
  }
  void remove(const BackendSettings& s) {
    ++version_;
    for (size_t i = 0; i < kinds_.size(); ++i)
      if (same_pairing(kinds_[i].settings, s)) {
        if (--kinds_[i].count == 0) {
          kinds_[i] = kinds_.back();
          kinds_.pop_back();
        }
        return;
      }
  }
  // Whether r, counted in the census, can pair with no other object in the world.
  bool alone(SpaceBackend::Record& r) const;

 private:
  std::vector<PairingKind> kinds_;
  uint32_t version_ = 1;
};

}  // namespace

bool PairingCensus::alone(SpaceBackend::Record& r) const {
  if (r.alone_version == version_) return r.alone;
  r.alone_version = version_;
  r.alone = true;
  for (const PairingKind& k : kinds_) {
    int others = k.count - (same_pairing(k.settings, r.settings) ? 1 : 0);
    if (others > 0 && wants_pair(r.settings, k.settings)) {
      r.alone = false;
      break;
    }
  }
  return r.alone;
}

struct SpaceBackend::World {
  // Layer, mask and detection rules decide which pairs Bullet forms at all, so pairs that no
  // rule wants cost no narrow phase.
  struct Filter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
      const Record* a = record_of(static_cast<const btCollisionObject*>(p0->m_clientObject));
      const Record* b = record_of(static_cast<const btCollisionObject*>(p1->m_clientObject));
      return a && b && wants_pair(a->settings, b->settings);
    }
  };

  // The box tree, searching for partners only for objects that may have some. An object alone
  // in the census still has its box kept in the tree (rays walk it, and a partner that comes
  // later finds it there); only the search from its side, which the filter would refuse
  // throughout, is left out. Bullet's deferred mode is exactly "keep the box, search later",
  // and it is held on for the one call only, so the step's own collide stays as it was.
  //
  // A lone object's box in the tree is also stretched ahead along its motion (Bullet's
  // prediction, by this share of the box's half size), so that a ship flying on refits its
  // tree box every few steps rather than on every one. Its box there only steers rays to the
  // exact tests, so a looser box costs nothing but a few more of them. Objects that may pair
  // keep tight boxes, and with them the pairs they form and when.
  static constexpr float LONE_PREDICTION = 2.0f;

  struct Broadphase : btDbvtBroadphase {
    explicit Broadphase(const PairingCensus& c) : census(&c), prediction(m_prediction) {}
    const PairingCensus* census;
    const btScalar prediction;  // Bullet's own, for everything else

    bool alone(void* client) const {
      auto* r = const_cast<Record*>(record_of(static_cast<const btCollisionObject*>(client)));
      return r && census->alone(*r);
    }
    btBroadphaseProxy* createProxy(const btVector3& aabb_min, const btVector3& aabb_max,
                                   int shape_type, void* client, int group, int mask,
                                   btDispatcher* dispatcher) override {
      m_deferedcollide = alone(client);
      btBroadphaseProxy* p = btDbvtBroadphase::createProxy(aabb_min, aabb_max, shape_type,
                                                           client, group, mask, dispatcher);
      m_deferedcollide = false;
      return p;
    }
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabb_min, const btVector3& aabb_max,
                 btDispatcher* dispatcher) override {
      bool lone = alone(proxy->m_clientObject);
      m_deferedcollide = lone;
      m_prediction = lone ? LONE_PREDICTION : prediction;
      btDbvtBroadphase::setAabb(proxy, aabb_min, aabb_max, dispatcher);
      m_deferedcollide = false;
      m_prediction = prediction;
    }
  };

  // The step refreshes the boxes of what the step itself moves: awake dynamic bodies. Volumes
  // and static bodies move only when the space places them, and set_pose refreshes their
  // boxes then; Bullet would refresh every awake object again, volumes being always awake.
  struct DynamicsWorld : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void updateAabbs() override {
      for (int i = 0, n = m_collisionObjects.size(); i < n; ++i) {
        btCollisionObject* o = m_collisionObjects[i];
        if (o->isActive() && !o->isStaticOrKinematicObject()) updateSingleAabb(o);
      }
    }
  };

  PairingCensus census;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  Broadphase broadphase{census};
  btSequentialImpulseConstraintSolver solver;
  DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  Filter filter;
  Vec3 gravity{0.0f};
  std::vector<std::unique_ptr<Record>> slots;
  std::vector<uint32_t> free_slots;
  std::vector<int> island_tags;  // scratch of count_step

  World() {
    world.getPairCache()->setOverlapFilterCallback(&filter);
    // The step refreshes awake dynamic bodies' boxes only (DynamicsWorld); set_pose refreshes
    // the box of whatever the space places. Bullet's own refresh-everything switch stays off
    // for any of its paths that still read it.
    world.setForceUpdateAllAabbs(false);
    world.setGravity(btVector3(0, 0, 0));
  }

  Record* at(uint32_t slot) const {
    return slot < slots.size() ? slots[slot].get() : nullptr;
  }

  void insert(Record& r) {
    // Counted first: the census leaves the object itself out when it asks.
    census.add(r.settings);
    if (r.body) {
      world.addRigidBody(r.body, -1, -1);
      if (r.is_dynamic()) r.body->setGravity(to_bt(gravity * r.settings.gravity_scale));
    } else {
      world.addCollisionObject(r.object.get(), -1, -1);
    }
  }
  void extract(Record& r) {
    if (r.body)
      world.removeRigidBody(r.body);
    else
      world.removeCollisionObject(r.object.get());
    census.remove(r.settings);
  }
};

namespace {

// The convex hull's points moved inward by the margin; the margin actually used comes back.
std::unique_ptr<btCollisionShape> make_hull(const Shape& shape) {
  const std::vector<Vec3>& pts = shape.points();
  btConvexHullComputer shrunk;
  float margin = shrunk.compute(&pts[0].x, int(sizeof(Vec3)), int(pts.size()), HULL_MARGIN,
                                HULL_SHRINK_CLAMP);
  auto hull = std::make_unique<btConvexHullShape>();
  if (margin >= 0.0f && shrunk.vertices.size() >= 4) {
    for (int i = 0; i < shrunk.vertices.size(); ++i) hull->addPoint(shrunk.vertices[i], false);
    hull->setMargin(margin);
  } else {
    for (const Vec3& p : pts) hull->addPoint(to_bt(p), false);
    hull->setMargin(0.0f);
  }
  hull->recalcLocalAabb();
  return hull;
}

// The outward face planes of the hull through the given corners.
std::vector<Vec4> hull_planes(const std::vector<Vec3>& pts) {
  std::vector<Vec4> out;
  btConvexHullComputer hull;
  if (hull.compute(&pts[0].x, int(sizeof(Vec3)), int(pts.size()), 0.0f, 0.0f) < 0.0f) return out;
  Vec3 centre(0.0f);
  for (int i = 0; i < hull.vertices.size(); ++i) centre += from_bt(hull.vertices[i]);
  centre /= float(std::max(hull.vertices.size(), 1));
  for (int f = 0; f < hull.faces.size(); ++f) {
    // Newell's normal over the face's corners, robust for faces of many corners.
    const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
    const btConvexHullComputer::Edge* e = first;
    Vec3 n(0.0f), any(0.0f);
    do {
      Vec3 a = from_bt(hull.vertices[e->getSourceVertex()]);
      Vec3 b = from_bt(hull.vertices[e->getTargetVertex()]);
      n += Vec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
      any = a;
      e = e->getNextEdgeOfFace();
    } while (e != first);
    n = normalized(n);
    if (n == Vec3(0.0f)) continue;
    float d = glm::dot(n, any);
    if (glm::dot(n, centre) > d) n = -n, d = -d;  // outward
    out.emplace_back(n, d);
  }
  return out;
}

// A triangle mesh under a scale whose own-frame box is worked out when the scale changes, not
// each time the mesh moves: a ship's hull mesh moves every step at one scale. The box in the
// world is the same as the plain scaled mesh gives, worked out the same way.
class ScaledMesh : public btScaledBvhTriangleMeshShape {
 public:
  explicit ScaledMesh(btBvhTriangleMeshShape* tree)
      : btScaledBvhTriangleMeshShape(tree, btVector3(1, 1, 1)) {
    fit();
  }
  void setLocalScaling(const btVector3& scaling) override {
    btScaledBvhTriangleMeshShape::setLocalScaling(scaling);
    fit();
  }
  void getAabb(const btTransform& t, btVector3& aabb_min, btVector3& aabb_max) const override {
    btMatrix3x3 abs_basis = t.getBasis().absolute();
    btVector3 centre = t(centre_);
    btVector3 extent = half_extent_.dot3(abs_basis[0], abs_basis[1], abs_basis[2]);
    aabb_min = centre - extent;
    aabb_max = centre + extent;
  }

 private:
  void fit() {
    const btBvhTriangleMeshShape* tree = getChildShape();
    const btVector3& s = getLocalScaling();
    btVector3 lo = tree->getLocalAabbMin() * s, hi = tree->getLocalAabbMax() * s;
    // A mirrored axis swaps the box's ends.
    for (int i = 0; i < 3; ++i)
      if (s[i] < 0) std::swap(lo[i], hi[i]);
    btScalar margin = tree->getMargin();
    half_extent_ = btScalar(0.5) * (hi - lo) + btVector3(margin, margin, margin);
    centre_ = btScalar(0.5) * (hi + lo);
  }

  btVector3 centre_;
  btVector3 half_extent_;
};

void apply_scale(SpaceBackend::Record& r, const Vec3& scale) {
  r.scale = scale;
  Vec3 s = glm::abs(scale);
  // Round shapes stay round: a sphere takes its largest axis, a capsule's girth the larger
  // of its two cross axes (Bullet would take Z alone).
  if (r.shape_kind == ShapeKind::SPHERE) s = Vec3(std::fmax(s.x, std::fmax(s.y, s.z)));
  if (r.shape_kind == ShapeKind::CAPSULE) s.x = s.z = std::fmax(s.x, s.z);
  r.shape->setLocalScaling(to_bt(s));
}

void apply_mass(SpaceBackend::Record& r) {
  if (!r.is_dynamic()) return;
  btVector3 inertia(0, 0, 0);
  r.shape->calculateLocalInertia(r.settings.mass, inertia);
  r.body->setMassProps(r.settings.mass, inertia);
  r.body->updateInertiaTensor();
}

void apply_body_settings(SpaceBackend::Record& r, const Vec3& gravity) {
  if (!r.is_dynamic()) return;
  apply_mass(r);
  r.body->setDamping(r.settings.linear_damping, r.settings.angular_damping);
  r.body->setGravity(to_bt(gravity * r.settings.gravity_scale));
  if (!r.settings.can_sleep)
    r.body->forceActivationState(DISABLE_DEACTIVATION);
  else if (r.body->getActivationState() == DISABLE_DEACTIVATION)
    r.body->forceActivationState(ACTIVE_TAG);
}

void place(SpaceBackend::Record& r, const BackendPose& pose) {
  btTransform t(to_bt(pose.rotation), to_bt(pose.origin));
  r.object->setWorldTransform(t);
  if (r.body) r.body->setInterpolationWorldTransform(t);
  if (pose.scale != r.scale) {
    apply_scale(r, pose.scale);
    apply_mass(r);
  }
}

}  // namespace

SpaceBackend::SpaceBackend() : world_(std::make_unique<World>()) {}

SpaceBackend::~SpaceBackend() {
  for (auto& r : world_->slots)
    if (r) world_->extract(*r);
}

uint32_t SpaceBackend::add(const BackendSettings& settings, const Shape& shape,
                           const BackendPose& pose, const Vec3& linear_velocity,
                           const Vec3& angular_velocity) {
  if (shape.is_none()) return NO_SLOT;
  if (settings.kind == PhysicsKind::DYNAMIC_BODY && !shape.is_convex()) return NO_SLOT;

  auto r = std::make_unique<Record>();
  r->settings = settings;
  r->shape_kind = shape.kind();
  switch (shape.kind()) {
    case ShapeKind::BOX:
      r->shape = std::make_unique<btBoxShape>(to_bt(shape.size() * 0.5f));
      break;
    case ShapeKind::SPHERE:
      r->shape = std::make_unique<btSphereShape>(shape.radius());
      break;
    case ShapeKind::CAPSULE:
      r->shape = std::make_unique<btCapsuleShape>(
          shape.radius(), std::fmax(shape.height() - 2.0f * shape.radius(), 0.0f));
      break;
    case ShapeKind::CONVEX_HULL:
      r->shape = make_hull(shape);
      r->planes = hull_planes(shape.points());
      break;
    case ShapeKind::TRIANGLE_MESH: {
      r->shape_desc = shape;
      const std::vector<Vec3>& corners = shape.points();
      r->indices.resize(corners.size());
      for (size_t i = 0; i < corners.size(); ++i) r->indices[i] = int(i);
      r->mesh_arrays = std::make_unique<btTriangleIndexVertexArray>(
          int(corners.size() / 3), r->indices.data(), int(3 * sizeof(int)), int(corners.size()),
          const_cast<btScalar*>(&corners[0].x), int(sizeof(Vec3)));
      r->mesh_tree = std::make_unique<btBvhTriangleMeshShape>(r->mesh_arrays.get(), true, true);
      // Scaling goes through a wrapper: scaling the tree itself would rebuild it.
      r->shape = std::make_unique<ScaledMesh>(r->mesh_tree.get());
      break;
    }
    case ShapeKind::NONE:
      return NO_SLOT;
  }
  apply_scale(*r, pose.scale);

  if (r->is_volume()) {
    r->object = std::make_unique<btCollisionObject>();
    r->object->setCollisionShape(r->shape.get());
    // Kinematic and always awake: a volume is tested against whatever it overlaps, sleeping
    // bodies included, and pushes nothing.
    r->object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                                 btCollisionObject::CF_NO_CONTACT_RESPONSE);
    r->object->forceActivationState(DISABLE_DEACTIVATION);
  } else {
    float mass = r->is_dynamic() ? settings.mass : 0.0f;
    btVector3 inertia(0, 0, 0);
    if (r->is_dynamic()) r->shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, r->shape.get(), inertia);
    auto body = std::make_unique<btRigidBody>(info);
    r->body = body.get();
    r->object = std::move(body);
    // The space hands each body its own share of gravity (gravity_scale).
    r->body->setFlags(r->body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  }
  r->object->setUserPointer(r.get());
  place(*r, pose);
  if (r->is_dynamic()) {
    apply_body_settings(*r, world_->gravity);
    r->body->setLinearVelocity(to_bt(linear_velocity));
    r->body->setAngularVelocity(to_bt(angular_velocity));
  }
  world_->insert(*r);

  uint32_t slot;
  if (!world_->free_slots.empty()) {
    slot = world_->free_slots.back();
    world_->free_slots.pop_back();
    world_->slots[slot] = std::move(r);
  } else {
    slot = uint32_t(world_->slots.size());
    world_->slots.push_back(std::move(r));
  }
  return slot;
}

void SpaceBackend::remove(uint32_t slot) {
  Record* r = world_->at(slot);
  if (!r) return;
  world_->extract(*r);
  world_->slots[slot].reset();
  world_->free_slots.push_back(slot);
}

void SpaceBackend::set_pose(uint32_t slot, const BackendPose& pose) {
  Record* r = world_->at(slot);
  if (!r) return;
  place(*r, pose);
  if (r->is_dynamic()) r->body->activate(true);
  world_->world.updateSingleAabb(r->object.get());
}

void SpaceBackend::set_settings(uint32_t slot, const BackendSettings& s) {
  Record* r = world_->at(slot);
  if (!r) return;
  const BackendSettings& old = r->settings;
  bool refilter = old.layer != s.layer || old.mask != s.mask ||
                  old.detects_others != s.detects_others || old.detectable != s.detectable;
  // Bullet keeps the pairs it formed; taking the object out and back in forms them again under
  // the new rules.
  if (refilter) world_->extract(*r);
  r->settings = s;
  apply_body_settings(*r, world_->gravity);
  if (refilter) world_->insert(*r);
}

void SpaceBackend::set_gravity(const Vec3& g) {
  world_->gravity = g;
  for (auto& r : world_->slots)
    if (r && r->is_dynamic()) {
      r->body->setGravity(to_bt(g * r->settings.gravity_scale));
      r->body->activate(true);
    }
}

void SpaceBackend::pose(uint32_t slot, Mat3* rotation, Vec3* origin) const {
  const Record* r = world_->at(slot);
  if (!r) return;
  const btTransform& t = r->object->getWorldTransform();
  *rotation = from_bt(t.getBasis());
  *origin = from_bt(t.getOrigin());
}

bool SpaceBackend::is_awake(uint32_t slot) const {
  const Record* r = world_->at(slot);
  return r && r->object->isActive();
}

Vec3 SpaceBackend::linear_velocity(uint32_t slot) const {
  const Record* r = world_->at(slot);
  return r && r->body ? from_bt(r->body->getLinearVelocity()) : Vec3(0.0f);
}

Vec3 SpaceBackend::angular_velocity(uint32_t slot) const {
  const Record* r = world_->at(slot);
  return r && r->body ? from_bt(r->body->getAngularVelocity()) : Vec3(0.0f);
}

void SpaceBackend::set_linear_velocity(uint32_t slot, const Vec3& v) {
  Record* r = world_->at(slot);
  if (!r || !r->is_dynamic()) return;
  r->body->setLinearVelocity(to_bt(v));
  r->body->activate(true);
}

void SpaceBackend::set_angular_velocity(uint32_t slot, const Vec3& w) {
  Record* r = world_->at(slot);
  if (!r || !r->is_dynamic()) return;
  r->body->setAngularVelocity(to_bt(w));
  r->body->activate(true);
}

void SpaceBackend::apply_central_impulse(uint32_t slot, const Vec3& impulse) {
  Record* r = world_->at(slot);
  if (!r || !r->is_dynamic()) return;
  // Bullet adds the impulse to a sleeping body without waking it; a push must wake it.
  r->body->activate(true);
  r->body->applyCentralImpulse(to_bt(impulse));
}

void SpaceBackend::step(float dt) {
  if (!(dt > 0.0f)) return;
  // maxSubSteps 0: exactly one step of dt. The tree already runs a fixed step, so Bullet's own
  // accumulator and interpolation would only add a second clock.
  world_->world.stepSimulation(dt, 0);
}

void SpaceBackend::collect_overlaps(std::vector<physics_detail::Overlap>& out) const {
  out.clear();
  btDispatcher& d = world_->dispatcher;
  for (int i = 0, n = d.getNumManifolds(); i < n; ++i) {
    const btPersistentManifold* m = d.getManifoldByIndexInternal(i);
    const Record* a = record_of(m->getBody0());
    const Record* b = record_of(m->getBody1());
    if (!a || !b || (!a->is_volume() && !b->is_volume())) continue;
    bool touching = false;
    for (int k = 0; k < m->getNumContacts() && !touching; ++k)
      touching = m->getContactPoint(k).getDistance() <= 0.0f;
    if (!touching) continue;
    if (a->is_volume() && volume_sees(a->settings, b->settings))
      out.push_back({a->settings.owner, b->settings.owner, b->is_volume()});
    if (b->is_volume() && volume_sees(b->settings, a->settings))
      out.push_back({b->settings.owner, a->settings.owner, a->is_volume()});
  }
}

PhysicsCounters SpaceBackend::count_step() {
  PhysicsCounters c;
  std::vector<int>& tags = world_->island_tags;
  tags.clear();
  for (const auto& r : world_->slots) {
    if (!r || !r->is_dynamic() || !r->body->isActive()) continue;
    ++c.active_objects;
    tags.push_back(r->body->getIslandTag());
  }
  std::sort(tags.begin(), tags.end());
  c.islands = int(std::unique(tags.begin(), tags.end()) - tags.begin());

  btDispatcher& d = world_->dispatcher;
  for (int i = 0, n = d.getNumManifolds(); i < n; ++i) {
    const btPersistentManifold* m = d.getManifoldByIndexInternal(i);
    if (m->getNumContacts() == 0) continue;
    const Record* a = record_of(m->getBody0());
    const Record* b = record_of(m->getBody1());
    if (!a || !b || a->is_volume() || b->is_volume()) continue;
    if (m->getBody0()->isActive() || m->getBody1()->isActive()) ++c.collision_pairs;
  }
  return c;
}

namespace {

// The closest hit among the objects the query admits. The broadphase walks its box trees
// along the ray; each object is filtered on its record before any narrow-phase work, and the
// search shortens to the best hit so far. Primitives and hulls are tested exactly here
// (ray_shapes.h); meshes go to Bullet's bounding-tree ray test. Nothing here allocates.
struct RayCaster : btBroadphaseRayCallback {
  const RayQuery* query = nullptr;
  btVector3 from, to;
  btScalar length = 0;
  float best = 2.0f;
  const SpaceBackend::Record* hit = nullptr;
  Vec3 normal{0.0f};

  RayCaster(const RayQuery& q, const btVector3& f, const btVector3& t) : query(&q), from(f), to(t) {
    btVector3 dir = to - from;
    length = dir.length();
    dir /= length;
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? BT_LARGE_FLOAT : btScalar(1) / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0 ? 1 : 0;
    }
    m_lambda_max = length;
  }

  bool admits(const SpaceBackend::Record& r) const {
    if (r.is_volume() ? !query->hit_volumes : !query->hit_bodies) return false;
    if ((r.settings.layer & query->mask) == 0) return false;
    for (ObjectId id : query->exclude)
      if (id == r.settings.owner) return false;
    return true;
  }

  bool process(const btBroadphaseProxy* proxy) override {
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    const SpaceBackend::Record* r = record_of(object);
    if (!r || !admits(*r)) return true;
    float t;
    Vec3 n;
    if (test(*r, *object, &t, &n) && t < best) {
      best = t;
      hit = r;
      normal = n;
      m_lambda_max = t * length;  // nothing farther can win now
    }
    return true;
  }

  bool test(const SpaceBackend::Record& r, btCollisionObject& object, float* t, Vec3* n) const {
    const btTransform& xf = object.getWorldTransform();
    const btCollisionShape* shape = object.getCollisionShape();
    btVector3 lf = xf.invXform(from), lt = xf.invXform(to);
    Vec3 f = from_bt(lf), d = from_bt(lt - lf);
    Vec3 local_n;
    bool found = false;
    switch (shape->getShapeType()) {
      case SPHERE_SHAPE_PROXYTYPE:
        found = ray_shapes::sphere(f, d, static_cast<const btSphereShape*>(shape)->getRadius(),
                                   t, &local_n);
        break;
      case BOX_SHAPE_PROXYTYPE:
        found = ray_shapes::box(
            f, d, from_bt(static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin()), t,
            &local_n);
        break;
      case CAPSULE_SHAPE_PROXYTYPE: {
        auto* c = static_cast<const btCapsuleShape*>(shape);
        found = ray_shapes::capsule(f, d, c->getRadius(), c->getHalfHeight(), t, &local_n);
        break;
      }
      case CONVEX_HULL_SHAPE_PROXYTYPE: {
        // Scaled space: dividing by the scale keeps t and maps the hull to its given planes.
        Vec3 s = from_bt(shape->getLocalScaling());
        if (s.x == 0.0f || s.y == 0.0f || s.z == 0.0f) return false;
        found = ray_shapes::planes(f / s, d / s, r.planes, t, &local_n);
        if (found) local_n = normalized(local_n / s);
        break;
      }
      default: {
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        btCollisionWorld::rayTestSingle(btTransform(btMatrix3x3::getIdentity(), from),
                                        btTransform(btMatrix3x3::getIdentity(), to), &object,
                                        shape, xf, cb);
        if (!cb.hasHit()) return false;
        *t = cb.m_closestHitFraction;
        *n = normalized(from_bt(cb.m_hitNormalWorld));
        return true;
      }
    }
    if (!found) return false;
    *n = from_bt(xf.getBasis() * to_bt(local_n));
    return true;
  }
};

}  // namespace

bool SpaceBackend::cast_ray(const RayQuery& query, ObjectId* collider, Vec3* point,
                            Vec3* normal, float* fraction) const {
  if (!finite(query.from) || !finite(query.to) || query.from == query.to) return false;
  if (!query.hit_bodies && !query.hit_volumes) return false;
  btVector3 from = to_bt(query.from), to = to_bt(query.to);
  RayCaster caster(query, from, to);
  world_->broadphase.rayTest(from, to, caster);
  if (!caster.hit) return false;
  *collider = caster.hit->settings.owner;
  *fraction = caster.best;
  *point = query.from + (query.to - query.from) * caster.best;
  *normal = caster.normal;
  return true;
}

}  // namespace vx
