/*
 * Draws a frame's 2D batches with OpenGL, in list order, from one shared vertex and index buffer.
 * init() must succeed, with a GL context current, before draw() does anything. For each batch
 * draw() picks the plain program or one built from the material's shader, binds its texture, sets
 * blending and clipping, and issues one indexed draw. Programs, font atlases and the screen copy
 * are made on first use and kept until destroy().
 */
#include "engine/render/gl_canvas.h"

#include <cstdio>
#include <string>

#include "engine/canvas/font.h"

namespace vx::gl {

namespace {
// The locations must match the attribute setup in init(). With a size of (800, 600), pixel (0, 0)
// lands on (-1, 1) and (800, 600) on (1, -1); with a height of -600 the y signs swap, so the top
// row is stored first.
const char* VERTEX_330 = R"(
layout(location = 0) in vec2 vx_canvas_position;
layout(location = 1) in vec2 vx_canvas_uv;
layout(location = 2) in vec4 vx_canvas_color;
uniform vec2 vx_canvas_size;
out vec2 vx_canvas_v_uv;
out vec4 vx_canvas_v_color;
void main() {
  vx_canvas_v_uv = vx_canvas_uv;
  vx_canvas_v_color = vx_canvas_color;
  // Pixels with y down to clip space with y up; a negative height stores the rows from the
  // top instead (an offscreen view's picture, sampled like any texture).
  float flip = vx_canvas_size.y < 0.0 ? -1.0 : 1.0;
  vec2 ndc = vec2(vx_canvas_position.x / vx_canvas_size.x * 2.0 - 1.0,
                  flip * (1.0 - vx_canvas_position.y / abs(vx_canvas_size.y) * 2.0));
  gl_Position = vec4(ndc, 0.0, 1.0);
}
)";

const char* FRAGMENT_PLAIN = R"(
in vec2 vx_canvas_v_uv;
in vec4 vx_canvas_v_color;
uniform sampler2D vx_canvas_texture;
layout(location = 0) out vec4 vx_frag_color;
void main() { vx_frag_color = vx_canvas_v_color * texture(vx_canvas_texture, vx_canvas_v_uv); }
)";

// What a canvas shader file's fragment stage is given: the item's uv and colour, its texture,
// what lies beneath on screen, and where this pixel is on it.
const char* FRAGMENT_MATERIAL_HEADER = R"(
in vec2 vx_canvas_v_uv;
in vec4 vx_canvas_v_color;
uniform sampler2D vx_canvas_texture;
uniform sampler2D vx_screen_texture;
uniform vec2 vx_canvas_size;
layout(location = 0) out vec4 vx_frag_color;
#define vx_v_uv vx_canvas_v_uv
#define vx_v_color vx_canvas_v_color
vec2 vx_screen_uv() { return gl_FragCoord.xy / abs(vx_canvas_size); }
)";

// GLSL accepts only blanks and comments before #version, so this has to come first in each source
// string.
std::string version_line(const GlslTarget& t) {
  return t.high_end ? "#version 430 core\n#define VX_HIGH_END 1\n"
                    : "#version 330 core\n#define VX_COMPATIBILITY 1\n";
}

}  // namespace

bool CanvasPass::init(const GlslTarget& target) {
  target_ = target;
  std::string head = version_line(target);
  plain_ = link_program(head + VERTEX_330, head + FRAGMENT_PLAIN, "(2D)", true, 1);
  if (!plain_.ok) return false;
  program_ = plain_.id;
  size_loc_ = glGetUniformLocation(program_, "vx_canvas_size");
  tex_loc_ = glGetUniformLocation(program_, "vx_canvas_texture");

  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // The vertex array records this binding because it is bound at the time, and each
  // glVertexAttribPointer below captures the buffer bound to GL_ARRAY_BUFFER. Binding vao_ in
  // draw() therefore brings back the whole layout.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  const GLsizei stride = sizeof(CanvasVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(CanvasVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(CanvasVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(CanvasVertex, color)));
  glBindVertexArray(0);

  // One white texel lets untextured shapes use the same shader: the texture factor is 1 and the
  // vertex colour comes through unchanged. It also stands in wherever a texture lookup yields 0.
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return true;
}

