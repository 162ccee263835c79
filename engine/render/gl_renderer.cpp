#include "engine/render/gl_renderer.h"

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
#include "engine/render/primitives.h"

namespace vx {

using namespace gl;

namespace {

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

GLenum gl_mode(Primitive p) {
  switch (p) {
    case Primitive::TRIANGLES: return GL_TRIANGLES;
    case Primitive::TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
    case Primitive::LINES: return GL_LINES;
    case Primitive::LINE_STRIP: return GL_LINE_STRIP;
    case Primitive::POINTS: return GL_POINTS;
  }
  return GL_TRIANGLES;
}

size_t grow(size_t need) { return need + need / 4 + 256; }

// Surface variant bits of the built-in material.
enum SurfaceBits : uint32_t {
  S_ALBEDO_TEX = 1u << 0,
  S_EMISSION_TEX = 1u << 1,
  S_NORMAL_TEX = 1u << 2,
  S_TRIPLANAR = 1u << 3,
  S_UNSHADED = 1u << 4,
  S_VERTEX_COLOR = 1u << 5,
  S_KEEP_SCALE = 1u << 6,
  S_PROXIMITY = 1u << 7,
  S_BILLBOARD_SHIFT = 8,  // two bits: BillboardMode
  S_NO_FOG = 1u << 10,
  S_ADDITIVE = 1u << 11,
  S_NO_SHADOWS = 1u << 12,
};

uint32_t surface_bits(const SurfaceMaterial& m) {
  uint32_t b = 0;
  if (m.albedo_texture) b |= S_ALBEDO_TEX;
  if (m.emission_enabled && m.emission_texture) b |= S_EMISSION_TEX;
  if (m.normal_texture && !m.unshaded) b |= S_NORMAL_TEX;
  if (m.triplanar) b |= S_TRIPLANAR;
  if (m.unshaded) b |= S_UNSHADED;
  if (m.vertex_color_as_albedo) b |= S_VERTEX_COLOR;
  if (m.billboard_keep_scale) b |= S_KEEP_SCALE;
  if (m.proximity_fade && m.is_transparent()) b |= S_PROXIMITY;
  b |= uint32_t(m.billboard) << S_BILLBOARD_SHIFT;
  if (m.no_fog) b |= S_NO_FOG;
  if (m.state.blend == BlendMode::ADD) b |= S_ADDITIVE;
  if (m.no_received_shadows) b |= S_NO_SHADOWS;
  return b;
}

std::string surface_defines(uint32_t b) {
  std::string d;
  if (b & S_ALBEDO_TEX) d += "#define ALBEDO_TEX 1\n";
  if (b & S_EMISSION_TEX) d += "#define EMISSION_TEX 1\n";
  if (b & S_NORMAL_TEX) d += "#define NORMAL_TEX 1\n";
  if (b & S_TRIPLANAR) d += "#define TRIPLANAR 1\n";
  if (b & S_UNSHADED) d += "#define UNSHADED 1\n";
  if (b & S_VERTEX_COLOR) d += "#define VERTEX_COLOR 1\n";
  if (b & S_KEEP_SCALE) d += "#define KEEP_SCALE 1\n";
  if (b & S_PROXIMITY) d += "#define PROXIMITY_FADE 1\n";
  if (b & S_NO_FOG) d += "#define NO_FOG 1\n";
  if (b & S_ADDITIVE) d += "#define ADDITIVE 1\n";
  if (b & S_NO_SHADOWS) d += "#define NO_SHADOWS 1\n";
  uint32_t bb = (b >> S_BILLBOARD_SHIFT) & 3u;
  if (bb) d += "#define BILLBOARD " + std::to_string(bb) + "\n";
  return d;
}

struct FormatInfo {
  GLenum internal, format, type;
};

FormatInfo format_info(TextureFormat f, bool srgb) {
  switch (f) {
    case TextureFormat::R8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case TextureFormat::RG8: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
    case TextureFormat::RGBA8:
      return {GLenum(srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8), GL_RGBA, GL_UNSIGNED_BYTE};
    case TextureFormat::R32F: return {GL_R32F, GL_RED, GL_FLOAT};
    case TextureFormat::RGBA16F: return {GL_RGBA16F, GL_RGBA, GL_FLOAT};
    case TextureFormat::RGBA32F: return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
  }
  return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

}  // namespace

// The images one view draws into, at its internal render size (the output at the view's own):
// the scene in linear floating point (multisampled when asked, then resolved), a depth copy
// for shaders that read the depth behind them, velocity, occlusion, the TAA history, the glow
// chain, the tone-mapped picture, and the finished sRGB picture.
struct ViewTargets {
  IVec2 size{0, 0};
  IVec2 out_size{0, 0};
  int msaa = 1;
  bool srgb_out = false;  // an OffscreenView's picture, sampled as an sRGB texture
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
  GLuint texture_for(const Texture* t, bool want_mips, GLenum sampler_kind);
  void bind_texture(int unit, const Texture* t, TextureSampling sampling, GLenum kind);
  GLuint instance_buffer(const InstancedMesh& node, bool keep_prev);
  void draw_range(const FrameData& frame, size_t begin, size_t end);
  void bind_instances(const DrawCall& d, GLuint buf, size_t offset);
  void draw_surface(const GlSurface& s, const DrawCall& d);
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

GlRenderer::Impl::~Impl() {
  if (context) {
    SDL_GL_MakeCurrent(window, context);
    destroy_targets(main);
    for (auto& [k, v] : offscreen) destroy_targets(v);
    destroy_program(output);
    canvas.destroy();
    for (auto& p : post) destroy_program(p);
    for (auto& [k, p] : surface_programs) destroy_program(p);
    for (auto& [k, e] : glsl_programs) destroy_program(e.program);
    for (auto& [k, s] : surfaces) {
      glDeleteVertexArrays(1, &s.vao);
      glDeleteBuffers(1, &s.vbo);
      if (s.ibo) glDeleteBuffers(1, &s.ibo);
    }
    for (auto& [k, t] : textures) glDeleteTextures(1, &t.id);
    for (auto& [k, b] : instanced) {
      glDeleteBuffers(1, &b.buffer);
      if (b.prev_buffer) glDeleteBuffers(1, &b.prev_buffer);
    }
    for (auto& [k, c] : compute_programs) glDeleteProgram(c.program);
    destroy_program(velocity_object);
    destroy_program(velocity_camera);
    glDeleteBuffers(1, &frame_ubo);
    glDeleteBuffers(1, &stream);
    glDeleteBuffers(1, &prev_stream);
    glDeleteBuffers(1, &pass_ubo);
    glDeleteTextures(1, &zero_tex);
    glDeleteTextures(1, &black2d);
    glDeleteTextures(1, &shadow_tex);
    glDeleteFramebuffers(1, &shadow_fbo);
    glDeleteSamplers(1, &linear_clamp);
    glDeleteVertexArrays(1, &empty_vao);
    glDeleteTextures(1, &white2d);
    glDeleteTextures(1, &white3d);
    glDeleteSamplers(4, samplers + 1);
    SDL_GL_DeleteContext(context);
  }
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool GlRenderer::Impl::init_gl() {
  glGenBuffers(1, &frame_ubo);
  glBindBuffer(GL_UNIFORM_BUFFER, frame_ubo);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameBlock), nullptr, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, FRAME_BLOCK_BINDING, frame_ubo);
  glGenBuffers(1, &stream);
  glGenBuffers(1, &prev_stream);
  glGenVertexArrays(1, &empty_vao);
  unit_box_mesh = Mesh::from_arrays(make_box({1.0f, 1.0f, 1.0f}));
  unit_box = unit_box_mesh.get();

