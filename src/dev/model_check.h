#pragma once
// ModelCheck, "scenes/dev/model_check": the seven structure kinds built as the game builds
// them, 24 m apart in a row, each fitted to 16 m when it is a model (procedural bodies carry
// no fit length and keep their built size), in a 1820 x 720 window. One line per kind,
// "MODELCHK <kind> root=<the root's node type> meshes=<mesh instances>", the picture
// model_check.png in the developer capture folder, then "MODELCHK done".
#include <string>
#include <vector>

#include "src/dev/dev_scene.h"

namespace vx {

class ModelCheck : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/model_check";
  static constexpr const char* PICTURE = "model_check.png";
  static inline const std::vector<std::string> KINDS = {"hangar",   "factory",     "defturret", "powergen",
                                                        "radar",    "drumstation", "shipyard"};
  static constexpr float SPACING = 24.0f;
  static constexpr float FIT = 16.0f;
  static inline const IVec2 WINDOW{1820, 720};

  // Mesh nodes that hold a mesh, under root and root itself.
  static int mesh_count(Node* root);
  static std::string kind_line(const std::string& kind, const Node& root, int meshes);

  ModelCheck() : DevScene("ModelCheck") {}
  static void register_scene();
  void build() override;
};

}  // namespace vx
