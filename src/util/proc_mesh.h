#pragma once
// ProcMesh: class-wide operations, no instances, that make every ship, structure and turret
// visual and the geometry helpers the ship needs for its hit volumes.
//
// A ship visual is, in this order of choice: the two-tier model of the kind's model key
// (models/<key>_skel.glb in the packed data, held by a ShipLOD), a whole-ship fallback model
// (models/interceptor.glb ...), or a procedural body of boxes and cylinders, which always
// succeeds, so every ship is drawable with no model files at all.
//
// Model visuals carry the node metadata "fit_len" (their default length) and are sized by
// fit_model; procedural bodies carry none and keep the scale they were built with.
//
// Also here: merged bounds, a visual's triangles as a flat list, rays against such a list,
// convex hulls, engine glows and the shared lit materials. Main thread only (material() and
// material_count may be used anywhere).
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/world_node.h"
#include "engine/io/files.h"
#include "engine/math/math.h"
#include "engine/physics/shape.h"
#include "engine/render/material.h"

namespace vx {

class Mesh;
class MeshNode;
class Texture;

// The nearest hit of a ray on a triangle list.
struct FaceHit {
  bool hit = false;
  Vec3 pos{0.0f};
  Vec3 normal{0.0f};  // unit, e1 x e2: its side follows the triangle's winding
  explicit operator bool() const { return hit; }
};

// Where ProcMesh reads model files from, class-wide; its reset_files() is one `= {}`.
struct ModelFiles {
  PackedFiles files{""};
  bool set = false;
};

class ProcMesh {
 public:
  static constexpr int NO_FACTION = -1;

  // --- choosing and sizing visuals ---
  // The visual of a ship kind in `color` (procedural bodies only, scaled by `scale`); faction
  // is a Faction value or NO_FACTION (the "terran" models). Not yet in any scene.
  static std::unique_ptr<WorldNode> build_ship_visual(const std::string& kind,
                                                      const Color& color, float scale = 1.0f,
                                                      int faction = NO_FACTION);
  // A two-tier turret visual with distance tiers at 9 and 13 x target_len, or null when the
  // key has no low-tier file.
  static std::unique_ptr<WorldNode> build_turret_lod(const std::string& key, float target_len);
  // Sizes a model visual (one with "fit_len") to target_len (its "fit_len" when not above 0):
  // the scale is replaced, and the bounds measured without it, so fitting twice is the same.
  static void fit_model(WorldNode* vis, float target_len = -1.0f);
  // Multiplies the node's scale by 1 / the longest side of its mesh bounds.
  static void _fit_to_unit(WorldNode* inst);

  static std::string _model_key(const std::string& kind, int faction);
  static float capital_yaw(const std::string& key, const std::string& kind);
  static Color faction_color_for(const std::string& key);
  static float model_fit(const std::string& kind);
  // The procedural body of a kind (a node "Visual"). Bodies of one kind and colour share their
  // part meshes (and the materials baked into them): built on the first request, kept for the
  // run, so a fleet of one class costs one set of meshes and its wrecks break the same way.
  static std::unique_ptr<WorldNode> _procedural_body(const std::string& kind, const Color& color);

  // Whether a model came out as little more than lines or slivers; ratio gets the area over
  // the largest face of the merged box (-1 when there is no mesh or the face is 0).
  static bool is_degenerate(WorldNode* root, float* ratio = nullptr);

  // --- geometry ---
  // Merged bounds of every mesh under root (root included) in root's frame (root's own
  // transform left out); empty without a mesh. found tells the two apart.
  static Bounds node_aabb(WorldNode* root, bool* found = nullptr);
  // Triangle corners, three per triangle, of every mesh under vis, in vis's frame times vis's
  // scale axis by axis.
  static std::vector<Vec3> local_faces(WorldNode* vis);
  static FaceHit ray_hull_hit(const std::vector<Vec3>& faces, const Vec3& from, const Vec3& dir);
  // A convex shape of triangle corners; none for fewer than 12 corners or fewer than 4 left.
  static std::optional<Shape> convex_hull_from_points(const std::vector<Vec3>& verts);

  // --- looks ---
  static std::unique_ptr<MeshNode> engine_glow(const Color& color, const Vec3& pos,
                                               float size = 1.0f);
  // A new lit material: albedo and emission `color`, emission on at energy `emit`, metallic
  // 3, roughness 0.5. With bump: metallic 0.55, roughness 0.42, the shared hull normal map
  // at strength 0.7, mapped triplanar at 0.35.
  static std::shared_ptr<SurfaceMaterial> material(const Color& color, float emit = 0.5f,
                                                   bool bump = false);
  // Materials made by material() since start (read by the benchmarks).
  static int material_count() { return material_count_.load(std::memory_order_relaxed); }
  // The 256 x 256 seamless hull normal map, made once.
  static std::shared_ptr<Texture> hull_normal_texture();

  // Where model files are read from; unset, no model file is found.
  static void set_files(const PackedFiles& files);
  static bool has_files() { return model_files_.set; }
  static void reset_files();

 private:
  static std::unique_ptr<WorldNode> load_model(const std::string& path);
  static std::unique_ptr<WorldNode> build_ship_lod(const std::string& key, const std::string& kind);
  static std::atomic<int> material_count_;
  static inline ModelFiles model_files_;
  // The part meshes of each procedural body built so far, by kind and colour, in build order.
  struct BodyMeshes {
    std::unordered_map<std::string, std::vector<std::shared_ptr<Mesh>>> by_recipe;
  };
  static inline BodyMeshes body_meshes_;
};

}  // namespace vx
