#pragma once
// A small real world for the physics tests: a tree with one PhysicsSpace and helpers to put
// objects in it and step it at the tree's fixed rate.
#include <memory>
#include <vector>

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

// The 12 triangles of an axis-aligned box of half size h, wound outward.
inline std::vector<Vec3> box_triangles(float h) {
  std::vector<Vec3> c;
  for (int i = 0; i < 8; ++i) c.emplace_back(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h);
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<Vec3> out;
  for (const auto& f : faces)
    for (int k : {0, 1, 2, 0, 2, 3}) out.push_back(c[size_t(f[k])]);
  return out;
}

}  // namespace vx::test
