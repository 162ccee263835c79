#pragma once
// Planet: the mesh node of every planet the planet builder makes (SpaceScene::add_planet,
// add_backdrop_planet). It spins on the physics step about its axis, tells its shader how close
// the camera is ("approach", the factor the relief grows with, as SpaceScene::approach_at has
// it for the ground under ships), and swaps to a finer sphere when the camera comes near so the
// drawn relief is fine enough to stand on. A backdrop planet (follow_dir non-zero) keeps a fixed
// offset from the camera instead and does nothing more.
//
// The high mesh is made once, the first time it is needed: most planets are only ever seen
// from afar, and the largest sphere takes long to build (bench/planet_bench.cpp).
#include <memory>

#include "engine/math/math.h"
#include "engine/render/mesh_node.h"

namespace vx {

class GlslMaterial;

class Planet : public MeshNode {
 public:
  static constexpr float DEFAULT_SPIN = 0.012f;  // rad/s, unless the builder sets it
  // Level of detail by the approach: the high mesh above HIGH_FROM, the low one below LOW_BELOW;
  // between the two the shown mesh stays, so a camera hovering at the edge does not flicker.
  static constexpr float HIGH_FROM = 0.06f;
  static constexpr float LOW_BELOW = 0.02f;
  static constexpr int TOUCH_SEGMENTS = 200;
  static constexpr int TOUCH_RINGS = 120;
  // After the camera has been placed for the frame (and before the sky's late step).
  static constexpr int FRAME_PRIORITY = 880;

  explicit Planet(std::string name = "Planet");

  float spin = DEFAULT_SPIN;
  // The spin axis in the frame of the planet's parent; the zone record copies it.
  Vec3 _axis = normalized(Vec3(0.12f, 1.0f, 0.0f));
  // A backdrop: a non-zero direction; it stays at camera + follow_dir x follow_dist.
  Vec3 follow_dir{0.0f};
  float follow_dist = 0.0f;
  // Sea level and the zone's top, metres; 0 on a backdrop (no approach, no detail swap).
  float surface_radius = 0.0f;
  float atmo_top_radius = 0.0f;
  float relief = 0.03f;  // as a fraction of the radius

  // The sphere shown from afar and the material both meshes draw with (its "approach" is set
  // every frame).
  void set_low_mesh(std::shared_ptr<Mesh> mesh, std::shared_ptr<GlslMaterial> material);
  const std::shared_ptr<GlslMaterial>& material() const { return material_; }
  const std::shared_ptr<Mesh>& low_mesh() const { return low_; }
  const std::shared_ptr<Mesh>& high_mesh() const { return high_; }  // null until needed
  bool is_high_shown() const { return high_shown_; }

  struct MeshSize {
    int segments = 0;
    int rings = 0;
  };
  // The high sphere's size: finer for more relief in metres, 240 to 1100 segments and 0.53 as
  // many rings; TOUCH_SEGMENTS x TOUCH_RINGS in touch mode.
  static MeshSize high_mesh_size(float relief, float radius, bool touch);
  // The approach of a camera at distance d: 1 below 1.12 x sea level, 0 at the top.
  float approach_for(float d) const;
  // The detail swap for an approach (builds the high mesh on first need).
  void update_detail(float approach);
  // The last approach given to the shader.
  float approach() const { return approach_; }

  void on_physics_step(double dt) override;
  void on_frame(double dt) override;

 private:
  std::shared_ptr<GlslMaterial> material_;
  std::shared_ptr<Mesh> low_, high_;
  bool high_shown_ = false;
  float approach_ = 0.0f;
};

}  // namespace vx
