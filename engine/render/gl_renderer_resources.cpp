/*
 * Creates, caches and frees the OpenGL objects a renderer draws with. Draw code asks for a
 * program, a surface, a texture or an instance buffer by its engine object; the matching method
 * looks it up in a map, builds or refreshes it when the stored version is out of date, and hands
 * back the GL object. Most cache entries hold a weak owner, so the cache does not keep engine
 * objects alive, and collect_garbage later frees what has lost its owner. Setup in init_gl
 * supplies the fallback textures, samplers and default vertex inputs that the later methods rely
 * on. All of it needs the renderer's GL context to be current.
 */
#include "engine/render/gl_renderer_impl.h"

namespace vx {

namespace {

// The return after the switch catches a value outside the listed cases, which is then drawn as
// triangles.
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

// Surface variant bits of the built-in material.
enum SurfaceBits : uint32_t {
  // Bits 0 to 7 and 10 to 12 are single flags, while bits 8 and 9 together hold one number. The
  // combined value is the key of surface_programs, so two materials with equal bits share one
  // compiled program.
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

// Folds material settings into the smallest variant that draws them: an emission texture counts
// only while emission is on, and a normal map is dropped for unshaded materials. Settings with no
// effect therefore cause no extra shader builds.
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
  // The mode must stay within 0 to 3, since 4 would spill into S_NO_FOG. For example, mode 2 with
  // an albedo texture gives 2 << 8 | 1 = 513, and surface_defines gets the mode back as (513 >> 8)
  // & 3 = 2.
  b |= uint32_t(m.billboard) << S_BILLBOARD_SHIFT;
  if (m.no_fog) b |= S_NO_FOG;
  if (m.state.blend == BlendMode::ADD) b |= S_ADDITIVE;
  if (m.no_received_shadows) b |= S_NO_SHADOWS;
  return b;
}

// Turns the bits back into preprocessor lines for the shader build. A clear bit leaves its name
// undefined instead of defining it as 0, and zero bits give an empty string. A new bit needs a
// line both here and in surface_bits, or the variant is compiled without its feature.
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

// The three values glTexImage needs: how the GPU stores a texel, then the channel layout and
// component type of the data handed over.
struct FormatInfo {
  GLenum internal, format, type;
};

// RGBA8 alone has an sRGB form here; for the other formats the flag is ignored. RGBA16F is
// described as GL_FLOAT input, so the caller passes 32-bit floats and the driver narrows them to
// half floats.
FormatInfo format_info(TextureFormat f, bool srgb) {
  switch (f) {
    case TextureFormat::R8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case TextureFormat::RG8: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
    case TextureFormat::RGBA8:
      // The cast is needed because the GL constants are ints, and a choice made at run time may
      // not narrow to GLenum inside braces.
      return {GLenum(srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8), GL_RGBA, GL_UNSIGNED_BYTE};
    case TextureFormat::R32F: return {GL_R32F, GL_RED, GL_FLOAT};
    case TextureFormat::RGBA16F: return {GL_RGBA16F, GL_RGBA, GL_FLOAT};
    case TextureFormat::RGBA32F: return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
  }
  return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

}  // namespace

// Frees GL objects while their context still exists, then the context, then the window it draws
// to. With no context the GL part is skipped. Names that were not created are 0, which the
// glDelete calls ignore.
GlRenderer::Impl::~Impl() {
  if (context) {
    // Delete calls act on whichever context is current, so this one must be made current first or
    // another context's objects could be hit.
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
    for (auto& [k, b] : shared_indices) glDeleteBuffers(1, &b.ibo);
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
    // Entry 0 is not a sampler object, so deletion starts at entry 1, matching the generation in
    // init_gl.
    glDeleteSamplers(4, samplers + 1);
    SDL_GL_DeleteContext(context);
  }
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Builds what must exist before the first draw and returns false if the output program or the
// canvas fails, or if a GL error is pending at the end. Much of what it sets is lasting context
// state, so code that changes it elsewhere must put it back.
bool GlRenderer::Impl::init_gl() {
  glGenBuffers(1, &frame_ubo);
  glBindBuffer(GL_UNIFORM_BUFFER, frame_ubo);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameBlock), nullptr, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, FRAME_BLOCK_BINDING, frame_ubo);
  glGenBuffers(1, &stream);
  glGenBuffers(1, &prev_stream);
  glGenVertexArrays(1, &empty_vao);
  // The shared pointer member keeps the mesh alive; unit_box is a plain pointer into it and is
  // valid only as long as that member is unchanged.
  unit_box_mesh = Mesh::from_arrays(make_box({1.0f, 1.0f, 1.0f}));
  unit_box = unit_box_mesh.get();

