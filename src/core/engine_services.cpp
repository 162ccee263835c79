#include "src/core/engine_services.h"

#include "engine/audio/audio_device.h"
#include "engine/input/input_state.h"
#include "engine/platform/perf_counters.h"
#include "engine/platform/platform.h"
#include "engine/ui/ui_stage.h"
#include "engine/xr/fake_xr_runtime.h"
#include "engine/xr/openxr_runtime.h"
#include "engine/xr/xr_runtimes.h"

namespace vx {

void provide_engine_services(SceneTree& tree, const EngineOptions& options) {
  ServiceTable& t = tree.services();
  t.provide(tree, std::make_unique<Platform>());
  t.provide(tree, std::make_unique<PerfCounters>());
  t.provide(tree, std::make_unique<InputState>());
  AudioDeviceDesc audio;
  if (options.headless) audio.output = AudioOutput::NONE;  // no devices in a headless run
  t.provide(tree, std::make_unique<AudioDevice>(audio));
  t.provide(tree, std::make_unique<UiStage>());
  // The headset is looked up as "OpenXR" either way; the fake is up from the start, as on a
  // platform that brings XR up with the game.
  auto* xr = t.provide(tree, std::make_unique<XrRuntimes>());
  if (options.fake_xr)
    xr->add(std::make_unique<FakeXrRuntime>(OPENXR_RUNTIME, FakeXrScript{.initialised = true}));
  else
    xr->add(std::make_unique<OpenXrRuntime>());
}

}  // namespace vx
