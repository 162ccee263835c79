#pragma once
// Binary glTF (.glb) from bytes into a ModelTemplate: the node tree (names, local transforms),
// each mesh's primitives as MeshArrays with a material description, and the embedded textures
// decoded to RGBA8. A template is parsed once and instanced many times; instances share its
// mesh and image data, which never changes after loading.
//
// Only self-contained files load: buffers in the BIN chunk or in data: URIs, images in buffer
// views or data: URIs. A file naming any outside buffer or image is refused, and the parser
// has no way to reach the file system at all. Malformed bytes give an error code and a
// message, never a crash or an exception.
//
// What it does NOT do: skins, animations, morph targets, cameras, lights and optional
// extensions are ignored (a file that requires an extension is refused); it makes no GPU resources (the renderer turns surfaces into meshes) and caches
// nothing (the model loader service keeps templates per model key).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/image.h"
#include "engine/math/math.h"
#include "engine/math/mesh_arrays.h"

namespace vx {

class WorldNode;

// glTF's metallic-roughness material. Texture fields index ModelTemplate::textures, -1 = none;
// factors multiply the textures, as in glTF.
struct ModelMaterial {
  std::string name;
  Color base_color{1.0f};  // linear RGBA
  float metallic = 1.0f;
  float roughness = 1.0f;
  Vec3 emissive{0.0f};  // linear RGB
  int base_color_texture = -1;
  int metallic_roughness_texture = -1;  // roughness in G, metallic in B
  int normal_texture = -1;
  float normal_scale = 1.0f;
  int occlusion_texture = -1;
  int emissive_texture = -1;
};

// One primitive of a mesh.
struct ModelSurface {
  std::shared_ptr<const MeshArrays> arrays;
  int material = -1;  // index into ModelTemplate::materials; -1 = the renderer's default
};

struct ModelMesh {
  std::string name;
  std::vector<ModelSurface> surfaces;
};

struct ModelNode {
  std::string name;     // the file's name; else the mesh's; else "Node<index>"
  Transform transform;  // relative to the parent node (the root for top-level nodes)
  int mesh = -1;        // index into ModelTemplate::meshes, -1 = none
  std::vector<int> children;  // indices into ModelTemplate::nodes
};

class ModelTemplate {
 public:
  std::string name = "Model";  // the scene's name when it has one
  std::vector<ModelNode> nodes;
  std::vector<int> roots;  // top-level nodes of the scene, in order
  std::vector<ModelMesh> meshes;
  std::vector<ModelMaterial> materials;
  // Per glTF texture, its decoded image; null for a texture without a source image.
  std::vector<std::shared_ptr<const Image>> textures;

  // Makes the node for nodes[index]; return null for a plain WorldNode. The renderer passes
  // one that makes mesh nodes around the shared surfaces.
  using NodeMaker = std::function<std::unique_ptr<WorldNode>(const ModelTemplate&, int index)>;

  // A new tree, in no scene: a WorldNode named `name` holding the top-level nodes, each with
  // its name and transform set. The caller owns it. Bad indices in a hand-made template are
  // skipped, never followed.
  std::unique_ptr<WorldNode> instantiate(const NodeMaker& make = nullptr) const;
};

enum class GltfError : int {
  OK = 0,
  NO_BYTES = 1,
  TOO_LARGE = 2,          // over 4 GiB, more vertices or indices than a model may have, or
                          // more mesh data than a file of its size may allocate
  NOT_GLB = 3,            // header or chunks are not those of a binary glTF
  PARSE_FAILED = 4,       // the JSON or a buffer in it could not be read
  OUTSIDE_REFERENCE = 5,  // names a buffer or image outside the bytes
  BAD_IMAGE = 6,          // an embedded image did not decode
  BAD_SCENE = 7,          // no scene, or a node tree that is not a tree
  BAD_MESH = 8,           // an accessor, index or material out of its bounds, a component type
                          // glTF does not allow, or vertex data that is not finite
  INTERNAL = 9,           // an exception from the parser, caught
  UNSUPPORTED_EXTENSION = 10,  // names an extension in extensionsRequired (none is supported)
};

struct GltfResult {
  std::shared_ptr<const ModelTemplate> model;  // null on failure
  GltfError error = GltfError::OK;
  std::string message;  // what failed, empty on success
  std::string warnings;  // the parser's warnings (unknown extensions and the like)
  // Milliseconds spent reading the file (JSON, buffers, image decoding), building the node
  // tree, and packing meshes, materials and textures into the template.
  double parse_ms = 0.0;
  double tree_ms = 0.0;
  double pack_ms = 0.0;

  bool ok() const { return model != nullptr; }
  int error_code() const { return int(error); }
  double total_ms() const { return parse_ms + tree_ms + pack_ms; }
};

GltfResult load_glb(const uint8_t* data, size_t size);
inline GltfResult load_glb(const std::vector<uint8_t>& bytes) { return load_glb(bytes.data(), bytes.size()); }

}  // namespace vx
