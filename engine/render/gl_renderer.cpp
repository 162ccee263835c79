#include "engine/render/gl_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/io/image.h"
#include "engine/render/gl_internal.h"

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

struct GlRenderer::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  WindowMode mode = WindowMode::VISIBLE;
  GlslTarget target;
  float max_anisotropy = 1.0f;
  bool has_anisotropy = false;

  // The view's images: the scene in linear floating point, the sRGB result, a depth copy for
  // shaders that read the depth of what lies behind them.
  IVec2 size{0, 0};
  GLuint scene_fbo = 0, scene_color = 0, scene_depth = 0;
  GLuint out_fbo = 0, out_color = 0;
  GLuint copy_fbo = 0, depth_copy_tex = 0;
  bool drawn = false;
  FrameView last_view;

  GLuint frame_ubo = 0;
  GLuint stream = 0;  // per-frame instance data of MeshNodes
  size_t stream_cap = 0;
  GLuint empty_vao = 0;
  GLuint white2d = 0, white3d = 0;
  GLuint samplers[5] = {};

  Program output;
  std::unordered_map<uint32_t, Program> surface_programs;
  std::unordered_map<uint64_t, GlslEntry> glsl_programs;
  std::unordered_map<uint64_t, GlSurface> surfaces;
  std::unordered_map<uint64_t, GlTexture> textures;
  std::unordered_map<uint64_t, GlInstances> instanced;
  uint64_t frame_no = 0;
  bool error_reported = false;
  bool depth_copied = false;  // this frame's depth copy is made

  // Motion vectors and compositor passes.
  GLuint velocity_fbo = 0, velocity_tex = 0;
  GLuint prev_stream = 0;
  size_t prev_stream_cap = 0;
  GLuint pass_ubo = 0, zero_tex = 0, clamp_sampler = 0;
  Program velocity_object, velocity_camera;
  bool velocity_tried = false;
  std::unordered_map<uint64_t, GlCompute> compute_programs;

  ~Impl();
  bool init_gl();
  void ensure_targets(IVec2 want);
  void destroy_targets();
  Program* surface_program(const SurfaceMaterial& m);
  Program* glsl_program(const GlslMaterial& m);
  Program* program_for(const Material& m);
  GlSurface* surface_for(const Mesh& mesh, int index);
  GLuint texture_for(const Texture* t, bool want_mips, GLenum sampler_kind);
  void bind_texture(int unit, const Texture* t, TextureSampling sampling, GLenum kind);
  GLuint instance_buffer(const InstancedMesh& node, bool keep_prev);
  void draw_range(const FrameData& frame, size_t begin, size_t end);
  bool ensure_velocity();
  void draw_velocity(const FrameData& frame);
  void run_dispatches(const FrameData& frame);
  void apply_state(const Material& m, bool overlay);
  void apply_glsl_uniforms(Program& p, const GlslMaterial& m, const ParamTable* instance,
                           const ParamTable* globals);
  void apply_surface_uniforms(Program& p, const SurfaceMaterial& m);
  void copy_depth();
  void collect_garbage();
  int64_t texture_bytes() const;
  int64_t buffer_bytes() const;
};

