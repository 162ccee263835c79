/*
 * Feeds a full-screen glare material from whichever camera effect_camera yields on each frame. The
 * constructor sets up mesh and material once, and update_for then rewrites the four shader
 * parameters. On a frame without a camera nothing is written, so the material keeps its last
 * values.
 */
#include "src/effects/sun_glare_3d.h"

#include <algorithm>

#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/primitives.h"
#include "src/effects/effect_camera.h"
#include "src/effects/sun_glare.h"
#include "src/util/space_scene.h"

namespace vx {

SunGlare3D::SunGlare3D() : MeshNode("SunGlare") {
  set_physics_enabled(false);
  set_frame_priority(FRAME_PRIORITY);
  material_ = GlslMaterial::load(SHADER);
  set_mesh(Mesh::from_arrays(make_quad({2.0f, 2.0f}), material_));
  set_custom_bounds(Bounds{Vec3(-BOUNDS), Vec3(2.0f * BOUNDS)});
  set_extra_cull_margin(CULL_MARGIN);
  set_cast_shadow(false);
}

void SunGlare3D::update_for(const Camera& cam) {
  const Vec3 cp = cam.world_position();
  const Vec3 sun = normalized(sun_dir);
  const float align = glm::dot(cam.forward(), sun);
  const Vec3 sun_point = cp + sun * SUN_DIST;
  const Vec2 view = cam.viewport_size();
  Vec2 uv(0.5f);
  float glow = 0.0f;
  // A sun at or behind the camera plane has no usable screen position, so uv stays at the centre
  // and glow at 0.
  if (align > 0.0f && !cam.is_behind(sun_point)) {
    uv = cam.to_screen(sun_point) / Vec2(std::max(view.x, 1.0f), std::max(view.y, 1.0f));
    glow = SunGlare::glow_for(align);
  }
  material_->set_param("sun_uv", uv);
  material_->set_param("glow", glow);
  material_->set_param("planet_vis", 1.0f - SpaceScene::sun_occlusion(cp));
  material_->set_param("screen_px", view);
}

void SunGlare3D::on_frame(double) {
  if (Camera* cam = effect_camera(this)) update_for(*cam);
}

}  // namespace vx
