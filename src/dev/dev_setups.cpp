/*
 * Builds the surroundings and camera of a developer scene from plain setup structs. Everything is
 * made under the root passed in, and a null root makes nothing.
 */
#include "src/dev/dev_setups.h"

#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "src/util/space_scene.h"

namespace vx::dev {

void build_space(Node* root, const SpaceSetup& setup) {
  if (!root) return;
  // A space value that is not an object is replaced by an empty one, so the tint can be set by
  // key.
  Dict space = setup.space.is_object() ? setup.space : Dict::object();
  if (setup.has_tint)
    space["tint"] = Dict::array({setup.tint.r, setup.tint.g, setup.tint.b, setup.tint.a});
  const Vec3 sun = setup.default_sun ? SpaceScene::SUN_DIR : setup.sun_dir;
  SpaceScene::build_environment(root, setup.with_planet, sun, space);
}

SunLight* add_directional(Node* root, const StudioLight& light, const std::string& name) {
  if (!root) return nullptr;
  auto* sun = root->make_child<SunLight>(name);
  sun->energy = light.energy;
  sun->color = light.color;
  // The turns are given in degrees and converted here: 90 becomes about 1.571 radians.
  sun->set_basis(basis_from_euler(Vec3(glm::radians(light.turn_x), glm::radians(light.turn_y), 0.0f)));
  return sun;
}

SceneEnvironment* build_studio(Node* root, const StudioSetup& setup) {
  if (!root) return nullptr;
  auto* env = root->make_child<SceneEnvironment>("StudioEnvironment");
  env->background_color = setup.background;
  if (setup.ambient) {
    env->ambient_color = setup.ambient_color;
    env->ambient_energy = setup.ambient_energy;
  } else {
    // Set explicitly, so that no default ambient light of the environment remains.
    env->ambient_energy = 0.0f;
  }
  for (size_t i = 0; i < setup.lights.size() && i < 2; ++i)
    add_directional(root, setup.lights[i], "StudioLight" + std::to_string(i + 1));
  return env;
}

Camera* add_camera(Node* root, float fov, float far, const Vec3& pos, const Vec3& target) {
  if (!root) return nullptr;
  auto* cam = root->make_child<Camera>("DevCamera");
  cam->set_fov(fov);
  cam->set_far(far);
  // The position comes before turn_to, which takes only the target and so must aim from where the
  // camera stands.
  cam->set_position(pos);
  cam->turn_to(target);
  cam->make_current();
  return cam;
}

}  // namespace vx::dev
