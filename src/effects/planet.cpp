/*
 * Moves a planet, or makes it follow the camera, and picks its mesh by camera distance. Each frame
 * turns the distance into an approach factor, passes it to the material and then lets it choose
 * the sphere. The low mesh and material must be set beforehand, because the high sphere is built
 * with that same material.
 */
#include "src/effects/planet.h"

#include <algorithm>
#include <cmath>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/primitives.h"
#include "src/effects/effect_camera.h"
#include "src/util/planet_noise.h"
#include "src/util/space_scene.h"

namespace vx {

Planet::Planet(std::string name) : MeshNode(std::move(name)) { set_frame_priority(FRAME_PRIORITY); }

void Planet::set_low_mesh(std::shared_ptr<Mesh> mesh, std::shared_ptr<GlslMaterial> material) {
  low_ = std::move(mesh);
  material_ = std::move(material);
  high_shown_ = false;
  set_mesh(low_);
}

Planet::MeshSize Planet::high_mesh_size(float relief, float radius, bool touch) {
  if (touch) return {TOUCH_SEGMENTS, TOUCH_RINGS};
  // The relief in units of about 24.5 m: a bumpier ground wants smaller triangles.
  const float ref = std::max(relief * radius / 24.5f, 0.04f);
  // A relief of 24.5 m gives 640 segments and 339 rings; very low relief stops at 240 segments.
  const int segments = int(std::clamp<float>(640.0f * std::sqrt(ref), 240.0f, 1100.0f));
  // In double: 600 x 0.53 must give 318, which single precision misses by a hair.
  return {segments, int(double(segments) * 0.53)};
}

float Planet::approach_for(float d) const {
  if (d < surface_radius * SpaceScene::LANDING_BAND) return 1.0f;
  // The floor of 1 keeps the division valid when the top lies at or below the landing band.
  const float band = std::max(atmo_top_radius - SpaceScene::LANDING_BAND * surface_radius, 1.0f);
  return planet_noise::smooth(std::clamp<float>((atmo_top_radius - d) / band, 0.0f, 1.0f));
}

void Planet::update_detail(float approach) {
  if (approach > HIGH_FROM && !high_shown_) {
    if (!high_) {
      const MeshSize s = high_mesh_size(relief, surface_radius, touch_mode_for(this));
      high_ = Mesh::from_arrays(
          make_sphere(surface_radius, 2.0f * surface_radius, s.segments, s.rings), material_);
    }
    set_mesh(high_);
    high_shown_ = true;
  } else if (approach < LOW_BELOW && high_shown_) {
    set_mesh(low_);
    high_shown_ = false;
  }
}

void Planet::on_physics_step(double dt) {
  if (spin == 0.0f) return;
  // About the axis as the parent sees it: the turn goes in front of the planet's own basis.
  set_basis(orthonormalized(basis_from_axis_angle(_axis, spin * float(dt)) * basis()));
}

void Planet::on_frame(double) {
  Camera* cam = effect_camera(this);
  if (!cam) return;
  if (follow_dir != Vec3(0.0f)) {
    set_world_position(cam->world_position() + follow_dir * follow_dist);
    return;
  }
  // Without both radii there is no band to measure against, so approach and mesh stay as they are.
  if (surface_radius <= 0.0f || atmo_top_radius <= 0.0f) return;
  approach_ = approach_for(glm::length(cam->world_position() - world_position()));
  if (material_) material_->set_param("approach", approach_);
  update_detail(approach_);
}

}  // namespace vx
