#pragma once
// Inside the GL back end only: the 2D pass. It draws a frame's CanvasFrame over the finished
// view (after the output pass, in the view's sRGB image), batch by batch: one draw per batch,
// with its texture or font atlas, its blend mode and its clip. A batch whose state carries a
// GlslMaterial is drawn with that shader's fragment stage, which can read what the 3D view and
// the lower layers drew this frame (vx_screen_texture, a copy taken just before the batch).
#include <epoxy/gl.h>

#include <functional>
#include <unordered_map>

#include "engine/canvas/canvas_frame.h"
#include "engine/render/gl_internal.h"

namespace vx {
class Font;
}

namespace vx::gl {

class CanvasPass {
 public:
  using TextureLookup = std::function<GLuint(const Texture*)>;

  bool init(const GlslTarget& target);
  void destroy();
  // Draws over the colour image of fbo (size pixels). Returns the draw calls made.
  // rows_from_top: the image keeps its top row first (an offscreen view's), not GL's way.
  int draw(const CanvasFrame& frame, IVec2 size, GLuint fbo, GLuint color_tex,
           const TextureLookup& texture_of, const ParamTable* globals,
           bool rows_from_top = false);

 private:
  struct FontTexture {
    GLuint id = 0;
    uint64_t version = 0;
    int width = 0, height = 0;
  };
  struct MaterialProgram {
    Program program;
    GLint size_loc = -1, screen_loc = -1, tex_loc = -1;
  };
  GLuint font_texture(const Font& font);
  MaterialProgram* material_program(const GlslMaterial& m);
  void copy_screen(IVec2 size, GLuint fbo);

  GlslTarget target_;
  GLuint vao_ = 0, vbo_ = 0, ibo_ = 0;
  size_t vbo_cap_ = 0, ibo_cap_ = 0;
  Program plain_;
  GLuint program_ = 0;
  GLint size_loc_ = -1, tex_loc_ = -1;
  GLuint white_ = 0;
  GLuint screen_ = 0;
  IVec2 screen_size_{0, 0};
  std::unordered_map<const Font*, FontTexture> fonts_;
  std::unordered_map<uint64_t, MaterialProgram> materials_;
};

}  // namespace vx::gl
