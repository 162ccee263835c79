#pragma once
// AtmoClouds: a field of billboard cloud puffs around the camera inside an atmosphere. The
// puffs sit in a box of BOX metres that wraps around the camera and drifts with the wind, so a
// fixed set of puffs looks like endless weather; they fade in with the haze (none outside a
// zone, on the night side or in thin air), fade out near the camera and the box's edge, and
// vanish into the ground. The mission runner adds one to missions without a tunnel; it does
// not steer anything, it only shows.
//
// Each puff is its own node with its own material, since each has its own tint and alpha; the
// per-puff data sits in parallel arrays beside them.
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/render/mesh_node.h"

namespace vx {

class SurfaceMaterial;
class Texture;

class AtmoClouds : public WorldNode {
 public:
  static constexpr float BOX = 720.0f;
  static inline const Vec3 WIND{8.0f, 0.0f, 5.0f};  // m/s
  static constexpr int PUFFS = 110;
  static constexpr int TOUCH_PUFFS = 55;
  static constexpr float HAZE_MIN = 0.04f;       // below this no puff shows
  static constexpr float FADE_DISTANCE = 90.0f;  // soft edge against geometry
  static constexpr float Y_FRACTION = 0.32f;     // the box is flatter than wide
  static constexpr int FRAME_PRIORITY = 890;

  explicit AtmoClouds(std::string name = "AtmoClouds");

  // The shared cloud texture: 128 x 128, six soft lobes.
  static std::shared_ptr<Texture> make_texture();
  // Its alpha at uv in -1..1 (the texture samples this).
  static float cloud_alpha(Vec2 uv);

  // One step for a camera at cp over dt seconds (on_frame calls it with the view's camera).
  void update_for(const Vec3& cp, float dt);
  // off wrapped into [-BOX/2, BOX/2) on x and z and [-0.32 BOX, 0.32 BOX) on y.
  static Vec3 wrap_offset(Vec3 off);
  // A puff's fade for its distance d from the camera (near and far together).
  static float distance_fade(float d);

  int puff_count() const { return int(nodes_.size()); }
  MeshNode* puff(int i) const { return nodes_[size_t(i)].get(); }
  float puff_scale(int i) const { return scale_[size_t(i)]; }
  float puff_alpha(int i) const { return alpha_[size_t(i)]; }  // its base alpha
  const Vec3& drift() const { return drift_; }
  // The alpha the last step gave puff i (0 when hidden).
  float shown_alpha(int i) const { return shown_[size_t(i)]; }

  void on_start() override;
  void on_frame(double dt) override;

 private:
  void make_puffs();
  std::vector<Weak<MeshNode>> nodes_;
  std::vector<std::shared_ptr<SurfaceMaterial>> mats_;
  std::vector<Vec3> base_;
  std::vector<float> scale_, alpha_, shown_;
  Vec3 drift_{0.0f};
};

}  // namespace vx
