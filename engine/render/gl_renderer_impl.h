#pragma once
// What the GL renderer's three files share, and nothing outside them includes: the cached GL
// objects of meshes, textures and instance buffers, the images of one view, and the renderer's
// private state. gl_renderer_resources.cpp makes and frees the GL objects, gl_renderer_passes.cpp
// draws the passes of a frame, gl_renderer.cpp is the Renderer face (window, submit, read-back).
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

#include "engine/io/image.h"
#include "engine/render/gl_canvas.h"
#include "engine/render/gl_internal.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/primitives.h"

namespace vx {

using namespace gl;

struct GlSurface {
  std::weak_ptr<const Mesh> owner;
  GLuint vao = 0, vbo = 0, ibo = 0;
  size_t vbo_cap = 0, ibo_cap = 0;
  uint64_t version = 0;
  GLsizei count = 0;
  bool indexed = false;
  GLenum mode = GL_TRIANGLES;
  uint64_t used_frame = 0;
};

// One GPU copy of a SharedIndices list, bound by every surface that draws with it.
struct GlIndexBuffer {
  std::weak_ptr<const SharedIndices> owner;
  GLuint ibo = 0;
  size_t bytes = 0;
};

struct GlTexture {
  std::weak_ptr<const Texture> owner;
  GLuint id = 0;
  GLenum target = GL_TEXTURE_2D;
  uint64_t version = 0;
  uint64_t options_version = 0;
  bool has_mips = false;
  size_t bytes = 0;
};

struct GlInstances {
  GLuint buffer = 0;
  size_t cap = 0;
  size_t bytes = 0;
  uint64_t version = 0;  // data version last sent
  uint64_t used_frame = 0;
  // Motion vectors: a copy of the data as it was before the last change.
  GLuint prev_buffer = 0;
  size_t prev_cap = 0;
  uint64_t prev_holds = 0;  // the data version in prev_buffer (0: none)
};

struct GlCompute {
  std::weak_ptr<const Shader> owner;
  GLuint program = 0;
};

struct GlslEntry {
  std::weak_ptr<const Shader> owner;
  Program program;
};

// The images one view draws into, at its internal render size (the output at the view's own):
// the scene in linear floating point (multisampled when asked, then resolved), a depth copy
// for shaders that read the depth behind them, velocity, occlusion, the TAA history, the glow
// chain, the tone-mapped picture, and the finished sRGB picture.
struct ViewTargets {
  IVec2 size{0, 0};
  IVec2 out_size{0, 0};
  int msaa = 1;
  bool srgb_out = false;  // an OffscreenView's picture, sampled as an sRGB texture
  bool rows_from_top = false;  // stored top row first (an OffscreenView's, FrameData)
  GLuint draw_fbo = 0, ms_color = 0, ms_depth = 0;  // renderbuffers when multisampled
  GLuint scene_fbo = 0, scene_color = 0, scene_depth = 0;  // single-sample (resolved)
  GLuint copy_fbo = 0, depth_copy_tex = 0;
  GLuint velocity_tex = 0, velocity_fbo = 0, velocity_depth_fbo = 0;
  GLuint ao_tex = 0, ao_fbo = 0;
  GLuint taa_tex[2] = {}, taa_fbo[2] = {};
  int taa_current = 0;
  bool history_valid = false;
  GLuint glow_tex[3] = {}, glow_fbo[3] = {}, glow_tmp[3] = {}, glow_tmp_fbo[3] = {};
  IVec2 glow_size[3];
  GLuint ldr_tex = 0, ldr_fbo = 0;
  GLuint out_fbo = 0, out_color = 0;
  bool drawn = false;
  FrameView last_view;
  uint64_t used_frame = 0;
  int64_t bytes = 0;
  std::weak_ptr<const Texture> owner;  // an OffscreenView's texture
};

struct GlRenderer::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  WindowMode mode = WindowMode::VISIBLE;
  GlslTarget target;
  float max_anisotropy = 1.0f;
  bool has_anisotropy = false;

  ViewTargets main;  // the window's view
  std::unordered_map<uint64_t, ViewTargets> offscreen;  // by the OffscreenView texture's id
  ViewTargets* t = &main;  // the view being drawn

  GLuint frame_ubo = 0;
  GLuint stream = 0;  // per-frame instance data of MeshNodes
  size_t stream_cap = 0;
  GLuint empty_vao = 0;
  GLuint white2d = 0, white3d = 0, black2d = 0;
  GLuint samplers[5] = {};
  GLuint linear_clamp = 0;