  const uint8_t white[4] = {255, 255, 255, 255};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGenTextures(1, &white2d);
  glBindTexture(GL_TEXTURE_2D, white2d);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  const uint8_t black[4] = {0, 0, 0, 255};
  glGenTextures(1, &black2d);
  glBindTexture(GL_TEXTURE_2D, black2d);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenTextures(1, &white3d);
  glBindTexture(GL_TEXTURE_3D, white3d);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  // Samplers a material can force over its textures, by TextureSampling; entry 0 stays 0,
  // which leaves each texture's own settings in force.
  glGenSamplers(4, samplers + 1);
  struct S {
    GLenum min, mag;
    bool aniso;
  };
  const S want[5] = {{GL_LINEAR, GL_LINEAR, false},
                     {GL_NEAREST, GL_NEAREST, false},
                     {GL_LINEAR, GL_LINEAR, false},
                     {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, false},
                     {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, true}};
  for (int i = 1; i < 5; ++i) {
    glSamplerParameteri(samplers[i], GL_TEXTURE_MIN_FILTER, GLint(want[i].min));
    glSamplerParameteri(samplers[i], GL_TEXTURE_MAG_FILTER, GLint(want[i].mag));
    glSamplerParameteri(samplers[i], GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(samplers[i], GL_TEXTURE_WRAP_T, GL_REPEAT);
    glSamplerParameteri(samplers[i], GL_TEXTURE_WRAP_R, GL_REPEAT);
    if (want[i].aniso && has_anisotropy)
      glSamplerParameterf(samplers[i], GL_TEXTURE_MAX_ANISOTROPY, std::min(16.0f, max_anisotropy));
  }

  // What a shader reads for inputs the mesh does not have (these are context state, not
  // part of a vertex array, so setting them once holds).
  glVertexAttrib4f(A_NORMAL, 0, 0, 1, 0);
  glVertexAttrib4f(A_UV, 0, 0, 0, 1);
  glVertexAttrib4f(A_UV2, 0, 0, 0, 1);
  glVertexAttrib4f(A_COLOR, 1, 1, 1, 1);
  glVertexAttrib4f(A_TANGENT, 1, 0, 0, 1);

  glGenSamplers(1, &linear_clamp);
  glSamplerParameteri(linear_clamp, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(linear_clamp, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(linear_clamp, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(linear_clamp, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (target.reversed_depth) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  output = build_program(target, output_shader(), "");
  if (!output.ok) return false;
  if (!canvas.init(target)) return false;
  glFrontFace(GL_CCW);
  return glGetError() == GL_NO_ERROR;
}

void GlRenderer::Impl::destroy_targets(ViewTargets& v) {
  GLuint fbos[] = {v.draw_fbo == v.scene_fbo ? 0 : v.draw_fbo, v.scene_fbo, v.copy_fbo,
                   v.velocity_fbo, v.velocity_depth_fbo, v.ao_fbo, v.taa_fbo[0], v.taa_fbo[1],
                   v.glow_fbo[0], v.glow_fbo[1], v.glow_fbo[2], v.glow_tmp_fbo[0],
                   v.glow_tmp_fbo[1], v.glow_tmp_fbo[2], v.ldr_fbo, v.out_fbo};
  GLuint texs[] = {v.scene_color, v.scene_depth, v.depth_copy_tex, v.velocity_tex, v.ao_tex,
                   v.taa_tex[0], v.taa_tex[1], v.glow_tex[0], v.glow_tex[1], v.glow_tex[2],
                   v.glow_tmp[0], v.glow_tmp[1], v.glow_tmp[2], v.ldr_tex, v.out_color};
  GLuint rbs[] = {v.ms_color, v.ms_depth};
  glDeleteFramebuffers(GLsizei(std::size(fbos)), fbos);
  glDeleteTextures(GLsizei(std::size(texs)), texs);
  glDeleteRenderbuffers(2, rbs);
  bool drawn = v.drawn;
  FrameView last = v.last_view;
  v = ViewTargets{};
  v.drawn = drawn;
  v.last_view = last;
}

namespace {

GLuint make_tex(IVec2 s, GLenum internal, GLenum format, GLenum type, bool linear) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), s.x, s.y, 0, format, type, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

GLuint make_fbo(GLuint color, GLuint depth, IVec2 size) {
  GLuint f = 0;
  glGenFramebuffers(1, &f);
  glBindFramebuffer(GL_FRAMEBUFFER, f);
  if (color) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  if (depth) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
  if (!color) {
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    std::fprintf(stderr, "render: view framebuffer incomplete (%dx%d)\n", size.x, size.y);
  return f;
}

}  // namespace

void GlRenderer::Impl::ensure_targets(ViewTargets& v, IVec2 want, IVec2 out_size, int msaa,
                                      bool srgb_out) {
  if (v.scene_fbo && want == v.size && out_size == v.out_size && msaa == v.msaa &&
      srgb_out == v.srgb_out)
    return;
  destroy_targets(v);
  v.size = want;
  v.out_size = out_size;
  v.msaa = msaa;
  v.srgb_out = srgb_out;
  GLenum depth_fmt = target.reversed_depth ? GL_DEPTH_COMPONENT32F : GL_DEPTH_COMPONENT24;
  GLenum depth_type = target.reversed_depth ? GL_FLOAT : GL_UNSIGNED_INT;
  v.scene_color = make_tex(want, GL_RGBA16F, GL_RGBA, GL_FLOAT, true);
  v.scene_depth = make_tex(want, depth_fmt, GL_DEPTH_COMPONENT, depth_type, false);
  v.depth_copy_tex = make_tex(want, depth_fmt, GL_DEPTH_COMPONENT, depth_type, false);
  v.scene_fbo = make_fbo(v.scene_color, v.scene_depth, want);
  v.copy_fbo = make_fbo(0, v.depth_copy_tex, want);
  v.draw_fbo = v.scene_fbo;
  if (msaa > 1) {
    glGenRenderbuffers(1, &v.ms_color);
    glBindRenderbuffer(GL_RENDERBUFFER, v.ms_color);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa, GL_RGBA16F, want.x, want.y);
    glGenRenderbuffers(1, &v.ms_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, v.ms_depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa, depth_fmt, want.x, want.y);
    glGenFramebuffers(1, &v.draw_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, v.draw_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, v.ms_color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, v.ms_depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      std::fprintf(stderr, "render: multisampled framebuffer incomplete (%dx%d, %d)\n", want.x,
                   want.y, msaa);
  }
  v.ldr_tex = make_tex(want, GL_RGBA16F, GL_RGBA, GL_FLOAT, true);
  v.ldr_fbo = make_fbo(v.ldr_tex, 0, want);
  v.out_color = make_tex(out_size, srgb_out ? GL_SRGB8_ALPHA8 : GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true);
  v.out_fbo = make_fbo(v.out_color, 0, out_size);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  int64_t px = int64_t(want.x) * want.y;
  v.bytes = px * (8 + 4 + 4 + 8) + int64_t(out_size.x) * out_size.y * 4 + px * msaa * 12 * (msaa > 1);
}

// The images only some frames need, made on first use.
namespace {

void ensure_pair(GLuint& tex, GLuint& fbo, IVec2 size, GLenum internal, GLenum format) {
  if (tex) return;
  tex = make_tex(size, internal, format, GL_FLOAT, true);
  fbo = make_fbo(tex, 0, size);
}

}  // namespace

Program* GlRenderer::Impl::surface_program(const SurfaceMaterial& m) {
  uint32_t bits = surface_bits(m);
  auto it = surface_programs.find(bits);
  if (it == surface_programs.end())
    it = surface_programs.emplace(bits, build_program(target, surface_shader(), surface_defines(bits))).first;
  return it->second.ok ? &it->second : nullptr;
}

Program* GlRenderer::Impl::glsl_program(const GlslMaterial& m) {
  const Shader* sh = m.shader().get();
  if (!sh || !sh->ok()) return nullptr;
  auto it = glsl_programs.find(sh->resource_id());
  if (it == glsl_programs.end()) {
    GlslEntry e;
    e.owner = m.shader();
    e.program = build_program(target, *sh, "");
    it = glsl_programs.emplace(sh->resource_id(), std::move(e)).first;
  }
  return it->second.program.ok ? &it->second.program : nullptr;
}

Program* GlRenderer::Impl::program_for(const Material& m) {
  if (m.kind() == Material::Kind::SURFACE) return surface_program(static_cast<const SurfaceMaterial&>(m));
  return glsl_program(static_cast<const GlslMaterial&>(m));
}

GlSurface* GlRenderer::Impl::surface_for(const Mesh& mesh, int index) {
  uint64_t key = (mesh.resource_id() << 16) ^ uint64_t(index);
  GlSurface& s = surfaces[key];
  s.used_frame = frame_no;
  const Mesh::Surface& src = mesh.surface(index);
  if (s.vao && s.version == src.version) return &s;
  if (!s.vao) {
    s.owner = mesh.weak_from_this();
    glGenVertexArrays(1, &s.vao);
    glGenBuffers(1, &s.vbo);
    glBindVertexArray(s.vao);
    for (GLuint k = 0; k < 5; ++k) glVertexAttribDivisor(A_INSTANCE_ROW0 + k, 1);
  }
  s.version = src.version;
  const MeshArrays& a = src.arrays;
  size_t n = a.vertex_count();
  struct Part {
    GLuint loc;
    GLint comps;
    const void* data;
    size_t bytes;
  };
  Part parts[6] = {
      {A_POSITION, 3, a.positions.data(), a.positions.size() * sizeof(Vec3)},
      {A_NORMAL, 3, a.normals.data(), a.normals.size() * sizeof(Vec3)},
      {A_UV, 2, a.uvs.data(), a.uvs.size() * sizeof(Vec2)},
      {A_UV2, 2, a.uv2s.data(), a.uv2s.size() * sizeof(Vec2)},
      {A_COLOR, 4, a.colors.data(), a.colors.size() * sizeof(Color)},
      {A_TANGENT, 4, a.tangents.data(), a.tangents.size() * sizeof(Vec4)},
  };
  size_t total = 0;
  for (const Part& p : parts) total += p.bytes;
  glBindVertexArray(s.vao);
  glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
  // Rebuilt meshes keep their buffer while they fit, so a ribbon redone every step allocates
  // nothing on the GPU either.
  if (total > s.vbo_cap) {
    s.vbo_cap = grow(total);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.vbo_cap), nullptr, GL_DYNAMIC_DRAW);
  }
  size_t off = 0;
  for (const Part& p : parts) {
    if (p.bytes == 0 || n == 0) {
      glDisableVertexAttribArray(p.loc);
      continue;
    }
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(off), GLsizeiptr(p.bytes), p.data);
    glVertexAttribPointer(p.loc, p.comps, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(off));
    glEnableVertexAttribArray(p.loc);
    off += p.bytes;
  }
  s.indexed = a.is_indexed();
  if (s.indexed) {
    if (!s.ibo) glGenBuffers(1, &s.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
    size_t bytes = a.indices.size() * sizeof(uint32_t);
    if (bytes > s.ibo_cap) {
      s.ibo_cap = grow(bytes);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(s.ibo_cap), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(bytes), a.indices.data());
    s.count = GLsizei(a.indices.size());
  } else {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    s.count = GLsizei(n);
  }
  s.mode = gl_mode(a.primitive);
  return &s;
}

GLuint GlRenderer::Impl::texture_for(const Texture* t, bool want_mips, GLenum kind) {
  GLuint fallback = kind == GL_TEXTURE_3D ? white3d : white2d;
  if (!t || !t->is_valid()) return fallback;
  if (t->is_render_target()) {
    // An OffscreenView's picture: black until the view has drawn.
    auto it = offscreen.find(t->resource_id());
    if (kind != GL_TEXTURE_2D) return fallback;
    return it != offscreen.end() && it->second.drawn ? it->second.out_color : black2d;
  }
  GLenum tgt = t->kind() == Texture::Kind::TEXTURE_3D ? GL_TEXTURE_3D : GL_TEXTURE_2D;
  if (tgt != kind) return fallback;
  GlTexture& g = textures[t->resource_id()];
  const TextureOptions& o = t->options();
  bool mips = o.mipmaps || want_mips;
  if (!g.id || g.version != t->version()) {
    if (!g.id) {
      glGenTextures(1, &g.id);
      g.owner = t->weak_from_this();
      g.target = tgt;
    }
    glBindTexture(tgt, g.id);
    FormatInfo f = format_info(t->format(), o.srgb);
    const void* data = texture_format_is_float(t->format()) ? static_cast<const void*>(t->floats().data())
                                                            : static_cast<const void*>(t->bytes().data());
    if (tgt == GL_TEXTURE_3D)
      glTexImage3D(tgt, 0, GLint(f.internal), t->width(), t->height(), t->depth(), 0, f.format,
                   f.type, data);
    else
      glTexImage2D(tgt, 0, GLint(f.internal), t->width(), t->height(), 0, f.format, f.type, data);
    g.version = t->version();
    g.has_mips = false;
    g.options_version = 0;
  }
  if (mips && !g.has_mips) {
    // "Generated when missing": our textures never bring their own chain.
    glBindTexture(tgt, g.id);
    glGenerateMipmap(tgt);
    g.has_mips = true;
    g.options_version = 0;
  }
  if (g.options_version != t->options_version()) {
    glBindTexture(tgt, g.id);
    GLint min = o.linear_filter ? (g.has_mips && o.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR)
                                : (g.has_mips && o.mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(tgt, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(tgt, GL_TEXTURE_MAG_FILTER, o.linear_filter ? GL_LINEAR : GL_NEAREST);
    GLint wrap = o.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(tgt, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(tgt, GL_TEXTURE_WRAP_T, wrap);
    if (tgt == GL_TEXTURE_3D) glTexParameteri(tgt, GL_TEXTURE_WRAP_R, wrap);
    if (has_anisotropy)
      glTexParameterf(tgt, GL_TEXTURE_MAX_ANISOTROPY, std::clamp<float>(o.anisotropy, 1.0f, max_anisotropy));
    g.options_version = t->options_version();
  }
  g.bytes = t->gpu_bytes();
  if (g.has_mips && !o.mipmaps) {
    size_t base = size_t(t->width()) * t->height() * t->depth() * texture_format_bytes(t->format());
    g.bytes = base + base / 3;
  }
  return g.id;
}

void GlRenderer::Impl::bind_texture(int unit, const Texture* t, TextureSampling sampling,
                                    GLenum kind) {
  bool want_mips = sampling == TextureSampling::LINEAR_MIPMAPS ||
                   sampling == TextureSampling::LINEAR_MIPMAPS_ANISOTROPIC;
  // The unit first: uploading binds the texture to the active unit, which must not be one
  // that an earlier texture of this draw sits on.
  glActiveTexture(GL_TEXTURE0 + GLenum(unit));
  GLuint id = texture_for(t, want_mips, kind);
  glBindTexture(kind, id);
  glBindSampler(GLuint(unit), samplers[int(sampling)]);
}

GLuint GlRenderer::Impl::instance_buffer(const InstancedMesh& node, bool keep_prev) {
  GlInstances& b = instanced[node.id().value];
  b.used_frame = frame_no;
  if (!b.buffer) glGenBuffers(1, &b.buffer);
  if (keep_prev && b.version && b.prev_holds != b.version && b.bytes) {
    // Last frame's data, before this frame's writes land (or, after a still frame, the same
    // data again, so a change two frames ago stops counting as motion).
    if (!b.prev_buffer) glGenBuffers(1, &b.prev_buffer);
    glBindBuffer(GL_COPY_WRITE_BUFFER, b.prev_buffer);
    if (b.prev_cap < b.bytes) {
      b.prev_cap = b.cap;
      glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(b.prev_cap), nullptr, GL_DYNAMIC_COPY);
    }
    glBindBuffer(GL_COPY_READ_BUFFER, b.buffer);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, GLsizeiptr(b.bytes));
    b.prev_holds = b.version;
  }
  glBindBuffer(GL_ARRAY_BUFFER, b.buffer);
  const auto& data = node.instances();
  size_t bytes = data.size() * sizeof(InstanceData);
  b.bytes = bytes;
  if (b.version == node.data_version() && b.cap >= bytes) return b.buffer;
  if (bytes > b.cap || b.version == 0) {
    b.cap = std::max(grow(bytes), b.cap);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.cap), nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data.data());
  } else if (b.version == node.dirty_since() && node.dirty_end() > node.dirty_begin()) {
    // Only what was written since this buffer was last filled (a ring of puffs writes a few
    // slots per step).
    size_t lo = size_t(node.dirty_begin()) * sizeof(InstanceData);
    size_t hi = std::min(size_t(node.dirty_end()) * sizeof(InstanceData), bytes);
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(lo), GLsizeiptr(hi - lo), data.data() + node.dirty_begin());
  } else {
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data.data());
  }
  b.version = node.data_version();
  return b.buffer;
}

void GlRenderer::Impl::apply_state(const Material& m, bool overlay) {
  const RenderState& s = m.state;
  switch (s.blend) {
    case BlendMode::OPAQUE: glDisable(GL_BLEND); break;
    case BlendMode::ALPHA:
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case BlendMode::ADD:
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      break;
  }
  switch (s.cull) {
    case CullMode::BACK: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
    case CullMode::FRONT: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
    case CullMode::NONE: glDisable(GL_CULL_FACE); break;
  }
  if (s.depth_test) glEnable(GL_DEPTH_TEST);
  else glDisable(GL_DEPTH_TEST);
  glDepthMask(s.depth_write && !overlay ? GL_TRUE : GL_FALSE);
  if (overlay) {
    // The same surface again: pass where it is at least as near as itself, pulled a hair
    // toward the eye since the overlay's program may round its depth differently.
    glDepthFunc(target.reversed_depth ? GL_GEQUAL : GL_LEQUAL);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(target.reversed_depth ? 1.0f : -1.0f, target.reversed_depth ? 1.0f : -1.0f);
  } else {
    glDepthFunc(target.reversed_depth ? GL_GREATER : GL_LESS);
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
}

void GlRenderer::Impl::apply_surface_uniforms(Program& p, const SurfaceMaterial& m) {
  const Color& a = m.albedo_color;
  glUniform4f(p.m_albedo, a.r, a.g, a.b, a.a);
  Vec3 e = m.emission_enabled ? Vec3(m.emission_color) * m.emission_energy : Vec3(0.0f);
  glUniform4f(p.m_emission, e.r, e.g, e.b, 1.0f);
  glUniform2f(p.m_metal_rough, m.metallic, m.roughness);
  glUniform1f(p.m_normal_strength, m.normal_strength);
  glUniform3f(p.m_triplanar_scale, m.triplanar_scale.x, m.triplanar_scale.y, m.triplanar_scale.z);
  glUniform1f(p.m_triplanar_sharpness, m.triplanar_sharpness);
  glUniform1f(p.m_fade_distance, m.proximity_fade_distance);
  if (p.m_albedo_tex >= 0) bind_texture(0, m.albedo_texture.get(), m.sampling, GL_TEXTURE_2D);
  if (p.m_emission_tex >= 0) bind_texture(1, m.emission_texture.get(), m.sampling, GL_TEXTURE_2D);
  if (p.m_normal_tex >= 0) bind_texture(2, m.normal_texture.get(), m.sampling, GL_TEXTURE_2D);
}

void GlRenderer::Impl::apply_glsl_uniforms(Program& p, const GlslMaterial& m,
                                           const ParamTable* instance, const ParamTable* globals) {
  bool same = p.last_material == &m && p.last_material_version == m.params().version() &&
              p.last_instance_params == instance &&
              p.last_instance_version == (instance ? instance->version() : 0) &&
              p.last_globals_version == (globals ? globals->version() : 0);
  const ParamTable* sources[3] = {instance, &m.params(), globals};
  for (ProgramUniform& u : p.user) {
    bool sampler = u.type == GL_SAMPLER_2D || u.type == GL_SAMPLER_3D;
    if (sampler) {
      GLenum kind = u.type == GL_SAMPLER_3D ? GL_TEXTURE_3D : GL_TEXTURE_2D;
      const Texture* tex = nullptr;
      for (const ParamTable* src : sources) {
        if (!src) continue;
        const UniformValue* v = src->get(u.name);
        if (!v) continue;
        if (auto* t = std::get_if<std::shared_ptr<Texture>>(v)) {
          tex = t->get();
          break;
        }
      }
      bind_texture(u.unit, tex, m.sampling, kind);
      continue;
    }
    if (same) continue;
    bool applied = false;
    bool mismatch = false;
    for (const ParamTable* src : sources) {
      if (!src) continue;
      const UniformValue* v = src->get(u.name);
      if (!v) continue;
      if (apply_uniform(u, *v)) {
        applied = true;
        break;
      }
      mismatch = true;
    }
    if (!applied) apply_uniform(u, u.fallback);
    if (mismatch && !u.warned) {
      u.warned = true;
      std::fprintf(stderr, "render: %s: value for uniform '%s' is of the wrong kind; skipped\n",
                   m.shader()->path().c_str(), u.name.c_str());
    }
  }
  p.last_material = &m;
  p.last_material_version = m.params().version();
  p.last_instance_params = instance;
  p.last_instance_version = instance ? instance->version() : 0;
  p.last_globals_version = globals ? globals->version() : 0;
}

void GlRenderer::Impl::copy_depth() {
  // From the multisampled image this is also the resolve (each pixel takes one sample's depth).
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t->draw_fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t->copy_fbo);
  IVec2 s = t->size;
  glBlitFramebuffer(0, 0, s.x, s.y, 0, 0, s.x, s.y, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, t->draw_fbo);
  depth_copied = true;
}

namespace {
// Drops the entries whose owner has gone, releasing each one's GPU objects first.
template <class Map, class Gone, class Release>
void drop_entries(Map& map, Gone gone, Release release) {
  for (auto it = map.begin(); it != map.end();) {
    if (gone(*it)) {
      release(it->second);
      it = map.erase(it);
    } else {
      ++it;
    }
  }
}
const auto owner_gone = [](const auto& entry) { return entry.second.owner.expired(); };
}  // namespace

void GlRenderer::Impl::collect_garbage() {
  drop_entries(surfaces, owner_gone, [](GlSurface& s) {
    glDeleteVertexArrays(1, &s.vao);
    glDeleteBuffers(1, &s.vbo);
    if (s.ibo) glDeleteBuffers(1, &s.ibo);
  });
  drop_entries(textures, owner_gone, [](GlTexture& t) { glDeleteTextures(1, &t.id); });
  drop_entries(
      instanced,
      [](const auto& e) { return !ObjectTable::instance().resolve(ObjectId{e.first}); },
      [](GlInstances& i) {
        glDeleteBuffers(1, &i.buffer);
        if (i.prev_buffer) glDeleteBuffers(1, &i.prev_buffer);
      });
  drop_entries(glsl_programs, owner_gone, [](GlslEntry& e) { destroy_program(e.program); });
  drop_entries(offscreen, owner_gone, [this](ViewTargets& v) { destroy_targets(v); });
  drop_entries(compute_programs, owner_gone, [](auto& c) { glDeleteProgram(c.program); });
}

int64_t GlRenderer::Impl::texture_bytes() const {
  int64_t n = 0;
  for (const auto& [k, t] : textures) n += int64_t(t.bytes);
  return n;
}

int64_t GlRenderer::Impl::buffer_bytes() const {
  int64_t n = int64_t(stream_cap) + int64_t(sizeof(FrameBlock));
  for (const auto& [k, s] : surfaces) n += int64_t(s.vbo_cap + s.ibo_cap);
  for (const auto& [k, b] : instanced) n += int64_t(b.cap);
  return n;
}

void GlRenderer::Impl::bind_instances(const DrawCall& d, GLuint buf, size_t offset) {
  glBindBuffer(GL_ARRAY_BUFFER, buf);
  for (GLuint k = 0; k < 5; ++k) {
    glVertexAttribPointer(A_INSTANCE_ROW0 + k, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                          reinterpret_cast<const void*>(offset + k * sizeof(Vec4)));
    glEnableVertexAttribArray(A_INSTANCE_ROW0 + k);
  }
  (void)d;
}

void GlRenderer::Impl::draw_surface(const GlSurface& s, const DrawCall& d) {
  if (s.indexed)
    glDrawElementsInstanced(s.mode, s.count, GL_UNSIGNED_INT, nullptr, GLsizei(d.instance_count));
  else
    glDrawArraysInstanced(s.mode, 0, s.count, GLsizei(d.instance_count));
}

void GlRenderer::Impl::draw_range(const FrameData& frame, size_t begin, size_t end) {
  Program* current = nullptr;
  for (size_t i = begin; i < end; ++i) {
    const DrawCall& d = frame.draws[i];
    Program* p = program_for(*d.material);
    if (!p) continue;
    if (d.pass == DrawPass::TRANSPARENT && !depth_copied && p->uses_depth_texture) copy_depth();
    if (p != current) {
      glUseProgram(p->id);
      current = p;
    }
    apply_state(*d.material, d.overlay);
    if (d.material->kind() == Material::Kind::SURFACE) {
      apply_surface_uniforms(*p, static_cast<const SurfaceMaterial&>(*d.material));
    } else {
      apply_glsl_uniforms(*p, static_cast<const GlslMaterial&>(*d.material), d.instance_params,
                          frame.globals);
    }
    if (p->uses_depth_texture) {
      glActiveTexture(GL_TEXTURE0 + DEPTH_TEXTURE_UNIT);
      glBindTexture(GL_TEXTURE_2D, t->depth_copy_tex);
      glBindSampler(DEPTH_TEXTURE_UNIT, 0);
    }
    if (p->base_loc >= 0) glUniformMatrix4fv(p->base_loc, 1, GL_FALSE, &d.base[0][0]);
    if (p->light_mask_loc >= 0) glUniform1i(p->light_mask_loc, GLint(d.light_mask));
    GlSurface* s = surface_for(*d.mesh, d.surface);
    if (!s->count) continue;
    glBindVertexArray(s->vao);
    GLuint buf = stream;
    size_t offset = size_t(d.first_instance) * sizeof(InstanceData);
    if (d.instanced) {
      buf = instance_buffer(*d.instanced, frame.motion_vectors);
      offset = 0;
    }
    bind_instances(d, buf, offset);
    draw_surface(*s, d);
  }
}

Program* GlRenderer::Impl::post_program(PostShader which) {
  int i = int(which);
  if (!post_tried[i]) {
    post_tried[i] = true;
    post[i] = build_program(target, post_shader(which), "");
  }
  return post[i].ok ? &post[i] : nullptr;
}

namespace {

void set_unit(GLuint prog, const char* name, int unit) {
  GLint loc = glGetUniformLocation(prog, name);
  if (loc >= 0) glUniform1i(loc, unit);
}

void bind_unit(int unit, GLuint tex, GLuint sampler) {
  glActiveTexture(GL_TEXTURE0 + GLenum(unit));
  glBindTexture(GL_TEXTURE_2D, tex);
  glBindSampler(GLuint(unit), sampler);
}

GLint loc(GLuint prog, const char* name) { return glGetUniformLocation(prog, name); }

}  // namespace

void GlRenderer::Impl::fullscreen(GLuint fbo, IVec2 size) {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, size.x, size.y);
  glBindVertexArray(empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

bool GlRenderer::Impl::ensure_velocity() {
  if (!velocity_tried) {
    velocity_tried = true;
    velocity_object = build_program(target, velocity_object_shader(), "");
    velocity_camera = build_program(target, velocity_camera_shader(), "");
  }
  if (!velocity_object.ok || !velocity_camera.ok) return false;
  if (!t->velocity_tex) {
    t->velocity_tex = make_tex(t->size, GL_RG16F, GL_RG, GL_FLOAT, false);
    t->velocity_fbo = make_fbo(t->velocity_tex, 0, t->size);
    // The opaque depth: moved objects write only where they are the visible surface.
    t->velocity_depth_fbo = make_fbo(t->velocity_tex, t->depth_copy_tex, t->size);
  }
  return true;
}

void GlRenderer::Impl::draw_velocity(const FrameData& frame) {
  if (!ensure_velocity()) return;
  if (!depth_copied) copy_depth();
  const FrameView& v = frame.view;
  Mat4 vp = v.projection * v.view;
  glBindFramebuffer(GL_FRAMEBUFFER, t->velocity_fbo);
  glViewport(0, 0, v.size.x, v.size.y);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_POLYGON_OFFSET_FILL);

  // Everything as if only the camera moved.
  glUseProgram(velocity_camera.id);
  Mat4 reproject = frame.prev_view_projection * glm::inverse(vp);
  glUniformMatrix4fv(loc(velocity_camera.id, "vx_reproject"), 1, GL_FALSE, &reproject[0][0]);
  bind_unit(DEPTH_TEXTURE_UNIT, t->depth_copy_tex, 0);
  glBindVertexArray(empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);

  // Then what moved on its own, over its own visible pixels.
  glBindFramebuffer(GL_FRAMEBUFFER, t->velocity_depth_fbo);
  GLuint prog = velocity_object.id;
  glUseProgram(prog);
  GLint base_loc = velocity_object.base_loc;
  GLint prev_base_loc = loc(prog, "vx_prev_base");
  glUniformMatrix4fv(loc(prog, "vx_prev_view_projection"), 1, GL_FALSE, &frame.prev_view_projection[0][0]);
  glUniformMatrix4fv(loc(prog, "vx_now_view_projection"), 1, GL_FALSE, &vp[0][0]);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(target.reversed_depth ? GL_GEQUAL : GL_LEQUAL);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(target.reversed_depth ? 1.0f : -1.0f, target.reversed_depth ? 1.0f : -1.0f);
  for (const DrawCall& d : frame.draws) {
    if (d.pass != DrawPass::OPAQUE || !d.moved) continue;
    GlSurface* s = surface_for(*d.mesh, d.surface);
    if (!s->count) continue;
    glBindVertexArray(s->vao);
    GLuint buf = stream, prev = prev_stream;
    size_t offset = size_t(d.first_instance) * sizeof(InstanceData);
    if (d.instanced) {
      GlInstances& b = instanced[d.instanced->id().value];
      buf = b.buffer;
      prev = b.prev_holds ? b.prev_buffer : b.buffer;
      offset = 0;
    }
    if (base_loc >= 0) glUniformMatrix4fv(base_loc, 1, GL_FALSE, &d.base[0][0]);
    if (prev_base_loc >= 0) glUniformMatrix4fv(prev_base_loc, 1, GL_FALSE, &d.prev_base[0][0]);
    bind_instances(d, buf, offset);
    glBindBuffer(GL_ARRAY_BUFFER, prev);
    for (GLuint k = 0; k < 3; ++k) {
      glVertexAttribPointer(A_PREV_ROW0 + k, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                            reinterpret_cast<const void*>(offset + k * sizeof(Vec4)));
      glVertexAttribDivisor(A_PREV_ROW0 + k, 1);
      glEnableVertexAttribArray(A_PREV_ROW0 + k);
    }
    draw_surface(*s, d);
    // The surface's array object is shared with every other draw: leave it as they expect.
    for (GLuint k = 0; k < 3; ++k) glDisableVertexAttribArray(A_PREV_ROW0 + k);
  }
  glBindVertexArray(0);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthFunc(target.reversed_depth ? GL_GREATER : GL_LESS);
  glBindFramebuffer(GL_FRAMEBUFFER, t->draw_fbo);
  glViewport(0, 0, v.size.x, v.size.y);
}

void GlRenderer::Impl::run_dispatches(const FrameData& frame) {
  if (!pass_ubo) {
    glGenBuffers(1, &pass_ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, pass_ubo);
    glBufferData(GL_UNIFORM_BUFFER, 16, nullptr, GL_DYNAMIC_DRAW);
    const float zero[2] = {0.0f, 0.0f};
    glGenTextures(1, &zero_tex);
    glBindTexture(GL_TEXTURE_2D, zero_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG16F, 1, 1, 0, GL_RG, GL_FLOAT, zero);
  }
  glBindBufferBase(GL_UNIFORM_BUFFER, PASS_BLOCK_BINDING, pass_ubo);
  for (const ComputeDispatch& d : frame.dispatches) {
    auto it = compute_programs.find(d.shader->resource_id());
    if (it == compute_programs.end() || !it->second.program) continue;
    glUseProgram(it->second.program);
    glBindImageTexture(0, t->scene_color, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
    bool vel = d.image1 == PassImage::VIEW_VELOCITY && t->velocity_tex;
    bind_unit(1, vel ? t->velocity_tex : zero_tex, linear_clamp);
    glBindBuffer(GL_UNIFORM_BUFFER, pass_ubo);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, 16, d.constants.data());
    glDispatchCompute(GLuint(d.groups.x), GLuint(d.groups.y), GLuint(d.groups.z));
    // Whatever reads the colour next (the next pass, the output pass) sees these writes.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT |
                    GL_FRAMEBUFFER_BARRIER_BIT);
  }
  glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
  glBindBufferBase(GL_UNIFORM_BUFFER, FRAME_BLOCK_BINDING, frame_ubo);
}

void GlRenderer::Impl::draw_shadows(const FrameData& frame) {
  Program* p = post_program(PostShader::SHADOW_CASTER);
  if (!p) return;
  if (!shadow_tex) {
    GLenum fmt = target.reversed_depth ? GL_DEPTH_COMPONENT32F : GL_DEPTH_COMPONENT24;
    glGenTextures(1, &shadow_tex);
    glBindTexture(GL_TEXTURE_2D, shadow_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(fmt), SHADOW_ATLAS, SHADOW_ATLAS, 0, GL_DEPTH_COMPONENT,
                 target.reversed_depth ? GL_FLOAT : GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    shadow_fbo = make_fbo(0, shadow_tex, IVec2(SHADOW_ATLAS));
  }
  glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
  glViewport(0, 0, SHADOW_ATLAS, SHADOW_ATLAS);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  // The shadow map keeps plain depth (near 0, far 1) whatever the view does.
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);  // thin hulls and planes cast from both sides
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 2.0f);
  glUseProgram(p->id);
  GLint lvp = loc(p->id, "vx_light_view_projection");
  // Under 0..1 clip depth the -1..1 matrices are brought into its range.
  Mat4 fix(1.0f);
  if (target.reversed_depth) {
    fix[2][2] = 0.5f;
    fix[3][2] = 0.5f;
  }
  for (int i = 0; i < SHADOW_SPLITS; ++i) {
    glViewport((i % 2) * SHADOW_TILE, (i / 2) * SHADOW_TILE, SHADOW_TILE, SHADOW_TILE);
    Mat4 m = fix * frame.shadow.light_view_projection[i];
    glUniformMatrix4fv(lvp, 1, GL_FALSE, &m[0][0]);
    for (const DrawCall& d : frame.draws) {
      if (d.pass != DrawPass::OPAQUE || !d.casts_shadow || d.overlay) continue;
      GlSurface* s = surface_for(*d.mesh, d.surface);
      if (!s->count) continue;
      if (p->base_loc >= 0) glUniformMatrix4fv(p->base_loc, 1, GL_FALSE, &d.base[0][0]);
      glBindVertexArray(s->vao);
      GLuint buf = stream;
      size_t offset = size_t(d.first_instance) * sizeof(InstanceData);
      if (d.instanced) {
        buf = instance_buffer(*d.instanced, frame.motion_vectors);
        offset = 0;
      }
      bind_instances(d, buf, offset);
      draw_surface(*s, d);
    }
  }
  glBindVertexArray(0);
  glDisable(GL_POLYGON_OFFSET_FILL);
  bind_unit(SHADOW_TEXTURE_UNIT, shadow_tex, 0);
}

