#pragma once
// Rig and layout scene files: what the rig and dock generators write, and the reader that
// instances them again.
//
// A scene file is a JSON object {"nodes": [...]}: the root first (no "parent"), then every
// node below it in tree order, each {"name", "type", "parent", "position": [x, y, z]} with
// "yaw" (degrees about +Y) for a turned node and "build" for a model. "parent" is the path of
// the parent from the root ("." for the root itself). Types:
//   "Group"   a plain 3D node;
//   "Marker"  a named point (muzzles, nozzles, capital subsystems, the dock pose), which is all
//             the hardpoint reader looks at;
//   "Model"   a ship visual, stored as the builder call that made it (kind, colour, side,
//             scale and the longest side it was fitted to), never as meshes: instancing builds
//             it again through ProcMesh and fits it, so a rig follows its model files.
// Keys come in that fixed order and numbers are rounded to six decimals, so packing the same
// tree twice gives the same bytes.
//
// Only nodes marked as belonging to the scene (mark_group, add_marker, make_model) are packed;
// the meshes under a model are not. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/world_node.h"
#include "engine/io/files.h"
#include "engine/io/result.h"
#include "engine/math/math.h"

namespace vx::rig {

inline constexpr const char* GROUP = "Group";
inline constexpr const char* MARKER = "Marker";
inline constexpr const char* MODEL = "Model";

// The ship-visual builder call a "Model" node was made by.
struct ModelBuild {
  std::string kind;
  Color color{1.0f};
  int faction = -1;      // a Faction value, or ProcMesh::NO_FACTION
  float scale = 1.0f;    // procedural bodies only
  float fit = 2.0f;      // the longest side fit_model sizes the visual to
};

// The visual of the build, named "Model" and marked as a model; not yet fitted (a generator
// waits a frame first).
std::unique_ptr<WorldNode> make_model(const ModelBuild& build);
// Fits a node made by make_model to its build's longest side (a visual without the fitting
// mark, a procedural body, keeps its built size).
void fit(WorldNode* model);
// Marks a plain node as belonging to the scene.
void mark_group(WorldNode* node);
// A marker under parent at pos, turned yaw degrees about +Y when given.
WorldNode* add_marker(WorldNode* parent, const std::string& name, const Vec3& pos,
                      std::optional<float> yaw = std::nullopt);

// The scene file text of root (named root_name, its own name when empty) and the marked
// nodes below it; an error for a node that
// cannot be written (an empty name or one holding "/", a model without a kind).
IoResult<std::string> pack(const WorldNode& root, std::string_view root_name = {});

// Save error codes, printed by the generators as "SAVE ERR %d".
inline constexpr int SAVE_OK = 0;
inline constexpr int SAVE_NO_FOLDER = 1;  // the target's folder is missing or is not a folder
inline constexpr int SAVE_WRITE = 2;      // the atomic write failed
// Makes folder (relative to data_root) with its parents when it does not exist yet.
IoStatus ensure_folder(const std::string& data_root, const std::string& folder);
// Writes text to data_root/path atomically; why gets the reason of a failure.
int save(const std::string& data_root, const std::string& path, std::string_view text,
         std::string* why = nullptr);

// The tree of a scene file, its models built again and fitted; an error names what is wrong
// (not JSON, no root, a node whose parent comes later or not at all, an unknown type).
IoResult<std::unique_ptr<WorldNode>> instance(std::string_view text,
                                              std::string_view source = "scene");
// The same for a file of the packed data ("scenes/dev/dock_layout.json").
IoResult<std::unique_ptr<WorldNode>> instance_file(const PackedFiles& files, std::string_view path);

// The smallest axis-aligned world box holding the eight corners of every mesh's own box
// under node; found tells an empty node apart.
Bounds world_box(WorldNode* node, bool* found = nullptr);

}  // namespace vx::rig
