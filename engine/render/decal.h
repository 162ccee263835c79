#pragma once
// Decal: textures projected onto whatever opaque geometry lies inside a box (scorch marks on a
// hull). The box is `extent` metres (full size) in the node's frame, centred on the node; the
// picture is laid along the node's -Y axis, so the node's Y axis points out of the surface.
// Surfaces facing away from it are left alone.
//
// What a decal adds: albedo (mixed over the surface by its alpha x albedo_mix x modulate's
// alpha, lit by the frame's ambient light and suns) and emission (x emission_energy, faded
// by modulate's alpha too). Effects tween `modulate` and `emission_energy` to fade it.
//
// Drawn on "forward_plus" and "mobile" only (Renderer::supports(RenderFeature::DECALS));
// elsewhere it is kept and not drawn.
#include <memory>

#include "engine/core/world_node.h"
#include "engine/math/math.h"

namespace vx {

class Texture;

class Decal : public WorldNode {
 public:
  explicit Decal(std::string name = "Decal") : WorldNode(std::move(name)) {}

  std::shared_ptr<Texture> albedo_texture;    // null: no albedo
  std::shared_ptr<Texture> emission_texture;  // null: no emission
  float emission_energy = 1.0f;
  float albedo_mix = 1.0f;
  Vec3 extent{2.0f, 2.0f, 2.0f};
  Color modulate{1.0f};
};

}  // namespace vx