void GlRenderer::Impl::draw_ssao(const FrameData& frame) {
  Program* ao = post_program(PostShader::SSAO);
  Program* apply = post_program(PostShader::SSAO_APPLY);
  if (!ao || !apply) return;
  if (!depth_copied) copy_depth();
  if (!t->ao_tex) {
    t->ao_tex = make_tex(t->size, GL_R8, GL_RED, GL_UNSIGNED_BYTE, false);
    t->ao_fbo = make_fbo(t->ao_tex, 0, t->size);
  }
  const FrameEnvironment& e = frame.environment;
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(ao->id);
  Mat4 inv_proj = glm::inverse(frame.view.projection);
  glUniformMatrix4fv(loc(ao->id, "vx_inv_projection"), 1, GL_FALSE, &inv_proj[0][0]);
  glUniform4f(loc(ao->id, "ssao"), e.ssao_radius, e.ssao_intensity, e.ssao_power, 0.0f);
  bind_unit(DEPTH_TEXTURE_UNIT, t->depth_copy_tex, 0);
  fullscreen(t->ao_fbo, t->size);
  // Multiply it into the scene, before the decals and transparent things land.
  glUseProgram(apply->id);
  set_unit(apply->id, "ao_texture", 0);
  glUniform1f(loc(apply->id, "detail"), e.ssao_detail);
  bind_unit(0, t->ao_tex, linear_clamp);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ZERO, GL_SRC_COLOR);
  fullscreen(t->draw_fbo, t->size);
  glDisable(GL_BLEND);
}

