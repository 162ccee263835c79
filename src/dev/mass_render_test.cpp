/*
 * Moves a fixed set of bodies on the CPU and draws them through one instanced mesh. build() makes
 * the mesh and fills the position, velocity and spin arrays; element i of each belongs to mesh
 * instance i, so they must keep the same length and order. each_frame() then steps every position
 * and rewrites every transform.
 */
#include "src/dev/mass_render_test.h"

#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/dev/dev_setups.h"

namespace vx {

void MassRenderTest::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<MassRenderTest>(); });
}

Vec3 MassRenderTest::advance(Vec3 p, const Vec3& v, float dt) {
  // A body past a face is set exactly on the opposite one and its overshoot is dropped: x 281
  // becomes -280, not -279. The strict comparisons leave a body lying exactly on a face where it
  // is.
  p += v * dt;
  // Re-entry at the opposite face: the box is a torus in x and z.
  if (p.x > BOX) p.x = -BOX;
  else if (p.x < -BOX) p.x = BOX;
  if (p.z > BOX) p.z = -BOX;
  else if (p.z < -BOX) p.z = BOX;
  return p;
}

void MassRenderTest::build() {
  dev::add_camera(this, 75.0f, 8000.0f, Vec3(0.0f, 70.0f, 360.0f), Vec3(0.0f));
  dev::StudioSetup studio;
  studio.background = Color(0.02f, 0.02f, 0.035f, 1.0f);
  studio.ambient_color = Color(0.6f, 0.65f, 0.75f, 1.0f);
  studio.ambient_energy = 0.35f;
  studio.lights.push_back(dev::StudioLight{1.3f, -40.0f, 30.0f, Color(1.0f)});
  dev::build_studio(this, studio);

  auto material = SurfaceMaterial::make();
  material->albedo_color = Color(0.72f, 0.74f, 0.8f, 1.0f);
  material->metallic = 0.4f;
  material->roughness = 0.5f;
  // An ellipsoid 20 m tall along +Y, its spin axis.
  auto mesh = Mesh::from_arrays(make_sphere(6.0f, 20.0f, 24, 12), material);
  mesh_ = make_child<InstancedMesh>("Bodies", mesh);
  mesh_->set_instance_count(COUNT);
  mesh_->set_extra_cull_margin(16384.0f);  // never culled

  Rng& rng = tree()->rng();
  pos_.resize(COUNT);
  vel_.resize(COUNT);
  spin_.resize(COUNT);
  for (int i = 0; i < COUNT; ++i) {
    pos_[size_t(i)] = Vec3(float(rng.range(-BOX, BOX)), float(rng.range(-90.0, 90.0)),
                           float(rng.range(-BOX, BOX)));
    vel_[size_t(i)] = Vec3(float(rng.range(-9.0, 9.0)), float(rng.range(-3.0, 3.0)),
                           float(rng.range(-9.0, 9.0)));
    spin_[size_t(i)] = float(rng.range(-1.2, 1.2));
    mesh_->set_instance_transform(i, Transform::at(pos_[size_t(i)]));
  }
}

void MassRenderTest::place(int i) {
  // The angle comes from the total time, not from a stored angle, so only the spin rate is kept
  // per body: 1.2 rad/s after 10 s gives 12 rad.
  const float angle = float(elapsed_) * spin_[size_t(i)];
  mesh_->set_instance_transform(
      i, Transform(basis_from_axis_angle(Vec3(0.0f, 1.0f, 0.0f), angle), pos_[size_t(i)]));
}

void MassRenderTest::each_frame(double dt) {
  // Until build() has run there is no mesh and the arrays are empty, so indexing them below would
  // be out of range.
  if (!mesh_) return;
  elapsed_ += dt;
  for (int i = 0; i < COUNT; ++i) {
    pos_[size_t(i)] = advance(pos_[size_t(i)], vel_[size_t(i)], float(dt));
    place(i);
  }
}

}  // namespace vx
