#pragma once
// The scene's lights and surroundings, as the renderer reads them each frame:
// - SunLight: a directional light; its light travels along the node's -Z axis (turn_to the
//   point the light shines toward). Colour is linear, energy a plain multiplier. Up to
//   MAX_SUNS visible suns light a frame (the first ones in tree order); the first sun with
//   `shadows` on casts the frame's shadows (4 parallel splits, the sun's shadow settings).
// - PointLight: light from a point, falling to nothing at `range` metres. Up to
//   MAX_POINT_LIGHTS per frame (those nearest the camera, measured from their spheres); each
//   draw call (one object, or a batch of objects sharing mesh and material) is lit by at most
//   MAX_LIGHTS_PER_DRAW of them, those whose spheres touch its bounds, nearest first.
// - SceneEnvironment: what a world looks like around and over its geometry: background,
//   ambient light, tone mapping, colour adjustment, glow, distance fog, ambient occlusion, and
//   the compositor's compute passes. Every value may change every frame (fog blending in an
//   atmosphere does). The environment of a world is its first SceneEnvironment in tree order
//   (SceneEnvironment::current_in).
//
// Not every rendering method draws everything: "gl_compatibility" keeps shadows and SSAO set
// but does not draw them (Renderer::supports says which features a method draws). Nothing is
// reported for a setting that is not drawn.
#include <memory>

#include "engine/core/node.h"
#include "engine/core/world_node.h"
#include "engine/math/math.h"
#include "engine/render/compositor.h"

namespace vx {

inline constexpr int MAX_SUNS = 4;
inline constexpr int MAX_POINT_LIGHTS = 32;
inline constexpr int MAX_LIGHTS_PER_DRAW = 8;
inline constexpr int SHADOW_SPLITS = 4;

class SunLight : public WorldNode {
 public:
  explicit SunLight(std::string name = "SunLight") : WorldNode(std::move(name)) {}

  Color color{1.0f};
  float energy = 1.0f;

  // Shadows: 4 parallel splits of the view out to shadow_max_distance metres; the first three
  // split ends are fractions of that distance (increasing, in 0..1).
  bool shadows = false;
  float shadow_max_distance = 100.0f;
  float shadow_split_1 = 0.1f;
  float shadow_split_2 = 0.2f;
  float shadow_split_3 = 0.5f;
  float shadow_bias = 0.1f;         // depth offset, in texels of the split's map
  float shadow_normal_bias = 1.0f;  // along the surface normal, in texels of the split's map

  // Unit vector along which the light travels (world).
  Vec3 direction() const { return normalized(-world_transform().basis[2]); }
};

class PointLight : public WorldNode {
 public:
  explicit PointLight(std::string name = "PointLight") : WorldNode(std::move(name)) {}

  Color color{1.0f};
  float energy = 1.0f;
  float range = 5.0f;  // metres; no light beyond
};

enum class ToneMapper { LINEAR, AGX };
enum class GlowBlend { ADD, SCREEN, SOFT_LIGHT };

class GlslMaterial;

class SceneEnvironment : public Node {
 public:
  explicit SceneEnvironment(std::string name = "SceneEnvironment") : Node(std::move(name)) {}

  // The first SceneEnvironment under (or at) root in tree order; null for none.
  static SceneEnvironment* current_in(Node* root);

  Color background_color{0.0f, 0.0f, 0.0f, 1.0f};
  Color ambient_color{0.0f, 0.0f, 0.0f, 1.0f};
  float ambient_energy = 1.0f;

  // A sky drawn as the background (scene_sky.h): a GLSL material whose vertex stage puts a
  // full-screen triangle at the far plane; it shows wherever the opaque world left the
  // background. Null: background_color.
  std::shared_ptr<GlslMaterial> sky_material;
  // Ambient light from that sky: its mean colour over all directions x ambient_energy, taken
  // from a small capture whenever the sky material or its parameters change. A renderer that
  // draws no pictures (NullRenderer) keeps ambient_color.
  bool ambient_from_sky = false;

  // Tone mapping from the linear HDR scene to the display. AgX: exposure scales the scene
  // first; `white` is the scene value that maps to full white (brighter clips).
  ToneMapper tonemapper = ToneMapper::LINEAR;
  float exposure = 1.0f;
  float white = 1.0f;

  // Colour adjustment after tone mapping: brightness multiplies, contrast spreads around mid
  // grey, saturation mixes toward (0) or away from (>1) the grey of the same luminance.
  bool adjustment_enabled = false;
  float brightness = 1.0f;
  float contrast = 1.0f;
  float saturation = 1.0f;

  // Glow: what is brighter than `glow_hdr_threshold` in the HDR scene (plus `glow_bloom` of
  // everything) is blurred and laid over the picture, `glow_intensity` x `glow_strength`.
  bool glow_enabled = false;
  float glow_intensity = 0.8f;
  float glow_strength = 1.0f;
  float glow_bloom = 0.0f;
  GlowBlend glow_blend = GlowBlend::SOFT_LIGHT;
  float glow_hdr_threshold = 1.0f;

  // Distance fog: surfaces fade toward the fog's light colour x energy by 1 - exp(-density x
  // distance); the empty background by `fog_sky_affect` (0 leaves the sky clear).
  bool fog_enabled = false;
  Color fog_light_color{0.52f, 0.55f, 0.6f, 1.0f};
  float fog_light_energy = 1.0f;
  float fog_density = 0.01f;
  float fog_sky_affect = 1.0f;

  // Screen-space ambient occlusion: creases and contacts darken within `ssao_radius` metres.
  // `ssao_detail` 1 keeps the raw sample pattern, 0 smooths it fully.
  bool ssao_enabled = false;
  float ssao_radius = 1.0f;
  float ssao_intensity = 2.0f;
  float ssao_power = 1.5f;
  float ssao_detail = 0.5f;

  // Compute passes run on the view's colour (compositor.h); null for none.
  std::shared_ptr<Compositor> compositor;
};

}  // namespace vx
