#pragma once
// BeamVisual: what a beam bank asks of the drawn beam of one shot. The weapon banks make one
// node per shot through WeaponSystem::beam_maker, add it to the current scene and talk to it
// only through this interface; the bank treats the node's disappearance as the end of the shot.
//
// PlainBeam is the beam used while no maker is set (headless runs, tools, tests): it draws
// nothing, keeps what it was told, and frees itself when stopped.
// Main thread only.
#include <string>

#include "engine/core/world_node.h"
#include "engine/math/math.h"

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

class PlainBeam : public WorldNode, public BeamVisual {
 public:
  PlainBeam(const Color& color, float width, bool slim)
      : WorldNode("Beam"), color(color), width(width), slim(slim) {}

  void set_intensity(float i) override { intensity = i; }
  void aim(const Vec3& f, const Vec3& t) override {
    from = f;
    to = t;
    ++aims;
  }
  void fire_pulse() override { ++pulses; }
  void stop() override {
    stopped = true;
    free_later();
  }

  Color color;
  float width;
  bool slim;
  float intensity = 0.0f;
  Vec3 from{0.0f}, to{0.0f};
  int aims = 0, pulses = 0;
  bool stopped = false;
};

}  // namespace vx