  const uint8_t white[4] = {255, 255, 255, 255};
  // Pixel rows are tightly packed, while GL assumes rows padded to 4 bytes by default. An R8
  // texture 5 texels wide has 5-byte rows, but GL would step 8 and skew the picture. The uploads
  // in texture_for depend on this setting.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // One white texel stands in for a missing or unusable texture: multiplying by it changes
  // nothing, so shaders need no separate path. The 3D twin exists because a 3D sampler cannot read
  // a 2D texture.
  glGenTextures(1, &white2d);
  glBindTexture(GL_TEXTURE_2D, white2d);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // The default minifying filter expects mipmaps, and a texture with one level would then be
  // incomplete and not sample as white.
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
  // Indexed by TextureSampling like samplers; row 0 is a placeholder that the loop skips.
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
  // GL fills a vec2 input from the first two components, so absent UVs read as (0, 0), and the
  // white default for A_COLOR leaves vertex-tinted materials untinted.
  glVertexAttrib4f(A_UV, 0, 0, 0, 1);
  glVertexAttrib4f(A_UV2, 0, 0, 0, 1);
  glVertexAttrib4f(A_COLOR, 1, 1, 1, 1);
  glVertexAttrib4f(A_TANGENT, 1, 0, 0, 1);

  glGenSamplers(1, &linear_clamp);
  glSamplerParameteri(linear_clamp, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(linear_clamp, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(linear_clamp, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(linear_clamp, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Maps clip depth straight to 0..1 instead of remapping from -1..1. That remapping would throw
  // away the float precision near zero which reversed depth depends on.
  if (target.reversed_depth) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  output = build_program(target, output_shader(), "");
  if (!output.ok) return false;
  if (!canvas.init(target)) return false;
  glFrontFace(GL_CCW);
  return glGetError() == GL_NO_ERROR;
}

// Deletes the GL objects of one view and resets it to defaults, so it can be called on a view that
// has none yet. The size fields are reset too, which is why ensure_targets fills them in after
// this call.
void GlRenderer::Impl::destroy_targets(ViewTargets& v) {
  // Without multisampling draw_fbo is the same name as scene_fbo, so 0 is passed in its place and
  // the framebuffer is listed once.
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
  // These two describe the view's history, not its GL objects, so they survive a rebuild. With
  // drawn still set, texture_for keeps choosing the view's own picture over black after a resize.
  bool drawn = v.drawn;
  FrameView last = v.last_view;
  v = ViewTargets{};
  v.drawn = drawn;
  v.last_view = last;
}

// Makes a single-level texture with undefined contents, to be rendered or copied into before it is
// read. Edges are clamped so that filters sampling past the border do not pick up the opposite
// side. The new texture stays bound to the active unit.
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

// Wraps existing textures in a framebuffer; 0 means no such attachment. An incomplete framebuffer
// is reported but still returned, and the size serves only that message. The framebuffer is left
// bound.
GLuint make_fbo(GLuint color, GLuint depth, IVec2 size) {
  GLuint f = 0;
  glGenFramebuffers(1, &f);
  glBindFramebuffer(GL_FRAMEBUFFER, f);
  if (color) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  if (depth) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
  // A depth-only framebuffer must say it has no color buffer, or some GL versions treat it as
  // incomplete.
  if (!color) {
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    std::fprintf(stderr, "render: view framebuffer incomplete (%dx%d)\n", size.x, size.y);
  return f;
}


// Makes a view's targets match the requested settings, and is cheap to call per frame because
// matching settings return at once. Any difference rebuilds the lot, dropping optional targets as
// well. The scene is sized by want, while the final picture has its own out_size, so the two
// resolutions can differ.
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
  // Reversed depth needs a float format, as its gain comes from the fine steps floats have near
  // zero. The scene, copy and multisampled depth share this format because a depth blit between
  // differing formats is a GL error.
  GLenum depth_fmt = target.reversed_depth ? GL_DEPTH_COMPONENT32F : GL_DEPTH_COMPONENT24;
  GLenum depth_type = target.reversed_depth ? GL_FLOAT : GL_UNSIGNED_INT;
  v.scene_color = make_tex(want, GL_RGBA16F, GL_RGBA, GL_FLOAT, true);
  v.scene_depth = make_tex(want, depth_fmt, GL_DEPTH_COMPONENT, depth_type, false);
  v.depth_copy_tex = make_tex(want, depth_fmt, GL_DEPTH_COMPONENT, depth_type, false);
  v.scene_fbo = make_fbo(v.scene_color, v.scene_depth, want);
  v.copy_fbo = make_fbo(0, v.depth_copy_tex, want);
  // Drawing goes straight into the scene textures unless multisampling below supplies a separate
  // framebuffer.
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
  // Per scene pixel: 8 bytes of scene color, 4 each for depth and its copy, and 8 for ldr_tex; the
  // output adds 4 per output pixel. Samples add 12 each, 8 color and 4 depth, and the last factor
  // zeroes that term without multisampling. At 1920x1080 for both sizes this is 58060800 bytes, or
  // 157593600 with 4 samples.
  int64_t px = int64_t(want.x) * want.y;
  v.bytes = px * (8 + 4 + 4 + 8) + int64_t(out_size.x) * out_size.y * 4 + px * msaa * 12 * (msaa > 1);
}

// Creates a color target on first use, so an effect that is off costs no memory. An existing
// texture is kept whatever size is passed; a new size takes effect only once the old pair has been
// deleted and its names zeroed.
void ensure_pair(GLuint& tex, GLuint& fbo, IVec2 size, GLenum internal, GLenum format) {
  if (tex) return;
  tex = make_tex(size, internal, format, GL_FLOAT, true);
  fbo = make_fbo(tex, 0, size);
}


// Compiles a variant the first time a material needs it. Failed builds stay in the map too, so a
// broken variant is not recompiled on each draw; callers get null and must cope with it.
Program* GlRenderer::Impl::surface_program(const SurfaceMaterial& m) {
  uint32_t bits = surface_bits(m);
  auto it = surface_programs.find(bits);
  if (it == surface_programs.end())
    it = surface_programs.emplace(bits, build_program(target, surface_shader(), surface_defines(bits))).first;
  return it->second.ok ? &it->second : nullptr;
}

// Returns null for a missing shader, one that is not ok, or a failed build, and a failed build is
// remembered. The entry is keyed by the shader's id, so materials that share a shader share the
// program and its uniform values, which is why apply_glsl_uniforms tracks the last material.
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

// The kind decides the cast, so anything other than SURFACE must really be a GlslMaterial.
Program* GlRenderer::Impl::program_for(const Material& m) {
  if (m.kind() == Material::Kind::SURFACE) return surface_program(static_cast<const SurfaceMaterial&>(m));
  return glsl_program(static_cast<const GlslMaterial&>(m));
}

// Returns the vertex array for one mesh surface, uploading again only when the surface's version
// has changed. After an upload the vertex array is left bound; on a cache hit no binding is
// touched, so callers must bind it themselves.
GlSurface* GlRenderer::Impl::surface_for(const Mesh& mesh, int index) {
  // The low 16 bits hold the surface index and the rest the mesh id: mesh 3, surface 2 gives
  // 196608 ^ 2 = 196610. An index of 65536 or more would run into another mesh's keys.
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
    // The instance inputs advance once per instance instead of per vertex. Divisors belong to the
    // vertex array, so setting them at creation is enough.
    for (GLuint k = 0; k < 5; ++k) glVertexAttribDivisor(A_INSTANCE_ROW0 + k, 1);
  }
  s.version = src.version;
  const MeshArrays& a = src.arrays;
  size_t n = a.vertex_count();
  // One vertex input: its shader location, its float count and its source array.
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
    // Growing discards the old contents, which is fine because every non-empty array is written
    // again below. The capacity does not shrink when a mesh gets smaller.
    s.vbo_cap = grow(total);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.vbo_cap), nullptr, GL_DYNAMIC_DRAW);
  }
  size_t off = 0;
  for (const Part& p : parts) {
    // Arrays lie one after another, not interleaved. Four vertices with positions, normals and UVs
    // put normals at byte 48 and UVs at 96, 128 bytes in all. An empty array takes no space, and
    // its disabled input reads the constant set in init_gl. Offsets shift when an array appears or
    // vanishes, so pointers are set on every upload.
    if (p.bytes == 0 || n == 0) {
      glDisableVertexAttribArray(p.loc);
      continue;
    }
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(off), GLsizeiptr(p.bytes), p.data);
    glVertexAttribPointer(p.loc, p.comps, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(off));
    glEnableVertexAttribArray(p.loc);
    off += p.bytes;
  }
  s.indexed = src.is_indexed();
  if (src.shared_indices) {
    // Bound into this surface's vertex array; the list itself was uploaded once.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_for(src.shared_indices));
    s.count = GLsizei(src.shared_indices->size());
  } else if (s.indexed) {
    if (!s.ibo) glGenBuffers(1, &s.ibo);
    // The index buffer binding is recorded in the bound vertex array, so s.vao must still be bound
    // here.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
    size_t bytes = a.indices.size() * sizeof(uint32_t);
    if (bytes > s.ibo_cap) {
      s.ibo_cap = grow(bytes);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(s.ibo_cap), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(bytes), a.indices.data());
    s.count = GLsizei(a.indices.size());
  } else {
    // Clears an index buffer left in the vertex array from when this surface was indexed; the
    // count then means vertices.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    s.count = GLsizei(n);
  }
  s.mode = gl_mode(a.primitive);
  return &s;
}

