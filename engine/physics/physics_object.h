#pragma once
// PhysicsObject: what TriggerVolume, StaticBody and DynamicBody share: one shape placed on the
// node, a collision layer and mask, and membership of a PhysicsSpace.
//
// Placement: the shape sits at shape_transform() (rotation and offset only) in the node's
// frame, and the node's global transform carries it into the world. Scale in the global
// transform scales the shape along the shape's own axes: boxes, hulls and meshes per axis;
// spheres by their largest axis; capsules along their length by Y and in girth by the larger
// of X and Z.
//
// Layers and masks (32 bits each; physics_layers.h names the game's bits):
//   - two bodies collide when each one's mask has a bit of the other's layer (so rocks on
//     layer 16 with mask 16 meet only rocks, and a body with mask 0 is never pushed);
//   - a volume that detects others sees a body when the volume's mask has a bit of the body's
//     layer, and another volume when, in addition, that volume is detectable;
//   - a ray sees an object when the ray's mask has a bit of the object's layer
//     (physics_space.h).
//
// The space: on entering a tree the object joins the nearest PhysicsSpace above it, else the
// tree's own space (physics_space.h); it leaves when it leaves the tree. Subclasses that
// override on_attach, on_detach or on_transform_changed call this class's version first.
//
// Moving: setting the node's transform (or moving anything above it) places the object there
// before the next step or ray query; a dynamic body is teleported, keeping its velocity.
#include <cstdint>
#include <string>

#include "engine/core/world_node.h"
#include "engine/physics/physics_layers.h"
#include "engine/physics/shape.h"

namespace vx {

class PhysicsSpace;

enum class PhysicsKind { VOLUME, STATIC_BODY, DYNAMIC_BODY };

class PhysicsObject : public WorldNode {
 public:
  ~PhysicsObject() override;

  PhysicsKind kind() const { return kind_; }
  bool is_body() const { return kind_ != PhysicsKind::VOLUME; }

  const Shape& shape() const { return shape_; }
  // Replaces the shape (resizing a box, sphere or capsule is giving it a new one). False, and
  // the old shape stays, when this kind cannot take it: a dynamic body takes convex shapes only.
  bool set_shape(Shape shape);
  const Transform& shape_transform() const { return shape_transform_; }
  void set_shape_transform(const Transform& t);  // scale in t is ignored

  uint32_t layer() const { return layer_; }
  void set_layer(uint32_t layer);
  uint32_t mask() const { return mask_; }
  void set_mask(uint32_t mask);

  // The space this object is in, or null (outside a tree).
  PhysicsSpace* space() const;

 protected:
  PhysicsObject(std::string name, PhysicsKind kind);
  void on_attach() override;
  void on_detach() override;
  void on_transform_changed() override;
  // Tells the space that a kind-specific setting changed (detection flags, body settings).
  void settings_changed();
  // The backend slot in the space, or NO_SLOT while the object has no collision data there.
  static constexpr uint32_t NO_SLOT = 0xffffffffu;
  uint32_t slot() const { return slot_; }

 private:
  friend class PhysicsSpace;

  PhysicsKind kind_;
  Shape shape_;
  Transform shape_transform_;
  uint32_t layer_ = 1;
  uint32_t mask_ = 1;
  Weak<PhysicsSpace> space_;
  uint32_t slot_ = NO_SLOT;
  bool queued_for_sync_ = false;
  bool writing_back_ = false;  // the space is moving the node to the simulated pose
};

}  // namespace vx
