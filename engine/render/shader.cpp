#include "engine/render/shader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/os/os.h"
#include "engine/render/mesh.h"

namespace vx {

namespace fs = std::filesystem;

namespace {

// Carriage returns are cut at the end only, which lets stage markers match in files with CRLF line
// ends.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Returns false and leaves the state alone for a word it does not know. Later words override
// earlier ones of the same kind: "alpha opaque" ends as OPAQUE.
bool apply_render_word(std::string_view w, RenderState& st) {
  if (w == "opaque") st.blend = BlendMode::OPAQUE;
  else if (w == "alpha") st.blend = BlendMode::ALPHA;
  else if (w == "additive") st.blend = BlendMode::ADD;
  else if (w == "cull_back") st.cull = CullMode::BACK;
  else if (w == "cull_front") st.cull = CullMode::FRONT;
  else if (w == "cull_none") st.cull = CullMode::NONE;
  else if (w == "no_depth_test") st.depth_test = false;
  else if (w == "no_depth_write") st.depth_write = false;
  else return false;
  return true;
}

std::string line_directive(int line) { return "#line " + std::to_string(line) + "\n"; }

}  // namespace

Shader::Shader() : rid_(next_resource_id()) {}

// Never returns null. Failure shows as ok() false with error() set, and text or state gathered
// before the failure stays in the object.
std::shared_ptr<const Shader> Shader::parse(std::string path, std::string_view text) {
  auto sh = std::make_shared<Shader>();
  sh->path_ = std::move(path);
  bool seen_vertex = false, seen_fragment = false, seen_compute = false;
  // Lines go to whichever part out points at, so everything before the first marker is common
  // text.
  std::string* out = &sh->common_;
  *out = line_directive(1);
  int line_no = 0;
  size_t pos = 0;
  char buf[256];
  // With <=, text ending in a newline still yields one last empty line; the break below stops the
  // loop there.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    std::string_view t = trim(line);
    if (t == "#compute") {
      // A compute shader stands alone: no drawing stages beside it.
      if (seen_compute || seen_vertex || seen_fragment) {
        std::snprintf(buf, sizeof buf, "%s:%d: #compute out of place (alone, once)",
                      sh->path_.c_str(), line_no);
        sh->error_ = buf;
        return sh;
      }
      seen_compute = true;
      out = &sh->compute_;
      *out = line_directive(line_no + 1);
      continue;
    }
    if (t == "#vertex" || t == "#fragment") {
      bool vertex = t == "#vertex";
      // A fragment part seen first also rules out a later #vertex, and a compute part rules out
      // both.
      if ((vertex && seen_vertex) || (!vertex && seen_fragment) || (vertex && seen_fragment) ||
          seen_compute) {
        std::snprintf(buf, sizeof buf, "%s:%d: %s out of place (each stage once, vertex first)",
                      sh->path_.c_str(), line_no, vertex ? "#vertex" : "#fragment");
        sh->error_ = buf;
        return sh;
      }
      (vertex ? seen_vertex : seen_fragment) = true;
      out = vertex ? &sh->vertex_ : &sh->fragment_;
      *out = line_directive(line_no + 1);
      continue;
    }
    if (t.rfind("#pragma render", 0) == 0) {
      std::string_view words = t.substr(14);
      while (!words.empty()) {
        words = trim(words);
        size_t sp = words.find_first_of(" \t");
        std::string_view w = words.substr(0, sp);
        if (!w.empty() && !apply_render_word(w, sh->state_))
          std::fprintf(stderr, "render: %s:%d: unknown render word '%.*s' ignored\n",
                       sh->path_.c_str(), line_no, int(w.size()), w.data());
        if (sp == std::string_view::npos) break;
        words = words.substr(sp);
      }
      *out += "\n";  // keep the line count
      continue;
    }
    // Dropped because GLSL wants #version ahead of other code; the blank line left behind keeps
    // later line numbers right.
    if (t.rfind("#version", 0) == 0) {  // the header brings the version
      *out += "\n";
      continue;
    }
    out->append(line.data(), line.size());
    *out += '\n';
    if (end == text.size()) break;
  }
  if (!seen_fragment && !seen_compute) {
    sh->error_ = sh->path_ + ": no #fragment part";
    return sh;
  }
  sh->ok_ = true;
  return sh;
}

ShaderLibrary& ShaderLibrary::shared() {
  static ShaderLibrary library;
  return library;
}

ShaderLibrary::ShaderLibrary() {
  // The error code keeps a failed link read from throwing; find_data_root then gets an empty
  // string.
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  root_ = find_data_root(ec ? std::string() : exe.string());
}

ShaderLibrary::ShaderLibrary(std::string data_root) : root_(std::move(data_root)) {}

void ShaderLibrary::set_data_root(std::string root) {
  root_ = std::move(root);
  // Cached entries came from the old root. Shaders that callers still hold stay alive through
  // their shared_ptr.
  clear();
}

std::string ShaderLibrary::file_path(std::string_view path) {
  std::string p(path);
  // The length test comes first so that size() - 5 cannot wrap around on short names.
  if (p.size() < 5 || p.compare(p.size() - 5, 5, ".glsl") != 0) p += ".glsl";
  return p;
}

std::string ShaderLibrary::twin_path(std::string_view path) {
  std::string p = file_path(path);
  size_t slash = p.rfind('/');
  // Without a folder, "planet" becomes "mobile/planet.glsl".
  if (slash == std::string::npos) return "mobile/" + p;
  return p.substr(0, slash + 1) + "mobile/" + p.substr(slash + 1);
}

bool ShaderLibrary::exists(std::string_view path) const {
  std::error_code ec;
  return fs::is_regular_file(fs::path(root_) / file_path(path), ec);
}

std::shared_ptr<const Shader> ShaderLibrary::load(std::string_view path, bool mobile_twin,
                                                  bool quiet) {
  // Effects ask for their shader at every launch: a path asked before is answered from its
  // own table, with no path built and no file looked for.
  auto& asked = asked_[mobile_twin ? 1 : 0];
  // A stored null counts as an answer too, so a missing file costs one lookup per table.
  if (auto it = asked.find(path); it != asked.end()) return it->second;
  auto sh = load_file(path, mobile_twin, quiet);
  asked.emplace(std::string(path), sh);
  return sh;
}

std::shared_ptr<const Shader> ShaderLibrary::load_file(std::string_view path, bool mobile_twin,
                                                       bool quiet) {
  std::string rel = file_path(path);
  if (mobile_twin) {
    std::string twin = twin_path(path);
    if (exists(twin)) rel = twin;
  }
  // Keyed by the resolved file, so a twin request that falls back to the plain file shares its
  // Shader and resource id.
  if (auto it = cache_.find(rel); it != cache_.end()) return it->second;
  std::ifstream in(fs::path(root_) / rel, std::ios::binary);
  if (!in) {
    if (!quiet) std::fprintf(stderr, "render: shader %s not found under %s\n", rel.c_str(), root_.c_str());
    cache_[rel] = nullptr;
    return nullptr;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  auto sh = Shader::parse(rel, ss.str());
  if (!sh->ok() && !quiet) std::fprintf(stderr, "render: shader %s\n", sh->error().c_str());
  // Stored even when parsing failed, which keeps the error from being printed on each request.
  cache_[rel] = sh;
  return sh;
}

void ShaderLibrary::clear() {
  cache_.clear();
  // Both tables must go together: load() looks in asked_ first and would keep returning old
  // shaders.
  for (auto& a : asked_) a.clear();
}

}  // namespace vx