void CanvasPass::destroy() {
  destroy_program(plain_);
  for (auto& [k, m] : materials_) destroy_program(m.program);
  for (auto& [k, f] : fonts_) glDeleteTextures(1, &f.id);
  if (white_) glDeleteTextures(1, &white_);
  if (screen_) glDeleteTextures(1, &screen_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (ibo_) glDeleteBuffers(1, &ibo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  // Zeroed names make later calls harmless: draw() returns at once without program_, and
  // copy_screen() makes a new texture when screen_ is 0.
  program_ = white_ = screen_ = vbo_ = ibo_ = vao_ = 0;
  materials_.clear();
  fonts_.clear();
}

GLuint CanvasPass::font_texture(const Font& font) {
  FontTexture& t = fonts_[&font];
  const Image& atlas = font.atlas();
  // The atlas is uploaded again only when the font's version has moved on, so unchanged text costs
  // just this lookup per batch.
  if (t.id && t.version == font.version()) return t.id;
  if (!t.id) glGenTextures(1, &t.id);
  glBindTexture(GL_TEXTURE_2D, t.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // New storage is needed only when the atlas changes size; otherwise the texels are overwritten
  // in place and the filter settings stay.
  if (t.width != atlas.width || t.height != atlas.height) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, atlas.width, atlas.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, atlas.pixels.data());
    // Text is drawn at its own pixel size: nearest keeps glyph edges crisp on whole pixels,
    // linear looks better on the scaled and rotated text of animations.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    t.width = atlas.width;
    t.height = atlas.height;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, atlas.width, atlas.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    atlas.pixels.data());
  }
  t.version = font.version();
  return t.id;
}

CanvasPass::MaterialProgram* CanvasPass::material_program(const GlslMaterial& m) {
  if (!m.has_shader()) return nullptr;
  const Shader& sh = *m.shader();
  auto it = materials_.find(sh.resource_id());
  // A failed build stays in the map too, so a broken shader is compiled once and answers null from
  // then on, instead of being rebuilt for each batch.
  if (it != materials_.end()) return it->second.program.ok ? &it->second : nullptr;
  MaterialProgram& mp = materials_[sh.resource_id()];
  std::string head = version_line(target_);
  // Units 0 and 1 are the item's texture and the screen copy; the shader's own start at 2.
  mp.program = link_program(head + VERTEX_330,
                            head + FRAGMENT_MATERIAL_HEADER + sh.common() + sh.fragment(),
                            sh.path(), false, 2);
  if (!mp.program.ok) return nullptr;
  const GLuint id = mp.program.id;
  // A uniform the shader does not use has location -1, which glUniform calls ignore, so a shader
  // need not read the screen or the texture.
  mp.size_loc = glGetUniformLocation(id, "vx_canvas_size");
  mp.screen_loc = glGetUniformLocation(id, "vx_screen_texture");
  mp.tex_loc = glGetUniformLocation(id, "vx_canvas_texture");
  return &mp;
}