GlRenderer::Impl::~Impl() {
  if (context) {
    SDL_GL_MakeCurrent(window, context);
    destroy_targets();
    destroy_program(output);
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
    glDeleteSamplers(1, &clamp_sampler);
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

  const uint8_t white[4] = {255, 255, 255, 255};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGenTextures(1, &white2d);
  glBindTexture(GL_TEXTURE_2D, white2d);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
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

  if (target.reversed_depth) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  output = build_program(target, output_shader(), "");
  if (!output.ok) return false;
  glFrontFace(GL_CCW);
  return glGetError() == GL_NO_ERROR;
}

void GlRenderer::Impl::destroy_targets() {
  GLuint fbos[4] = {scene_fbo, out_fbo, copy_fbo, velocity_fbo};
  GLuint texs[5] = {scene_color, scene_depth, out_color, depth_copy_tex, velocity_tex};
  glDeleteFramebuffers(4, fbos);
  glDeleteTextures(5, texs);
  scene_fbo = out_fbo = copy_fbo = scene_color = scene_depth = out_color = depth_copy_tex = 0;
  velocity_fbo = velocity_tex = 0;
  size = IVec2(0);
}

void GlRenderer::Impl::ensure_targets(IVec2 want) {
  if (want == size && scene_fbo) return;
  destroy_targets();
  size = want;
  auto make_tex = [&](GLenum internal, GLenum format, GLenum type) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), want.x, want.y, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
  };
  GLenum depth_fmt = target.reversed_depth ? GL_DEPTH_COMPONENT32F : GL_DEPTH_COMPONENT24;
  GLenum depth_type = target.reversed_depth ? GL_FLOAT : GL_UNSIGNED_INT;
  scene_color = make_tex(GL_RGBA16F, GL_RGBA, GL_FLOAT);
  scene_depth = make_tex(depth_fmt, GL_DEPTH_COMPONENT, depth_type);
  out_color = make_tex(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
  depth_copy_tex = make_tex(depth_fmt, GL_DEPTH_COMPONENT, depth_type);
  auto make_fbo = [&](GLuint color, GLuint depth) {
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
      std::fprintf(stderr, "render: view framebuffer incomplete (%dx%d)\n", want.x, want.y);
    return f;
  };
  scene_fbo = make_fbo(scene_color, scene_depth);
  out_fbo = make_fbo(out_color, 0);
  copy_fbo = make_fbo(0, depth_copy_tex);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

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
      glTexParameterf(tgt, GL_TEXTURE_MAX_ANISOTROPY, clampf(o.anisotropy, 1.0f, max_anisotropy));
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
  glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copy_fbo);
  glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, scene_fbo);
}

