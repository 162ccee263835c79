#pragma once
// WorldText: a label in the 3D world, one of the overlays of world_sprite.h. Its text is laid
// out with a Font (the game's face unless given one) at a pixel size, ringed by an outline
// when asked, centred on the node line by line, optionally wrapped at a width in pixels, and
// drawn as a mesh of glyph quads over the font's atlas, at pixel_size metres per pixel, facing
// the camera or fixed, on top of the world. constant_on_screen keeps its size on screen
// whatever its distance (a pixel of the label is a pixel of the view).
//
// The mesh is rebuilt only when what it shows changes (text, font, size, outline, wrap, or the
// font's atlas starting over), lazily, just before it is drawn (or on update_mesh); pixel size,
// tint and facing cost nothing. Every label of one font shares one texture of its atlas,
// uploaded again when the atlas changes.
//
// Main thread only (fonts are).
#include <memory>
#include <string>

#include "engine/render/world_sprite.h"

namespace vx {

class Font;

class WorldText : public MeshNode {
 public:
  explicit WorldText(std::string name = "WorldText", std::string text = {});

  void set_text(std::string text);
  const std::string& text() const { return text_; }
  // Null: the game's default face.
  void set_font(std::shared_ptr<Font> font);
  const std::shared_ptr<Font>& font() const { return font_; }
  void set_font_size(int pixels);  // at least 1
  int font_size() const { return font_size_; }
  // Outline width in pixels (0: none) and colour (not tinted by the text's colour).
  void set_outline(int pixels, Color color = Color(0.0f, 0.0f, 0.0f, 1.0f));
  int outline() const { return outline_; }
  Color outline_color() const { return outline_color_; }
  // Lines wider than this many pixels break at spaces; 0 keeps each line whole.
  void set_wrap_width(float pixels);
  float wrap_width() const { return wrap_width_; }
  // Metres per pixel of the label; not below 0.
  void set_pixel_size(float metres);
  float pixel_size() const { return pixel_size_; }
  void set_tint(Color tint);
  Color tint() const;
  void set_facing(Facing facing) { facing_ = facing; }
  Facing facing() const { return facing_; }
  void set_constant_on_screen(bool on) { constant_on_screen_ = on; }
  bool is_constant_on_screen() const { return constant_on_screen_; }

  // Builds the mesh now if what it shows changed; the renderer calls it before drawing.
  void update_mesh();
  // The laid-out block in pixels (after update_mesh): widest line x lines' height.
  Vec2 pixel_extent() const { return extent_; }
  // Times the mesh has been built (a label that only moves or turns is never rebuilt).
  int mesh_builds() const { return builds_; }

  const std::shared_ptr<SurfaceMaterial>& overlay_material() const { return material_; }
  void before_draw() override { update_mesh(); }
  bool transform_for_view(const FrameView& view, Transform& out) const override;

 private:
  bool needs_build() const;
  void build();

  std::string text_;
  std::shared_ptr<Font> font_;
  std::shared_ptr<SurfaceMaterial> material_;
  int font_size_ = 32;
  int outline_ = 0;
  Color outline_color_{0.0f, 0.0f, 0.0f, 1.0f};
  float wrap_width_ = 0.0f;
  float pixel_size_ = 0.01f;
  Facing facing_ = Facing::CAMERA;
  bool constant_on_screen_ = false;
  // What the mesh was built from.
  bool dirty_ = true;
  uint32_t built_generation_ = 0;
  IVec2 built_atlas_{0, 0};
  Vec2 extent_{0.0f};
  int builds_ = 0;
};

}  // namespace vx