// A shader must not sample the image it is drawing into, so the pixels are copied to a separate
// texture. Rows keep their stored order, which is why vx_screen_uv() can use gl_FragCoord without
// a flip whichever way up the picture is.
void CanvasPass::copy_screen(IVec2 size, GLuint fbo) {
  if (!screen_ || screen_size_ != size) {
    if (!screen_) glGenTextures(1, &screen_);
    glBindTexture(GL_TEXTURE_2D, screen_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    screen_size_ = size;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glBindTexture(GL_TEXTURE_2D, screen_);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, size.x, size.y);
}

// Returns the number of draw calls issued, which leaves out empty batches and those whose shader
// did not build. Depth testing and face culling are still off on return, so later 3D drawing has
// to enable what it needs.
int CanvasPass::draw(const CanvasFrame& frame, IVec2 size, GLuint fbo, GLuint color_tex,
                     const TextureLookup& texture_of, const ParamTable* globals,
                     bool rows_from_top) {
  if (!program_ || frame.batches.empty() || size.x <= 0 || size.y <= 0) return 0;
  (void)color_tex;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, size.x, size.y);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);

  glBindVertexArray(vao_);
  const size_t vbytes = frame.vertices.size() * sizeof(CanvasVertex);
  const size_t ibytes = frame.indices.size() * sizeof(uint32_t);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // Grows to at least double, so a slowly growing frame does not resize each time: a capacity of
  // 1000 bytes asked for 1100 becomes 2000. It never shrinks.
  if (vbytes > vbo_cap_) vbo_cap_ = std::max(vbytes, vbo_cap_ * 2);
  // Passing null gives the buffer fresh storage, so the driver need not wait for the GPU to finish
  // reading the previous frame's vertices before the copy below.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vbo_cap_), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vbytes), frame.vertices.data());
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  if (ibytes > ibo_cap_) ibo_cap_ = std::max(ibytes, ibo_cap_ * 2);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(ibo_cap_), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(ibytes), frame.indices.data());

  int calls = 0;
  GLuint current = 0;
  for (const CanvasBatch& b : frame.batches) {
    if (b.index_count == 0) continue;
    // The kind check is what makes the static_cast valid; a material of another kind is drawn with
    // the plain program.
    const auto* glsl = b.state.material && b.state.material->kind() == Material::Kind::GLSL
                           ? static_cast<const GlslMaterial*>(b.state.material.get())
                           : nullptr;
    MaterialProgram* mp = glsl ? material_program(*glsl) : nullptr;
    if (glsl && !mp) continue;  // a shader that did not build draws nothing
    if (mp) {
      // What lies beneath, as of now: the 3D view and every batch drawn before this one.
      copy_screen(size, fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    }
    GLuint prog = mp ? mp->program.id : program_;
    if (prog != current) {
      glUseProgram(prog);
      current = prog;
    }
    // Uniforms belong to a program, so the size is set for whichever one is in use. The sign of
    // the height carries the row order to the vertex shader: 720 rows stored from the top are sent
    // as -720.
    glUniform2f(mp ? mp->size_loc : size_loc_, float(size.x),
                rows_from_top ? -float(size.y) : float(size.y));
    glActiveTexture(GL_TEXTURE0);
    GLuint tex = white_;
    // A font takes precedence over a texture when a batch has both.
    if (b.state.font) tex = font_texture(*b.state.font);
    else if (b.state.texture) tex = texture_of(b.state.texture.get());
    glBindTexture(GL_TEXTURE_2D, tex ? tex : white_);
    // A sampler object left on the unit would override the filtering and wrapping set on the
    // texture itself; binding 0 removes it.
    glBindSampler(0, 0);
    glUniform1i(mp ? mp->tex_loc : tex_loc_, 0);
    if (mp) {
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, screen_);
      glBindSampler(1, 0);
      glUniform1i(mp->screen_loc, 1);
      for (ProgramUniform& u : mp->program.user) {
        // The material's own value wins over a global of the same name. With neither, the uniform
        // keeps the value the program already holds.
        const UniformValue* v = glsl->param(u.name);
        if (!v && globals) v = globals->get(u.name);
        if (!v) continue;
        if (const auto* t = std::get_if<std::shared_ptr<Texture>>(v)) {
          // The material's own textures (a film's planes) sit on the units after the two above.
          if (u.unit < 0 || u.type != GL_SAMPLER_2D) continue;
          glActiveTexture(GL_TEXTURE0 + GLenum(u.unit));
          GLuint id = texture_of(t->get());
          glBindTexture(GL_TEXTURE_2D, id ? id : white_);
          glBindSampler(GLuint(u.unit), 0);
        } else {
          apply_uniform(u, *v);
        }
      }
    }
    // For a source of 0.8 at alpha 0.5 over 0.5, ADD gives 0.4 + 0.5 = 0.9 and leaves the target's
    // alpha alone; the normal mix gives 0.4 + 0.25 = 0.65 and accumulates alpha.
    if (b.state.blend == CanvasBlend::ADD)
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    else
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The clip is x, y, width, height, and a negative width means no clipping. A width of 0 still
    // turns the scissor on and hides the batch.
    if (b.clip.z >= 0.0f) {
      glEnable(GL_SCISSOR_TEST);
      // Clip rectangles have y down; the scissor counts the stored rows.
      float y = rows_from_top ? b.clip.y : float(size.y) - b.clip.y - b.clip.w;
      // OpenGL wants the lower-left corner: in a 720 high view, a clip at y 100 with height 50
      // starts at row 720 - 100 - 50 = 570.
      glScissor(GLint(b.clip.x), GLint(y), GLsizei(b.clip.z), GLsizei(b.clip.w));
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    // The last argument is a byte offset into the bound index buffer, not a pointer: first_index 6
    // becomes 24.
    glDrawElements(GL_TRIANGLES, GLsizei(b.index_count), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(size_t(b.first_index) * sizeof(uint32_t)));
    ++calls;
  }
  // Scissor and depth mask also limit glClear, so leaving them as the last batch had them would
  // spoil a later clear.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
  glActiveTexture(GL_TEXTURE0);
  return calls;
}

}  // namespace vx::gl
