#pragma once
// BeamVisual: what a beam bank asks of the drawn beam of one shot. The weapon banks make one
// node per shot, add it to the current scene and talk to it only through this interface; the
// bank treats the node's disappearance as the end of the shot.
//
// ShotBeam is the game's own: the slim laser beam (src/effects/laser_beam.h) answering these
// calls. WeaponSystem::beam_maker may give another (tests give a recording one).
// Main thread only.
#include "engine/math/math.h"
#include "src/effects/laser_beam.h"

namespace vx {

class BeamVisual {
 public:
  virtual ~BeamVisual() = default;
  // Brightness of the beam: 0.25 is the warm glow, 1 the full-power spike.
  virtual void set_intensity(float intensity) = 0;
  // The beam runs from `from` to `to` (world points) this frame.
  virtual void aim(const Vec3& from, const Vec3& to) = 0;
  // The crack of the spike: a bright pulse along the beam.
  virtual void fire_pulse() = 0;
  // The shot is over: fade out and free itself.
  virtual void stop() = 0;
};

class ShotBeam : public LaserBeam, public BeamVisual {
 public:
  ShotBeam(const Color& color, float width, bool slim) { setup(color, width, slim); }
  void set_intensity(float i) override { intensity = i; }
  void aim(const Vec3& from, const Vec3& to) override { LaserBeam::aim(from, to); }
  void fire_pulse() override { LaserBeam::fire_pulse(); }
  void stop() override { LaserBeam::stop(); }
};

}  // namespace vx
