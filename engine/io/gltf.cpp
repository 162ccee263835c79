/*
 * Turns the bytes of a binary glTF file into a ModelTemplate, and builds WorldNode trees from such
 * a template. load_glb wraps load, which runs its stages in a fixed order: checks on the raw
 * bytes, the parser, build_tree for the nodes, then pack for textures, materials and meshes. A
 * stage reports through a Failure, and the first failed one ends the load with no model in the
 * result. ParseContext carries what the parser's callbacks met or decoded to the later stages, and
 * one Budget runs through all primitives so that its limits cover the whole file. Nodes, meshes,
 * materials and textures keep their index from the file, which is how they refer to each other.
 */
#include "engine/io/gltf.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>
#include <nlohmann/json.hpp>

#include "engine/core/clock.h"
#include "engine/core/world_node.h"

namespace vx {
namespace {

using json = nlohmann::json;

// These constants are in the order read_u32 gives, with the file's first byte lowest: the "g" of
// the magic is the 0x67 at the right end.
constexpr uint32_t GLB_MAGIC = 0x46546C67;  // "glTF"
constexpr uint32_t CHUNK_JSON = 0x4E4F534A;
constexpr uint32_t CHUNK_BIN = 0x004E4942;
// Far above any ship model, low enough that a file reusing one big accessor in many meshes
// cannot make us allocate without end.
constexpr size_t MAX_TOTAL_VERTICES = size_t(16) << 20;
// Counts the indices stored in the file, before fans and loops are rewritten; the byte budget
// covers the rewriting.
constexpr size_t MAX_TOTAL_INDICES = size_t(48) << 20;
// What the mesh arrays of one file may take, against the file's own size. Counting vertices
// alone is not enough: an accessor without a buffer view costs nothing in the file and reads as
// zeros, so a few hundred bytes could otherwise ask for a gigabyte. Real files expand a few
// times (byte indices and normals widen to 32-bit words and floats, fans to triangles, one
// accessor shared by several meshes); the floor leaves room for small procedural test files.
constexpr size_t MESH_BYTES_PER_FILE_BYTE = 32;
constexpr size_t MESH_BYTES_FLOOR = size_t(4) << 20;
// Node trees are walked and freed recursively elsewhere (Node's destructor); real models are a
// few levels deep.
constexpr int MAX_TREE_DEPTH = 128;

// A default Failure means success, so "return {}" is the good result throughout, and message has a
// meaning only when failed() is true.
struct Failure {
  GltfError error = GltfError::OK;
  std::string message;
  bool failed() const { return error != GltfError::OK; }
};
Failure fail(GltfError e, std::string message) { return {e, std::move(message)}; }

// The attribute lets the compiler check the arguments against the format. The result is cut at 255
// characters, so text of unknown length, such as a file or extension name, is joined with + by the
// callers instead.
std::string printf_string(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string printf_string(const char* fmt, ...) {
  char buf[256];
  va_list args;
  va_start(args, fmt);
  vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

// Built byte by byte, so it needs no alignment and gives the same number on every host. Each byte
// is widened before the shift, as shifting a plain int by 24 could reach its sign bit. The caller
// guarantees four readable bytes.
uint32_t read_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ---- Checks before the parser sees the bytes ------------------------------------------------------
// The parser trusts a few things it should not: it lets the BIN chunk run up to 8 bytes past the
// data, and it reads an image's buffer view without checking that the view lies inside its buffer.
// Both are checked here first, together with the rule that nothing outside the bytes is named.

struct Container {
  uint32_t length = 0;  // bytes that belong to the file
  // Points into the caller's bytes, which must outlive the Container.
  const uint8_t* json = nullptr;
  size_t json_length = 0;
};

// Walks the fixed layout: a 12-byte header of magic, version and total length, then chunks that
// each start with a 4-byte length and a 4-byte type. out is filled only when all checks pass.
Failure check_container(const uint8_t* data, size_t size, Container& out) {
  // The 12-byte header and the first chunk's 8 bytes; with these present, the reads up to offset
  // 16 below stay inside the data.
  if (size < 20) return fail(GltfError::NOT_GLB, "too short for a binary glTF");
  if (read_u32(data) != GLB_MAGIC) return fail(GltfError::NOT_GLB, "not a binary glTF (no glTF magic)");
  if (uint32_t v = read_u32(data + 4); v != 2)
    return fail(GltfError::NOT_GLB, printf_string("binary glTF version %u, expected 2", v));
  uint64_t length = read_u32(data + 8);
  // A header length below the given size is accepted; the bytes after it are then left out of the
  // parse.
  if (length > size)
    return fail(GltfError::NOT_GLB,
                printf_string("header says %llu bytes, only %zu given", (unsigned long long)length, size));
  uint64_t json_length = read_u32(data + 12);
  if (read_u32(data + 16) != CHUNK_JSON) return fail(GltfError::NOT_GLB, "first chunk is not JSON");
  // In 64 bits, because 20 plus a length near the 32-bit limit would wrap round to a small number
  // and pass the check below.
  uint64_t json_end = 20 + json_length;
  // Also refuses a header length below 20, since json_end is at least 21 once the JSON is not
  // empty.
  if (json_length == 0 || json_end > length)
    return fail(GltfError::NOT_GLB, "JSON chunk runs past the end of the file");
  // The BIN chunk is optional. With a length of 100 and 72 bytes of JSON, json_end is 92 and the
  // chunk header fills the rest, so only an empty BIN chunk fits.
  if (json_end < length) {
    if (json_end + 8 > length) return fail(GltfError::NOT_GLB, "BIN chunk header cut off");
    uint64_t bin_length = read_u32(data + json_end);
    if (read_u32(data + json_end + 4) != CHUNK_BIN) return fail(GltfError::NOT_GLB, "second chunk is not BIN");
    if (json_end + 8 + bin_length > length)
      return fail(GltfError::NOT_GLB, "BIN chunk runs past the end of the file");
  }
  out.length = uint32_t(length);
  out.json = data + 20;
  out.json_length = size_t(json_length);
  return {};
}

// The type is tested first because get_ref throws on anything but a string. A uri that is not a
// string therefore counts as an outside reference and is refused.
bool is_data_uri(const json& uri) {
  return uri.is_string() && uri.get_ref<const std::string&>().compare(0, 5, "data:") == 0;
}

// Buffers and images may only be embedded; buffer views must lie inside their buffers.
Failure check_references(const Container& c) {
  // The false turns exceptions off: broken JSON comes back as a discarded value, which the next
  // line tests.
  json doc = json::parse(c.json, c.json + c.json_length, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    return fail(GltfError::PARSE_FAILED, "the JSON chunk is not a JSON object");
  // A missing key yields the shared empty list, so the loops below simply do not run; false means
  // that the key is there but is no array. The list is static because its address is used after
  // the lambda returns.
  auto list = [&](const char* key, const json*& out) -> bool {
    static const json empty = json::array();
    auto it = doc.find(key);
    out = it == doc.end() ? &empty : &*it;
    return out->is_array();
  };
  const json *buffers, *views, *images;
  if (!list("buffers", buffers) || !list("bufferViews", views) || !list("images", images))
    return fail(GltfError::PARSE_FAILED, "buffers, bufferViews or images is not a list");

  // Holds the declared byteLength of each buffer under the buffer's own index, for the view checks
  // below.
  std::vector<uint64_t> buffer_length;
  for (size_t i = 0; i < buffers->size(); ++i) {
    const json& b = (*buffers)[i];
    if (!b.is_object() || !b.contains("byteLength") || !b["byteLength"].is_number_unsigned() ||
        b["byteLength"].get<uint64_t>() == 0)
      return fail(GltfError::PARSE_FAILED, printf_string("buffers[%zu]: byteLength missing or not a whole number above 0", i));
    if (b.contains("uri") && !is_data_uri(b["uri"]))
      return fail(GltfError::OUTSIDE_REFERENCE,
                  printf_string("buffers[%zu] names an outside file; only embedded buffers are read", i));
    buffer_length.push_back(b["byteLength"].get<uint64_t>());
  }
  for (size_t i = 0; i < views->size(); ++i) {
    const json& v = (*views)[i];
    // Reads an optional whole number: a missing key gives the fallback, while a negative,
    // fractional or non-number value gives false.
    auto whole = [&](const char* key, uint64_t fallback, uint64_t& out) {
      if (!v.contains(key)) return (out = fallback), true;
      if (!v[key].is_number_unsigned()) return false;
      out = v[key].get<uint64_t>();
      return true;
    };
    uint64_t buffer = 0, offset = 0, length = 0;
    // The two required keys are tested separately, because whole accepts a missing key. is_object
    // must come first, since the lookups after it need an object.
    if (!v.is_object() || !v.contains("buffer") || !v.contains("byteLength") || !whole("buffer", 0, buffer) ||
        !whole("byteOffset", 0, offset) || !whole("byteLength", 0, length))
      return fail(GltfError::PARSE_FAILED, printf_string("bufferViews[%zu]: buffer, byteOffset or byteLength malformed", i));
    if (buffer >= buffer_length.size())
      return fail(GltfError::PARSE_FAILED, printf_string("bufferViews[%zu]: no buffer %llu", i, (unsigned long long)buffer));
    // Written as a subtraction because offset + length could wrap. In a buffer of 100, offset 90
    // leaves 10, so a length of 20 is refused.
    if (offset > buffer_length[buffer] || length > buffer_length[buffer] - offset)
      return fail(GltfError::PARSE_FAILED, printf_string("bufferViews[%zu] runs past the end of its buffer", i));
  }
  for (size_t i = 0; i < images->size(); ++i) {
    const json& img = (*images)[i];
    if (!img.is_object()) return fail(GltfError::PARSE_FAILED, printf_string("images[%zu] is not an object", i));
    if (img.contains("uri") && !is_data_uri(img["uri"]))
      return fail(GltfError::OUTSIDE_REFERENCE,
                  printf_string("images[%zu] names an outside file; only embedded images are read", i));
    if (img.contains("bufferView") &&
        (!img["bufferView"].is_number_unsigned() || img["bufferView"].get<uint64_t>() >= views->size()))
      return fail(GltfError::PARSE_FAILED, printf_string("images[%zu]: no such bufferView", i));
  }
  return {};
}

// ---- Parser callbacks -----------------------------------------------------------------------------
// The parser reaches files only through these, and all of them refuse; a call at all means the
// bytes named something outside themselves.
struct ParseContext {
  bool asked_for_file = false;
  std::string file_name;
  // Lets load tell a broken image from broken JSON, as the parser reports both as a failed parse.
  bool image_failed = false;
  // Keyed by the image's index in the file, which is what a texture's source holds.
  std::map<int, std::shared_ptr<const Image>> images;
};

// Keeps the first name only, which is the one the error message shows.
void note_file(void* user, const std::string& path) {
  auto* ctx = static_cast<ParseContext*>(user);
  if (!ctx) return;
  if (!ctx->asked_for_file) ctx->file_name = path;
  ctx->asked_for_file = true;
}
bool refuse_exists(const std::string& path, void* user) {
  note_file(user, path);
  return false;
}
std::string refuse_expand(const std::string& path, void* user) {
  // Returns the path unchanged, but the request alone is enough for load to refuse the file.
  note_file(user, path);
  return path;
}
bool refuse_read(std::vector<unsigned char>*, std::string* err, const std::string& path, void* user) {
  note_file(user, path);
  if (err) *err = "outside files are never read";
  return false;
}
bool refuse_write(std::string* err, const std::string& path, const std::vector<unsigned char>&, void* user) {
  note_file(user, path);
  if (err) *err = "nothing is written";
  return false;
}

// Embedded images decode through our own decoder, into the context; the parser's copy stays
// empty, so pixels are held once.
bool decode_embedded_image(tinygltf::Image* image, const int index, std::string* err, std::string*,
                           int, int, const unsigned char* bytes, int size, void* user) {
  auto* ctx = static_cast<ParseContext*>(user);
  ImageResult r = size > 0 && bytes ? decode_image(bytes, size_t(size)) : ImageResult{};
  if (!r.ok) {
    // Set besides the returned false, which alone would not say why the parse failed.
    ctx->image_failed = true;
    if (err) *err += printf_string("images[%d]: ", index) + (r.error.empty() ? "no image bytes" : r.error) + "\n";
    return false;
  }
  // Only the description is filled in, four components of 8 bits; the pixels go to the context
  // below.
  image->width = r.image.width;
  image->height = r.image.height;
  image->component = 4;
  image->bits = 8;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  // r.image is moved from here, so its width and height had to be read before.
  ctx->images[index] = std::make_shared<const Image>(std::move(r.image));
  return true;
}

std::string first_line(const std::string& s) {
  size_t end = s.find('\n');
  return end == std::string::npos ? s : s.substr(0, end);
}

// ---- Node tree --------------------------------------------------------------------------------
// A double past float's range is as bad as an infinity here: converting it is undefined.
bool fits_float(double d) { return std::isfinite(d) && std::fabs(d) <= double(std::numeric_limits<float>::max()); }
// An empty list passes, so a transform part that the file leaves out is fine.
bool all_finite(const std::vector<double>& v) {
  for (double d : v)
    if (!fits_float(d)) return false;
  return true;
}
// Material factors are only looks: one out of range is clamped rather than refused.
float factor(double d) {
  // Needs its own test, because NaN compares false with both bounds and clamp would let it
  // through. An infinity, in contrast, ends up at the largest float of its sign.
  if (std::isnan(d)) return 0.0f;
  const double top = double(std::numeric_limits<float>::max());
  return float(std::clamp(d, -top, top));
}

// Accepts each part either absent or at its full length. A matrix wins over translation, rotation
// and scale; without one, the absent parts become zero, identity and one.
Failure node_transform(const tinygltf::Node& n, size_t index, Transform& out) {
  const size_t m = n.matrix.size(), t = n.translation.size(), r = n.rotation.size(), s = n.scale.size();
  if ((m != 0 && m != 16) || (t != 0 && t != 3) || (r != 0 && r != 4) || (s != 0 && s != 3) ||
      !all_finite(n.matrix) || !all_finite(n.translation) || !all_finite(n.rotation) || !all_finite(n.scale))
    return fail(GltfError::BAD_SCENE, printf_string("nodes[%zu]: malformed transform", index));
  if (m == 16) {
    const auto& a = n.matrix;  // column-major
    // Elements 0-2, 4-6 and 8-10 are the three axes and 12-14 the origin; the fourth element of
    // each column is not read, as a Transform has no place for it.
    out.basis = Mat3(Vec3(float(a[0]), float(a[1]), float(a[2])), Vec3(float(a[4]), float(a[5]), float(a[6])),
                     Vec3(float(a[8]), float(a[9]), float(a[10])));
    out.origin = Vec3(float(a[12]), float(a[13]), float(a[14]));
    return {};
  }
  Quat q(1.0f, 0.0f, 0.0f, 0.0f);
  if (r == 4) {
    // glTF stores x, y, z, w, but the constructor takes w first, hence index 3 at the front.
    q = Quat(float(n.rotation[3]), float(n.rotation[0]), float(n.rotation[1]), float(n.rotation[2]));
    float len = glm::length(q);
    // Normalised because mat3_cast expects a unit quaternion: a stored (0, 0, 0, 2) becomes plain
    // identity. A length near zero has no direction and would divide by almost nothing, so
    // identity stands in.
    q = len > 1e-12f ? q / len : Quat(1.0f, 0.0f, 0.0f, 0.0f);
  }
  Mat3 scale(1.0f);
  if (s == 3) scale[0][0] = float(n.scale[0]), scale[1][1] = float(n.scale[1]), scale[2][2] = float(n.scale[2]);
  // The scale stands on the right, so it acts along the node's own axes before the rotation turns
  // them.
  out.basis = glm::mat3_cast(q) * scale;
  out.origin = t == 3 ? Vec3(float(n.translation[0]), float(n.translation[1]), float(n.translation[2])) : Vec3(0.0f);
  return {};
}

// Copies every node in file order, then finds the top-level nodes, then checks the depth. The
// later steps rely on the earlier ones: roots are judged by the parent list, and the depth walk
// ends only because the links form a tree.
Failure build_tree(const tinygltf::Model& m, ModelTemplate& t) {
  const size_t count = m.nodes.size();
  t.nodes.assign(count, ModelNode{});
  // -1 stands for no parent found so far.
  std::vector<int> parent(count, -1);
  for (size_t i = 0; i < count; ++i) {
    const tinygltf::Node& src = m.nodes[i];
    ModelNode& dst = t.nodes[i];
    if (src.mesh < -1 || src.mesh >= int(m.meshes.size()))
      return fail(GltfError::BAD_SCENE, printf_string("nodes[%zu]: no mesh %d", i, src.mesh));
    dst.mesh = src.mesh;
    if (Failure f = node_transform(src, i, dst.transform); f.failed()) return f;
    // The node's own name comes first, then its mesh's name, then one made from the index, such as
    // "Node3", so the name is never empty.
    if (!src.name.empty())
      dst.name = src.name;
    else if (dst.mesh >= 0 && !m.meshes[size_t(dst.mesh)].name.empty())
      dst.name = m.meshes[size_t(dst.mesh)].name;
    else
      dst.name = "Node" + std::to_string(i);
    for (int c : src.children) {
      if (c < 0 || size_t(c) >= count || size_t(c) == i)
        return fail(GltfError::BAD_SCENE, printf_string("nodes[%zu]: bad child %d", i, c));
      // Also catches a child listed twice by one node. A loop such as 0 to 1 to 0 passes here, but
      // then both nodes have a parent, so neither can be a root or be reached from one.
      if (parent[size_t(c)] != -1)
        return fail(GltfError::BAD_SCENE, printf_string("nodes[%d] has two parents", c));
      parent[size_t(c)] = int(i);
      dst.children.push_back(c);
    }
  }
  if (!m.scenes.empty()) {
    // A missing or out-of-range default scene falls back to the first one. Nodes of other scenes
    // stay in t.nodes, but nothing leads to them from the roots.
    size_t s = m.defaultScene >= 0 && size_t(m.defaultScene) < m.scenes.size() ? size_t(m.defaultScene) : 0;
    const tinygltf::Scene& scene = m.scenes[s];
    if (!scene.name.empty()) t.name = scene.name;
    std::vector<bool> listed(count, false);
    for (int r : scene.nodes) {
      // listed refuses a node named twice in the scene, which would otherwise be built twice.
      if (r < 0 || size_t(r) >= count || parent[size_t(r)] != -1 || listed[size_t(r)])
        return fail(GltfError::BAD_SCENE, printf_string("scenes[%zu]: node %d cannot be a top-level node", s, r));
      listed[size_t(r)] = true;
      t.roots.push_back(r);
    }
  } else {
    // Without any scene, every node that has no parent is shown.
    for (size_t i = 0; i < count; ++i)
      if (parent[i] == -1) t.roots.push_back(int(i));
  }
  // Happens with an empty scene, with no nodes at all, or when each node is some other node's
  // child.
  if (t.roots.empty()) return fail(GltfError::BAD_SCENE, "no nodes to show");
  // With one parent per node and parentless top-level nodes, what hangs below them is a tree;
  // only its depth is left to check.
  std::vector<std::pair<int, int>> todo;  // node, depth
  for (int r : t.roots) todo.push_back({r, 1});
  while (!todo.empty()) {
    auto [n, depth] = todo.back();
    todo.pop_back();
    // Roots count as level 1, so a chain of 128 nodes passes and the 129th is refused.
    if (depth > MAX_TREE_DEPTH)
      return fail(GltfError::BAD_SCENE, printf_string("node tree deeper than %d levels", MAX_TREE_DEPTH));
    for (int c : t.nodes[size_t(n)].children) todo.push_back({c, depth + 1});
  }
  return {};
}

// ---- Accessors ------------------------------------------------------------------------------------
int component_size(int type) {
  // Bytes per component; 0 marks a refused type, which view_accessor turns into an error.
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    // glTF allows no other types: doubles and signed 32-bit integers are refused.
    default: return 0;
  }
}
// Components per element; 0 marks an unknown type, refused in the same way.
int component_count(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT2: return 4;
    case TINYGLTF_TYPE_MAT3: return 9;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
  }
}

// A checked window on one accessor's elements.
struct AccessorView {
  const uint8_t* base = nullptr;  // null: an accessor without a buffer view reads as zeros
  // Bytes from one element to the next; at least one element's size when base is set.
  size_t stride = 0;
  size_t count = 0;
  int components = 0;
  int type = 0;
  int size = 0;
  bool normalized = false;

  // Does no range checks: i must be below count and c below components, which view_accessor has
  // shown to lie inside the buffer.
  double component(size_t i, int c) const {
    if (!base) return 0.0;
    const uint8_t* p = base + i * stride + size_t(c) * size_t(size);
    switch (type) {
      // Copied out with memcpy, as here and below the bytes need not be aligned for the type.
      case TINYGLTF_COMPONENT_TYPE_FLOAT: { float f; std::memcpy(&f, p, 4); return f; }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[0] / 255.0 : p[0];
      case TINYGLTF_COMPONENT_TYPE_BYTE: {
        int8_t v; std::memcpy(&v, p, 1);
        // A signed byte reaches -128, and -128 / 127 is about -1.008, so the result is held at -1.
        // The 16-bit case below does the same.
        return normalized ? std::fmax(v / 127.0, -1.0) : v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t v; std::memcpy(&v, p, 2);
        return normalized ? v / 65535.0 : v;
      }
      case TINYGLTF_COMPONENT_TYPE_SHORT: {
        int16_t v; std::memcpy(&v, p, 2);
        return normalized ? std::fmax(v / 32767.0, -1.0) : v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        uint32_t v; std::memcpy(&v, p, 4);
        return normalized ? v / 4294967295.0 : v;
      }
      default: return 0.0;
    }
  }
  // Reads the raw integer without a trip through double. The default branch reads 32 bits, so the
  // caller must have refused all types but the three unsigned ones, as pack_primitive does.
  uint32_t index(size_t i) const {
    if (!base) return 0;
    const uint8_t* p = base + i * stride;
    switch (type) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[0];
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: { uint16_t v; std::memcpy(&v, p, 2); return v; }
      default: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    }
  }
};

// Does all range checks for one accessor once, so that the element reads can go without. what only
// names the accessor in the message.
Failure view_accessor(const tinygltf::Model& m, int index, const char* what, AccessorView& out) {
  auto bad = [&](const char* why) {
    return fail(GltfError::BAD_MESH, printf_string("%s accessor %d: %s", what, index, why));
  };
  if (index < 0 || size_t(index) >= m.accessors.size()) return bad("no such accessor");
  const tinygltf::Accessor& a = m.accessors[size_t(index)];
  // A sparse accessor replaces some elements with values stored elsewhere; reading just the base
  // would give wrong numbers without any error.
  if (a.sparse.isSparse) return bad("sparse accessors are not read");
  out.components = component_count(a.type);
  out.size = component_size(a.componentType);
  out.type = a.componentType;
  out.normalized = a.normalized;
  out.count = a.count;
  if (out.size == 0) return bad("a component type glTF does not allow");
  if (out.components == 0) return bad("unknown element type");
  const size_t element = size_t(out.components) * size_t(out.size);
  // count still comes from the file here with no bytes behind it, so only the vertex, index and
  // byte limits hold it down.
  if (a.bufferView < 0) {
    out.base = nullptr;
    return {};
  }
  if (size_t(a.bufferView) >= m.bufferViews.size()) return bad("no such buffer view");
  const tinygltf::BufferView& v = m.bufferViews[size_t(a.bufferView)];
  if (v.buffer < 0 || size_t(v.buffer) >= m.buffers.size()) return bad("no such buffer");
  const std::vector<unsigned char>& data = m.buffers[size_t(v.buffer)].data;
  // Measured against the bytes the parser really holds; check_references could compare only with
  // the declared length.
  if (v.byteOffset > data.size() || v.byteLength > data.size() - v.byteOffset)
    return bad("buffer view runs past its buffer");
  // A stride of 0 means tightly packed: a VEC3 of floats then steps by 12 bytes.
  out.stride = v.byteStride ? v.byteStride : element;
  // Besides refusing overlapping elements, this keeps the stride above 0 for the division below.
  if (out.stride < element) return bad("stride shorter than an element");
  if (a.byteOffset > v.byteLength) return bad("offset past its buffer view");
  if (out.count > 0) {
    size_t room = v.byteLength - a.byteOffset;
    // The last element ends at (count - 1) * stride + element; dividing instead avoids an overflow
    // with a huge count. With room 40, element 12 and stride 16, (40 - 12) / 16 is 1, so two
    // elements fit and a third, ending at 44, is refused.
    if (room < element || (out.count - 1) > (room - element) / out.stride)
      return bad("elements run past the buffer view");
  }
  out.base = data.data() + v.byteOffset + a.byteOffset;
  return {};
}

// ---- Packing ---------------------------------------------------------------------------------------
struct Budget {
  // Totals over all primitives read so far, so an accessor used by ten meshes counts ten times, as
  // its data is copied ten times.
  size_t vertices = 0;
  size_t indices = 0;
  size_t bytes = 0;
  size_t max_bytes = 0;
  // False when the bytes would go over what the file may allocate; counts them otherwise.
  bool take(size_t more) {
    // bytes never exceeds max_bytes, so the subtraction cannot wrap, whereas bytes + more could.
    if (more > max_bytes - bytes) return false;
    bytes += more;
    return true;
  }
};

// Values that are not finite would turn into NaN bounds and transforms further on.
Failure check_finite(const AccessorView& view, const char* name, int accessor) {
  // Integer components are always finite, and an accessor without a buffer view reads as zeros, so
  // neither needs the scan.
  if (view.type != TINYGLTF_COMPONENT_TYPE_FLOAT || !view.base) return {};
  for (size_t i = 0; i < view.count; ++i)
    for (int c = 0; c < view.components; ++c)
      if (!std::isfinite(view.component(i, c)))
        return fail(GltfError::BAD_MESH,
                    printf_string("%s accessor %d: element %zu is not a finite number", name, accessor, i));
  return {};
}

// A missing attribute is no failure: present turns false and the view stays empty, so callers must
// test present before reading.
Failure read_attribute(const tinygltf::Model& m, const tinygltf::Primitive& p, const char* name,
                       size_t vertices, int min_components, int max_components, AccessorView& view, bool& present) {
  auto it = p.attributes.find(name);
  present = it != p.attributes.end();
  if (!present) return {};
  if (Failure f = view_accessor(m, it->second, name, view); f.failed()) return f;
  // The vertex arrays run in parallel, so each must have one element per position.
  if (view.count != vertices)
    return fail(GltfError::BAD_MESH, printf_string("%s has %zu elements for %zu vertices", name, view.count, vertices));
  if (view.components < min_components || view.components > max_components)
    return fail(GltfError::BAD_MESH, printf_string("%s has %d components", name, view.components));
  return check_finite(view, name, it->second);
}

// Works in three steps: check all views and charge the budget, copy the vertex arrays, then read
// the indices and convert the primitive kind. The finished arrays go into out only at the very
// end.
Failure pack_primitive(const tinygltf::Model& m, const tinygltf::Primitive& p, size_t mesh_index, Budget& budget,
                       ModelSurface& out) {
  if (p.material < -1 || p.material >= int(m.materials.size()))
    return fail(GltfError::BAD_MESH, printf_string("meshes[%zu]: no material %d", mesh_index, p.material));
  out.material = p.material;
  auto pos_it = p.attributes.find("POSITION");
  if (pos_it == p.attributes.end())
    return fail(GltfError::BAD_MESH, printf_string("meshes[%zu]: a primitive without POSITION", mesh_index));
  AccessorView pos;
  if (Failure f = view_accessor(m, pos_it->second, "POSITION", pos); f.failed()) return f;
  if (pos.components != 3) return fail(GltfError::BAD_MESH, "POSITION is not 3D");
  if (Failure f = check_finite(pos, "POSITION", pos_it->second); f.failed()) return f;
  const size_t n = pos.count;
  // budget.vertices never passes the maximum, so the subtraction cannot wrap.
  if (n > MAX_TOTAL_VERTICES - budget.vertices) return fail(GltfError::TOO_LARGE, "more vertices than a model may have");
  budget.vertices += n;

  AccessorView normal, tangent, uv, uv2, color, idx;
  bool has_normal, has_tangent, has_uv, has_uv2, has_color;
  // All five reads run before the loop looks at a result, and the first failure in list order is
  // the one returned.
  for (Failure f : {read_attribute(m, p, "NORMAL", n, 3, 3, normal, has_normal),
                    read_attribute(m, p, "TANGENT", n, 4, 4, tangent, has_tangent),
                    read_attribute(m, p, "TEXCOORD_0", n, 2, 2, uv, has_uv),
                    read_attribute(m, p, "TEXCOORD_1", n, 2, 2, uv2, has_uv2),
                    read_attribute(m, p, "COLOR_0", n, 3, 4, color, has_color)})
    if (f.failed()) return f;

  // Everything this primitive will hold, counted before any of it is allocated (the fan and
  // loop rewrites at the end copy the index list once more).
  const size_t index_count = p.indices >= 0 ? 0 : n;
  // Bytes for one vertex over the arrays present: with three-float and two-float vectors,
  // position, normal and one UV set take 12 + 12 + 8 = 32.
  size_t vertex_bytes = sizeof(Vec3) + (has_normal ? sizeof(Vec3) : 0) + (has_tangent ? sizeof(Vec4) : 0) +
                        (has_uv ? sizeof(Vec2) : 0) + (has_uv2 ? sizeof(Vec2) : 0) + (has_color ? sizeof(Color) : 0);
  // The factor 3 covers a fan, whose rewritten list has nearly three indices per vertex. 1000
  // vertices of 32 bytes without indices are charged 32000 + 12000 bytes. An indexed primitive is
  // charged for its indices further down, once their number is known.
  if (!budget.take(n * vertex_bytes) || !budget.take(index_count * sizeof(uint32_t) * 3))
    return fail(GltfError::TOO_LARGE, printf_string("meshes[%zu]: more mesh data than a file of this size may hold", mesh_index));

  auto arrays = std::make_shared<MeshArrays>();
  MeshArrays& a = *arrays;
  a.positions.resize(n);
  for (size_t i = 0; i < n; ++i)
    a.positions[i] = Vec3(float(pos.component(i, 0)), float(pos.component(i, 1)), float(pos.component(i, 2)));
  if (has_normal) {
    a.normals.resize(n);
    for (size_t i = 0; i < n; ++i)
      a.normals[i] = Vec3(float(normal.component(i, 0)), float(normal.component(i, 1)), float(normal.component(i, 2)));
  }
  if (has_tangent) {
    a.tangents.resize(n);
    for (size_t i = 0; i < n; ++i)
      a.tangents[i] = Vec4(float(tangent.component(i, 0)), float(tangent.component(i, 1)),
                           float(tangent.component(i, 2)), float(tangent.component(i, 3)));
  }
  // Both UV sets take the same path; each tuple holds the source view, whether it is present, and
  // the target array.
  for (auto [view, has, dst] : {std::tuple{&uv, has_uv, &a.uvs}, std::tuple{&uv2, has_uv2, &a.uv2s}}) {
    if (!has) continue;
    dst->resize(n);
    for (size_t i = 0; i < n; ++i) (*dst)[i] = Vec2(float(view->component(i, 0)), float(view->component(i, 1)));
  }
  if (has_color) {
    a.colors.resize(n);
    // COLOR_0 may have three or four components; without the fourth, alpha is 1, fully opaque.
    for (size_t i = 0; i < n; ++i)
      a.colors[i] = Color(float(color.component(i, 0)), float(color.component(i, 1)), float(color.component(i, 2)),
                          color.components == 4 ? float(color.component(i, 3)) : 1.0f);
  }

  if (p.indices >= 0) {
    if (Failure f = view_accessor(m, p.indices, "indices", idx); f.failed()) return f;
    // Signed and float types have to go here, because AccessorView::index would read them as
    // 32-bit words.
    if (idx.components != 1 || (idx.type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                                idx.type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                                idx.type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
      return fail(GltfError::BAD_MESH, "indices are not unsigned integers");
    if (idx.count > MAX_TOTAL_INDICES - budget.indices) return fail(GltfError::TOO_LARGE, "more indices than a model may have");
    budget.indices += idx.count;
    // Charged before the resize, with the same factor 3 for a fan's rewriting.
    if (!budget.take(idx.count * sizeof(uint32_t) * 3))
      return fail(GltfError::TOO_LARGE, printf_string("meshes[%zu]: more mesh data than a file of this size may hold", mesh_index));
    a.indices.resize(idx.count);
    for (size_t i = 0; i < idx.count; ++i) {
      uint32_t v = idx.index(i);
      // With 24 vertices the highest valid index is 23. Code that uses the arrays can then look up
      // vertices without a check of its own.
      if (v >= n) return fail(GltfError::BAD_MESH, printf_string("meshes[%zu]: index %u past %zu vertices", mesh_index, v, n));
      a.indices[i] = v;
    }
  }

  // Fans and loops become the kinds MeshArrays has.
  auto order = [&]() {
    // An empty index list means the vertices in stored order, so that order is written out as 0 to
    // n - 1, giving the rewrites one form to work on.
    std::vector<uint32_t> o = a.indices;
    if (o.empty())
      for (size_t i = 0; i < n; ++i) o.push_back(uint32_t(i));
    return o;
  };
  switch (p.mode) {
    case TINYGLTF_MODE_POINTS: a.primitive = Primitive::POINTS; break;
    case TINYGLTF_MODE_LINE: a.primitive = Primitive::LINES; break;
    case TINYGLTF_MODE_LINE_STRIP: a.primitive = Primitive::LINE_STRIP; break;
    case TINYGLTF_MODE_TRIANGLE_STRIP: a.primitive = Primitive::TRIANGLE_STRIP; break;
    // The parser leaves -1 when the file names no mode, and glTF's default is triangles.
    case -1:
    case TINYGLTF_MODE_TRIANGLES: a.primitive = Primitive::TRIANGLES; break;
    case TINYGLTF_MODE_LINE_LOOP: {
      std::vector<uint32_t> o = order();
      // Repeating the first index closes the loop: 0, 1, 2 becomes the strip 0, 1, 2, 0.
      if (!o.empty()) o.push_back(o.front());
      a.indices = std::move(o);
      a.primitive = Primitive::LINE_STRIP;
      break;
    }
    case TINYGLTF_MODE_TRIANGLE_FAN: {
      std::vector<uint32_t> o = order(), tris;
      // Every triangle shares the first vertex: 0, 1, 2, 3 gives (0, 1, 2) and (0, 2, 3). With
      // fewer than three vertices the loop does not run, as i + 1 < size holds for no i.
      for (size_t i = 1; i + 1 < o.size(); ++i) tris.insert(tris.end(), {o[0], o[i], o[i + 1]});
      a.indices = std::move(tris);
      a.primitive = Primitive::TRIANGLES;
      break;
    }
    default: return fail(GltfError::BAD_MESH, printf_string("meshes[%zu]: unknown primitive mode %d", mesh_index, p.mode));
  }
  out.arrays = std::move(arrays);
  return {};
}

// Lets -1 through as "no texture", so an index in a finished material is either -1 or valid for
// t.textures.
Failure texture_slot(const tinygltf::Model& m, int index, size_t material, int& out) {
  if (index < -1 || index >= int(m.textures.size()))
    return fail(GltfError::BAD_MESH, printf_string("materials[%zu]: no texture %d", material, index));
  out = index;
  return {};
}

Failure pack(const tinygltf::Model& m, ParseContext& ctx, size_t file_size, ModelTemplate& t) {
  // Textures come first and always get an entry, null when no image is found, so that positions in
  // t.textures match the file's indices. Textures with the same source share one Image.
  for (size_t i = 0; i < m.textures.size(); ++i) {
    int source = m.textures[i].source;
    if (source < -1 || source >= int(m.images.size()))
      return fail(GltfError::BAD_MESH, printf_string("textures[%zu]: no image %d", i, source));
    auto it = ctx.images.find(source);
    t.textures.push_back(it == ctx.images.end() ? nullptr : it->second);
  }
  for (size_t i = 0; i < m.materials.size(); ++i) {
    const tinygltf::Material& src = m.materials[i];
    const tinygltf::PbrMetallicRoughness& pbr = src.pbrMetallicRoughness;
    ModelMaterial dst;
    dst.name = src.name;
    // A factor list of any other length is passed over, and ModelMaterial's own default stays.
    if (pbr.baseColorFactor.size() == 4)
      dst.base_color = Color(factor(pbr.baseColorFactor[0]), factor(pbr.baseColorFactor[1]),
                             factor(pbr.baseColorFactor[2]), factor(pbr.baseColorFactor[3]));
    dst.metallic = factor(pbr.metallicFactor);
    dst.roughness = factor(pbr.roughnessFactor);
    if (src.emissiveFactor.size() == 3)
      dst.emissive = Vec3(factor(src.emissiveFactor[0]), factor(src.emissiveFactor[1]), factor(src.emissiveFactor[2]));
    dst.normal_scale = factor(src.normalTexture.scale);
    for (Failure f : {texture_slot(m, pbr.baseColorTexture.index, i, dst.base_color_texture),
                      texture_slot(m, pbr.metallicRoughnessTexture.index, i, dst.metallic_roughness_texture),
                      texture_slot(m, src.normalTexture.index, i, dst.normal_texture),
                      texture_slot(m, src.occlusionTexture.index, i, dst.occlusion_texture),
                      texture_slot(m, src.emissiveTexture.index, i, dst.emissive_texture)})
      if (f.failed()) return f;
    t.materials.push_back(std::move(dst));
  }
  Budget budget;
  // The floor plus 32 times the file size: a file of 1000 bytes may fill 4194304 + 32000 = 4226304
  // bytes of mesh data.
  budget.max_bytes = MESH_BYTES_FLOOR + file_size * MESH_BYTES_PER_FILE_BYTE;  // files are under 4 GiB
  for (size_t i = 0; i < m.meshes.size(); ++i) {
    ModelMesh mesh;
    mesh.name = m.meshes[i].name;
    for (const tinygltf::Primitive& p : m.meshes[i].primitives) {
      ModelSurface surface;
      if (Failure f = pack_primitive(m, p, i, budget, surface); f.failed()) return f;
      mesh.surfaces.push_back(std::move(surface));
    }
    t.meshes.push_back(std::move(mesh));
  }
  return {};
}

// Fills r as it goes, so after a failure the warnings and the times of the stages that ran are
// still there, while r.model is set only on the last line.
void load(const uint8_t* data, size_t size, GltfResult& r) {
  auto failed = [&](Failure f) {
    r.error = f.error;
    r.message = std::move(f.message);
  };
  if (!data || size == 0) return failed(fail(GltfError::NO_BYTES, "no bytes"));
  // The length field in the file's header has only 32 bits.
  if (size > std::numeric_limits<uint32_t>::max()) return failed(fail(GltfError::TOO_LARGE, "over 4 GiB"));
  SteadyClock clock;
  double t0 = clock.now();

  Container container;
  if (Failure f = check_container(data, size, container); f.failed()) return failed(f);
  if (Failure f = check_references(container); f.failed()) return failed(f);
  // The parser keeps pointers to this context, so it has to live until parsing is done; pack then
  // takes the decoded images from it.
  ParseContext ctx;
  tinygltf::TinyGLTF parser;
  // The four callbacks are matched by position: exists, expand, read, write, followed by the
  // pointer that each of them gets back as user.
  parser.SetFsCallbacks({&refuse_exists, &refuse_expand, &refuse_read, &refuse_write, &ctx});
  parser.SetImageLoader(&decode_embedded_image, &ctx);
  tinygltf::Model model;
  std::string err, warn;
  // Given the checked length rather than size, so bytes after the file's stated end are not
  // parsed.
  bool parsed = parser.LoadBinaryFromMemory(&model, &err, &warn, data, container.length, "");
  r.warnings = warn;
  double t1 = clock.now();
  r.parse_ms = (t1 - t0) * 1000.0;
  // Tested before parsed, because a refused file usually fails the parse as well and this error
  // says more; it also refuses a parse that succeeded in spite of the request.
  if (ctx.asked_for_file)
    return failed(fail(GltfError::OUTSIDE_REFERENCE, "names an outside file: " + ctx.file_name));
  if (!parsed)
    return failed(fail(ctx.image_failed ? GltfError::BAD_IMAGE : GltfError::PARSE_FAILED,
                       err.empty() ? std::string("could not parse") : first_line(err)));
  // glTF's rule: a loader that does not know a required extension must not load the file. We
  // implement none.
  if (!model.extensionsRequired.empty())
    return failed(fail(GltfError::UNSUPPORTED_EXTENSION,
                       "requires the extension \"" + model.extensionsRequired.front() + "\", which is not supported"));

  auto tmpl = std::make_shared<ModelTemplate>();
  Failure tree = build_tree(model, *tmpl);
  double t2 = clock.now();
  // Noted before the failure test, so that a failed stage is timed too.
  r.tree_ms = (t2 - t1) * 1000.0;
  if (tree.failed()) return failed(tree);

  Failure packed = pack(model, ctx, container.length, *tmpl);
  r.pack_ms = (clock.now() - t2) * 1000.0;
  if (packed.failed()) return failed(packed);
  // A model in the result therefore means that every stage has passed.
  r.model = std::move(tmpl);
}

}  // namespace

// Nothing thrown inside, such as std::bad_alloc or an error from the JSON library, reaches the
// caller; it becomes an INTERNAL error.
GltfResult load_glb(const uint8_t* data, size_t size) {
  GltfResult r;
  try {
    load(data, size, r);
  } catch (const std::exception& e) {
    // Starts afresh, so no warnings or times from the broken run remain beside the error.
    r = GltfResult{};
    r.error = GltfError::INTERNAL;
    r.message = std::string("parser failed: ") + e.what();
  } catch (...) {
    r = GltfResult{};
    r.error = GltfError::INTERNAL;
    r.message = "parser failed";
  }
  return r;
}

// Builds a new, separate tree on each call and leaves the template unchanged. The result is one
// extra node named after the model, with the template's top-level nodes below it, so several roots
// still give a single tree.
std::unique_ptr<WorldNode> ModelTemplate::instantiate(const NodeMaker& make) const {
  auto root = std::make_unique<WorldNode>(name.empty() ? std::string("Model") : name);
  // Explicit stack rather than recursion; the count cap keeps a hand-made template with a cycle
  // from looping.
  std::vector<std::pair<int, WorldNode*>> todo;
  // Pushed in reverse because the stack hands out the last entry first: roots 4 and 7 go in as 7,
  // 4 and are built as 4, 7, the order of the file.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) todo.push_back({*it, root.get()});
  size_t made = 0;
  // In a proper tree each node is made at most once, so the cap cuts nothing off there.
  while (!todo.empty() && made < nodes.size()) {
    auto [index, parent] = todo.back();
    todo.pop_back();
    // build_tree never produces such an index, but a template filled in by hand can; the entry is
    // dropped with all that would hang below it.
    if (index < 0 || size_t(index) >= nodes.size()) continue;
    const ModelNode& desc = nodes[size_t(index)];
    // make may return null to ask for a plain WorldNode, which alone gets its name from the
    // template here.
    std::unique_ptr<WorldNode> node = make ? make(*this, index) : nullptr;
    if (!node) node = std::make_unique<WorldNode>(desc.name);
    // Set after make has run, so the template's transform replaces any that make gave the node.
    node->set_transform(desc.transform);
    // Ownership moves to the parent, so node is empty from here on; the returned pointer is what
    // the children are attached to.
    WorldNode* added = parent->add_child(std::move(node));
    ++made;
    for (auto it = desc.children.rbegin(); it != desc.children.rend(); ++it) todo.push_back({*it, added});
  }
  return root;
}

}  // namespace vx
