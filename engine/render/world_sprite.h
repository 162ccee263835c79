#pragma once
// Overlays in the 3D world: WorldSprite (a picture) and WorldText (world_text.h, a label).
// Both are quads centred on their node, sized in metres per pixel of what they show (an image
// n pixels wide spans n x pixel_size metres), unshaded and tinted, drawn after everything else
// with the depth test off: markers, brackets and name plates that must stay readable through
// the ships they mark. They either face the camera (turned to lie square to the view, so a
// turned camera sees them turned with it) or stay fixed in their node's frame.
//
// Facing is worked out per view by the renderer (GeometryNode::transform_for_view): the node's
// own transform is left alone, so game code that places a marker reads back what it wrote.
//
// What they do not do: lighting, fog, depth sorting against the world (they are on top),
// animation of the picture (swap the texture).
#include <memory>

#include "engine/render/mesh_node.h"

namespace vx {

class SurfaceMaterial;
class Texture;

enum class Facing : uint8_t {
  CAMERA,  // lies square to the view, whatever the node's rotation
  FIXED,   // in the node's own frame (the quad's face along the node's +Z)
};

// Render priority of the overlays: above every material of the world's.
inline constexpr int OVERLAY_PRIORITY = 100;

// The transform an overlay quad is drawn with in a view: at the node's world position, turned
// to the view (CAMERA) or in the node's basis (FIXED), scaled by metres per pixel x the node's
// own scale. constant_on_screen instead scales so that one pixel of the quad covers one pixel
// of the view at the node's distance (its size on screen then never changes).
Transform overlay_transform(const Transform& world, const FrameView& view, Facing facing,
                            float metres_per_pixel, bool constant_on_screen);

// An unshaded, alpha-blended, two-sided material drawn over everything (no depth test or
// write), tinted by albedo_color: the overlays' own.
std::shared_ptr<SurfaceMaterial> make_overlay_material();

class WorldSprite : public MeshNode {
 public:
  explicit WorldSprite(std::string name = "WorldSprite", std::shared_ptr<Texture> texture = nullptr);

  // A null texture draws a 1 x 1 white quad (tinted).
  void set_texture(std::shared_ptr<Texture> texture);
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  // Metres per texel; not below 0.
  void set_pixel_size(float metres);
  float pixel_size() const { return pixel_size_; }
  void set_facing(Facing facing) { facing_ = facing; }
  Facing facing() const { return facing_; }
  // Mirrors left to right (h) and top to bottom (v), through the UVs.
  void set_flip(bool h, bool v);
  bool flip_h() const { return flip_h_; }
  bool flip_v() const { return flip_v_; }
  void set_tint(Color tint);
  Color tint() const;
  // The picture's size in metres (before the node's own scale).
  Vec2 world_size() const;

  const std::shared_ptr<SurfaceMaterial>& overlay_material() const { return material_; }
  bool transform_for_view(const FrameView& view, Transform& out) const override;

 private:
  void rebuild();
  std::shared_ptr<Texture> texture_;
  std::shared_ptr<SurfaceMaterial> material_;
  float pixel_size_ = 0.01f;
  Facing facing_ = Facing::CAMERA;
  bool flip_h_ = false, flip_v_ = false;
};

}  // namespace vx
