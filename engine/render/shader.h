#pragma once
// Shader: one GLSL file under the data root (shaders/<name>.glsl), parsed into its stages, and
// the library that loads and caches them by path.
//
// The file, as a shader writer sees it:
//
//   #pragma render additive no_depth_write cull_none   (optional; see RenderStateWords)
//   uniform vec4 glow_color = vec4(1.0);                (shared by both stages)
//   #vertex                                             (optional stage)
//   void main() { gl_Position = vx_clip_position(vx_world_position()); ... }
//   #fragment
//   void main() { vx_frag_color = glow_color; }
//
// A compute shader (compositor passes, compositor.h) has a single "#compute" part instead.
//
// Before the file the renderer puts a header with the GLSL version ("330 core" or "430 core"),
// the vertex inputs, the frame's uniforms and helpers (all named vx_*, listed in
// gl_shaders.cpp and in shaders/README.md). Without a "#vertex" part the
// standard vertex stage runs: it fills the vx_v_* outputs (world position, normal, UVs, colour
// = vertex colour x instance colour, instance custom data) that the fragment stage may read.
//
// Twins: a lower-detail version of a shader sits in a "mobile" folder beside it
// (shaders/fx/mobile/fireball.glsl for shaders/fx/fireball). Asked for with `mobile_twin`, the
// twin is used when it exists, else the shader itself.
//
// Paths are data paths relative to the data root, with or without ".glsl". A missing file gives
// null and one message per path; callers keep their material without a shader, which draws
// nothing.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace vx {

enum class BlendMode { OPAQUE, ALPHA, ADD };
enum class CullMode { BACK, FRONT, NONE };

// Render state a material starts with; shader files set it with "#pragma render" words:
// opaque, alpha, additive; cull_back, cull_front, cull_none; no_depth_test, no_depth_write.
struct RenderState {
  BlendMode blend = BlendMode::OPAQUE;
  CullMode cull = CullMode::BACK;
  bool depth_test = true;
  bool depth_write = true;
};

class Shader : public std::enable_shared_from_this<Shader> {
 public:
  // Parses source text; `path` names it in messages. A file without a "#fragment" part, or
  // with stage markers twice, is not ok (error says why).
  static std::shared_ptr<const Shader> parse(std::string path, std::string_view text);

  uint64_t resource_id() const { return rid_; }
  const std::string& path() const { return path_; }
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const RenderState& render_state() const { return state_; }

  // Source parts without the markers; each starts with a "#line" so compile errors name the
  // file's own line numbers.
  const std::string& common() const { return common_; }
  const std::string& vertex() const { return vertex_; }  // empty: the standard vertex stage
  const std::string& fragment() const { return fragment_; }
  bool has_vertex() const { return !vertex_.empty(); }
  // A compute shader: a file with one "#compute" part and no drawing stages.
  const std::string& compute() const { return compute_; }
  bool is_compute() const { return !compute_.empty(); }

  Shader();

 private:
  uint64_t rid_;
  std::string path_;
  bool ok_ = false;
  std::string error_;
  RenderState state_;
  std::string common_, vertex_, fragment_, compute_;
};

class ShaderLibrary {
 public:
  // The process-wide library over the game's data root (VOXMERION_DATA, else beside the
  // executable, else the source tree) until AppHost::start hands it Os's root (--path).
  static ShaderLibrary& shared();
  ShaderLibrary();
  explicit ShaderLibrary(std::string data_root);

  const std::string& data_root() const { return root_; }
  void set_data_root(std::string root);

  // "shaders/planet" -> "shaders/planet.glsl"; "shaders/fx/fireball" with twin ->
  // "shaders/fx/mobile/fireball.glsl".
  static std::string file_path(std::string_view path);
  static std::string twin_path(std::string_view path);

  bool exists(std::string_view path) const;
  // Cached: the same path gives the same Shader until clear(). Null when missing; a file that
  // does not parse still gives a Shader (ok() false), so the error is reported once.
  // `quiet` prints nothing for a missing or malformed file (compositor passes, which fail
  // silently by contract).
  std::shared_ptr<const Shader> load(std::string_view path, bool mobile_twin = false,
                                     bool quiet = false);
  void clear();

 private:
  std::shared_ptr<const Shader> load_file(std::string_view path, bool mobile_twin, bool quiet);

  std::string root_;
  // By file (a twin and its plain path asked for one file share it), and by the path as asked,
  // without and with the mobile twin.
  std::map<std::string, std::shared_ptr<const Shader>, std::less<>> cache_;
  std::map<std::string, std::shared_ptr<const Shader>, std::less<>> asked_[2];
};

}  // namespace vx
