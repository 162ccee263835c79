#pragma once
// Shared by the scene builder, zone and sky tests: SpaceScene's class-wide state back at its
// start-of-run values (each test starts clean, whatever the last one left), and a tree with a
// null renderer that pretends a rendering method.
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/render/null_renderer.h"
#include "engine/render/view.h"
#include "src/util/space_scene.h"

namespace vx::test_space {

inline void reset_space_scene() {
  SpaceScene::zone = {};
  SpaceScene::scene = {};
}

// A planet record as the planet builder makes one: floor 1.04 r, top 1.3 r.
inline SpaceScene::PlanetRecord planet(Vec3 center, float radius) {
  SpaceScene::PlanetRecord p;
  p.center = center;
  p.surface = radius;
  p.floor = 1.04f * radius;
  p.top = 1.3f * radius;
  p.sky_strength = 1.0f;
  p.sky_color = rgb(0.35f, 0.6f, 1.0f);
  p.displace = 0.03f;
  return p;
}

// A tree whose renderer pretends `method`; the scene root is the child "Scene".
struct SpaceTree {
  explicit SpaceTree(const char* method, IVec2 size = {1280, 720}) {
    reset_space_scene();
    tree.make_active();
    auto made = std::make_unique<NullRenderer>(size, NullRenderer::capabilities_for(method));
    renderer = made.get();
    tree.services().provide<Renderer>(tree, std::move(made), "Renderer");
    scene = tree.root()->make_child<Node>("Scene");
  }
  ~SpaceTree() { reset_space_scene(); }

  SceneTree tree;
  NullRenderer* renderer = nullptr;
  Node* scene = nullptr;
};

}  // namespace vx::test_space
