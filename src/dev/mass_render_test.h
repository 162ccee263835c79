#pragma once
// MassRenderTest, "scenes/dev/mass_render_test": the render ceiling test. 100 identical bodies
// drift and spin inside a wrap-around box, all drawn by one instanced mesh whose instance
// transforms are the only thing written each frame. It runs until closed.
#include <vector>

#include "engine/math/math.h"
#include "src/dev/dev_scene.h"

namespace vx {

class InstancedMesh;

class MassRenderTest : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/mass_render_test";
  static constexpr int COUNT = 100;
  static constexpr float BOX = 280.0f;  // half-width of the box in x and z, m

  MassRenderTest() : DevScene("MassRenderTest") {}
  static void register_scene();

  void build() override;
  void each_frame(double dt) override;

  // One body's move over dt: x and z wrap to the opposite face, y never does.
  static Vec3 advance(Vec3 pos, const Vec3& vel, float dt);

  InstancedMesh* bodies() const { return mesh_; }
  const std::vector<Vec3>& positions() const { return pos_; }
  std::vector<Vec3>& velocities() { return vel_; }

 private:
  void place(int i);
  InstancedMesh* mesh_ = nullptr;
  std::vector<Vec3> pos_, vel_;
  std::vector<float> spin_;
  double elapsed_ = 0.0;
};

}  // namespace vx
