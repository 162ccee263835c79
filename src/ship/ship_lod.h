#pragma once
// ShipLOD: the two-tier model holder, the visual of every ship, structure and turret that has
// a low-tier model file. It always holds the low tier ("skeleton"); when the ship grows large
// on screen (or, in distance mode, a turret comes near) it asks the ModelLoader for the medium
// tier, adds it when it arrives and shows it instead, with hysteresis on the way back. Exactly
// one tier is visible. It decides at most every CHECK_PERIOD seconds, from a random start so
// that holders made together check in different frames.
//
// A medium model that arrives empty (no mesh with a surface) counts as a failed load: the
// holder keeps the low tier, logs once and asks no more (asking again would only instance the
// same empty template, log and free it every check, all run long).
//
// Node metadata "pin_skel" on the holder (developer capture scenes) shows only the low tier.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world_node.h"
#include "engine/math/math.h"

namespace vx {

class Camera;

class ShipLOD : public WorldNode {
 public:
  static constexpr float NEAR = 0.05f;  // fraction of the view: above it the medium is wanted
  static constexpr float FAR = 0.04f;   // ... given up only below it
  static constexpr float PX_NEAR = 120.0f;  // pixels of the larger projected side
  static constexpr float PX_FAR = 90.0f;
  static constexpr float CHECK_PERIOD = 0.15f;

  explicit ShipLOD(std::string name = "Visual");

  // Once, before the holder enters a scene: adds skel as a child and shows it, runs the
  // degenerate-model test on it and, for a bad low tier with a key, asks for the medium now.
  void setup(std::unique_ptr<WorldNode> skel, const std::string& key, float yaw = 180.0f);
  // Distance tiers: wanted below near metres, given up beyond far.
  void set_lod_distance(float near, float far);

  struct Metrics {
    float fraction = 0.0f;
    float pixels = 0.0f;
  };
  // The projected bounds' larger share of the view and larger side in pixels.
  Metrics _screen_metrics(const Camera& cam);

  // One decision (the frame step calls it with the frame time).
  void check(float dt);

  WorldNode* skeleton() const { return skeleton_.get(); }
  WorldNode* medium() const { return medium_.get(); }
  const std::string& key() const { return key_; }
  bool skel_bad() const { return skel_bad_; }
  bool requested() const { return requested_; }
  bool _med_on = false;

  void on_frame(double dt) override { check(float(dt)); }
  void on_attach() override;

 private:
  void request();
  void arrive(std::unique_ptr<WorldNode> model);
  void show_tiers();
  void log(const std::string& line);

  Weak<WorldNode> skeleton_, medium_;
  std::string key_;
  float yaw_ = 180.0f;
  bool dist_mode_ = false;
  float near_ = 0.0f, far_ = 0.0f;
  bool requested_ = false;
  bool med_has_geo_ = false;
  bool skel_bad_ = false;
  float ratio_ = -1.0f;
  bool logged_show_ = false;
  bool have_bounds_ = false;
  Bounds bounds_;
  float timer_ = 0.0f;
  std::vector<std::string> pending_log_;
};

}  // namespace vx
