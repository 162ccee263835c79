#include "engine/render/world_text.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/canvas/canvas.h"
#include "engine/canvas/font.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace vx {

namespace {

// One texture per font atlas, shared by every label of that font and sent again when the
// atlas's pixels change. Keyed by the font's address, checked against a weak handle so that
// a freed font's entry is never taken for a new font at the same place.
struct AtlasEntry {
  std::weak_ptr<Font> font;
  std::shared_ptr<Texture> texture;
  uint64_t version = 0;
};

std::shared_ptr<Texture> atlas_texture(const std::shared_ptr<Font>& font) {
  static std::unordered_map<const Font*, AtlasEntry> atlases;
  AtlasEntry& e = atlases[font.get()];
  if (e.font.lock() != font) e = AtlasEntry{font, nullptr, 0};
  const Image& a = font->atlas();
  if (e.texture && e.version == font->version()) return e.texture;
  if (e.texture && e.texture->width() == a.width && e.texture->height() == a.height) {
    e.texture->update_bytes(a.pixels);
  } else {
    TextureOptions o;
    o.mipmaps = false;  // mip levels would bleed the neighbouring glyphs in
    o.repeat = false;
    e.texture = Texture::from_bytes(a.width, a.height, TextureFormat::RGBA8, a.pixels, o);
  }
  e.version = font->version();
  return e.texture;
}

}  // namespace

WorldText::WorldText(std::string name, std::string text)
    : MeshNode(std::move(name)), text_(std::move(text)), material_(make_overlay_material()) {
  set_placed_per_view(true);
  set_cast_shadow(false);
  material_->vertex_color_as_albedo = true;
  set_material_override(material_);
}

void WorldText::set_text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  dirty_ = true;
}

void WorldText::set_font(std::shared_ptr<Font> font) {
  font_ = std::move(font);
  dirty_ = true;
}

void WorldText::set_font_size(int pixels) {
  pixels = std::max(pixels, 1);
  if (pixels == font_size_) return;
  font_size_ = pixels;
  dirty_ = true;
}

void WorldText::set_outline(int pixels, Color color) {
  pixels = std::clamp(pixels, 0, 255);
  if (pixels == outline_ && color == outline_color_) return;
  outline_ = pixels;
  outline_color_ = color;
  dirty_ = true;
}

void WorldText::set_wrap_width(float pixels) {
  pixels = std::isfinite(pixels) ? std::max(pixels, 0.0f) : 0.0f;
  if (pixels == wrap_width_) return;
  wrap_width_ = pixels;
  dirty_ = true;
}

void WorldText::set_pixel_size(float metres) {
  pixel_size_ = std::isfinite(metres) ? std::max(metres, 0.0f) : 0.0f;
}

void WorldText::set_tint(Color tint) { material_->albedo_color = tint; }
Color WorldText::tint() const { return material_->albedo_color; }

bool WorldText::needs_build() const {
  if (dirty_) return true;
  if (!font_) return false;
  // Glyph places recorded before the atlas started over, or UVs scaled to its old size.
  const Image& a = font_->atlas();
  return built_generation_ != font_->generation() || built_atlas_ != IVec2(a.width, a.height);
}

void WorldText::update_mesh() {
  if (!font_) {
    font_ = Font::default_font();
    if (font_) dirty_ = true;
  }
  if (needs_build()) {
    build();
    // Laying out may itself have filled the atlas and started it over: once more then.
    if (needs_build()) build();
  }
  if (font_) {
    std::shared_ptr<Texture> tex = atlas_texture(font_);
    if (material_->albedo_texture != tex) material_->albedo_texture = std::move(tex);
  }
}

void WorldText::build() {
  dirty_ = false;
  ++builds_;
  extent_ = Vec2(0.0f);
  MeshArrays m;
  if (font_ && !text_.empty()) {
    Font& f = *font_;
    std::vector<std::string> lines;
    if (wrap_width_ > 0.0f) {
      lines = wrap_text(f, text_, font_size_, wrap_width_);
    } else {
      size_t start = 0;
      for (size_t i = 0; i <= text_.size(); ++i)
        if (i == text_.size() || text_[i] == '\n') {
          lines.push_back(text_.substr(start, i - start));
          start = i + 1;
        }
    }
    const float lh = f.line_height(font_size_);
    const float ascent = f.ascent(font_size_);
    const float height = lh * float(lines.size());
    // Glyph quads recorded the way the 2D layers record them (pixels, y down, atlas-pixel
    // UVs), each line centred on x = 0 and the block on y = 0.
    Canvas c;
    for (size_t i = 0; i < lines.size(); ++i) {
      float w = f.line_width(lines[i], font_size_);
      extent_.x = std::max(extent_.x, w);
      Vec2 pen(-w * 0.5f, -height * 0.5f + ascent + lh * float(i));
      if (outline_ > 0)
        c.draw_string_outlined(font_, pen, lines[i], font_size_, Color(1.0f), outline_, outline_color_);
      else
        c.draw_string(font_, pen, lines[i], font_size_, Color(1.0f));
    }
    extent_.y = height;
    const Image& a = f.atlas();
    Vec2 to_uv(1.0f / float(std::max(a.width, 1)), 1.0f / float(std::max(a.height, 1)));
    m.positions.reserve(c.vertices().size());
    for (const CanvasVertex& v : c.vertices()) {
      m.positions.emplace_back(v.position.x, -v.position.y, 0.0f);
      m.uvs.push_back(v.uv * to_uv);
      m.colors.push_back(v.color);
    }
    m.normals.assign(m.positions.size(), Vec3(0, 0, 1));
    m.indices = c.indices();
    built_generation_ = f.generation();
    built_atlas_ = IVec2(a.width, a.height);
  }
  if (m.positions.empty()) {
    set_mesh(nullptr);
    return;
  }
  if (mesh() && mesh()->surface_count() == 1)
    mesh()->set_surface(0, m);
  else
    set_mesh(Mesh::from_arrays(std::move(m)));
}

bool WorldText::transform_for_view(const FrameView& view, Transform& out) const {
  if (!view.has_camera) return false;
  out = overlay_transform(world_transform(), view, facing_, pixel_size_, constant_on_screen_);
  return true;
}

}  // namespace vx