// Uploads a shared index list once and returns the same buffer for every surface that uses it.
// There is no version check, so the contents are taken as fixed. Creating the buffer binds it into
// the current vertex array, which is harmless in surface_for because that binds the result there
// anyway.
GLuint GlRenderer::Impl::index_buffer_for(const std::shared_ptr<const SharedIndices>& indices) {
  GlIndexBuffer& b = shared_indices[indices->resource_id()];
  if (!b.ibo) {
    b.owner = indices;
    b.bytes = indices->bytes();
    glGenBuffers(1, &b.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(b.bytes), indices->indices().data(), GL_STATIC_DRAW);
  }
  return b.ibo;
}

// Returns a name that can be bound to the given target, falling back to white for a null, invalid
// or wrongly dimensioned texture. Work is done in three steps, each on its own condition: pixels,
// then mipmaps, then filter settings. It may bind to the active unit, so bind_texture selects the
// unit first.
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
    // The upload replaced level 0 only, so smaller levels still hold the old picture and must be
    // generated again. Clearing options_version sends the texture through the settings step below,
    // which depends on has_mips.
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
    // A mipmap filter is chosen only when the chain exists, since a texture lacking levels would
    // be incomplete. If the chain was built just because a material's sampling asked for it, the
    // texture's own filter stays without mipmaps and the sampler object overrides it for that
    // material.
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
  // A chain made only for a material's sampling is added to the count here. Each 2D level has a
  // quarter of the texels of the one above, which sums to about a third more: 256x256 RGBA8 takes
  // 262144 + 87381 = 349525 bytes.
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
  // Bound even when it is 0, because a sampler left on the unit by an earlier draw would otherwise
  // override this texture's own settings.
  glBindSampler(GLuint(unit), samplers[int(sampling)]);
}

