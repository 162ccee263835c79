#pragma once
// SkelArea, "scenes/dev/skel_area": the area ratio that marks a low-detail model as
// degenerate. For each of four model keys it reads `models/<key>_skel.glb` of the packed data
// ("<key> MISSING" when there is none) and prints
// "<key>: tris=%d area=%.1f boxface=%.1f ratio=%.4f bbox=<size>": the summed area of every
// triangle of every mesh over the largest face of the meshes' merged bounds (each mesh in its
// own space; -1 when that face is 0). Below 0.5 the model counts as degenerate. The run ends
// with 0 after the fourth key.
#include <string>
#include <vector>

#include "src/dev/dev_scene.h"

namespace vx {

class Mesh;

class SkelArea : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/skel_area";
  static inline const std::vector<std::string> KEYS = {"corvane_bomber", "terran_bomber",
                                                       "corvane_interceptor", "corvane_fighter"};

  struct Measure {
    int tris = 0;
    double area = 0.0;
    double boxface = 0.0;
    double ratio = -1.0;
    Vec3 bbox{0.0f};
  };
  // Over every mesh under root.
  static Measure measure(Node& root);
  static void add_mesh(const Mesh& mesh, Measure& m, Bounds& merged, bool& any);
  static std::string line(const std::string& key, const Measure& m);

  SkelArea() : DevScene("SkelArea") {}
  static void register_scene();
  void build() override;
};

}  // namespace vx