void GlRenderer::Impl::collect_garbage() {
  for (auto it = surfaces.begin(); it != surfaces.end();) {
    if (it->second.owner.expired()) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vbo);
      if (it->second.ibo) glDeleteBuffers(1, &it->second.ibo);
      it = surfaces.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = textures.begin(); it != textures.end();) {
    if (it->second.owner.expired()) {
      glDeleteTextures(1, &it->second.id);
      it = textures.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = instanced.begin(); it != instanced.end();) {
    if (!ObjectTable::instance().resolve(ObjectId{it->first})) {
      glDeleteBuffers(1, &it->second.buffer);
      if (it->second.prev_buffer) glDeleteBuffers(1, &it->second.prev_buffer);
      it = instanced.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = glsl_programs.begin(); it != glsl_programs.end();) {
    if (it->second.owner.expired()) {
      destroy_program(it->second.program);
      it = glsl_programs.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = compute_programs.begin(); it != compute_programs.end();) {
    if (it->second.owner.expired()) {
      glDeleteProgram(it->second.program);
      it = compute_programs.erase(it);
    } else {
      ++it;
    }
  }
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

void GlRenderer::Impl::draw_range(const FrameData& frame, size_t begin, size_t end) {
  Program* current = nullptr;
  for (size_t i = begin; i < end; ++i) {
    const DrawCall& d = frame.draws[i];
    Program* p = program_for(*d.material);
    if (!p) continue;
    if (d.pass == DrawPass::TRANSPARENT && !depth_copied && p->uses_depth_texture) {
      copy_depth();
      depth_copied = true;
    }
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
      glBindTexture(GL_TEXTURE_2D, depth_copy_tex);
      glBindSampler(DEPTH_TEXTURE_UNIT, 0);
    }
    if (p->base_loc >= 0) glUniformMatrix4fv(p->base_loc, 1, GL_FALSE, &d.base[0][0]);
    GlSurface* s = surface_for(*d.mesh, d.surface);
    if (!s->count) continue;
    glBindVertexArray(s->vao);
    GLuint buf = stream;
    size_t offset = size_t(d.first_instance) * sizeof(InstanceData);
    if (d.instanced) {
      buf = instance_buffer(*d.instanced, frame.motion_vectors);
      offset = 0;
    }
    glBindBuffer(GL_ARRAY_BUFFER, buf);
    for (GLuint k = 0; k < 5; ++k) {
      glVertexAttribPointer(A_INSTANCE_ROW0 + k, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                            reinterpret_cast<const void*>(offset + k * sizeof(Vec4)));
      glEnableVertexAttribArray(A_INSTANCE_ROW0 + k);
    }
    if (s->indexed)
      glDrawElementsInstanced(s->mode, s->count, GL_UNSIGNED_INT, nullptr, GLsizei(d.instance_count));
    else
      glDrawArraysInstanced(s->mode, 0, s->count, GLsizei(d.instance_count));
  }

}

bool GlRenderer::Impl::ensure_velocity() {
  if (!velocity_tried) {
    velocity_tried = true;
    velocity_object = build_program(target, velocity_object_shader(), "");
    velocity_camera = build_program(target, velocity_camera_shader(), "");
  }
  if (!velocity_object.ok || !velocity_camera.ok) return false;
  if (!velocity_tex) {
    glGenTextures(1, &velocity_tex);
    glBindTexture(GL_TEXTURE_2D, velocity_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG16F, size.x, size.y, 0, GL_RG, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &velocity_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, velocity_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, velocity_tex, 0);
    // The scene's own depth: moved objects write only where they are the visible surface.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, scene_depth, 0);
  }
  return true;
}

void GlRenderer::Impl::draw_velocity(const FrameData& frame) {
  if (!ensure_velocity()) return;
  copy_depth();
  depth_copied = true;
  const FrameView& v = frame.view;
  Mat4 vp = v.projection * v.view;
  glBindFramebuffer(GL_FRAMEBUFFER, velocity_fbo);
  glViewport(0, 0, v.size.x, v.size.y);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_POLYGON_OFFSET_FILL);

  // Everything as if only the camera moved.
  glUseProgram(velocity_camera.id);
  Mat4 reproject = frame.prev_view_projection * glm::inverse(vp);
  glUniformMatrix4fv(glGetUniformLocation(velocity_camera.id, "vx_reproject"), 1, GL_FALSE, &reproject[0][0]);
  glActiveTexture(GL_TEXTURE0 + DEPTH_TEXTURE_UNIT);
  glBindTexture(GL_TEXTURE_2D, depth_copy_tex);
  glBindSampler(DEPTH_TEXTURE_UNIT, 0);
  glBindVertexArray(empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);

  // Then what moved on its own, over its own visible pixels.
  GLuint prog = velocity_object.id;
  glUseProgram(prog);
  GLint base_loc = velocity_object.base_loc;
  GLint prev_base_loc = glGetUniformLocation(prog, "vx_prev_base");
  glUniformMatrix4fv(glGetUniformLocation(prog, "vx_prev_view_projection"), 1, GL_FALSE,
                     &frame.prev_view_projection[0][0]);
  glUniformMatrix4fv(glGetUniformLocation(prog, "vx_now_view_projection"), 1, GL_FALSE, &vp[0][0]);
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
    glBindBuffer(GL_ARRAY_BUFFER, buf);
    for (GLuint k = 0; k < 5; ++k) {
      glVertexAttribPointer(A_INSTANCE_ROW0 + k, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                            reinterpret_cast<const void*>(offset + k * sizeof(Vec4)));
      glEnableVertexAttribArray(A_INSTANCE_ROW0 + k);
    }
    glBindBuffer(GL_ARRAY_BUFFER, prev);
    for (GLuint k = 0; k < 3; ++k) {
      glVertexAttribPointer(A_PREV_ROW0 + k, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                            reinterpret_cast<const void*>(offset + k * sizeof(Vec4)));
      glVertexAttribDivisor(A_PREV_ROW0 + k, 1);
      glEnableVertexAttribArray(A_PREV_ROW0 + k);
    }
    if (s->indexed)
      glDrawElementsInstanced(s->mode, s->count, GL_UNSIGNED_INT, nullptr, GLsizei(d.instance_count));
    else
      glDrawArraysInstanced(s->mode, 0, s->count, GLsizei(d.instance_count));
    // The surface's array object is shared with every other draw: leave it as they expect.
    for (GLuint k = 0; k < 3; ++k) glDisableVertexAttribArray(A_PREV_ROW0 + k);
  }
  glBindVertexArray(0);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, scene_fbo);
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
    glGenSamplers(1, &clamp_sampler);
    glSamplerParameteri(clamp_sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(clamp_sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(clamp_sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(clamp_sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glBindBufferBase(GL_UNIFORM_BUFFER, PASS_BLOCK_BINDING, pass_ubo);
  for (const ComputeDispatch& d : frame.dispatches) {
    auto it = compute_programs.find(d.shader->resource_id());
    if (it == compute_programs.end() || !it->second.program) continue;
    glUseProgram(it->second.program);
    glBindImageTexture(0, scene_color, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
    glActiveTexture(GL_TEXTURE1);
    bool vel = d.image1 == PassImage::VIEW_VELOCITY && velocity_tex;
    glBindTexture(GL_TEXTURE_2D, vel ? velocity_tex : zero_tex);
    glBindSampler(1, clamp_sampler);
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
  ++g.frame_no;
  g.ensure_targets(frame.view.size);
  g.last_view = frame.view;
  const FrameView& v = frame.view;

  Mat4 proj = v.projection;
  if (g.target.reversed_depth) {
    // Clip depth from -1..1 (near..far) to 1..0: z' = 0.5 w - 0.5 z.
    Mat4 flip(1.0f);
    flip[2][2] = -0.5f;
    flip[3][2] = 0.5f;
    proj = flip * proj;
  }
  FrameBlock fb;
  fb.view = v.view;
  fb.projection = proj;
  fb.view_projection = proj * v.view;
  fb.inv_view = glm::inverse(v.view);
  fb.camera_position = Vec4(v.camera_position, float(v.time));
  const FrameLights& l = frame.lights;
  fb.sun_direction = Vec4(l.sun_direction, l.has_sun ? 1.0f : 0.0f);
  fb.sun_color = Vec4(Vec3(l.sun_color) * (l.has_sun ? l.sun_energy : 0.0f), 1.0f);
  fb.ambient = Vec4(Vec3(l.ambient) * l.ambient_energy, 1.0f);
  fb.viewport = Vec4(float(v.size.x), float(v.size.y), 1.0f / float(v.size.x), 1.0f / float(v.size.y));
  fb.depth_params = Vec4(v.near_plane, v.far_plane, g.target.reversed_depth ? 1.0f : 0.0f, 0.0f);
  glBindBuffer(GL_UNIFORM_BUFFER, g.frame_ubo);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof fb, &fb);
  glBindBufferBase(GL_UNIFORM_BUFFER, FRAME_BLOCK_BINDING, g.frame_ubo);

  size_t stream_bytes = frame.instances.size() * sizeof(InstanceData);
  glBindBuffer(GL_ARRAY_BUFFER, g.stream);
  if (stream_bytes > g.stream_cap) {
    g.stream_cap = grow(stream_bytes);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.stream_cap), nullptr, GL_STREAM_DRAW);
  } else {
    // Orphan last frame's data rather than wait for the GPU to finish reading it.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.stream_cap), nullptr, GL_STREAM_DRAW);
  }
  if (stream_bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(stream_bytes), frame.instances.data());

  glBindFramebuffer(GL_FRAMEBUFFER, g.scene_fbo);
  glViewport(0, 0, v.size.x, v.size.y);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(l.background.r, l.background.g, l.background.b, 1.0f);
  glClearDepth(g.target.reversed_depth ? 0.0 : 1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  if (frame.motion_vectors) {
    size_t prev_bytes = frame.prev_instances.size() * sizeof(InstanceData);
    glBindBuffer(GL_ARRAY_BUFFER, g.prev_stream);
    if (prev_bytes > g.prev_stream_cap) g.prev_stream_cap = grow(prev_bytes);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.prev_stream_cap), nullptr, GL_STREAM_DRAW);
    if (prev_bytes)
      glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(prev_bytes), frame.prev_instances.data());
  }

  g.depth_copied = false;
  size_t split = 0;
  while (split < frame.draws.size() && frame.draws[split].pass == DrawPass::OPAQUE) ++split;
  g.draw_range(frame, 0, split);
  if (frame.motion_vectors) g.draw_velocity(frame);
  g.draw_range(frame, split, frame.draws.size());
  glBindVertexArray(0);
  if (!frame.dispatches.empty()) g.run_dispatches(frame);

  // The output pass: linear floating point to the sRGB image the window shows.
  glBindFramebuffer(GL_FRAMEBUFFER, g.out_fbo);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glUseProgram(g.output.id);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g.scene_color);
  glBindSampler(0, 0);
  glBindVertexArray(g.empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  // The 3D frame is resolved here: out_fbo holds what the window shows. Whatever is drawn over
  // the 3D view (the 2D overlay) goes into out_fbo from this point on.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  g.drawn = true;

  GLenum err = glGetError();
  if (err != GL_NO_ERROR && !g.error_reported) {
    g.error_reported = true;
    std::fprintf(stderr, "render: OpenGL error 0x%x in a frame (reported once)\n", err);
  }
  if (g.frame_no % 120 == 0) g.collect_garbage();

  stats.texture_memory = g.texture_bytes();
  stats.buffer_memory = g.buffer_bytes();
  int64_t view_bytes = int64_t(g.size.x) * g.size.y * (8 + 4 + 4 + 4);
  stats.video_memory = stats.texture_memory + stats.buffer_memory + view_bytes;
  return true;
}

