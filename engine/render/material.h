#pragma once
// Materials: how a surface is drawn. Two kinds share the render state of Material:
// - SurfaceMaterial: the built-in lit material, set up by its fields (colour and texture,
//   emission, metallic/roughness, normal map, triplanar mapping, billboards, blending...);
// - GlslMaterial: a GLSL file from shaders/ (shader.h) with named uniforms.
//
// Materials are shared (std::shared_ptr) and plain: set the public fields at any time, the
// next frame draws with them. A node that needs one value of its own on a shared material gives
// it as an instance parameter (MeshNode::set_instance_param) instead of copying the material.
//
// Pass and order: an OPAQUE material draws in the opaque pass (sorted for batching); ALPHA and
// ADD draw after it, back to front, grouped by render_priority (higher on top) and shifted by
// the node's sorting offset.
//
// Fog and sun shadows reach the built-in material unless no_fog / no_received_shadows; a GLSL
// material gets them by calling vx_fog() and vx_sun_shadow() (shaders/README.md).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/math/math.h"
#include "engine/render/params.h"
#include "engine/render/shader.h"

namespace vx {

class Texture;

// Sampling a material forces on its textures, over the textures' own options.
enum class TextureSampling {
  FROM_TEXTURE,                // each texture's own options
  NEAREST,
  LINEAR,
  LINEAR_MIPMAPS,              // mipmaps are generated where the texture has none
  LINEAR_MIPMAPS_ANISOTROPIC,  // and 16x anisotropy (or the device's most)
};

class Material {
 public:
  enum class Kind { SURFACE, GLSL };
  virtual ~Material() = default;

  Kind kind() const { return kind_; }
  uint64_t resource_id() const { return rid_; }
  bool is_transparent() const { return state.blend != BlendMode::OPAQUE; }

  RenderState state;
  int render_priority = 0;

 protected:
  explicit Material(Kind kind);
  // A copy is a new material: same settings, its own identity.
  Material(const Material& other);
  Material& operator=(const Material&) = delete;

 private:
  Kind kind_;
  uint64_t rid_;
};

enum class BillboardMode {
  OFF,
  ENABLED,   // faces the camera fully
  FIXED_Y,   // turns about its own Y axis only
  PARTICLE,  // faces the camera, turned about the view axis by instance custom data x (radians)
};

class SurfaceMaterial : public Material {
 public:
  SurfaceMaterial() : Material(Kind::SURFACE) {}
  static std::shared_ptr<SurfaceMaterial> make() { return std::make_shared<SurfaceMaterial>(); }
  // A copy to change without touching the shared one (the cheap wreck look).
  std::shared_ptr<SurfaceMaterial> duplicate() const;

  Color albedo_color{1.0f};  // alpha used when blending
  std::shared_ptr<Texture> albedo_texture;
  bool vertex_color_as_albedo = false;  // albedo *= vertex colour (and instance colour)

  bool emission_enabled = false;
  Color emission_color{0.0f, 0.0f, 0.0f, 1.0f};
  float emission_energy = 1.0f;
  std::shared_ptr<Texture> emission_texture;  // multiplies the emission colour

  float metallic = 0.0f;
  float roughness = 1.0f;
  std::shared_ptr<Texture> normal_texture;  // tangent space, from UVs (no tangents needed)
  float normal_strength = 1.0f;

  // Textures sampled from world-space position along the three axes, blended by the normal,
  // instead of UVs (procedural bodies with no UV layout).
  bool triplanar = false;
  Vec3 triplanar_scale{1.0f};
  float triplanar_sharpness = 1.0f;

  bool unshaded = false;  // albedo + emission, no light

  BillboardMode billboard = BillboardMode::OFF;
  bool billboard_keep_scale = false;  // else a billboard is drawn at scale 1

  // Fades alpha to 0 where the surface comes within this distance of the geometry behind it
  // (soft particles). Works on transparent materials only.
  bool proximity_fade = false;
  float proximity_fade_distance = 1.0f;

  bool no_fog = false;
  bool no_received_shadows = false;

  TextureSampling sampling = TextureSampling::FROM_TEXTURE;
};

class GlslMaterial : public Material {
 public:
  GlslMaterial() : Material(Kind::GLSL) {}
  // A material for a shader file; the render state starts from the file's "#pragma render".
  // A missing file leaves a material without a shader (has_shader() false), which draws
  // nothing: callers may check exists() first.
  static std::shared_ptr<GlslMaterial> load(std::string_view path, bool mobile_twin = false,
                                            ShaderLibrary& library = ShaderLibrary::shared());
  static bool exists(std::string_view path, ShaderLibrary& library = ShaderLibrary::shared());

  void set_shader(std::shared_ptr<const Shader> shader);
  const std::shared_ptr<const Shader>& shader() const { return shader_; }
  bool has_shader() const { return shader_ && shader_->ok(); }

  // Named uniforms; see params.h for the order in which values meet a uniform.
  ParamTable& params() { return params_; }
  const ParamTable& params() const { return params_; }
  template <class V>
  void set_param(std::string_view name, V&& value) {
    params_.set(name, std::forward<V>(value));
  }
  const UniformValue* param(std::string_view name) const { return params_.get(name); }

  TextureSampling sampling = TextureSampling::FROM_TEXTURE;

 private:
  std::shared_ptr<const Shader> shader_;
  ParamTable params_;
};

}  // namespace vx
