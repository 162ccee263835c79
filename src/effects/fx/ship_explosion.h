#pragma once
// ShipExplosion: the layered cinematic explosion of a destroyed ship. Light flashes, a glare
// and god rays, a heat shimmer, a sequence of shader fireballs, a shock ring, smoke or fire
// clouds, sprays of molten droplets, sparks, embers and ash, plasma balls and molten jets, all
// scaled by the ship's size (`blast_scale`, S) and violence (`intensity`, I), tinted by a
// palette, thinned with distance (`detail`) and stretched in time with size.
//
// Set the fields, add it to the scene, then place it: everything is decided when it enters the
// tree (the delayed fireballs and plasma balls only wait on their timers). It drifts with the
// wreck and frees itself after 11 x D seconds; shader elements free themselves when their
// animation ends, particles end with the node.
#include <memory>
#include <optional>

#include "engine/core/world_node.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "src/effects/fx/fx.h"

namespace vx {

class ShipExplosion : public WorldNode {
 public:
  // What the entry decided, for the effects' callers and tests: element counts and the particle
  // amounts asked of Fx::burst (before its own touch and low-end factor).
  struct Plan {
    bool heat_wave = false;
    int fireballs = 0;  // the first at once, the rest delayed
    int plasma = 0;     // delayed
    enum class Cloud { NONE, SMOKE, FIRE } cloud = Cloud::NONE;
    int smoke_puffs = 0;
    int jets = 0;
    int droplets = 0, sparks = 0, fire_elements = 0, embers = 0, ash = 0;
  };

  ShipExplosion() : WorldNode("ShipExplosion") {}

  Vec3 base_velocity{0.0f};         // of the dying ship; the explosion drifts at 0.4 of it
  std::optional<FxPalette> palette;  // none: pick_palette() at entry
  float intensity = 1.0f;           // violence: counts, speeds and jets grow with it
  Vec3 ring_normal{0.0f};           // of the shock ring's plane; zero: a random orientation
  float blast_scale = 1.0f;         // size: every length and the duration grow with it
  float detail = 1.0f;              // share of particles and pieces, 0 to 1

  // Orange (62 %), blue (25 %) or green (13 %), from one uniform draw.
  static FxPalette pick_palette();
  static FxPalette palette_for(double r);
  // The shared fireball sphere (radius 1, 48 x 32), also used by blasts and the plasma core.
  static std::shared_ptr<Mesh> fireball_mesh();

  // Derived at entry: P = 1 / sqrt(clamp(detail, 0.05, 1)) (fewer particles drawn larger), D =
  // clamp(S^1.7, 0.16, 2.2), and a layer's count C(x) = max(1, x x detail rounded).
  float size_factor() const { return P_; }
  float duration_factor() const { return D_; }
  int count(double x) const;
  const Plan& plan() const { return plan_; }

  void on_attach() override;
  void on_frame(double dt) override;

 private:
  void fireball(const Vec3& offset, float size, float energy, float life);
  void smoke_cloud(float k, float f);
  void grow(WorldNode* node, float from, float to, double seconds, Trans trans,
            const std::shared_ptr<GlslMaterial>& progress_of);

  float P_ = 1.0f, D_ = 1.0f;
  Plan plan_;
  bool entered_ = false;
};

}  // namespace vx
