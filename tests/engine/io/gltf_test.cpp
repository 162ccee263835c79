/*
 * Builds small GLB files in memory and checks what load_glb makes of them: a good model, files
 * that are wrong in one place, files that ask for too much memory, and plain noise. ship_writer
 * supplies the good document; most tests edit its JSON, turn it into bytes and load it, so that a
 * refusal can be traced to the edit. Buffer views and accessors are numbered in the order they are
 * added, and the edits address them by those numbers. One test also writes two files to the
 * working directory, to show that the loader leaves them alone.
 */
#include "engine/io/gltf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <unistd.h>

#include "engine/core/world_node.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

using json = nlohmann::json;

// Writes .glb bytes: a JSON document plus one BIN buffer that views and accessors point into.
struct GlbWriter {
  json doc = {{"asset", {{"version", "2.0"}}}};
  std::vector<uint8_t> bin;

  // Returns the index of the new view. The gap before the data is filled first, so each view
  // starts on a multiple of 4, which 4-byte floats need even after a PNG of odd length.
  int add_view(const void* data, size_t size) {
    while (bin.size() % 4) bin.push_back(0);
    size_t offset = bin.size();
    const auto* p = static_cast<const uint8_t*>(data);
    bin.insert(bin.end(), p, p + size);
    doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}});
    return int(doc["bufferViews"].size() - 1);
  }
  // count is in elements, not numbers: the quad passes 12 floats as 4 VEC3. The values are copied
  // as raw bytes, so T must match component_type, and the bounds loop reads count * 3 values.
  template <class T>
  int add_accessor(const std::vector<T>& values, int component_type, const char* type, size_t count) {
    int view = add_view(values.data(), values.size() * sizeof(T));
    json accessor = {{"bufferView", view}, {"componentType", component_type}, {"count", count}, {"type", type}};
    // glTF requires the bounds of POSITION accessors; every 3D float accessor gets them.
    if (std::string(type) == "VEC3" && component_type == 5126 && count > 0) {
      json lo = {values[0], values[1], values[2]}, hi = lo;
      for (size_t i = 0; i < count; ++i)
        for (size_t c = 0; c < 3; ++c) {
          // std::min and std::max keep their first argument when the second is NaN, so a NaN after
          // the first vertex leaves the bounds finite and shows only in the BIN data. For the quad
          // the bounds come to (-1, 0, -2) and (1, 0, 2).
          lo[c] = std::min(lo[c].get<double>(), double(values[i * 3 + c]));
          hi[c] = std::max(hi[c].get<double>(), double(values[i * 3 + c]));
        }
      accessor["min"] = lo, accessor["max"] = hi;
    }
    doc["accessors"].push_back(accessor);
    return int(doc["accessors"].size() - 1);
  }

  // Works on copies, so the same writer can be edited and turned into bytes again. A test that
  // sets "buffers" itself keeps its own list; otherwise one buffer is declared with the unpadded
  // size. Spaces pad the text because they are legal after a JSON value; zeros pad the BIN chunk.
  std::vector<uint8_t> bytes() const {
    json d = doc;
    std::vector<uint8_t> payload = bin;
    while (payload.size() % 4) payload.push_back(0);
    if (!payload.empty() && !d.contains("buffers")) d["buffers"] = json::array({{{"byteLength", bin.size()}}});
    std::string text = d.dump();
    while (text.size() % 4) text.push_back(' ');
    return assemble(text, payload);
  }
  // Pads nothing, so callers hand in text and payload whose sizes are multiples of 4. An empty
  // payload leaves the BIN chunk out altogether.
  static std::vector<uint8_t> assemble(const std::string& text, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    // 12 bytes of header, 8 in front of each chunk, then the chunks: 100 bytes of text and 40 of
    // payload give 12 + 8 + 100 + 8 + 40 = 168.
    size_t total = 12 + 8 + text.size() + (payload.empty() ? 0 : 8 + payload.size());
    u32(0x46546C67), u32(2), u32(uint32_t(total));
    u32(uint32_t(text.size())), u32(0x4E4F534A);
    out.insert(out.end(), text.begin(), text.end());
    if (!payload.empty()) {
      u32(uint32_t(payload.size())), u32(0x004E4942);
      out.insert(out.end(), payload.begin(), payload.end());
    }
    return out;
  }
};

