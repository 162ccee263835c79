/*
 * Draws a texture in the world as a quad that can turn to face the camera. rebuild makes the mesh
 * in texels, and transform_for_view later scales it to metres for one view. That split lets pixel
 * size and facing change without touching the mesh, while a new texture or flip needs a rebuild.
 */
#include "engine/render/world_sprite.h"

#include <algorithm>
#include <cmath>

#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace vx {

Transform overlay_transform(const Transform& world, const FrameView& view, Facing facing,
                            float metres_per_pixel, bool constant_on_screen) {
  Vec3 own = world.scale();
  Mat3 basis;
  if (facing == Facing::CAMERA) {
    // The camera's own axes (the view matrix is a pure rotation and a shift): right, up, back.
    basis = glm::transpose(Mat3(view.view));
  } else {
    // Normalising strips the node's scale, which is applied again below through own; otherwise it
    // would count twice.
    basis = Mat3(normalized(world.basis[0]), normalized(world.basis[1]), normalized(world.basis[2]));
  }
  float s = metres_per_pixel;
  if (constant_on_screen) {
    // Metres one pixel of the view spans at the node's depth along the view.
    float depth = glm::dot(world.origin - view.camera_position, view.camera_forward);
    // A node behind the camera has negative depth, which would mirror the quad, so depth stops at
    // the near plane.
    depth = std::max(depth, view.near_plane);
    float half = std::tan(glm::radians(std::clamp(view.fov, 1.0f, 179.0f)) * 0.5f);
    // Replaces metres_per_pixel altogether. At depth 10 with a 90 degree fov and 1000 pixels of
    // height, s = 2 x 10 x 1 / 1000 = 0.02 metres.
    s = 2.0f * depth * half / float(std::max(view.output_size.y, 1));
  }
  basis[0] *= s * own.x;
  basis[1] *= s * own.y;
  basis[2] *= s * own.z;
  return Transform(basis, world.origin);
}

std::shared_ptr<SurfaceMaterial> make_overlay_material() {
  auto m = SurfaceMaterial::make();
  m->unshaded = true;
  m->no_fog = true;
  m->no_received_shadows = true;
  m->state.blend = BlendMode::ALPHA;
  m->state.cull = CullMode::NONE;
  m->state.depth_test = false;
  m->state.depth_write = false;
  m->render_priority = OVERLAY_PRIORITY;
  return m;
}

WorldSprite::WorldSprite(std::string name, std::shared_ptr<Texture> texture)
    : MeshNode(std::move(name)), texture_(std::move(texture)), material_(make_overlay_material()) {
  // Goes with transform_for_view, which supplies the placement for each view.
  set_placed_per_view(true);
  set_cast_shadow(false);
  material_->albedo_texture = texture_;
  set_material_override(material_);
  rebuild();
}

void WorldSprite::set_texture(std::shared_ptr<Texture> texture) {
  texture_ = std::move(texture);
  material_->albedo_texture = texture_;
  rebuild();
}

void WorldSprite::set_pixel_size(float metres) {
  // NaN and infinity become 0, which shrinks the quad to a point.
  pixel_size_ = std::isfinite(metres) ? std::max(metres, 0.0f) : 0.0f;
}

void WorldSprite::set_flip(bool h, bool v) {
  if (h == flip_h_ && v == flip_v_) return;
  flip_h_ = h;
  flip_v_ = v;
  rebuild();
}

void WorldSprite::set_tint(Color tint) { material_->albedo_color = tint; }
Color WorldSprite::tint() const { return material_->albedo_color; }

Vec2 WorldSprite::world_size() const {
  Vec2 px = texture_ ? Vec2(float(texture_->width()), float(texture_->height())) : Vec2(1.0f);
  return px * pixel_size_;
}

void WorldSprite::rebuild() {
  // In texels, centred; the renderer scales by metres per texel. v = 0 is the image's top row.
  float w = texture_ ? float(texture_->width()) : 1.0f;
  float h = texture_ ? float(texture_->height()) : 1.0f;
  // A flip swaps the two ends: flip_h_ gives u0 = 1 and u1 = 0. The positions and winding stay as
  // they are.
  float u0 = flip_h_ ? 1.0f : 0.0f, u1 = 1.0f - u0;
  float v0 = flip_v_ ? 1.0f : 0.0f, v1 = 1.0f - v0;
  MeshArrays a;
  a.positions = {{-w / 2, h / 2, 0}, {w / 2, h / 2, 0}, {w / 2, -h / 2, 0}, {-w / 2, -h / 2, 0}};
  a.normals.assign(4, Vec3(0, 0, 1));
  a.uvs = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  // Both triangles run counter-clockwise seen from +Z, matching the normals.
  a.indices = {0, 3, 2, 0, 2, 1};
  // Refills the existing mesh in place when it has its one surface, so the node keeps the same
  // Mesh object.
  if (mesh() && mesh()->surface_count() == 1) {
    mesh()->set_surface(0, a);
  } else {
    set_mesh(Mesh::from_arrays(std::move(a)));
  }
}

bool WorldSprite::transform_for_view(const FrameView& view, Transform& out) const {
  // Without a camera there is nothing to face, so out is left unwritten and must not be read.
  if (!view.has_camera) return false;
  out = overlay_transform(world_transform(), view, facing_, pixel_size_, false);
  return true;
}

}  // namespace vx