void GlRenderer::Impl::draw_decals(const FrameData& frame) {
  Program* p = post_program(PostShader::DECAL);
  if (!p) return;
  if (!depth_copied) copy_depth();
  glBindFramebuffer(GL_FRAMEBUFFER, t->draw_fbo);
  glViewport(0, 0, t->size.x, t->size.y);
  glUseProgram(p->id);
  set_unit(p->id, "decal_albedo", 0);
  set_unit(p->id, "decal_emission", 1);
  const FrameView& v = frame.view;
  Mat4 ivp = glm::inverse(v.projection * v.view);
  glUniformMatrix4fv(loc(p->id, "vx_inv_view_projection"), 1, GL_FALSE, &ivp[0][0]);
  if (p->base_loc >= 0) {
    Mat4 one(1.0f);
    glUniformMatrix4fv(p->base_loc, 1, GL_FALSE, &one[0][0]);
  }
  bind_unit(DEPTH_TEXTURE_UNIT, t->depth_copy_tex, 0);
  // The box's far faces, without a depth test: drawn whether the camera is outside or inside.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  GlSurface* s = surface_for(*unit_box, 0);
  glBindVertexArray(s->vao);
  InstanceData identity;
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  for (GLuint k = 0; k < 5; ++k) glDisableVertexAttribArray(A_INSTANCE_ROW0 + k);
  glVertexAttrib4fv(A_INSTANCE_ROW0, &identity.rows[0].x);
  glVertexAttrib4fv(A_INSTANCE_ROW0 + 1, &identity.rows[1].x);
  glVertexAttrib4fv(A_INSTANCE_ROW0 + 2, &identity.rows[2].x);
  glVertexAttrib4f(A_INSTANCE_ROW0 + 3, 1, 1, 1, 1);
  glVertexAttrib4f(A_INSTANCE_ROW0 + 4, 0, 0, 0, 0);
  for (const FrameDecal& d : frame.decals) {
    glUniformMatrix4fv(loc(p->id, "decal_world"), 1, GL_FALSE, &d.world[0][0]);
    glUniformMatrix4fv(loc(p->id, "decal_inverse"), 1, GL_FALSE, &d.inverse[0][0]);
    glUniform4f(loc(p->id, "decal_modulate"), d.modulate.r, d.modulate.g, d.modulate.b, d.modulate.a);
    glUniform4f(loc(p->id, "decal_params"), d.emission_energy, d.albedo_mix, d.albedo ? 1.0f : 0.0f,
                d.emission ? 1.0f : 0.0f);
    bind_texture(0, d.albedo, TextureSampling::FROM_TEXTURE, GL_TEXTURE_2D);
    bind_texture(1, d.emission, TextureSampling::FROM_TEXTURE, GL_TEXTURE_2D);
    if (s->indexed) glDrawElements(s->mode, s->count, GL_UNSIGNED_INT, nullptr);
    else glDrawArrays(s->mode, 0, s->count);
  }
  glBindVertexArray(0);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
}