void GlRenderer::present() {
  Impl& g = *impl_;
  if (!g.drawn || SDL_GL_MakeCurrent(g.window, g.context) != 0) return;
  IVec2 win = viewport_size();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g.out_fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, g.size.x, g.size.y, 0, 0, win.x, win.y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  SDL_GL_SwapWindow(g.window);
}

void GlRenderer::wait_idle() {
  if (SDL_GL_MakeCurrent(impl_->window, impl_->context) == 0) glFinish();
}

bool GlRenderer::read_color(Image& out) {
  Impl& g = *impl_;
  if (!g.drawn || SDL_GL_MakeCurrent(g.window, g.context) != 0) return false;
  out.resize(g.size.x, g.size.y);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g.out_fbo);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, g.size.x, g.size.y, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL rows run from the bottom; ours from the top.
  size_t row = size_t(g.size.x) * 4;
  std::vector<uint8_t> tmp(row);
  for (int y = 0; y < g.size.y / 2; ++y) {
    uint8_t* a = out.pixels.data() + size_t(y) * row;
    uint8_t* b = out.pixels.data() + size_t(g.size.y - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  return true;
}

bool GlRenderer::read_depth(DepthImage& out) {
  Impl& g = *impl_;
  if (!g.drawn || SDL_GL_MakeCurrent(g.window, g.context) != 0) return false;
  int w = g.size.x, h = g.size.y;
  std::vector<float> raw(size_t(w) * h);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g.scene_fbo);
  glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, raw.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  out.width = w;
  out.height = h;
  out.metres.resize(raw.size());
  float n = g.last_view.near_plane, f = g.last_view.far_plane;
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
