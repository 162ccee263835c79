/*
 * Sets off one explosion through the event bus in the scene ExploShot prepares, then photographs
 * it; build only queues these steps, in the order they run.
 */
#include "src/dev/fx_shot.h"

#include "engine/core/scene_tree.h"
#include "src/core/event_bus.h"
#include "src/dev/explo_shot.h"
#include "src/dev/move_test.h"

namespace vx {

void FxShot::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<FxShot>(); });
}

void FxShot::build() {
  ExploShot::prepare(*this, Vec3(0.0f, 4.0f, 60.0f));

  const float scale = float(args().number("scale=", DEFAULT_SCALE));
  const std::optional<std::string> out = args().value("out=");
  const std::string prefix = out ? *out : dev::capture_file(*this, DEFAULT_NAME);
  wait_frames(8);
  // Without an event bus nothing is emitted, and the picture series still follows.
  then([this, scale] {
    if (EventBus* bus = svc<EventBus>()) bus->explosion.emit(Vec3(0.0f), scale, DIRECTION, Vec3(0.0f));
  });
  start_clock();
  series(prefix, MARKS, "FX_SHOT");
  finish("FX_SHOT DONE");
}

}  // namespace vx