void GlRenderer::Impl::resolve_color() {
  if (t->msaa <= 1) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t->draw_fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t->scene_fbo);
  IVec2 s = t->size;
  glBlitFramebuffer(0, 0, s.x, s.y, 0, 0, s.x, s.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, t->scene_fbo);
}

GLuint GlRenderer::Impl::draw_taa(const FrameData& frame, GLuint hdr) {
  Program* p = post_program(PostShader::TAA);
  if (!p || !t->velocity_tex) return hdr;
  for (int i = 0; i < 2; ++i) ensure_pair(t->taa_tex[i], t->taa_fbo[i], t->size, GL_RGBA16F, GL_RGBA);
  int now = t->taa_current ^ 1;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(p->id);
  set_unit(p->id, "current", 0);
  set_unit(p->id, "history", 1);
  set_unit(p->id, "velocity", 2);
  glUniform1f(loc(p->id, "history_weight"), t->history_valid ? 0.9f : 0.0f);
  bind_unit(0, hdr, linear_clamp);
  bind_unit(1, t->taa_tex[t->taa_current], linear_clamp);
  bind_unit(2, t->velocity_tex, 0);
  fullscreen(t->taa_fbo[now], t->size);
  t->taa_current = now;
  t->history_valid = true;
  (void)frame;
  return t->taa_tex[now];
}

