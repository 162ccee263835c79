#pragma once
// ScanSystem: cargo scanning by the player's ship, its child node "ScanSystem".
//
// Holding a scannable target in the reticle within RANGE fills `progress` over the target's
// scan time (never under 0.5 s) while a glowing overlay (shaders/scan) covers it; at 1 the
// target is marked scanned, a radio line gives its pilot and cargo and `scan_complete` tells
// the mission. A frame out of the reticle starts again from 0; switching straight to another
// scannable target in the reticle keeps the progress and moves the overlay.
//
// In the reticle: with a current camera, the controls present, a non-touch device, absolute
// aim on and the target in front of the camera, within RETICLE_PX of the aim cursor; else
// inside the nose cone.
#include <memory>
#include <vector>

#include "engine/core/node.h"
#include "engine/math/math.h"

namespace vx {

class CombatShip;
class GlslMaterial;
class GeometryNode;
class TargetManager;

class ScanSystem : public Node {
 public:
  static constexpr float RANGE = 150.0f;       // metres
  static constexpr float RETICLE_PX = 80.0f;   // pixels
  static constexpr float NOSE_CONE = 0.95f;    // cosine
  static constexpr float MIN_SCAN_TIME = 0.5f;  // seconds
  static constexpr float TICK_INTERVAL = 0.12f;
  static constexpr Color SCAN_COLOR{0.35f, 1.0f, 0.75f, 1.0f};
  static constexpr Color RADIO_COLOR{0.4f, 0.85f, 1.0f, 1.0f};
  // Scannable ships linked by gaps under this (metres, through chains: link_groups) are one
  // place to scan: the flight HUD marks each such cluster once, and scan objectives count them.
  static constexpr float CLUSTER_LINK = 250.0f;

  ScanSystem();
  ~ScanSystem() override;

  float progress = 0.0f;  // 0..1, the current target's scan

  void on_attach() override;
  void on_frame(double dt) override;

  // The ship carrying the overlay now, or null.
  CombatShip* scanned_object() const { return scanned_.get(); }
  // The material laid over the target (its parameters are set each frame); null without the
  // shader file.
  const std::shared_ptr<GlslMaterial>& scan_material() const { return material_; }
  bool held_in_reticle(const CombatShip& ship, const CombatShip& target) const;

 private:
  void apply_overlay(CombatShip* target);
  void remove_overlay();
  void complete(CombatShip* target);

  Weak<CombatShip> ship_;
  Weak<TargetManager> tm_;
  float tick_t_ = 0.0f;
  std::shared_ptr<GlslMaterial> material_;
  std::vector<Weak<GeometryNode>> overlaid_;
  Weak<CombatShip> scanned_;
};

}  // namespace vx