  Program output;
  CanvasPass canvas;
  std::unordered_map<uint32_t, Program> surface_programs;
  std::unordered_map<uint64_t, GlslEntry> glsl_programs;
  std::unordered_map<uint64_t, GlSurface> surfaces;
  std::unordered_map<uint64_t, GlIndexBuffer> shared_indices;  // by SharedIndices resource id
  std::unordered_map<uint64_t, GlTexture> textures;
  std::unordered_map<uint64_t, GlInstances> instanced;
  uint64_t frame_no = 0;
  bool error_reported = false;
  bool depth_copied = false;  // this view's depth copy is made

  // Motion vectors and compositor passes.
  GLuint prev_stream = 0;
  size_t prev_stream_cap = 0;
  GLuint pass_ubo = 0, zero_tex = 0;
  Program velocity_object, velocity_camera;
  bool velocity_tried = false;
  std::unordered_map<uint64_t, GlCompute> compute_programs;

  // The passes around the geometry, built on first use (gl_post.cpp).
  Program post[int(PostShader::OUTPUT) + 1];
  bool post_tried[int(PostShader::OUTPUT) + 1] = {};
  GLuint shadow_tex = 0, shadow_fbo = 0;
  const Mesh* unit_box = nullptr;
  std::shared_ptr<Mesh> unit_box_mesh;

  ~Impl();
  bool init_gl();
  void ensure_targets(ViewTargets& v, IVec2 size, IVec2 out_size, int msaa, bool srgb_out);
  void destroy_targets(ViewTargets& v);
  Program* surface_program(const SurfaceMaterial& m);
  Program* glsl_program(const GlslMaterial& m);
  Program* program_for(const Material& m);
  Program* post_program(PostShader which);
  GlSurface* surface_for(const Mesh& mesh, int index);
  GLuint index_buffer_for(const std::shared_ptr<const SharedIndices>& indices);
  GLuint texture_for(const Texture* t, bool want_mips, GLenum sampler_kind);
  void bind_texture(int unit, const Texture* t, TextureSampling sampling, GLenum kind);
  GLuint instance_buffer(const InstancedMesh& node, bool keep_prev);
  void draw_range(const FrameData& frame, size_t begin, size_t end);
  void bind_instances(const DrawCall& d, GLuint buf, size_t offset);
  void draw_surface(const GlSurface& s, const DrawCall& d);
  // The tail of every geometry draw: the call's surface, its instance rows (the frame's
  // stream, or an InstancedMesh's own buffer), and the draw; nothing for an empty surface.
  void bind_and_draw(const FrameData& frame, const DrawCall& d);
  bool ensure_velocity();
  void draw_velocity(const FrameData& frame);
  void run_dispatches(const FrameData& frame);
  void draw_shadows(const FrameData& frame);
  void draw_ssao(const FrameData& frame);
  void draw_decals(const FrameData& frame);
  void resolve_color();
  GLuint draw_taa(const FrameData& frame, GLuint hdr);
  void draw_glow(const FrameData& frame, GLuint hdr);
  void draw_tonemap(const FrameData& frame, GLuint hdr);
  void draw_output(const FrameData& frame);
  // A 2D view's frame (FrameData::canvas_only) into t.
  bool submit_canvas_only(const FrameData& frame, FrameStats& stats);
  // The end of every view's frame: unbind, report a GL error once, memory figures.
  void finish_frame(const FrameData& frame, FrameStats& stats);
  void fullscreen(GLuint fbo, IVec2 size);
  void apply_state(const Material& m, bool overlay);
  void apply_glsl_uniforms(Program& p, const GlslMaterial& m, const ParamTable* instance,
                           const ParamTable* globals);
  void apply_surface_uniforms(Program& p, const SurfaceMaterial& m);
  void copy_depth();
  void collect_garbage();
  bool read_view(const ViewTargets& view, Image& out);
  int64_t texture_bytes() const;
  int64_t buffer_bytes() const;
};

// A buffer's new capacity for need bytes, with room to grow before the next reallocation.
inline size_t grow(size_t need) { return need + need / 4 + 256; }

// A texture (linear or nearest, clamped) and a framebuffer over a colour and/or depth texture.
GLuint make_tex(IVec2 s, GLenum internal, GLenum format, GLenum type, bool linear);
GLuint make_fbo(GLuint color, GLuint depth, IVec2 size);
// An image the passes only sometimes need, with its framebuffer, made on first use.
void ensure_pair(GLuint& tex, GLuint& fbo, IVec2 size, GLenum internal, GLenum format);

}  // namespace vx