void GlRenderer::Impl::draw_glow(const FrameData& frame, GLuint hdr) {
  Program* prep = post_program(PostShader::GLOW_PREPARE);
  Program* blur = post_program(PostShader::GLOW_BLUR);
  if (!prep || !blur) return;
  IVec2 s = t->size;
  for (int i = 0; i < 3; ++i) {
    s = IVec2(std::max(s.x / 2, 1), std::max(s.y / 2, 1));
    t->glow_size[i] = s;
    ensure_pair(t->glow_tex[i], t->glow_fbo[i], s, GL_RGBA16F, GL_RGBA);
    ensure_pair(t->glow_tmp[i], t->glow_tmp_fbo[i], s, GL_RGBA16F, GL_RGBA);
  }
  const FrameEnvironment& e = frame.environment;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(prep->id);
  set_unit(prep->id, "source", 0);
  glUniform2f(loc(prep->id, "glow_cut"), e.glow_threshold, e.glow_bloom);
  bind_unit(0, hdr, linear_clamp);
  fullscreen(t->glow_fbo[0], t->glow_size[0]);
  glUseProgram(blur->id);
  set_unit(blur->id, "source", 0);
  GLint step = loc(blur->id, "step_uv");
  // Each level: across (level 0 from its bright pass, the others from the level above,
  // halving as they sample), then down.
  for (int i = 0; i < 3; ++i) {
    IVec2 ls = t->glow_size[i];
    glUniform2f(step, 1.0f / float(ls.x), 0.0f);
    bind_unit(0, t->glow_tex[i == 0 ? 0 : i - 1], linear_clamp);
    fullscreen(t->glow_tmp_fbo[i], ls);
    glUniform2f(step, 0.0f, 1.0f / float(ls.y));
    bind_unit(0, t->glow_tmp[i], linear_clamp);
    fullscreen(t->glow_fbo[i], ls);
  }
}

void GlRenderer::Impl::draw_tonemap(const FrameData& frame, GLuint hdr) {
  Program* p = post_program(PostShader::TONEMAP);
  if (!p) return;
  const FrameEnvironment& e = frame.environment;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(p->id);
  set_unit(p->id, "scene", 0);
  set_unit(p->id, "glow1", 1);
  set_unit(p->id, "glow2", 2);
  set_unit(p->id, "glow3", 3);
  glUniform4f(loc(p->id, "tone"), e.tonemapper == ToneMapper::AGX ? 1.0f : 0.0f, e.exposure, e.white, 0.0f);
  glUniform4f(loc(p->id, "adjust"), e.adjustment ? 1.0f : 0.0f, e.brightness, e.contrast, e.saturation);
  float blend = e.glow_blend == GlowBlend::ADD ? 0.0f : e.glow_blend == GlowBlend::SCREEN ? 1.0f : 2.0f;
  glUniform4f(loc(p->id, "glow"), e.glow && t->glow_tex[2] ? 1.0f : 0.0f,
              e.glow_intensity * e.glow_strength, blend, 0.0f);
  bind_unit(0, hdr, linear_clamp);
  for (int i = 0; i < 3; ++i) bind_unit(1 + i, t->glow_tex[i] ? t->glow_tex[i] : black2d, linear_clamp);
  fullscreen(t->ldr_fbo, t->size);
}

void GlRenderer::Impl::draw_output(const FrameData& frame) {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glUseProgram(output.id);
  set_unit(output.id, "picture", 0);
  glUniform4f(loc(output.id, "output_params"), frame.view.screen_space_aa ? 1.0f : 0.0f,
              frame.view.debanding ? 1.0f : 0.0f, 0.0f, 0.0f);
  // Bilinear: the render scale's upscale.
  bind_unit(0, t->ldr_tex, linear_clamp);
  fullscreen(t->out_fbo, t->out_size);
  glBindVertexArray(0);
}

