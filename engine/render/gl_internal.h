#pragma once
// Inside the GL back end only (included by gl_*.cpp, never by a public header): the GPU-side
// copies of meshes, textures and programs, and the shader header every program starts with.
#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/params.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"

namespace vx::gl {

// Vertex input locations, fixed for every program (the header declares them).
enum Attrib : GLuint {
  A_POSITION = 0,
  A_NORMAL = 1,
  A_UV = 2,
  A_UV2 = 3,
  A_COLOR = 4,
  A_TANGENT = 5,
  A_INSTANCE_ROW0 = 6,  // rows 0..2 at 6, 7, 8
  A_INSTANCE_COLOR = 9,
  A_INSTANCE_CUSTOM = 10,
  A_PREV_ROW0 = 11,  // last frame's instance rows (velocity only): 11, 12, 13
};

constexpr GLuint FRAME_BLOCK_BINDING = 0;
constexpr GLuint PASS_BLOCK_BINDING = 1;  // a compositor pass's 16 bytes
constexpr int DEPTH_TEXTURE_UNIT = 15;
constexpr int SHADOW_TEXTURE_UNIT = 14;
constexpr int SHADOW_ATLAS = 2 * SHADOW_TILE;

// The frame's uniform block, std140 (vec4-aligned members only, so the C++ layout matches).
struct FrameBlock {
  Mat4 view;
  Mat4 projection;
  Mat4 view_projection;
  Mat4 inv_view;
  Vec4 camera_position;  // xyz, w = time in seconds
  Vec4 sun_direction;    // xyz (travel direction), w = 1 with a sun
  Vec4 sun_color;        // rgb x energy
  Vec4 ambient;          // rgb x energy
  Vec4 viewport;         // width, height, 1 / width, 1 / height
  Vec4 depth_params;     // near, far, 1 when depth is reversed, frame counter (0..63)
  Vec4 counts;           // suns, shadowed sun (-1 none), point lights, 0
  Vec4 suns_direction[MAX_SUNS];
  Vec4 suns_color[MAX_SUNS];  // rgb x energy
  Vec4 points_position_range[MAX_POINT_LIGHTS];
  Vec4 points_color[MAX_POINT_LIGHTS];  // rgb x energy
  Mat4 shadow_matrix[SHADOW_SPLITS];   // world to the split's clip space (-1..1)
  Vec4 shadow_split_far;
  Vec4 shadow_normal_offset;  // metres per split
  Vec4 shadow_depth_bias;     // depth units (0..1) per split
  Vec4 shadow_params;         // 1 / atlas size, 0, 0, 0
  Vec4 fog_color;             // rgb x energy, w = 1 when on
  Vec4 fog_params;            // density
  Vec4 camera_forward;
};

// Which GLSL the programs are written against: "330 core" or "430 core".
struct GlslTarget {
  bool high_end = true;
  bool reversed_depth = false;
};

// Source text of one stage: header + defines + the shader's parts.
std::string stage_source(const GlslTarget& target, bool vertex, const std::string& defines,
                         const Shader& shader);
// The built-in lit material as a shader file (variants chosen by defines).
const Shader& surface_shader();
// The full-screen pass that writes the view's final colour.
const Shader& output_shader();
// Motion vectors: moved geometry, and the camera's motion over the depth of everything else.
const Shader& velocity_object_shader();
const Shader& velocity_camera_shader();

// A compositor pass's compute program: header (images, the 16-byte block, 8 x 8 x 1 groups) and
// the file's parts. 0 when it does not compile or link; prints nothing (such a pass is inert).
GLuint build_compute_program(const Shader& shader);

struct ProgramUniform {
  std::string name;  // without "[0]"
  GLenum type = 0;
  GLint size = 1;    // array length
  std::vector<GLint> locations;  // one per element
  int unit = -1;     // texture unit for samplers
  UniformValue fallback;  // the value the program started with
  bool warned = false;
};

struct Program {
  GLuint id = 0;
  bool ok = false;
  std::vector<ProgramUniform> user;  // the shader's own uniforms (not vx_*)
  GLint base_loc = -1;
  GLint depth_tex_loc = -1;
  GLint light_mask_loc = -1;
  bool uses_depth_texture = false;
  // Skips re-sending uniforms when the same values meet the program twice in a row.
  const void* last_material = nullptr;
  uint64_t last_material_version = 0;
  const void* last_instance_params = nullptr;
  uint64_t last_instance_version = 0;
  uint64_t last_globals_version = 0;
  // Locations of the built-in lit material's uniforms (unused for GLSL files).
  GLint m_albedo = -1, m_emission = -1, m_metal_rough = -1, m_normal_strength = -1,
        m_triplanar_scale = -1, m_triplanar_sharpness = -1, m_fade_distance = -1;
  GLint m_albedo_tex = -1, m_emission_tex = -1, m_normal_tex = -1;
};

// The full-screen passes after the geometry (gl_post.cpp).
enum class PostShader { SSAO, SSAO_APPLY, DECAL, SHADOW_CASTER, TAA, GLOW_PREPARE, GLOW_BLUR, TONEMAP, OUTPUT };
const Shader& post_shader(PostShader which);

// Compiles and links; on failure prints the driver's log once, naming the shader's path, and
// returns a program with ok == false (draws with it are skipped).
Program build_program(const GlslTarget& target, const Shader& shader, const std::string& defines);
// The same from whole stage sources; the shader's own samplers take units from first_unit up.
// builtin: the m_* uniforms of the built-in material are not the shader's own.
Program link_program(const std::string& vertex, const std::string& fragment,
                     const std::string& path, bool builtin, int first_unit);
void destroy_program(Program& p);

// Applies one uniform value; false when its kind does not fit the uniform.
bool apply_uniform(const ProgramUniform& u, const UniformValue& v);

}  // namespace vx::gl
