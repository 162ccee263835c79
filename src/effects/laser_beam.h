#pragma once
// LaserBeam: the visible body of a continuous beam between two world points, re-aimed by its
// owner every frame. It deals no damage: its owners do.
//
// Two forms, chosen at setup:
// - slim (fighter beam weapons): one camera-facing ribbon with one travelling flash
//   (fire_pulse), RPULSE_DUR seconds from muzzle to target;
// - full (capital beam turrets): a soft glow cylinder around a white-hot core, along which a
//   pulse leaves the muzzle every PULSE_INTERVAL seconds, takes PULSE_TRAVERSE seconds to
//   reach the target and ends there in an impact burst (at most 3 of the 4 pooled pulse
//   cylinders fly at once).
// Both have a glow at each end, two star flares at the muzzle and, except on the low-end
// renderer, a light at each end. Ends and flares stay hidden until the first aim.
//
// The owner adds the beam to the current scene at the origin (every part is placed in world
// coordinates), calls setup once, aims it every frame, drives `intensity` (width and
// brightness follow it, read at each aim) and ends it with stop(), which shrinks it away over
// STOP_TIME seconds and frees it.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/world_node.h"
#include "engine/math/math.h"

namespace vx {

class GlslMaterial;
class Mesh;
class MeshNode;
class PointLight;
class SurfaceMaterial;
class Texture;

class LaserBeam : public WorldNode {
 public:
  static constexpr double RPULSE_DUR = 0.285;
  static constexpr double PULSE_INTERVAL = 0.5;
  static constexpr double PULSE_TRAVERSE = 1.25;
  static constexpr int PULSE_POOL = 4;
  static constexpr double STOP_TIME = 0.25;
  static constexpr float MIN_LENGTH = 0.01f;  // metres; shorter aims place nothing
  static constexpr float CULL_MARGIN = 3000.0f;
  static constexpr int FLARE_SIZE = 128;

  LaserBeam() : WorldNode("LaserBeam") {}

  float intensity = 1.0f;  // read clamped to 0..1 at each aim

  // Builds the parts of the chosen form. Once, before or right after the beam is added.
  void setup(const Color& color, float width = 2.0f, bool slim = false);
  // Places the beam from `from` to `to` (world). Points under MIN_LENGTH apart (or a beam
  // whose core is gone) place nothing; the end points are still stored.
  void aim(const Vec3& from, const Vec3& to);
  // Starts the slim flash from the muzzle (again, when one runs); the full form ignores it.
  void fire_pulse();
  // Ends the beam: hides ends, flares and lights, shrinks the core, the glow and the flying
  // pulses across over STOP_TIME seconds, then frees the beam.
  void stop();

  void on_frame(double dt) override;

  // The shared star flare: FLARE_SIZE x FLARE_SIZE grey-with-alpha pixels, a bright centre
  // and 12 rays (every third a long thin one). Built on the first call, kept for the run.
  static std::shared_ptr<Texture> flare_tex();

  // Where a full beam's pulses end. Set by whoever draws the impact bursts (the effects
  // service's beam_impact_burst); null: the pulses end without one.
  static inline std::function<void(LaserBeam& beam, const Vec3& at, const Color& color)>
      impact_burst;

  // --- state, for the tests and the owners ---
  bool is_slim() const { return slim_; }
  bool is_stopping() const { return stopping_; }
  const Color& color() const { return color_; }
  float base_width() const { return width_; }
  float effective_width() const { return w_; }
  Vec3 from() const { return from_; }
  Vec3 to() const { return to_; }
  Vec3 side() const { return side_; }
  double flash_time() const { return flash_t_; }  // -1 when no flash runs
  // Pulse length for a beam of length L metres: L x 0.13 within 8 to 46.
  static float pulse_length(float beam_length);

  struct Pulse {
    int index = 0;
    double phase = 0.0;  // 0 at the muzzle, 1 at the target
  };
  const std::vector<Pulse>& active_pulses() const { return active_; }
  const std::vector<int>& free_pulses() const { return free_; }

  MeshNode* core() const;
  MeshNode* glow() const;
  MeshNode* ribbon() const;  // the slim form's core
  MeshNode* pulse_node(int i) const;
  MeshNode* muzzle_glow() const;
  MeshNode* hit_glow() const;
  MeshNode* flare(int i) const;  // 0: the large one, 1: the small one
  PointLight* muzzle_light() const;
  PointLight* hit_light() const;

 private:
  static std::shared_ptr<Mesh> cylinder_mesh();
  std::shared_ptr<GlslMaterial> beam_material(float brightness, float edge_soft, float white_hot,
                                              float spiral, float flow, float end_soft,
                                              float axis_fade) const;
  MeshNode* make_part(const char* name, std::shared_ptr<Mesh> mesh,
                      std::shared_ptr<GlslMaterial> mat);
  MeshNode* make_billboard(const char* name, float side, std::shared_ptr<SurfaceMaterial> mat);
  void step_full(double dt);

  Color color_{1.0f};
  float width_ = 2.0f;
  bool slim_ = false;
  bool built_ = false;
  bool stopping_ = false;
  float w_ = 0.0f;
  Vec3 from_{0.0f}, to_{0.0f};
  Vec3 side_{1.0f, 0.0f, 0.0f};
  Mat3 frame_{1.0f};  // the beam's frame: Y along it (full form)
  double flash_t_ = -1.0;
  double next_pulse_ = 0.0;
  std::vector<Pulse> active_;
  std::vector<int> free_;

  Weak<MeshNode> core_, glow_, muzzle_glow_, hit_glow_, flares_[2];
  Weak<PointLight> muzzle_light_, hit_light_;
  std::vector<Weak<MeshNode>> pulses_;
  std::shared_ptr<GlslMaterial> core_mat_, glow_mat_;
  std::vector<std::shared_ptr<GlslMaterial>> pulse_mats_;
};

}  // namespace vx
