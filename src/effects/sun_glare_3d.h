#pragma once
// SunGlare3D: the glare toward the sun on the high-end renderer: a 2 x 2 quad that the glare
// shader (shaders/sun_glare) spreads over the whole screen, drawn additively in the 3D scene so
// the bloom takes it. Its bounds are made huge so it is never culled. Each frame it gives the
// shader the sun's screen position, the glow of the alignment and how much of the sun the
// planets leave visible. Made by SpaceScene::add_sun_glare.
#include <memory>

#include "engine/math/math.h"
#include "engine/render/mesh_node.h"

namespace vx {

class Camera;
class GlslMaterial;

class SunGlare3D : public MeshNode {
 public:
  static constexpr const char* SHADER = "shaders/sun_glare";
  static constexpr float SUN_DIST = 6000.0f;
  static constexpr float BOUNDS = 1000000.0f;
  static constexpr float CULL_MARGIN = 16384.0f;
  static constexpr int FRAME_PRIORITY = 900;  // after the camera is placed

  SunGlare3D();

  Vec3 sun_dir{-0.45f, 0.25f, -0.86f};
  const std::shared_ptr<GlslMaterial>& material() const { return material_; }

  // The four parameters for a camera: "sun_uv", "glow", "planet_vis", "screen_px".
  void update_for(const Camera& cam);
  void on_frame(double dt) override;

 private:
  std::shared_ptr<GlslMaterial> material_;
};

}  // namespace vx
