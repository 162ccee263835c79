#include "engine/render/scene_sky.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/io/image.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace vx {

namespace scene_sky {

const std::shared_ptr<Mesh>& triangle() {
  static const std::shared_ptr<Mesh> mesh = [] {
    MeshArrays a;
    a.positions = {Vec3(-1.0f, -1.0f, 0.0f), Vec3(3.0f, -1.0f, 0.0f), Vec3(-1.0f, 3.0f, 0.0f)};
    a.uvs = {Vec2(0.0f, 0.0f), Vec2(2.0f, 0.0f), Vec2(0.0f, 2.0f)};
    return Mesh::from_arrays(std::move(a));
  }();
  return mesh;
}

Vec3 mean_linear(const uint8_t* rgba, size_t pixels) {
  if (!rgba || pixels == 0) return Vec3(0.0f);
  // One table for the 256 byte values: the capture is read once per change, but 1536 pows
  // a face add up on a slow machine.
  static const auto table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) {
      float c = float(i) / 255.0f;
      t[size_t(i)] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    }
    return t;
  }();
  Vec3 sum(0.0f);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = rgba + i * 4;
    sum += Vec3(table[p[0]], table[p[1]], table[p[2]]);
  }
  return sum / float(pixels);
}

}  // namespace scene_sky

struct Renderer::SkyState {
  // One capture per sky material met (a window and its offscreen views may show different
  // skies in one frame), with what it was made of: a change of either makes a new one.
  struct Entry {
    uint64_t material = 0;
    uint64_t shader = 0;
    uint64_t params = 0;
    bool tried = false;  // a capture was drawn for these (a failed one is not retried)
    bool have = false;
    Vec3 mean{0.0f};
  };
  static constexpr size_t MAX_ENTRIES = 4;  // the oldest goes first beyond these
  std::vector<Entry> entries;
  std::shared_ptr<Texture> target = Texture::render_target(scene_sky::CAPTURE_SIZE, scene_sky::CAPTURE_SIZE);

  Entry& entry_for(uint64_t material) {
    for (Entry& e : entries)
      if (e.material == material) return e;
    if (entries.size() >= MAX_ENTRIES) entries.erase(entries.begin());
    entries.push_back(Entry{material});
    return entries.back();
  }
};

namespace {

DrawCall sky_call(const GlslMaterial& material, uint32_t first_instance) {
  DrawCall d;
  d.pass = DrawPass::OPAQUE;
  d.mesh = scene_sky::triangle().get();
  d.surface = 0;
  d.material = &material;
  d.first_instance = first_instance;
  d.instance_count = 1;
  d.casts_shadow = false;
  return d;
}

}  // namespace

void Renderer::add_sky(const SceneEnvironment* env, FrameData& frame) {
  if (!env || !env->sky_material || !env->sky_material->has_shader()) return;
  const GlslMaterial& sky = *env->sky_material;
  if (!sky_) sky_ = std::make_shared<SkyState>();

  if (env->ambient_from_sky && captures_sky()) {
    const uint64_t shader = sky.shader()->resource_id();
    SkyState::Entry& entry = sky_->entry_for(sky.resource_id());
    if (!entry.tried || entry.shader != shader || entry.params != sky.params().version()) {
      entry.tried = true;
      entry.shader = shader;
      entry.params = sky.params().version();
      // Six faces around the camera, drawn as the sky alone: linear, fogged as in the frame.
      FrameData cap;
      cap.number = frame.number;
      cap.globals = frame.globals;
      cap.lights = frame.lights;
      cap.environment = FrameEnvironment{};
      cap.environment.fog = frame.environment.fog;
      cap.environment.fog_color = frame.environment.fog_color;
      cap.environment.fog_density = frame.environment.fog_density;
      cap.environment.fog_sky_affect = frame.environment.fog_sky_affect;
      cap.target = sky_->target.get();
      cap.rows_from_top = true;
      FrameView& v = cap.view;
      const int n = scene_sky::CAPTURE_SIZE;
      v.has_camera = true;
      v.size = v.output_size = v.render_size = IVec2(n, n);
      v.near_plane = 0.1f;
      v.far_plane = 100.0f;
      v.fov = 90.0f;
      v.time = frame.view.time;
      v.camera_position = frame.view.camera_position;
      v.projection = glm::perspective(glm::radians(90.0f), 1.0f, v.near_plane, v.far_plane);
      cap.instances.push_back(InstanceData{});
      cap.draws.push_back(sky_call(sky, 0));
      static const Vec3 FACES[6][2] = {{{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}},
                                       {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}},
                                       {{0, 1, 0}, {0, 0, 1}},  {{0, -1, 0}, {0, 0, -1}}};
      Vec3 sum(0.0f);
      int faces = 0;
      Image img;
      for (const auto& f : FACES) {
        v.camera_forward = f[0];
        v.view = glm::lookAt(v.camera_position, v.camera_position + f[0], f[1]);
        FrameStats scratch;
        if (!submit(cap, scratch) || !read_target(*sky_->target, img) || img.is_empty()) continue;
        sum += scene_sky::mean_linear(img.pixels.data(), size_t(img.width) * size_t(img.height));
        ++faces;
      }
      entry.have = faces > 0;
      if (faces > 0) entry.mean = sum / float(faces);
    }
    if (entry.have) frame.lights.ambient = Color(entry.mean, 1.0f);
  }

  // After the opaque draws: the sky only fills what they left.
  size_t split = 0;
  while (split < frame.draws.size() && frame.draws[split].pass == DrawPass::OPAQUE) ++split;
  DrawCall d = sky_call(sky, uint32_t(frame.instances.size()));
  d.first_node = uint32_t(frame.draw_nodes.size());
  frame.instances.push_back(InstanceData{});
  if (frame.motion_vectors) frame.prev_instances.push_back(InstanceData{});
  frame.draws.insert(frame.draws.begin() + std::ptrdiff_t(split), d);
}

}  // namespace vx
