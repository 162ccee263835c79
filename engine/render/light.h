#pragma once
// The scene's light and surroundings, as the renderer reads them each frame:
// - SunLight: a directional light; its light travels along the node's -Z axis (look_at the
//   point the light shines toward). Colour is linear, energy a plain multiplier.
// - SceneEnvironment: the background colour (what empty pixels show) and the ambient light
//   that every lit surface gets on top of the sun.
// The renderer uses the first visible SunLight and the first SceneEnvironment it meets in tree
// order; without them there is no sun and a black background with no ambient light.
// What these do not do yet: shadows, sky, fog, glow, tone mapping (the environment work adds
// them here).
#include <memory>

#include "engine/core/node.h"
#include "engine/core/world_node.h"
#include "engine/math/math.h"
#include "engine/render/compositor.h"

namespace vx {

class SunLight : public WorldNode {
 public:
  explicit SunLight(std::string name = "SunLight") : WorldNode(std::move(name)) {}

  Color color{1.0f};
  float energy = 1.0f;
  // Kept for the shadow work; no shadows are drawn yet.
  bool shadows = false;

  // Unit vector along which the light travels (world).
  Vec3 direction() const { return normalized(-global_transform().basis[2]); }
};

class SceneEnvironment : public Node {
 public:
  explicit SceneEnvironment(std::string name = "SceneEnvironment") : Node(std::move(name)) {}

  Color background_color{0.0f, 0.0f, 0.0f, 1.0f};
  Color ambient_color{0.0f, 0.0f, 0.0f, 1.0f};
  float ambient_energy = 1.0f;

  // Compute passes run on the view's colour (compositor.h); null for none.
  std::shared_ptr<Compositor> compositor;
};

}  // namespace vx
