#pragma once
// CombatDirector: the scene-wide fighter collision pass. It resolves the contacts of every
// small ship of the scene in one batched call per physics step, after the ships, the bolt and
// missile fields and the trail field have moved (physics priority 100), and the ships skip
// their own push against each other (the class-wide native_collision of CombatShip). The call
// goes to the native math extension when it is loaded, else to the same law compiled into the
// game (native/batch_laws.h): both push from the positions after every ship has moved, in the
// same order, so a seed gives the same pushes and rams either way. While the pilots'
// brains_off benchmark switch is on, it separates nothing (the ships' own push is off then
// too).
//
// Collected arrays are reused from step to step: no allocation once warmed up.
#include <memory>
#include <vector>

#include "engine/core/node.h"
#include "engine/math/math.h"
#include "native/batch_laws.h"

namespace vx {

class CombatShip;
class NativeMathApi;

class CombatDirector : public Node {
 public:
  static constexpr float CELL = 64.0f;        // the grid the pass resolves on, m
  static constexpr float RAM_THRESHOLD = 60.0f;  // closing speed that starts to hurt, m/s
  static constexpr float RAM_FACTOR = 0.6f;      // hull per m/s above it

  CombatDirector();
  ~CombatDirector() override;

  void on_attach() override;
  void on_physics_step(double step) override;

  bool has_native() const { return native_ != nullptr; }
  // For tests: a given instance instead of the registered extension (null: none).
  void set_native(std::unique_ptr<NativeMathApi> native);

 private:
  std::unique_ptr<NativeMathApi> native_;
  std::vector<CombatShip*> ships_;
  std::vector<float> pos_, vel_, rad_, out_;
  batch::Scratch scratch_;
};

}  // namespace vx