// --- GlRenderer ---

GlRenderer::GlRenderer(Capabilities caps, std::unique_ptr<Impl> impl)
    : Renderer(std::move(caps)), impl_(std::move(impl)) {}

GlRenderer::~GlRenderer() = default;

WindowMode GlRenderer::window_mode() const { return impl_->mode; }

std::unique_ptr<GlRenderer> GlRenderer::create(const RendererOptions& o, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::unique_ptr<GlRenderer>();
  };
  bool high_end = o.method != METHOD_COMPATIBILITY;
  int major = high_end ? 4 : 3, minor = 3;
  if (o.window == WindowMode::OFFSCREEN)
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  int rc = SDL_InitSubSystem(SDL_INIT_VIDEO);
  if (o.window == WindowMode::OFFSCREEN) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (rc != 0) return fail(std::string("no video: ") + SDL_GetError());

  auto impl = std::make_unique<Impl>();  // from here on its destructor undoes the init
  impl->mode = o.window;
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The scene draws into images of its own; the window needs colour only.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE |
                 (o.window == WindowMode::VISIBLE ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  int w = std::max(o.width, 1), h = std::max(o.height, 1);
  impl->window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  w, h, flags);
  if (!impl->window) return fail(std::string("no window: ") + SDL_GetError());
  impl->context = SDL_GL_CreateContext(impl->window);
  char buf[200];
  if (!impl->context) {
    std::snprintf(buf, sizeof buf, "no OpenGL %d.%d core context: %s", major, minor, SDL_GetError());
    return fail(buf);
  }
  SDL_GL_MakeCurrent(impl->window, impl->context);
  int version = epoxy_gl_version();
  if (version < major * 10 + minor) {
    std::snprintf(buf, sizeof buf, "OpenGL %d.%d is below the %d.%d needed", version / 10,
                  version % 10, major, minor);
    return fail(buf);
  }
  SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);

  Capabilities caps;
  caps.method = is_known_method(o.method) && o.method != METHOD_HEADLESS ? o.method : METHOD_FORWARD_PLUS;
  caps.gl_major = version / 10;
  caps.gl_minor = version % 10;
  caps.compute = high_end && version >= 43;
  caps.anisotropic_filtering = version >= 46 || epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
                               epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
  if (caps.anisotropic_filtering) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &caps.max_anisotropy);
  GLint max_tex = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_tex);
  caps.max_texture_size = max_tex;
  caps.reversed_depth = version >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
  auto str = [](GLenum e) {
    const GLubyte* s = glGetString(e);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
  };
  caps.adapter_name = str(GL_RENDERER);
  caps.adapter_vendor = str(GL_VENDOR);
  caps.api_version = str(GL_VERSION);

  impl->target.high_end = high_end;
  impl->target.reversed_depth = caps.reversed_depth;
  impl->has_anisotropy = caps.anisotropic_filtering;
  impl->max_anisotropy = std::max(caps.max_anisotropy, 1.0f);
  if (!impl->init_gl()) return fail("the renderer's own shaders did not build");
  return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(caps), std::move(impl)));
}

IVec2 GlRenderer::viewport_size() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(impl_->window, &w, &h);
  return IVec2(std::max(w, 1), std::max(h, 1));
}

uint32_t GlRenderer::window_id() const { return impl_->window ? SDL_GetWindowID(impl_->window) : 0; }

void GlRenderer::apply_fullscreen(bool on) {
  // Desktop fullscreen: the window covers the screen at its own resolution, no mode change.
  if (impl_->window) SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void GlRenderer::apply_cursor(CursorShape shape) {
  static SDL_Cursor* cursors[4] = {};
  int i = int(shape) & 3;
  if (!cursors[i]) {
    const SDL_SystemCursor kinds[4] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_HAND,
                                       SDL_SYSTEM_CURSOR_IBEAM, SDL_SYSTEM_CURSOR_SIZEALL};
    cursors[i] = SDL_CreateSystemCursor(kinds[i]);
  }
  if (cursors[i]) SDL_SetCursor(cursors[i]);
}

void GlRenderer::set_viewport_size(IVec2 size) {
  SDL_SetWindowSize(impl_->window, std::max(size.x, 1), std::max(size.y, 1));
}

