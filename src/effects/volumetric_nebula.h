#pragma once
// VolumetricNebula: a ray-marched gas volume drawn on a large sphere that follows the camera, on
// the high-end renderer only (elsewhere it takes itself out of the scene when it enters). It
// serves twice, both made by SpaceScene::build_environment:
// - the mission's nebula "VolumetricNebula" (setup, from the space block): a fixed region of
//   the world;
// - the gas giant's glowing plasma "GasGiantPlasma" (setup_atmo): hidden until a gas giant's
//   zone is current, then shaped and coloured from that zone every frame.
// The shader (shaders/volumetric_nebula) reads a seamless 64^3 noise volume ("noise_tex"),
// made once and shared by every instance.
#include <memory>

#include "engine/core/dict.h"
#include "engine/math/math.h"
#include "engine/render/mesh_node.h"

namespace vx {

class GlslMaterial;
class Texture;

class VolumetricNebula : public MeshNode {
 public:
  static constexpr const char* SHADER = "shaders/volumetric_nebula";
  static constexpr float CARRIER_RADIUS = 8000.0f;
  static constexpr float CULL_MARGIN = 8000.0f;
  static constexpr float SORTING_OFFSET = -8000.0f;  // behind nearer transparent things
  static constexpr int NOISE_SIZE = 64;
  static constexpr int FRAME_PRIORITY = 890;

  explicit VolumetricNebula(std::string name = "VolumetricNebula");

  // The mission nebula's parameters from the space block ("nebula_*" keys, defaults for absent
  // or malformed values; 14 steps in touch mode unless "nebula_steps" is given).
  void setup(const Vec3& sun_dir, const Dict& space = Dict::object());
  // The gas-giant layer: its own shape and march, hidden at first.
  void setup_atmo(const Vec3& sun_dir);

  bool is_gas_giant_layer() const { return atmo_; }
  const std::shared_ptr<GlslMaterial>& material() const { return material_; }
  // The shared noise volume (64^3, one byte per texel).
  static std::shared_ptr<Texture> noise_texture();

  // The gas-giant layer's step for the current zone (shown and shaped on a gas giant, hidden
  // elsewhere); the tests call it without a camera.
  void update_atmo();

  void on_attach() override;
  void on_frame(double dt) override;

 private:
  void make_carrier();
  std::shared_ptr<GlslMaterial> material_;
  bool atmo_ = false;
};

}  // namespace vx
