#pragma once
// A small real world for the physics tests: a tree with one PhysicsSpace and helpers to put
// objects in it and step it at the tree's fixed rate.
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/trigger_volume.h"

namespace vx::test {

struct World {
  SceneTree tree;
  PhysicsSpace* space = nullptr;

  explicit World(const Vec3& gravity = Vec3(0.0f)) {
    space = tree.root()->make_child<PhysicsSpace>("Space");
    space->set_gravity(gravity);
  }

  template <class T>
  T* add(const Shape& shape, const Vec3& at, uint32_t layer = 1, uint32_t mask = 1,
         Node* parent = nullptr) {
    auto object = std::make_unique<T>();
    object->set_shape(shape);
    object->set_position(at);
    object->set_layer(layer);
    object->set_mask(mask);
    return (parent ? parent : space)->add_child(std::move(object));
  }

  void step(int steps = 1) {
    for (int i = 0; i < steps; ++i) tree.advance(tree.physics_dt());
  }
};

}  // namespace vx::test