bool GlRenderer::prepare_compute(const Shader& shader) {
  Impl& g = *impl_;
  if (!caps_.compute || SDL_GL_MakeCurrent(g.window, g.context) != 0) return false;
  GlCompute& c = g.compute_programs[shader.resource_id()];
  if (!c.program) {
    c.owner = shader.weak_from_this();
    c.program = build_compute_program(shader);
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  return c.program != 0;
}

bool GlRenderer::submit(const FrameData& frame, FrameStats& stats) {
  Impl& g = *impl_;
  if (SDL_GL_MakeCurrent(g.window, g.context) != 0) return false;
  if (!frame.target) ++g.frame_no;  // one frame: offscreen views come before the window's
  const FrameView& v = frame.view;
  ViewTargets* t = &g.main;
  if (frame.target) {
    t = &g.offscreen[frame.target->resource_id()];
    t->owner = frame.target->weak_from_this();
  }
  g.t = t;
  g.ensure_targets(*t, v.size, v.output_size, v.msaa, frame.target != nullptr);
  t->last_view = v;
  t->used_frame = g.frame_no;
  if (!frame.motion_vectors || !v.taa) t->history_valid = t->history_valid && v.taa;

  // The projection the geometry draws with: shifted by the TAA jitter, and depth flipped
  // into reversed 0..1 where the device keeps it so.
  Mat4 proj = v.projection;
  if (v.taa) {
    Mat4 shift(1.0f);
    shift[3][0] = v.jitter.x;
    shift[3][1] = v.jitter.y;
    proj = shift * proj;
  }
  if (g.target.reversed_depth) {
    // Clip depth from -1..1 (near..far) to 1..0: z' = 0.5 w - 0.5 z.
    Mat4 flip(1.0f);
    flip[2][2] = -0.5f;
    flip[3][2] = 0.5f;
    proj = flip * proj;
  }
  const FrameLights& l = frame.lights;
  const FrameShadow& sh = frame.shadow;
  FrameBlock fb{};
  fb.view = v.view;
  fb.projection = proj;
  fb.view_projection = proj * v.view;
  fb.inv_view = glm::inverse(v.view);
  fb.camera_position = Vec4(v.camera_position, float(v.time));
  fb.sun_direction = Vec4(l.sun_direction, l.has_sun ? 1.0f : 0.0f);
  fb.sun_color = Vec4(Vec3(l.sun_color) * (l.has_sun ? l.sun_energy : 0.0f), 1.0f);
  fb.ambient = Vec4(Vec3(l.ambient) * l.ambient_energy, 1.0f);
  fb.viewport = Vec4(float(v.size.x), float(v.size.y), 1.0f / float(v.size.x), 1.0f / float(v.size.y));
  fb.depth_params = Vec4(v.near_plane, v.far_plane, g.target.reversed_depth ? 1.0f : 0.0f,
                         float(g.frame_no % 64));  // w: a frame counter for noise that moves
  int suns = std::min(int(l.suns.size()), MAX_SUNS);
  int points = std::min(int(l.points.size()), MAX_POINT_LIGHTS);
  bool shadows = sh.enabled && g.target.high_end;
  fb.counts = Vec4(float(suns), shadows ? float(sh.sun) : -1.0f, float(points), 0.0f);
  for (int i = 0; i < suns; ++i) {
    fb.suns_direction[i] = Vec4(l.suns[size_t(i)].direction, 0.0f);
    fb.suns_color[i] = Vec4(Vec3(l.suns[size_t(i)].color) * l.suns[size_t(i)].energy, 1.0f);
  }
  for (int i = 0; i < points; ++i) {
    const FramePointLight& p = l.points[size_t(i)];
    fb.points_position_range[i] = Vec4(p.position, p.range);
    fb.points_color[i] = Vec4(Vec3(p.color) * p.energy, 1.0f);
  }
  if (shadows) {
    for (int i = 0; i < SHADOW_SPLITS; ++i) {
      fb.shadow_matrix[i] = sh.light_view_projection[i];
      fb.shadow_split_far[i] = sh.split_far[i];
      fb.shadow_normal_offset[i] = sh.normal_bias * sh.texel_metres[i];
      // The split's depth range is its ortho box; a texel of bias is that texel's share of it.
      float range = std::max(2.0f / std::fabs(sh.light_view_projection[i][2][2]), 1e-3f);
      fb.shadow_depth_bias[i] = (sh.bias * sh.texel_metres[i]) / range + 0.5f / float(SHADOW_TILE * 64);
    }
    fb.shadow_params = Vec4(1.0f / float(SHADOW_ATLAS), 0.0f, 0.0f, 0.0f);
  }
  const FrameEnvironment& e = frame.environment;
  fb.fog_color = Vec4(Vec3(e.fog_color), e.fog ? 1.0f : 0.0f);
  fb.fog_params = Vec4(e.fog_density, e.fog_sky_affect, 0.0f, 0.0f);
  fb.camera_forward = Vec4(v.camera_forward, 0.0f);
  glBindBuffer(GL_UNIFORM_BUFFER, g.frame_ubo);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof fb, &fb);
  glBindBufferBase(GL_UNIFORM_BUFFER, FRAME_BLOCK_BINDING, g.frame_ubo);

  size_t stream_bytes = frame.instances.size() * sizeof(InstanceData);
  glBindBuffer(GL_ARRAY_BUFFER, g.stream);
  if (stream_bytes > g.stream_cap) g.stream_cap = grow(stream_bytes);
  // Orphan last view's data rather than wait for the GPU to finish reading it.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.stream_cap), nullptr, GL_STREAM_DRAW);
  if (stream_bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(stream_bytes), frame.instances.data());
  if (frame.motion_vectors) {
    size_t prev_bytes = frame.prev_instances.size() * sizeof(InstanceData);
    glBindBuffer(GL_ARRAY_BUFFER, g.prev_stream);
    if (prev_bytes > g.prev_stream_cap) g.prev_stream_cap = grow(prev_bytes);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.prev_stream_cap), nullptr, GL_STREAM_DRAW);
    if (prev_bytes)
      glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(prev_bytes), frame.prev_instances.data());
  }

  if (shadows) g.draw_shadows(frame);

  glBindFramebuffer(GL_FRAMEBUFFER, t->draw_fbo);
  glViewport(0, 0, v.size.x, v.size.y);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(l.background.r, l.background.g, l.background.b, 1.0f);
  glClearDepth(g.target.reversed_depth ? 0.0 : 1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // The opaque world, then what works on it (occlusion, decals, velocity), then the
  // transparent things over it.
  g.depth_copied = false;
  size_t split = 0;
  while (split < frame.draws.size() && frame.draws[split].pass == DrawPass::OPAQUE) ++split;
  g.draw_range(frame, 0, split);
  if (e.ssao && g.target.high_end) g.draw_ssao(frame);
  if (!frame.decals.empty() && g.target.high_end) g.draw_decals(frame);
  if (frame.motion_vectors) g.draw_velocity(frame);
  glBindFramebuffer(GL_FRAMEBUFFER, t->draw_fbo);
  glViewport(0, 0, v.size.x, v.size.y);
  g.draw_range(frame, split, frame.draws.size());
  glBindVertexArray(0);
  g.resolve_color();

  // On the linear scene colour: compositor passes, TAA, glow; then the tone curve.
  if (!frame.dispatches.empty()) g.run_dispatches(frame);
  GLuint hdr = t->scene_color;
  if (v.taa) hdr = g.draw_taa(frame, hdr);
  if (e.glow) g.draw_glow(frame, hdr);
  g.draw_tonemap(frame, hdr);
  g.draw_output(frame);
  // The 3D frame is resolved here: out_fbo holds what the view shows. Whatever is drawn over
  // the window's 3D view (the 2D overlay) goes into g.main.out_fbo from this point on.
  if (!frame.target) {
    g.canvas.draw(frame.canvas, t->out_size, t->out_fbo, t->out_color,
                  [&g](const Texture* tex) { return g.texture_for(tex, true, GL_TEXTURE_2D); },
                  frame.globals);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  t->drawn = true;

  GLenum err = glGetError();
  if (err != GL_NO_ERROR && !g.error_reported) {
    g.error_reported = true;
    std::fprintf(stderr, "render: OpenGL error 0x%x in a frame (reported once)\n", err);
  }
  if (!frame.target && g.frame_no % 120 == 0) g.collect_garbage();

  stats.texture_memory = g.texture_bytes();
  stats.buffer_memory = g.buffer_bytes();
  int64_t view_bytes = g.main.bytes;
  for (const auto& [k, o] : g.offscreen) view_bytes += o.bytes;
  if (g.shadow_tex) view_bytes += int64_t(SHADOW_ATLAS) * SHADOW_ATLAS * 4;
  stats.video_memory = stats.texture_memory + stats.buffer_memory + view_bytes;
  return true;
}

void GlRenderer::present() {
  Impl& g = *impl_;
  if (!g.main.drawn || SDL_GL_MakeCurrent(g.window, g.context) != 0) return;
  IVec2 win = viewport_size();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g.main.out_fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  IVec2 s = g.main.out_size;
  glBlitFramebuffer(0, 0, s.x, s.y, 0, 0, win.x, win.y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  SDL_GL_SwapWindow(g.window);
}

void GlRenderer::wait_idle() {
  if (SDL_GL_MakeCurrent(impl_->window, impl_->context) == 0) glFinish();
}

bool GlRenderer::read_color(Image& out) { return impl_->read_view(impl_->main, out); }

bool GlRenderer::read_target(const Texture& target, Image& out) {
  auto it = impl_->offscreen.find(target.resource_id());
  return it != impl_->offscreen.end() && impl_->read_view(it->second, out);
}

uint32_t GlRenderer::device_texture(const Texture& target) const {
  auto it = impl_->offscreen.find(target.resource_id());
  return it != impl_->offscreen.end() && it->second.drawn ? it->second.out_color : 0;
}

bool GlRenderer::show_in_window(const FrameData& eye) {
  Impl& g = *impl_;
  auto it = eye.target ? g.offscreen.find(eye.target->resource_id()) : g.offscreen.end();
  if (it == g.offscreen.end() || !it->second.drawn || SDL_GL_MakeCurrent(g.window, g.context) != 0)
    return false;
  ++g.frame_no;  // the window's turn of this frame, as a flat frame's own submit counts it
  IVec2 win = viewport_size();
  g.ensure_targets(g.main, win, win, 1, false);
  g.main.used_frame = g.frame_no;
  // The eye keeps its own shape: fitted into the window, the bars beside it black.
  IVec2 e = it->second.out_size;
  float scale = std::min(float(win.x) / float(e.x), float(win.y) / float(e.y));
  IVec2 fit(std::max(int(float(e.x) * scale), 1), std::max(int(float(e.y) * scale), 1));
  IVec2 at((win.x - fit.x) / 2, (win.y - fit.y) / 2);
  glBindFramebuffer(GL_FRAMEBUFFER, g.main.out_fbo);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, it->second.out_fbo);
  glBlitFramebuffer(0, 0, e.x, e.y, at.x, at.y, at.x + fit.x, at.y + fit.y, GL_COLOR_BUFFER_BIT,
                    GL_LINEAR);
  g.canvas.draw(eye.canvas, g.main.out_size, g.main.out_fbo, g.main.out_color,
                [&g](const Texture* tex) { return g.texture_for(tex, true, GL_TEXTURE_2D); },
                eye.globals);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  g.main.drawn = true;
  if (g.frame_no % 120 == 0) g.collect_garbage();
  return true;
}

bool GlRenderer::Impl::read_view(const ViewTargets& view, Image& out) {
  Impl& g = *this;
  if (!view.drawn || SDL_GL_MakeCurrent(g.window, g.context) != 0) return false;
  IVec2 s = view.out_size;
  out.resize(s.x, s.y);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, view.out_fbo);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, s.x, s.y, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL rows run from the bottom; ours from the top.
  size_t row = size_t(s.x) * 4;
  std::vector<uint8_t> tmp(row);
  for (int y = 0; y < s.y / 2; ++y) {
    uint8_t* a = out.pixels.data() + size_t(y) * row;
    uint8_t* b = out.pixels.data() + size_t(s.y - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  return true;
}

bool GlRenderer::read_depth(DepthImage& out) {
  Impl& g = *impl_;
  if (!g.main.drawn || SDL_GL_MakeCurrent(g.window, g.context) != 0) return false;
  int w = g.main.size.x, h = g.main.size.y;
  std::vector<float> raw(size_t(w) * h);
  // The opaque depth as the frame's depth copy holds it (resolved when multisampled).
  g.t = &g.main;
  g.copy_depth();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g.main.copy_fbo);
  glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, raw.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  out.width = w;
  out.height = h;
  out.metres.resize(raw.size());
  float n = g.main.last_view.near_plane, f = g.main.last_view.far_plane;
  bool rev = g.target.reversed_depth;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float d = raw[size_t(h - 1 - y) * w + x];
      float& m = out.metres[size_t(y) * w + x];
      if (rev ? d <= 0.0f : d >= 1.0f) {
        m = std::numeric_limits<float>::infinity();
        continue;
      }
      float z = rev ? 1.0f - 2.0f * d : 2.0f * d - 1.0f;
      m = 2.0f * n * f / (f + n - z * (f - n));
    }
  return true;
}

}  // namespace vx
