/*
 * Starts a blast, a jet and three hull marks in one frame and photographs them as they age. build
 * lines up the steps: eight frames pass, start_subject adds everything, then the clock starts and
 * series takes a picture at each of MARKS. The clock comes after the subject so that the marks
 * count from the blast. prepare takes the scene as an argument and uses nothing of ExploShot, so
 * another scene can share the same surroundings.
 */
#include "src/dev/explo_shot.h"

#include "engine/core/scene_tree.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/core/touch.h"
#include "src/dev/dev_setups.h"
#include "src/effects/effects.h"
#include "src/effects/fx/fx.h"
#include "src/effects/fx/hit_fx.h"
#include "src/effects/fx/ship_explosion.h"
#include "src/util/proc_mesh.h"

namespace vx {

void ExploShot::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<ExploShot>(); });
}

void ExploShot::prepare(DevScene& scene, const Vec3& camera_at) {
  dev::SpaceSetup space;
  space.with_planet = false;
  space.default_sun = false;
  space.sun_dir = Vec3(-0.4f, 0.2f, -0.9f);
  space.has_tint = true;
  space.tint = Color(0.01f, 0.012f, 0.02f, 1.0f);
  dev::build_space(&scene, space);
  dev::add_camera(&scene, 60.0f, 20000.0f, camera_at, Vec3(0.0f));
  if (scene.args().flag("mobile=1"))
    if (Touch* touch = scene.svc<Touch>()) touch->active = true;
  if (Effects* fx = scene.svc<Effects>()) fx->reset_fx();
}

void ExploShot::build() {
  prepare(*this, Vec3(0.0f, 3.0f, 34.0f));

  wait_frames(8);
  then([this] { start_subject(); });
  start_clock();
  series(args().text("out=", DEFAULT_PREFIX), MARKS, "EXPLO_SHOT");
  finish("EXPLO_SHOT DONE");
}

void ExploShot::start_subject() {
  auto* hull = make_child<MeshNode>("Hull", Mesh::from_arrays(make_box(HULL_SIZE)));
  hull->set_material_override(ProcMesh::material(Color(0.45f, 0.48f, 0.55f, 1.0f), 0.0f));
  hull->set_position(HULL_POS);

  auto blast = std::make_unique<ShipExplosion>();
  blast->blast_scale = float(args().number("scale=", DEFAULT_SCALE));
  blast->intensity = INTENSITY;
  add_child(std::move(blast))->set_position(BLAST_POS);

  add_child(Fx::molten_jet(glm::normalize(Vec3(0.3f, 1.0f, 0.0f)), 1.0f))->set_position(JET_POS);

  // The normal +Z faces the camera's side of the hull; the spark gets the opposite direction, -Z,
  // at the same point.
  for (int k = 0; k < 3; ++k) {
    scorch(hull, SCORCH_AT[k], Vec3(0.0f, 0.0f, 1.0f), SCORCH_FACTORS[k]);
    spark(SCORCH_AT[k], Vec3(0.0f, 0.0f, -1.0f));
  }
}

// The factor reaches the hit through a static of HitFx, so it has to be set before laser_hit.
// Setting it on every call keeps the three marks at their own 0.6, 2 and 5.
Node* ExploShot::scorch(Node* hull, const Vec3& pos, const Vec3& normal, float factor) {
  HitFx::scorch_scale = factor;
  return HitFx::laser_hit(hull, pos, normal);
}

void ExploShot::spark(const Vec3& pos, const Vec3& dir) {
  if (Effects* fx = svc<Effects>()) fx->hull_spark(pos, dir);
}

}  // namespace vx
