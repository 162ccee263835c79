#pragma once
// Small files for the model tests, written into a fresh data folder: binary glTF bytes of a
// box (or of nothing), and rig files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vx {

// A .glb holding one node; with mesh, that node carries a triangle list of the given corners,
// and with material, a grey fully metallic, fully rough material on it.
inline std::vector<uint8_t> glb_bytes(const std::vector<float>& corners, bool mesh = true,
                                      bool material = false) {
  using json = nlohmann::json;
  json doc = {{"asset", {{"version", "2.0"}}}, {"scene", 0}};
  std::vector<uint8_t> bin;
  doc["scenes"] = json::array({{{"nodes", {0}}}});
  if (mesh && !corners.empty()) {
    const auto* p = reinterpret_cast<const uint8_t*>(corners.data());
    bin.assign(p, p + corners.size() * sizeof(float));
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t i = 0; i < corners.size(); ++i) {
      lo[i % 3] = std::min(lo[i % 3], corners[i]);
      hi[i % 3] = std::max(hi[i % 3], corners[i]);
    }
    doc["buffers"] = json::array({{{"byteLength", bin.size()}}});
    doc["bufferViews"] = json::array({{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", bin.size()}}});
    doc["accessors"] = json::array({{{"bufferView", 0}, {"componentType", 5126},
                                     {"count", corners.size() / 3}, {"type", "VEC3"},
                                     {"min", {lo[0], lo[1], lo[2]}}, {"max", {hi[0], hi[1], hi[2]}}}});
    json primitive = {{"attributes", {{"POSITION", 0}}}};
    if (material) {
      primitive["material"] = 0;
      doc["materials"] = json::array({{{"name", "Steel"},
                                       {"pbrMetallicRoughness",
                                        {{"baseColorFactor", {0.5, 0.5, 0.5, 1.0}},
                                         {"metallicFactor", 1.0},
                                         {"roughnessFactor", 1.0}}}}});
    }
    doc["meshes"] = json::array({{{"primitives", json::array({primitive})}}});
    doc["nodes"] = json::array({{{"name", "Hull"}, {"mesh", 0}}});
  } else {
    doc["nodes"] = json::array({{{"name", "Empty"}}});
  }
  std::string text = doc.dump();
  while (text.size() % 4) text.push_back(' ');
  while (bin.size() % 4) bin.push_back(0);
  std::vector<uint8_t> out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  size_t total = 12 + 8 + text.size() + (bin.empty() ? 0 : 8 + bin.size());
  u32(0x46546C67), u32(2), u32(uint32_t(total));
  u32(uint32_t(text.size())), u32(0x4E4F534A);
  out.insert(out.end(), text.begin(), text.end());
  if (!bin.empty()) {
    u32(uint32_t(bin.size())), u32(0x004E4942);
    out.insert(out.end(), bin.begin(), bin.end());
  }
  return out;
}

// The 12 triangles of a box of the given edge lengths about the origin.
inline std::vector<float> box_corners(float x, float y, float z) {
  const float h[3] = {x / 2, y / 2, z / 2};
  std::vector<float> out;
  auto v = [&](int sx, int sy, int sz) {
    out.push_back(sx * h[0]), out.push_back(sy * h[1]), out.push_back(sz * h[2]);
  };
  // each face as two triangles: axis a fixed at sign s
  for (int a = 0; a < 3; ++a)
    for (int s : {-1, 1}) {
      auto c = [&](int u, int w) {
        int p[3];
        p[a] = s, p[(a + 1) % 3] = u, p[(a + 2) % 3] = w;
        v(p[0], p[1], p[2]);
      };
      c(-1, -1), c(1, -1), c(1, 1);
      c(-1, -1), c(1, 1), c(-1, 1);
    }
  return out;
}

// A fresh folder under the test temp dir, removed at the end.
struct DataDir {
  DataDir() {
    char tmpl[] = "/tmp/vx_model_XXXXXX";
    root = mkdtemp(tmpl);
  }
  ~DataDir() { std::filesystem::remove_all(root); }
  void write(const std::string& rel, const std::vector<uint8_t>& bytes) const {
    std::filesystem::path p = std::filesystem::path(root) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             std::streamsize(bytes.size()));
  }
  void write_text(const std::string& rel, const std::string& text) const {
    write(rel, std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::string root;
};

}  // namespace vx
