#pragma once
// TrailField: the engine ribbons of every ship in the scene as one mesh, rebuilt each physics
// step by one call to the native math extension instead of one mesh per nozzle per ship.
//
// The field stays idle unless it is handed a NativeMath instance (set_native) before it enters
// the scene: rebuilding every ribbon every step costs about 1.5 times what the ships spend
// drawing their own (they redraw other ships' ribbons 20 times a second, and only near the
// player), so the scene keeps the ships' own ribbons even when the library is loaded.
//
// Handed an instance, it claims CombatShip::switches.trail_field on entering the scene, so
// ships built afterwards only record their ribbon points, and gives it back on leaving if it
// still holds it. It runs at physics priority 90: after the ships have appended this step's
// points, before the fighter collision pass. No camera: the last mesh stays. Scratch arrays
// are reused between steps.
#include <memory>
#include <vector>

#include "engine/core/node.h"

namespace vx {

class GlslMaterial;
class MeshNode;
class NativeMathApi;

class TrailField : public Node {
 public:
  TrailField();
  ~TrailField() override;

  void on_attach() override;
  void on_detach() override;
  void on_physics_step(double step) override;

  bool has_native() const { return native_ != nullptr; }
  // The instance the field builds with (null: none, the field stays idle). Call before the
  // field enters the scene.
  void set_native(std::unique_ptr<NativeMathApi> native);
  // The world-space mesh holder (null without the extension).
  MeshNode* mesh_node() const { return node_; }
  // Vertices of the mesh now (0 when it is empty).
  int vertex_count() const;

 private:
  void clear_mesh();

  std::unique_ptr<NativeMathApi> native_;
  MeshNode* node_ = nullptr;
  std::shared_ptr<GlslMaterial> material_;
  std::vector<float> points_, widths_, ab_, seeds_, tints_;
  std::vector<int> counts_;
  std::vector<float> out_pos_, out_uv_, out_col_, out_uv2_;
};

}  // namespace vx
