/*
 * Measures how much surface a low-detail model has compared with the size of its box. build loads
 * each key's file, measure walks the node tree and add_mesh accumulates into one shared Measure
 * and one merged box, and line formats the result.
 */
#include "src/dev/skel_area.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "engine/core/scene_tree.h"
#include "engine/io/gltf.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "src/core/packed_sound.h"
#include "src/ship/model_loader.h"
#include "src/dev/dev_measures.h"

namespace vx {

void SkelArea::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<SkelArea>(); });
}

void SkelArea::add_mesh(const Mesh& mesh, Measure& m, Bounds& merged, bool& any) {
  for (int s = 0; s < mesh.surface_count(); ++s) {
    const Mesh::Surface& surf = mesh.surface(s);
    // Other primitives add no area, though the mesh's bounds are still merged below.
    if (surf.arrays.primitive != Primitive::TRIANGLES) continue;
    const std::vector<Vec3>& p = surf.arrays.positions;
    const std::vector<uint32_t>& idx = surf.index_list();
    // Without an index list the positions themselves are the corners, three in a row to a
    // triangle; an incomplete last group is dropped.
    const size_t corners = surf.is_indexed() ? idx.size() : p.size();
    for (size_t i = 0; i + 2 < corners; i += 3) {
      const size_t a = surf.is_indexed() ? idx[i] : i;
      const size_t b = surf.is_indexed() ? idx[i + 1] : i + 1;
      const size_t c = surf.is_indexed() ? idx[i + 2] : i + 2;
      if (a >= p.size() || b >= p.size() || c >= p.size()) continue;
      // Half the cross product's length is the triangle's area. The sum is a double, so small
      // triangles are not lost in a large total.
      m.area += 0.5 * double(glm::length(glm::cross(p[b] - p[a], p[c] - p[a])));
      ++m.tris;
    }
  }
  if (mesh.surface_count() > 0) {
    const Bounds b = mesh.bounds();
    // The first box replaces the default one instead of joining it, so the default cannot affect
    // the result.
    merged = any ? merged.merged(b) : b;
    any = true;
  }
}

SkelArea::Measure SkelArea::measure(Node& root) {
  Measure m;
  Bounds merged;
  bool any = false;
  std::function<void(Node&)> walk = [&](Node& n) {
    if (auto* mn = dynamic_cast<MeshNode*>(&n))
      if (mn->mesh()) add_mesh(*mn->mesh(), m, merged, any);
    for (const auto& c : n.children()) walk(*c);
  };
  walk(root);
  const Vec3 s = merged.size;
  m.bbox = s;
  m.boxface = std::max({double(s.x) * s.y, double(s.y) * s.z, double(s.x) * s.z});
  // A 2 x 2 x 2 cube has area 24 over a face of 4, ratio 6; a flat 2 x 1 quad gives 1.
  m.ratio = m.boxface > 0.0 ? m.area / m.boxface : -1.0;
  return m;
}

std::string SkelArea::line(const std::string& key, const Measure& m) {
  char buf[240];
  std::snprintf(buf, sizeof buf, "%s: tris=%d area=%.1f boxface=%.1f ratio=%.4f bbox=%s", key.c_str(),
                m.tris, m.area, m.boxface, m.ratio, fmt_vec(m.bbox).c_str());
  return buf;
}

void SkelArea::build() {
  std::vector<std::string> lines;
  for (const std::string& key : KEYS) {
    auto read = packed_files_of(*this).read_bytes("models/" + key + "_skel.glb");
    if (!read || read.value.empty()) {
      lines.push_back(key + " MISSING");
      continue;
    }
    GltfResult parsed = load_glb(read.value);
    auto packed = parsed.ok() ? ModelLoader::pack(parsed.model) : nullptr;
    std::unique_ptr<WorldNode> model = packed ? ModelLoader::instance_of(*packed) : nullptr;
    if (!model) {
      lines.push_back(key + " MISSING");
      continue;
    }
    lines.push_back(line(key, measure(*model)));
  }
  // The last line is held back for finish. Each key adds exactly one line, so KEYS must not be
  // empty or back() would have nothing to return.
  for (size_t i = 0; i + 1 < lines.size(); ++i) say(lines[i]);
  finish(lines.back());
}

}  // namespace vx
