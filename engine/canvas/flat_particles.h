#pragma once
// FlatParticles: a small 2D particle emitter drawn on the canvas, for soft screen dressing such
// as dust drifting over a picture. A fixed number of particles, each living `lifetime` seconds
// and born again at a random point of the emission rectangle when it dies; births are spread
// evenly over one lifetime, so the count on screen stays steady. Each particle starts in a
// random direction at a random speed within the range and is pulled by a constant gravity.
//
// Pre-run: restart() (and entering a tree the first time) steps the emitter `prerun` seconds
// at once, so the screen opens with the particles already spread out rather than all being
// born together.
//
// Positions are the item's own pixels (y down); sizes are radii in pixels; gravity in pixels
// per second squared (negative y pulls upwards). The random stream is seeded by `seed`, so a
// run is repeatable. What it does not do: collide, fade over a particle's life, or emit bursts.
#include <cstdint>
#include <vector>

#include "engine/canvas/canvas_node.h"
#include "engine/core/rng.h"

namespace vx {

struct FlatParticleSettings {
  int count = 16;
  double lifetime = 1.0;  // seconds
  double prerun = 0.0;    // seconds stepped before the first frame
  Vec2 area_position{0.0f};  // emission rectangle, item coordinates
  Vec2 area_size{0.0f};
  Vec2 gravity{0.0f};  // px/s^2
  float speed_min = 0.0f, speed_max = 0.0f;  // px/s
  float size_min = 1.0f, size_max = 1.0f;    // radius, px
  Color color{1.0f};
  uint64_t seed = 1;
};

class FlatParticles : public CanvasNode {
 public:
  // The step the pre-run is cut into (seconds).
  static constexpr double PRERUN_STEP = 1.0 / 30.0;

  struct Particle {
    Vec2 position{0.0f};
    Vec2 velocity{0.0f};
    float size = 0.0f;
    double age = 0.0;
    bool alive = false;  // false until its first birth
  };

  explicit FlatParticles(FlatParticleSettings settings = {}, std::string name = "FlatParticles");

  const FlatParticleSettings& settings() const { return settings_; }
  // New settings take effect for particles born from now on.
  void set_settings(const FlatParticleSettings& settings);
  // Moves the emission rectangle (a screen that resizes); living particles stay where they are.
  void set_area(Vec2 position, Vec2 size);

  // Every particle unborn again, the clock at 0, the random stream reseeded, then the pre-run.
  void restart();
  // Moves the emitter on by dt seconds (what on_frame does).
  void advance(double dt);

  const std::vector<Particle>& particles() const { return particles_; }
  int alive_count() const;
  double elapsed() const { return elapsed_; }

  void on_attach() override;
  void on_frame(double dt) override { advance(dt); }
  void draw(Canvas& canvas) override;

 private:
  void birth(Particle& p);
  void step(double dt);

  FlatParticleSettings settings_;
  std::vector<Particle> particles_;
  Rng rng_;
  double elapsed_ = 0.0;
  bool started_ = false;
};

}  // namespace vx
