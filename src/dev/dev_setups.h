#pragma once
// The two surroundings a developer scene builds before its subject, and its camera.
//   space:  the game's own environment (SpaceScene::build_environment), so sky, sun light,
//           tone mapping and glow are a mission's; with or without the default planet, the
//           default sun direction or the scene's own, and a space block (a background tint
//           at least).
//   studio: a plain background, an ambient light of its own colour and energy, and up to two
//           directional lights, each by energy and turn in degrees (about X, then Y).
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/math/math.h"

namespace vx {

class Camera;
class Node;
class SceneEnvironment;
class SunLight;

namespace dev {

struct SpaceSetup {
  bool with_planet = true;
  bool default_sun = true;
  Vec3 sun_dir{0.0f, 0.0f, -1.0f};  // used when !default_sun
  // The mission "space" block the environment reads; tint sets its "tint" when has_tint.
  Dict space = Dict::object();
  bool has_tint = false;
  Color tint{0.0f, 0.0f, 0.0f, 1.0f};
};
void build_space(Node* root, const SpaceSetup& setup);

struct StudioLight {
  float energy = 1.0f;
  float turn_x = 0.0f;  // degrees
  float turn_y = 0.0f;  // degrees
  Color color{1.0f};
};
struct StudioSetup {
  Color background{0.1f, 0.1f, 0.12f, 1.0f};
  bool ambient = true;
  Color ambient_color{1.0f};
  float ambient_energy = 0.3f;
  std::vector<StudioLight> lights;  // at most two are built
};
SceneEnvironment* build_studio(Node* root, const StudioSetup& setup);

// A directional light by energy and turn (about X, then Y), under root.
SunLight* add_directional(Node* root, const StudioLight& light, const std::string& name);

// The scene's own camera, made current: field of view in degrees, far distance in metres, at
// pos looking at target.
Camera* add_camera(Node* root, float fov, float far, const Vec3& pos, const Vec3& target);

}  // namespace dev
}  // namespace vx
