#pragma once
// ExhaustShot, "scenes/dev/exhaust_shot": a moving exhaust emitter feeding an exhaust field, for
// the core shot tool ("shot frames=60 out=..."): it takes no picture itself and runs until the
// tool or the window ends the run. The emitter crosses the view from left to right at 14 m/s
// ((-18 + 14 x clock, 0, 0), its aft along -X) and every frame emits the puffs a missile emits
// at its default exhaust settings: two short hot jet puffs and three long pale trail puffs.
#include <functional>
#include <vector>

#include "src/dev/dev_scene.h"

namespace vx {

class ExhaustField;

class ExhaustShot : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/exhaust_shot";
  static constexpr float SPEED = 14.0f;         // m/s along +X
  static constexpr float START_X = -18.0f;
  static constexpr float JET_SPEED = 42.0f;
  static constexpr float PUFF_SIZE = 3.8f;
  static constexpr int JET_PUFFS = 2;
  static constexpr int TRAIL_PUFFS = 3;

  struct Puff {
    Vec3 pos{0.0f}, vel{0.0f};
    float life = 0.0f, size = 0.0f, growth = 0.0f;
    Color color{1.0f};
  };
  // A random number in [lo, hi).
  using Draw = std::function<double(double lo, double hi)>;

  ExhaustShot() : DevScene("ExhaustShot") {}
  static void register_scene();

  void build() override;
  void each_frame(double dt) override;

  // Where the emitter stands at clock seconds.
  static Vec3 emitter_at(double clock);
  // One frame's puffs from an emitter at pos, aft along -X: the jet puffs, then the trail.
  static std::vector<Puff> puffs(const Vec3& pos, const Draw& draw);

  // The random source of the puffs; the tree's own unless a test sets one.
  Draw draw;
  double emitter_clock() const { return clock_; }
  ExhaustField* field() const { return field_; }

 private:
  double clock_ = 0.0;
  ExhaustField* field_ = nullptr;
};

}  // namespace vx