// Brings a node's instance data up to date on the GPU and returns its buffer. With keep_prev, the
// previous contents are first saved in prev_buffer so that motion can be measured between frames.
GLuint GlRenderer::Impl::instance_buffer(const InstancedMesh& node, bool keep_prev) {
  GlInstances& b = instanced[node.id().value];
  b.used_frame = frame_no;
  if (!b.buffer) glGenBuffers(1, &b.buffer);
  // Say the buffer holds version 5 and the node is now at 6: 5 is copied to prev_buffer, then 6 is
  // written. Next frame, with nothing changed, prev_holds is 5 and the version 6, so 6 is copied
  // and the motion drops to zero. After that they agree and copying stops. A buffer not yet filled
  // has no past to save.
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
  // Set after the copy above, which needs the size of the old contents, not the new one.
  b.bytes = bytes;
  if (b.version == node.data_version() && b.cap >= bytes) return b.buffer;
  // New storage has undefined contents, so the whole array is sent, whatever the dirty range says.
  // The max keeps the capacity from going down.
  if (bytes > b.cap || b.version == 0) {
    b.cap = std::max(grow(bytes), b.cap);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.cap), nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data.data());
  } else if (b.version == node.dirty_since() && node.dirty_end() > node.dirty_begin()) {
    // Only what was written since this buffer was last filled (a ring of puffs writes a few
    // slots per step).
    size_t lo = size_t(node.dirty_begin()) * sizeof(InstanceData);
    // The end slot is exclusive: begin 4 and end 7 write three slots starting at 4 *
    // sizeof(InstanceData). The clamp keeps the end of the range inside the current data.
    size_t hi = std::min(size_t(node.dirty_end()) * sizeof(InstanceData), bytes);
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(lo), GLsizeiptr(hi - lo), data.data() + node.dirty_begin());
  } else {
    // The buffer missed more than the dirty range covers, so a partial write would leave stale
    // slots; everything is sent again.
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data.data());
  }
  b.version = node.data_version();
  return b.buffer;
}

