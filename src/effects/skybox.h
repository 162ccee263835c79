#pragma once
// Skybox: the sky of every built scene, made only by SpaceScene::build_environment as the node
// "Skybox". A large sphere seen from inside with the sky shader (shaders/skybox: space colour,
// two nebula colours, procedural stars, the sun), which follows the camera.
//
// It is also what drives the atmosphere look each frame, with the current camera (the tree's,
// or its offscreen view's): inside the current zone it washes the sky toward the atmosphere's
// colour ("sky_atmo", "sky_atmo_color" on its material and the global "atmo_sky_wash"), calls
// SpaceScene::update_atmo_fog, and lowers the render scale of its view the deeper the camera
// is (SpaceScene::update_render_scale). Leaving the tree it puts its view's scale back to 1.0
// and forgets the last applied scale, so the next sky applies its first value whatever it is.
//
// It does not light anything, cast shadows or take fog; the stars of developer scenes that want
// real geometry come from SpaceScene::build_starfield.
#include <memory>

#include "engine/core/dict.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/render/mesh_node.h"

namespace vx {

class Camera;
class GlslMaterial;

class Skybox : public MeshNode {
 public:
  static constexpr const char* SHADER = "shaders/skybox";
  static constexpr float RADIUS = 9000.0f;
  static constexpr float HEIGHT = 18000.0f;
  static constexpr int RADIAL_SEGMENTS = 32;
  static constexpr int RINGS = 18;
  static constexpr float CULL_MARGIN = 20000.0f;
  static constexpr float GAS_GIANT_WASH = 0.15f;  // of the wash on a high-end gas giant
  // Late in the frame step, so the camera has been placed for the frame by then.
  static constexpr int FRAME_PRIORITY = 900;

  Skybox();

  // Builds the sphere and its material (the lower-detail twin in touch mode) and sets the
  // sky's parameters from the space block; keys absent (or malformed where noted) keep the
  // shader's defaults: "sun_dir"; "space_color" from "tint" ((0.006, 0.008, 0.018) when
  // malformed); "nebula_a", "nebula_b" (their defaults when malformed); "nebula_strength";
  // "nebula_style" 1.0 for "dusty"; "nebula_scale".
  void setup(const Vec3& sun_dir, const Dict& space = Dict::object());
  const std::shared_ptr<GlslMaterial>& material() const { return material_; }

  // The wash at a camera position: 0 outside a zone with sky, else how deep the camera is,
  // times the sky strength and the daylight there; a gas giant on the high-end renderer
  // shows GAS_GIANT_WASH of it.
  static float wash_at(const Vec3& cam_pos, bool high_end);
  // How far down the render scale goes: 0 outside a zone, 1 at sea level (the sky strength
  // does not matter).
  static float fill_at(const Vec3& cam_pos);

  void on_frame(double dt) override;
  void on_detach() override;

 private:
  Camera* view_camera() const;

  std::shared_ptr<GlslMaterial> material_;
  // The Renderer or OffscreenView whose view this sky last scaled.
  Weak<Node> scaled_view_;
};

}  // namespace vx
