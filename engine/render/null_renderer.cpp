/*
 * Stands in for a device by taking each frame the front end has built, adding up what it would
 * occupy in memory and remembering its background colour. The read-backs then answer from that
 * colour and a size alone, and return false until a first frame has been submitted.
 */
#include "engine/render/null_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/io/image.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

namespace vx {

Capabilities NullRenderer::capabilities_for(std::string_view method) {
  Capabilities c;
  c.method = std::string(method);
  // An unknown method name is accepted too: it gets the same limits, without compute.
  c.compute = method == METHOD_FORWARD_PLUS || method == METHOD_MOBILE;
  c.anisotropic_filtering = true;
  c.max_anisotropy = 16.0f;
  c.max_texture_size = 16384;
  c.adapter_name = "none";
  c.adapter_vendor = "none";
  c.api_version = "none";
  return c;
}

NullRenderer::NullRenderer(IVec2 size, Capabilities caps)
    : Renderer(std::move(caps), "Renderer") {
  set_viewport_size(size);
}

void NullRenderer::set_viewport_size(IVec2 size) {
  // Negative sides become 0, so (-5, 720) is stored as (0, 720); read-back raises the 0 to 1.
  size_ = IVec2(std::max(size.x, 0), std::max(size.y, 0));
}

namespace {

uint8_t to_srgb8(float linear) {
  // Clamping first keeps bright values within a byte: 2.0 gives 255, while 0.5 encodes to about
  // 0.735 and rounds to 188.
  float c = std::clamp<float>(linear, 0.0f, 1.0f);
  float s = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
  return uint8_t(std::lround(s * 255.0f));
}

size_t arrays_bytes(const MeshArrays& a) {
  return a.positions.size() * sizeof(Vec3) + a.normals.size() * sizeof(Vec3) +
         a.tangents.size() * sizeof(Vec4) + a.uvs.size() * sizeof(Vec2) +
         a.uv2s.size() * sizeof(Vec2) + a.colors.size() * sizeof(Color) +
         a.indices.size() * sizeof(uint32_t);
}

}  // namespace

bool NullRenderer::submit(const FrameData& frame, FrameStats& stats) {
  background_ = frame.lights.background;
  drawn_ = true;
  seen_.clear();
  // Answers true once per key and frame. Textures, surfaces, index lists and instanced nodes share
  // this one list, so their keys must not collide.
  auto first_time = [&](uint64_t rid) {
    if (std::find(seen_.begin(), seen_.end(), rid) != seen_.end()) return false;
    seen_.push_back(rid);
    return true;
  };
  // The frame's own instance list comes first, 80 bytes an entry; what InstancedMesh nodes hold is
  // added per node below.
  int64_t buffers = int64_t(frame.instances.size() * sizeof(InstanceData));
  int64_t textures = 0;
  auto count_texture = [&](const std::shared_ptr<Texture>& t) {
    if (t && first_time(t->resource_id())) textures += int64_t(t->gpu_bytes());
  };
  auto count_params = [&](const ParamTable& p) {
    for (const auto& e : p.entries())
      if (auto* t = std::get_if<std::shared_ptr<Texture>>(&e.second)) count_texture(*t);
  };
  for (const DrawCall& d : frame.draws) {
    // Surfaces are told apart by mesh id and index; ids are far apart enough for this.
    if (first_time(d.mesh->resource_id() * 1024 + uint64_t(d.surface)))
      buffers += int64_t(arrays_bytes(d.mesh->surface_arrays(d.surface)));
    // A shared index list is one buffer however many surfaces draw with it.
    if (const auto& shared = d.mesh->surface(d.surface).shared_indices;
        shared && first_time(shared->resource_id() | (uint64_t(1) << 62)))
      buffers += int64_t(shared->bytes());
    // Bit 63 marks the key as a node's. A node drawn once per surface counts once, with all its
    // instances, even those beyond its visible count.
    if (d.instanced && first_time(d.instanced->id().value | (uint64_t(1) << 63)))
      buffers += int64_t(d.instanced->instances().size() * sizeof(InstanceData));
    // The kind decides the cast: whatever is not SURFACE is treated as a GlslMaterial, so a new
    // kind needs its own branch here.
    if (d.material->kind() == Material::Kind::SURFACE) {
      auto* m = static_cast<const SurfaceMaterial*>(d.material);
      count_texture(m->albedo_texture);
      count_texture(m->emission_texture);
      count_texture(m->normal_texture);
    } else {
      count_params(static_cast<const GlslMaterial*>(d.material)->params());
    }
    if (d.instance_params) count_params(*d.instance_params);
  }
  // Global textures count even if no draw uses them, but not again if a material already brought
  // them in.
  if (frame.globals) count_params(*frame.globals);
  stats.buffer_memory = buffers;
  stats.texture_memory = textures;
  stats.video_memory = buffers + textures;
  return true;
}

bool NullRenderer::read_color(Image& out) { return fill_background(std::max(size_.x, 1), std::max(size_.y, 1), out); }

bool NullRenderer::read_target(const Texture& target, Image& out) {
  // Only the target's size matters; the colour is that of the last submitted frame.
  return fill_background(std::max(target.width(), 1), std::max(target.height(), 1), out);
}

bool NullRenderer::fill_background(int width, int height, Image& out) const {
  if (!drawn_) return false;
  out.resize(width, height);
  // Alpha is written as 255 whatever the background's own alpha.
  uint8_t px[4] = {to_srgb8(background_.r), to_srgb8(background_.g), to_srgb8(background_.b), 255};
  for (size_t i = 0; i < out.pixels.size(); i += 4) std::copy(px, px + 4, out.pixels.data() + i);
  return true;
}

bool NullRenderer::read_depth(DepthImage& out) {
  if (!drawn_) return false;
  out.width = std::max(size_.x, 1);
  out.height = std::max(size_.y, 1);
  // Widening one factor first makes the product a size_t rather than an int.
  out.metres.assign(size_t(out.width) * out.height, std::numeric_limits<float>::infinity());
  return true;
}

std::vector<ObjectId> NullRenderer::nodes_of(const DrawCall& call) const {
  const auto& ids = last_frame().draw_nodes;
  std::vector<ObjectId> out;
  // The call must come from the last frame, whose node list it indexes. The second test cuts a
  // range at the list's end: first 5, count 3 and 7 ids give entries 5 and 6.
  for (uint32_t i = 0; i < call.node_count && call.first_node + i < ids.size(); ++i)
    out.push_back(ids[call.first_node + i]);
  return out;
}

}  // namespace vx