constexpr int FLOAT = 5126, USHORT = 5123;

Image checker_image() {
  Image img;
  img.resize(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = img.at(x, y);
      // Red follows x and green follows y, so no two pixels are alike and a flipped or transposed
      // decode shows. The largest value, 3 * 60 = 180, fits a byte.
      p[0] = uint8_t(x * 60), p[1] = uint8_t(y * 60), p[2] = ((x + y) & 1) ? 255 : 0, p[3] = 255;
    }
  return img;
}

// A small ship: "Hull" (a textured quad) holding two wings that share one triangle mesh.
GlbWriter ship_writer() {
  GlbWriter w;
  std::vector<float> quad = {-1, 0, -2, 1, 0, -2, 1, 0, 2, -1, 0, 2};
  std::vector<float> up = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
  std::vector<float> uv = {0, 0, 1, 0, 1, 1, 0, 1};
  std::vector<uint16_t> quad_index = {0, 1, 2, 0, 2, 3};
  std::vector<float> tri = {0, 0, 0, 2, 0, 0, 0, 0, 1};
  // The order of these calls fixes the numbers that later tests edit by: accessors and views 0 to
  // 4 are hull positions, normals, uvs, indices and wing positions, and view 5 is the PNG, which
  // has no accessor.
  int pos = w.add_accessor(quad, FLOAT, "VEC3", 4);
  int nrm = w.add_accessor(up, FLOAT, "VEC3", 4);
  int tex = w.add_accessor(uv, FLOAT, "VEC2", 4);
  int idx = w.add_accessor(quad_index, USHORT, "SCALAR", 6);
  int tri_pos = w.add_accessor(tri, FLOAT, "VEC3", 3);
  std::vector<uint8_t> png = encode_png(checker_image());
  int png_view = w.add_view(png.data(), png.size());
  w.doc["images"] = json::array({{{"bufferView", png_view}, {"mimeType", "image/png"}}});
  w.doc["textures"] = json::array({{{"source", 0}}});
  w.doc["materials"] = json::array(
      {{{"name", "paint"},
        {"pbrMetallicRoughness",
         {{"baseColorFactor", {0.5, 0.25, 1.0, 1.0}}, {"metallicFactor", 0.3}, {"roughnessFactor", 0.6},
          {"baseColorTexture", {{"index", 0}}}}},
        {"emissiveFactor", {0.1, 0.2, 0.3}}},
       {{"name", "glow"}, {"emissiveFactor", {1.0, 0.5, 0.0}}}});
  w.doc["meshes"] = json::array(
      {{{"name", "hull"},
        {"primitives", {{{"attributes", {{"POSITION", pos}, {"NORMAL", nrm}, {"TEXCOORD_0", tex}}}, {"indices", idx}, {"material", 0}}}}},
       {{"name", "wing"}, {"primitives", {{{"attributes", {{"POSITION", tri_pos}}}, {"material", 1}}}}}});
  // Used below as a quaternion in x, y, z, w order: sin 45 and cos 45 degrees make a turn of 90
  // degrees about +Y.
  const double s = std::sqrt(0.5);
  // The third node has no name and gives its transform as a column-major matrix, so its
  // translation (3, 0, 0) sits in the last four numbers.
  w.doc["nodes"] = json::array(
      {{{"name", "Hull"}, {"mesh", 0}, {"translation", {0, 1, 0}}, {"children", {1, 2}}},
       {{"name", "WingL"}, {"mesh", 1}, {"rotation", {0, s, 0, s}}, {"scale", {2, 2, 2}}},
       {{"mesh", 1}, {"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1}}}});
  w.doc["scenes"] = json::array({{{"name", "Ship"}, {"nodes", {0}}}});
  w.doc["scene"] = 0;
  return w;
}

TEST(Gltf, LoadsTreeMeshesMaterialsAndTextures) {
  std::vector<uint8_t> bytes = ship_writer().bytes();
  EXPECT_LT(bytes.size(), 4096u);
  GltfResult r = load_glb(bytes);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.error_code(), 0);
  EXPECT_GE(r.parse_ms, 0.0);
  EXPECT_GE(r.tree_ms, 0.0);
  EXPECT_GE(r.pack_ms, 0.0);
  const ModelTemplate& m = *r.model;
  EXPECT_EQ(m.name, "Ship");
  ASSERT_EQ(m.nodes.size(), 3u);
  EXPECT_EQ(m.roots, std::vector<int>{0});
  EXPECT_EQ(m.nodes[0].name, "Hull");
  EXPECT_EQ(m.nodes[0].children, (std::vector<int>{1, 2}));
  EXPECT_EQ(m.nodes[2].name, "wing") << "an unnamed node takes its mesh's name";
  expect_vec(m.nodes[0].transform.origin, Vec3(0, 1, 0), 1e-5f);
  // A quarter turn about +Y, scaled by 2: +X goes to -Z, twice as long.
  expect_vec(m.nodes[1].transform.basis * Vec3(1, 0, 0), Vec3(0, 0, -2), 1e-5f);
  expect_vec(m.nodes[2].transform.origin, Vec3(3, 0, 0), 1e-5f);

  ASSERT_EQ(m.meshes.size(), 2u);
  ASSERT_EQ(m.meshes[0].surfaces.size(), 1u);
  const MeshArrays& hull = *m.meshes[0].surfaces[0].arrays;
  EXPECT_EQ(hull.primitive, Primitive::TRIANGLES);
  ASSERT_EQ(hull.positions.size(), 4u);
  expect_vec(hull.positions[2], Vec3(1, 0, 2), 1e-5f);
  ASSERT_EQ(hull.normals.size(), 4u);
  expect_vec(hull.normals[3], Vec3(0, 1, 0), 1e-5f);
  ASSERT_EQ(hull.uvs.size(), 4u);
  EXPECT_FLOAT_EQ(hull.uvs[2].x, 1.0f);
  EXPECT_EQ(hull.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  const MeshArrays& wing = *m.meshes[1].surfaces[0].arrays;
  EXPECT_EQ(wing.positions.size(), 3u);
  EXPECT_TRUE(wing.normals.empty());
  EXPECT_FALSE(wing.is_indexed());

  ASSERT_EQ(m.materials.size(), 2u);
  const ModelMaterial& paint = m.materials[0];
  EXPECT_EQ(paint.name, "paint");
  EXPECT_FLOAT_EQ(paint.base_color.g, 0.25f);
  EXPECT_FLOAT_EQ(paint.metallic, 0.3f);
  EXPECT_FLOAT_EQ(paint.roughness, 0.6f);
  expect_vec(paint.emissive, Vec3(0.1f, 0.2f, 0.3f), 1e-5f);
  EXPECT_EQ(paint.base_color_texture, 0);
  EXPECT_EQ(paint.normal_texture, -1);
  EXPECT_FLOAT_EQ(m.materials[1].metallic, 1.0f) << "glTF's default factors";
  EXPECT_EQ(m.meshes[1].surfaces[0].material, 1);

  ASSERT_EQ(m.textures.size(), 1u);
  ASSERT_TRUE(m.textures[0]);
  EXPECT_EQ(m.textures[0]->pixels, checker_image().pixels);
}

TEST(Gltf, InstancesShareMeshDataAndBuildFreshTrees) {
  GltfResult r = load_glb(ship_writer().bytes());
  ASSERT_TRUE(r.ok()) << r.message;
  std::vector<const MeshArrays*> seen;
  // Logs the address of the node's mesh arrays and returns a bare node with the template's name. A
  // node without a mesh (index below 0) would leave no entry.
  auto maker = [&](const ModelTemplate& m, int i) -> std::unique_ptr<WorldNode> {
    if (int mesh = m.nodes[size_t(i)].mesh; mesh >= 0) seen.push_back(m.meshes[size_t(mesh)].surfaces[0].arrays.get());
    return std::make_unique<WorldNode>(m.nodes[size_t(i)].name);
  };
  std::unique_ptr<WorldNode> a = r.model->instantiate(maker);
  std::unique_ptr<WorldNode> b = r.model->instantiate();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], seen[2]) << "both wings use one mesh";
  seen.clear();
  std::unique_ptr<WorldNode> c = r.model->instantiate(maker);
  EXPECT_EQ(seen[0], r.model->meshes[0].surfaces[0].arrays.get()) << "instances never copy mesh data";

  for (WorldNode* root : {a.get(), b.get()}) {
    EXPECT_EQ(root->name(), "Ship");
    EXPECT_FALSE(root->in_tree());
    auto* wing = root->find<WorldNode>("Hull/WingL");
    ASSERT_NE(wing, nullptr);
    ASSERT_NE(root->find<WorldNode>("Hull/wing"), nullptr);
    expect_vec(root->find<WorldNode>("Hull")->position(), Vec3(0, 1, 0), 1e-5f);
    // The wing doubles (1, 0, 0) and turns it to (0, 0, -2), then the hull's offset adds (0, 1,
    // 0). The world transform has to follow the parents even though the root is in no tree.
    expect_vec(wing->world_transform().xform(Vec3(1, 0, 0)), Vec3(0, 1, -2), 1e-5f);
  }
  EXPECT_NE(a->find<WorldNode>("Hull/WingL"), b->find<WorldNode>("Hull/WingL"));
  // Changing one instance leaves the template and the others alone.
  a->find<WorldNode>("Hull")->set_position(Vec3(9, 9, 9));
  expect_vec(b->find<WorldNode>("Hull")->position(), Vec3(0, 1, 0), 1e-5f);
  expect_vec(r.model->nodes[0].transform.origin, Vec3(0, 1, 0), 1e-5f);
}

// The file exists only as long as the object, so it has to be a named local. The stream is a
// temporary that closes at the end of its statement, so writing is over when the constructor
// returns.
struct OutsideFile {
  std::string path;
  OutsideFile(std::string p, const std::vector<uint8_t>& content) : path(std::move(p)) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
  }
  ~OutsideFile() { std::remove(path.c_str()); }
};

TEST(Gltf, RefusesBytesThatNameOutsideFiles) {
  // The named files exist beside the test, with the right sizes: a loader that read files
  // would take them.
  OutsideFile bin("outside.bin", std::vector<uint8_t>(36, 7));
  OutsideFile png("outside.png", encode_png(checker_image()));

  struct Case {
    const char* name;
    std::function<void(GlbWriter&)> edit;
  };
  // Setting "buffers" stops bytes() from adding its own, so the buffer cases repeat the embedded
  // one first. No view uses the second buffer and no texture the pushed image: a reference is
  // refused even when unused. The 36 bytes declared for outside.bin are its true size, so a length
  // check cannot be what refuses it.
  const Case cases[] = {
      {"buffer by relative path",
       [](GlbWriter& w) { w.doc["buffers"] = json::array({{{"byteLength", w.bin.size()}}, {{"byteLength", 36}, {"uri", "outside.bin"}}}); }},
      {"buffer by absolute path",
       [&](GlbWriter& w) {
         char cwd[4096];
         std::string abs = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/outside.bin";
         w.doc["buffers"] = json::array({{{"byteLength", w.bin.size()}}, {{"byteLength", 36}, {"uri", abs}}});
       }},
      {"buffer by file URL", [](GlbWriter& w) { w.doc["buffers"] = json::array({{{"byteLength", w.bin.size()}}, {{"byteLength", 4}, {"uri", "file:///etc/hostname"}}}); }},
      {"buffer by odd data URI", [](GlbWriter& w) { w.doc["buffers"] = json::array({{{"byteLength", w.bin.size()}}, {{"byteLength", 4}, {"uri", "data:outside.bin"}}}); }},
      {"image by path", [](GlbWriter& w) { w.doc["images"].push_back({{"uri", "outside.png"}}); }},
      {"image by climbing path", [](GlbWriter& w) { w.doc["images"][0] = {{"uri", "../../outside.png"}}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlbWriter w = ship_writer();
    c.edit(w);
    GltfResult r = load_glb(w.bytes());
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, GltfError::OUTSIDE_REFERENCE) << r.message;
  }
  // Embedded data URIs are part of the bytes and load.
  GlbWriter w = ship_writer();
  // Eight base64 characters ending in two padding signs hold 8 / 4 * 3 - 2 = 4 bytes, the declared
  // length.
  w.doc["buffers"] = json::array({{{"byteLength", w.bin.size()}}, {{"byteLength", 4}, {"uri", "data:application/octet-stream;base64,AAECAw=="}}});
  GltfResult ok = load_glb(w.bytes());
  EXPECT_TRUE(ok.ok()) << ok.message;
}

TEST(Gltf, MalformedJsonIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    // Tells which kind of check must refuse the edit: PARSE_FAILED for broken buffers and views,
    // BAD_MESH for accessors and for material or texture references, BAD_SCENE for the node tree.
    GltfError error;
    std::function<void(GlbWriter&)> edit;
  };
  // Positions take 12 bytes per element, so a count of 5 needs 60 bytes where the view holds 48,
  // and a stride of 4 would overlap elements. A count of 2^62 times 12 is 3 * 2^64, which wraps to
  // 0 in 64 bits, so a plain multiply-and-compare would let it through. The tree cases build on
  // the hull having children 1 and 2: giving node 1 the child 2 gives that child two parents, and
  // giving it the child 0 closes a loop.
  const Case cases[] = {
      {"accessor longer than its view", GltfError::BAD_MESH, [](GlbWriter& w) { w.doc["accessors"][0]["count"] = 5; }},
      {"accessor count near 2^64", GltfError::BAD_MESH, [](GlbWriter& w) { w.doc["accessors"][0]["count"] = uint64_t(1) << 62; }},
      {"view past its buffer", GltfError::PARSE_FAILED, [](GlbWriter& w) { w.doc["bufferViews"][0]["byteLength"] = 100000; }},
      {"image view past its buffer", GltfError::PARSE_FAILED,
       [](GlbWriter& w) { w.doc["bufferViews"][5]["byteOffset"] = w.bin.size() - 2; }},
      {"stride shorter than an element", GltfError::BAD_MESH, [](GlbWriter& w) { w.doc["bufferViews"][0]["byteStride"] = 4; }},
      {"index past the vertices", GltfError::BAD_MESH,
       [](GlbWriter& w) { w.doc["meshes"][1]["primitives"][0]["indices"] = w.add_accessor(std::vector<uint16_t>{0, 1, 9}, USHORT, "SCALAR", 3); }},
      {"float indices", GltfError::BAD_MESH, [](GlbWriter& w) { w.doc["meshes"][0]["primitives"][0]["indices"] = 0; }},
      {"vertexless attribute count", GltfError::BAD_MESH, [](GlbWriter& w) { w.doc["accessors"][1]["count"] = 3; }},
      {"no position", GltfError::BAD_MESH, [](GlbWriter& w) { w.doc["meshes"][1]["primitives"][0]["attributes"].erase("POSITION"); }},
      {"sparse positions", GltfError::BAD_MESH,
       [](GlbWriter& w) {
         // The views named here exist, so the refusal is due to the sparse block and not to a
         // missing view.
         w.doc["accessors"][4]["sparse"] = {{"count", 1}, {"indices", {{"bufferView", 3}, {"componentType", USHORT}}}, {"values", {{"bufferView", 4}}}};
       }},
      {"child loop", GltfError::BAD_SCENE, [](GlbWriter& w) { w.doc["nodes"][1]["children"] = json::array({0}); }},
      {"node with two parents", GltfError::BAD_SCENE, [](GlbWriter& w) { w.doc["nodes"][1]["children"] = json::array({2}); }},
      {"child out of range", GltfError::BAD_SCENE, [](GlbWriter& w) { w.doc["nodes"][0]["children"] = {1, 7}; }},
      {"own child", GltfError::BAD_SCENE, [](GlbWriter& w) { w.doc["nodes"][2]["children"] = json::array({2}); }},
      {"scene root that is a child", GltfError::BAD_SCENE, [](GlbWriter& w) { w.doc["scenes"][0]["nodes"] = {0, 1}; }},
      {"mesh out of range", GltfError::BAD_SCENE, [](GlbWriter& w) { w.doc["nodes"][1]["mesh"] = 9; }},
      {"bad matrix", GltfError::BAD_SCENE, [](GlbWriter& w) { w.doc["nodes"][2]["matrix"] = {1, 0, 0}; }},
      {"material out of range", GltfError::BAD_MESH, [](GlbWriter& w) { w.doc["meshes"][0]["primitives"][0]["material"] = 5; }},
      {"texture out of range", GltfError::BAD_MESH,
       [](GlbWriter& w) { w.doc["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"]["index"] = 3; }},
      {"texture source out of range", GltfError::BAD_MESH, [](GlbWriter& w) { w.doc["textures"][0]["source"] = 4; }},
      {"image that is not an image", GltfError::BAD_IMAGE, [](GlbWriter& w) { w.doc["images"][0]["bufferView"] = 0; }},
      {"no nodes", GltfError::BAD_SCENE, [](GlbWriter& w) { w.doc.erase("nodes"), w.doc.erase("scenes"), w.doc.erase("scene"); }},
      {"empty buffer", GltfError::PARSE_FAILED,
       [](GlbWriter& w) { w.doc["buffers"] = json::array({{{"byteLength", w.bin.size()}}, {{"byteLength", 0}}}); }},
      {"NaN position", GltfError::BAD_MESH,
       [](GlbWriter& w) { w.doc["meshes"][1]["primitives"][0]["attributes"]["POSITION"] = w.add_accessor(std::vector<float>{0, 0, 0, 1, NAN, 0, 0, 0, 1}, FLOAT, "VEC3", 3); }},
      {"infinite position", GltfError::BAD_MESH,
       [](GlbWriter& w) { w.doc["meshes"][1]["primitives"][0]["attributes"]["POSITION"] = w.add_accessor(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 0, -INFINITY}, FLOAT, "VEC3", 3); }},
      {"infinite normal", GltfError::BAD_MESH,
       [](GlbWriter& w) { w.doc["meshes"][1]["primitives"][0]["attributes"]["NORMAL"] = w.add_accessor(std::vector<float>{0, 1, 0, 0, 1, 0, INFINITY, 1, 0}, FLOAT, "VEC3", 3); }},
      {"double positions", GltfError::BAD_MESH,
       [](GlbWriter& w) { w.doc["meshes"][1]["primitives"][0]["attributes"]["POSITION"] = w.add_accessor(std::vector<double>{0, 0, 0, 1, 0, 0, 0, 0, 1}, 5130, "VEC3", 3); }},
      {"signed 32-bit indices", GltfError::BAD_MESH,
       [](GlbWriter& w) { w.doc["meshes"][1]["primitives"][0]["indices"] = w.add_accessor(std::vector<int32_t>{0, 1, 2}, 5124, "SCALAR", 3); }},
      {"required extension", GltfError::UNSUPPORTED_EXTENSION,
       [](GlbWriter& w) { w.doc["extensionsUsed"] = {"KHR_draco_mesh_compression"}, w.doc["extensionsRequired"] = {"KHR_draco_mesh_compression"}; }},
      {"translation past float range", GltfError::BAD_SCENE, [](GlbWriter& w) { w.doc["nodes"][0]["translation"] = {0, 1e300, 0}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlbWriter w = ship_writer();
    c.edit(w);
    GltfResult r = load_glb(w.bytes());
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(r.error, c.error) << r.message;
  }
  // A node chain deeper than any model, and JSON nested far too deep.
  GlbWriter deep = ship_writer();
  deep.doc["nodes"] = json::array();
  // Node i has the single child i + 1 and node 4999 has none, so there is no loop and depth alone
  // is the reason for BAD_SCENE.
  for (int i = 0; i < 5000; ++i) deep.doc["nodes"].push_back({{"children", i + 1 < 5000 ? json::array({i + 1}) : json::array()}});
  deep.doc["scenes"][0]["nodes"] = json::array({0});
  EXPECT_EQ(load_glb(deep.bytes()).error, GltfError::BAD_SCENE);
  std::string nested = "{\"asset\":{\"version\":\"2.0\"},\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  while (nested.size() % 4) nested.push_back(' ');
  EXPECT_FALSE(load_glb(GlbWriter::assemble(nested, {})).ok());
}

TEST(Gltf, WhatAFileMayAllocateIsCappedAgainstItsSize) {
  // Accessors without a buffer view cost nothing in the file and read as zeros: every
  // attribute of one primitive on 16 M of them would take over a gigabyte.
  GlbWriter w = ship_writer();
  json& attributes = w.doc["meshes"][1]["primitives"][0]["attributes"];
  const std::pair<const char*, const char*> kinds[] = {{"POSITION", "VEC3"}, {"NORMAL", "VEC3"}, {"TANGENT", "VEC4"},
                                                       {"TEXCOORD_0", "VEC2"}, {"TEXCOORD_1", "VEC2"}, {"COLOR_0", "VEC4"}};
  for (auto [name, type] : kinds) {
    // One vertex with all six attributes takes 12 + 12 + 16 + 8 + 8 + 16 = 72 bytes as floats, so
    // 16,777,208 of them come to about 1.2 GB.
    w.doc["accessors"].push_back({{"componentType", FLOAT}, {"count", (1 << 24) - 8}, {"type", type}});
    attributes[name] = w.doc["accessors"].size() - 1;
  }
  std::vector<uint8_t> bytes = w.bytes();
  EXPECT_LT(bytes.size(), 4096u);
  GltfResult r = load_glb(bytes);
  EXPECT_EQ(r.error, GltfError::TOO_LARGE) << r.message;
  // A few zero vertices are a plain, loadable mesh.
  for (auto [name, type] : kinds) w.doc["accessors"][attributes[name].get<size_t>()]["count"] = 3;
  // The same document with only the counts lowered, which shows that the amount was refused and
  // not the absent views.
  GltfResult small = load_glb(w.bytes());
  ASSERT_TRUE(small.ok()) << small.message;
  EXPECT_EQ(small.model->meshes[1].surfaces[0].arrays->positions.size(), 3u);
}

TEST(Gltf, MaterialFactorsPastFloatRangeAreClamped) {
  GlbWriter w = ship_writer();
  // Both values overflow a float, whose limit is about 3.4e38. A translation of 1e300 is refused
  // as BAD_SCENE, but a factor like this still loads, as a finite number.
  w.doc["materials"][1]["pbrMetallicRoughness"] = {{"metallicFactor", 1e300}, {"roughnessFactor", -1e300}};
  GltfResult r = load_glb(w.bytes());
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_TRUE(std::isfinite(r.model->materials[1].metallic));
  EXPECT_TRUE(std::isfinite(r.model->materials[1].roughness));
}

TEST(Gltf, TruncatedRandomAndCorruptedBytesFailCleanly) {
  const std::vector<uint8_t> good = ship_writer().bytes();
  ASSERT_TRUE(load_glb(good).ok());
  EXPECT_EQ(load_glb(nullptr, 0).error, GltfError::NO_BYTES);
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
    GltfResult r = load_glb(cut);
    ASSERT_FALSE(r.ok()) << "cut at " << n;
    ASSERT_NE(r.error, GltfError::OK);
  }
  // A header that claims the full length over a cut BIN chunk, including the few bytes the
  // parser alone would read past the end.
  for (size_t short_by : {1, 4, 8, 40}) {
    std::vector<uint8_t> cut(good.begin(), good.end() - long(short_by));
    // Bytes 8 to 11 of the header hold the total length. With that made to agree, only the BIN
    // chunk's own length still claims more than is there.
    uint32_t len = uint32_t(cut.size());
    std::memcpy(cut.data() + 8, &len, 4);
    EXPECT_EQ(load_glb(cut).error, GltfError::NOT_GLB) << short_by;
  }
  // The seed is fixed and mt19937 gives the same sequence everywhere, so a failure can be
  // repeated. Both loops below draw from this one generator, so changing the first changes the
  // bytes the second tries.
  std::mt19937 rng(1234);
  for (int i = 0; i < 200; ++i) {
    std::vector<uint8_t> noise(1 + rng() % 3000);
    for (uint8_t& b : noise) b = uint8_t(rng());
    // Odd rounds get a valid magic and version, which takes the noise past those checks; the
    // length field stays random. The min guards vectors shorter than 8 bytes.
    if (i % 2) std::memcpy(noise.data(), "glTF\x02\0\0\0", std::min<size_t>(8, noise.size()));
    EXPECT_FALSE(load_glb(noise).ok());
  }
  // Corrupted copies of a good file may still load; they must never crash, and what loads
  // must instance.
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> bad = good;
    // Overwrites one to four bytes. A byte may be replaced by its own value or by another legal
    // one, which is why a successful load is accepted here.
    for (int flips = 1 + int(rng() % 4); flips > 0; --flips) bad[rng() % bad.size()] = uint8_t(rng());
    GltfResult r = load_glb(bad);
    if (r.ok()) EXPECT_NE(r.model->instantiate(), nullptr);
    else EXPECT_FALSE(r.message.empty());
  }
}

}  // namespace
}  // namespace vx
