#pragma once
// LightningArc: one short-lived, jagged, camera-facing bolt of plasma lightning with a blue
// flash. The maker adds it at the world origin without rotation (so its local coordinates are
// world coordinates) and then strikes it; it fades over `life` seconds and frees itself.
// LightningStorm fires them between the sections of a breaking capital ship.
//
// The strip faces the camera as it stood at the strike and is not rebuilt when the camera
// moves: the bolt is gone in a sixth of a second.
#include <array>
#include <memory>

#include "engine/render/mesh_node.h"

namespace vx {

class GlslMaterial;
class PointLight;

class LightningArc : public MeshNode {
 public:
  static constexpr int POINTS = 9;  // the two ends and seven jagged joints
  LightningArc() : MeshNode("LightningArc") {}

  float life = 0.16f;  // seconds

  // Builds the bolt from world point a to b: `width` is the strip's half-width, `jag` the
  // largest sideways offset of its middle (less toward the ends). Once per arc.
  void strike(const Vec3& a, const Vec3& b, float width, float jag);

  void on_frame(double dt) override;

  double age() const { return age_; }
  float fade() const;
  const std::array<Vec3, POINTS>& points() const { return points_; }
  Vec3 from() const { return points_.front(); }
  Vec3 to() const { return points_.back(); }
  PointLight* light() const;
  const std::shared_ptr<GlslMaterial>& arc_material() const { return material_; }

 private:
  std::array<Vec3, POINTS> points_{};
  std::shared_ptr<GlslMaterial> material_;
  Weak<PointLight> light_;
  double age_ = 0.0;
};

}  // namespace vx