// Sets blend, cull and depth state in full, including the disabled cases, so nothing leaks in from
// the previous material. An overlay draws a surface a second time and does not write depth,
// whatever the material says.
void GlRenderer::Impl::apply_state(const Material& m, bool overlay) {
  const RenderState& s = m.state;
  switch (s.blend) {
    case BlendMode::OPAQUE: glDisable(GL_BLEND); break;
    case BlendMode::ALPHA:
      glEnable(GL_BLEND);
      // Alpha gets its own factors so that coverage builds up properly: 0.5 drawn over 0.5 gives
      // 0.5 + 0.5 * 0.5 = 0.75. With the color factors it would be 0.5.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case BlendMode::ADD:
      glEnable(GL_BLEND);
      // Adds light without touching the alpha already in the target.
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
    // Nearer means a larger depth value when depth is reversed, so the sign of the offset flips
    // along with the comparison.
    glPolygonOffset(target.reversed_depth ? 1.0f : -1.0f, target.reversed_depth ? 1.0f : -1.0f);
  } else {
    glDepthFunc(target.reversed_depth ? GL_GREATER : GL_LESS);
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
}

// Writes to the program in use, so p must be bound already. A uniform that a variant compiled out
// has location -1, which glUniform ignores; textures are tested explicitly to avoid uploading and
// binding ones the variant does not read.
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

// Fills a custom shader's uniforms, looking each up in the instance's values, then the material's,
// then the globals, and last the shader's own default. Plain values persist in the program, so
// they are skipped when the same tables at the same versions were applied last time.
void GlRenderer::Impl::apply_glsl_uniforms(Program& p, const GlslMaterial& m,
                                           const ParamTable* instance, const ParamTable* globals) {
  bool same = p.last_material == &m && p.last_material_version == m.params().version() &&
              p.last_instance_params == instance &&
              p.last_instance_version == (instance ? instance->version() : 0) &&
              p.last_globals_version == (globals ? globals->version() : 0);
  const ParamTable* sources[3] = {instance, &m.params(), globals};
  for (ProgramUniform& u : p.user) {
    // Textures are bound even when nothing changed: units are shared by all programs, and another
    // draw may have replaced what was there.
    bool sampler = u.type == GL_SAMPLER_2D || u.type == GL_SAMPLER_3D;
    if (sampler) {
      GLenum kind = u.type == GL_SAMPLER_3D ? GL_TEXTURE_3D : GL_TEXTURE_2D;
      const Texture* tex = nullptr;
      for (const ParamTable* src : sources) {
        if (!src) continue;
        const UniformValue* v = src->get(u.name);
        if (!v) continue;
        // A value that is not a texture is passed over, but a null texture pointer ends the
        // search, so an instance can override the material's texture with the white fallback.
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
      // A value of the wrong kind does not stop the search: a bad instance value gives way to the
      // material's. The warning is printed once per uniform, since this runs for every draw.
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

// Copies the depth drawn so far into a texture of its own, because reading a depth texture while
// it is attached to the framebuffer being drawn has undefined results. Source and copy have equal
// size, and depth blits allow only nearest filtering. Drawing resumes in draw_fbo afterwards.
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
      // erase returns the next entry, so the loop does not step an iterator that has just become
      // invalid.
      it = map.erase(it);
    } else {
      ++it;
    }
  }
}
const auto owner_gone = [](const auto& entry) { return entry.second.owner.expired(); };
}  // namespace

// Frees GPU objects whose engine owner is gone; the GL context must be current. Instance buffers
// are keyed by object id and hold no weak owner, so the object table is asked whether the node
// still exists.
void GlRenderer::Impl::collect_garbage() {
  drop_entries(surfaces, owner_gone, [](GlSurface& s) {
    glDeleteVertexArrays(1, &s.vao);
    glDeleteBuffers(1, &s.vbo);
    if (s.ibo) glDeleteBuffers(1, &s.ibo);
  });
  // Surfaces first: a list outlives every mesh that draws with it.
  drop_entries(shared_indices, owner_gone, [](GlIndexBuffer& b) { glDeleteBuffers(1, &b.ibo); });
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

// Adds up the sizes texture_for recorded when each texture was last requested. View targets are
// not in this map; their size is kept in ViewTargets.
int64_t GlRenderer::Impl::texture_bytes() const {
  int64_t n = 0;
  for (const auto& [k, t] : textures) n += int64_t(t.bytes);
  return n;
}

// Counts reserved capacity for streams, surfaces and instances, not the bytes in use, so the total
// does not fall when a mesh shrinks. Shared index lists are counted once however many surfaces
// draw with them.
int64_t GlRenderer::Impl::buffer_bytes() const {
  int64_t n = int64_t(stream_cap) + int64_t(sizeof(FrameBlock));
  for (const auto& [k, s] : surfaces) n += int64_t(s.vbo_cap + s.ibo_cap);
  for (const auto& [k, b] : shared_indices) n += int64_t(b.bytes);
  for (const auto& [k, b] : instanced) n += int64_t(b.cap);
  return n;
}

}  // namespace vx
