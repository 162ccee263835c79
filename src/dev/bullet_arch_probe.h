#pragma once
// BulletArchProbe, the tool "bullet_arch_probe": what moving 1000 projectiles costs when each
// is a detecting volume, a plain 3D node, or a slot of one flat array. Thirty target volumes
// (20 m cubes, detectable, not detecting) stand 200 m ahead; every physics step each object
// moves 2 m towards them and the loop is timed. From step 16 on the loop time and the engine's
// physics time per step (physics_time.h) are summed, and on step 140 it prints, over the 125 sampled steps,
// "BULLET_ARCH mode=<mode> N=1000  move_loop=<us>us/frame (<us>us/obj)
//  TIME_PHYSICS_PROCESS=<ms>ms/frame" (one line) and quits with 0.
//
// User argument "mode=": "area" (the default), "node", anything else the flat array; the line
// echoes it as given.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/world_node.h"
#include "engine/math/math.h"
#include "src/dev/physics_time.h"

namespace vx {

class BulletArchProbe : public WorldNode {
 public:
  static constexpr const char* TOOL = "bullet_arch_probe";
  static constexpr int COUNT = 1000;
  static constexpr int TARGETS = 30;
  static constexpr int FIRST_SAMPLE = 16;
  static constexpr int LAST_STEP = 140;
  static constexpr int SAMPLES = LAST_STEP - FIRST_SAMPLE + 1;  // 125

  enum class Mode { AREA, NODE, ARRAY };
  static Mode mode_of(const std::string& text);
  // The line from the sums over the samples; the mode as it was given.
  static std::string line(const std::string& mode, int count, double loop_us_sum, double phys_ms_sum,
                          int samples);

  BulletArchProbe();

  void on_start() override;
  void on_physics_step(double dt) override;
  void on_frame(double dt) override;

  // For tests: the microsecond clock the loop is timed with (Os::ticks_usec).
  void set_usec_clock(std::function<uint64_t()> clock) { usec_ = std::move(clock); }
  // One step given the engine's physics time of the last frame (ms).
  void step(double phys_ms);

  Mode mode() const { return mode_; }
  int steps() const { return steps_; }
  // Where object i is now, whatever holds it.
  Vec3 position(int i) const;
  WorldNode* holder() const { return root_.get(); }

 private:
  std::function<uint64_t()> usec_;
  dev::PhysicsTime physics_time_;
  Mode mode_ = Mode::AREA;
  std::string mode_text_ = "area";
  Weak<WorldNode> root_;
  std::vector<Weak<WorldNode>> nodes_;  // area and node modes
  std::vector<Vec3> flat_;              // the flat array
  int steps_ = 0;
  double loop_sum_ = 0.0;
  double phys_sum_ = 0.0;
  bool done_ = false;
};

}  // namespace vx
